// startup.cpp -- the one-time start-up: fills the texture bank and the flipbook, reads the
// meshes, starts the looping soundtrack and restarts the clock after all loading.
#include "assets/startup.h"
#include "assets/jpeg.h"
#include "platform/gl.h"
#include "platform/sound.h"
#include "timeline/clock.h"
#include <cerrno>
#include <cstdio>
#include <cstring>

uint32_t textureSlots[textureSlotCount];
uint32_t flipbookFrames[flipbookFrameCount];
Mesh meshSpiral;
Mesh meshTower;
Mesh meshBase;
uint32_t soundtrackStream;
float streamDepth[streamLayerCount];
void (*startupStepHook)(const char* file);

const char* const slotFiles[textureSlotCount] = {
    nullptr,  // 0: the offscreen render target
    "data/rederovu.jpg",
    "data/z0_m.jpg",
    "data/qel-logo.jpg",
    "data/rederovu.jpg",  // the same picture again, as a texture of its own
    "data/wis.jpg",
    "data/ohmy.jpg",
    "data/sukellus.jpg",  // never drawn, but the show still needs the file
    "data/feeding.jpg",
    "data/bg.jpg",
    "data/greets.jpg",
    "data/crd-cod.jpg",
    "data/crd-3d.jpg",
    "data/crd-gfx.jpg",
    "data/crd-mzk.jpg",
    // 15 ... 23: reserved names without a picture
};

const char* const meshFiles[3] = {"data/kiere.3ds", "data/torni.3ds", "data/alusta.3ds"};

namespace {
void stepDone(const char* file)
{
    if (startupStepHook)
        startupStepHook(file);
}

// A mesh file that cannot be opened leaves that mesh empty: it draws nothing and the show
// goes on. One line on standard error names the file, so a viewer knows why a scene looks
// bare; the mesh reader's trace on standard output is not touched.
void loadShowMesh(Mesh& mesh, const char* file)
{
    errno = 0;
    if (!loadMesh3ds(mesh, file))
        std::fprintf(stderr, "lasiko: cannot open %s: %s; the show plays on without this mesh\n", file,
                     errno ? std::strerror(errno) : "unknown error");
    stepDone(file);
}
} // namespace

void flipbookFileName(int number, char* buffer)
{
    std::snprintf(buffer, 32, number < 10 ? "data/lapio/lapio0%d.jpg" : "data/lapio/lapio%d.jpg", number);
}

int flipbookFrameAt(double seconds, float rate)
{
    int k = static_cast<int>(seconds * static_cast<double>(rate));
    return k % flipbookFrameCount;
}

bool loadTextureBank()
{
    glGenTextures(textureSlotCount, textureSlots);

    // The offscreen target: one level of 256x256 whose contents the first scene overwrites.
    static unsigned char blank[256 * 256 * 3];
    glBindTexture(GL_TEXTURE_2D, textureSlots[0]);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 256, 256, 0, GL_RGB, GL_UNSIGNED_BYTE, blank);

    // loadTexture makes a fresh name for each slot; the ones generated above for 1 ... 14
    // are simply never used.
    for (int slot = 1; slot <= 14; ++slot) {
        loadTexture(textureSlots, slotFiles[slot], slot);
        stepDone(slotFiles[slot]);
    }
    for (int i = 1; i <= flipbookFrameCount; ++i) {
        char name[32];
        flipbookFileName(i, name);
        loadTexture(flipbookFrames, name, i - 1);
        stepDone(name);
    }
    return true;
}

bool startDemo()
{
    for (float& depth : streamDepth)
        depth = 0.0f;
    loadTextureBank();

    loadShowMesh(meshSpiral, meshFiles[0]);
    loadShowMesh(meshTower, meshFiles[1]);
    loadShowMesh(meshBase, meshFiles[2]);

    // Sound failures are not looked at: without a device or a file the show runs silently
    // on the same timeline.
    soundInit(1, 44100, 0, nullptr, nullptr);
    soundtrackStream = soundStreamCreateFile(0, "data/driftsong.ogg", 0, 0, 0);
    soundStreamPlay(soundtrackStream, 0, soundLoopFlag);
    stepDone("data/driftsong.ogg");

    // Time 0 of the timeline is the start of playback, however long loading took.
    demoClock.restart();
    return true;
}

void bindFlipbookFrame(float rate)
{
    glBindTexture(GL_TEXTURE_2D, flipbookFrames[flipbookFrameAt(demoClock.seconds(), rate)]);
}
