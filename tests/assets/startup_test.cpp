// startup_test.cpp -- start-up on a fixture data folder: what is loaded, in which order,
// the clock restart after all loading, a missing picture or soundtrack, and the flipbook.
#include "assets/startup.h"
#include "platform/control.h"
#include "platform/gl.h"
#include "tests/assets/fixtures.h"
#include "tests/support/gltest.h"
#include "timeline/clock.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

// Runs start-up with the given folder as the current directory.
struct InFolder {
    std::filesystem::path before = std::filesystem::current_path();
    explicit InFolder(const std::string& folder) { std::filesystem::current_path(folder); }
    ~InFolder() { std::filesystem::current_path(before); }
};

std::vector<std::string> steps;
constexpr DWORD stepMillis = 250;

// Loading takes time on the manual tick too: every file moves it on.
void recordStep(const char* file)
{
    steps.push_back(file);
    platformSetTick(timeGetTime() + stepMillis);
}

void expectColour(uint32_t texture, const uint8_t rgb[3], const std::string& what)
{
    int w, h;
    std::vector<uint8_t> texels = textureRgb(texture, w, h);
    ASSERT_EQ(w, 16) << what;
    ASSERT_EQ(h, 16) << what;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(texels[(8 * 16 + 8) * 3 + c], rgb[c], 6) << what << " channel " << c;
}

} // namespace

TEST(Startup, FlipbookFileNames)
{
    struct Case {
        int number;
        const char* name;
    } cases[] = {{1, "data/lapio/lapio01.jpg"}, {9, "data/lapio/lapio09.jpg"},
                 {10, "data/lapio/lapio10.jpg"}, {28, "data/lapio/lapio28.jpg"}};
    for (const Case& c : cases) {
        char name[32];
        flipbookFileName(c.number, name);
        EXPECT_STREQ(name, c.name);
    }
}

TEST(Startup, FlipbookFrameForTime)
{
    struct Case {
        double seconds;
        float rate;
        int frame;
    } cases[] = {
        {0.0, 23, 0},
        {1.0 / 23 - 1e-9, 23, 0},
        {clockSecondsFromMillis(43), 23, 0},   // the last tick below 1/23 s
        {clockSecondsFromMillis(44), 23, 1},
        {clockSecondsFromMillis(1000), 23, 23},
        {clockSecondsFromMillis(2000), 23, 18},  // 46 mod 28
        {clockSecondsFromMillis(560), 50, 0},    // 28 frames at 50 per second wrap at 0.56 s
        {clockSecondsFromMillis(1120), 25, 0},
        {clockSecondsFromMillis(1119), 25, 27},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flipbookFrameAt(c.seconds, c.rate), c.frame) << c.seconds << " s at " << c.rate;
}

TEST(Startup, BindFlipbookFrameReadsTheClock)
{
    ASSERT_TRUE(testGlContext());
    glGenTextures(flipbookFrameCount, flipbookFrames);
    platformUseManualTick(true);
    platformSetTick(70000);
    demoClock.restart();
    struct Case {
        DWORD millis;
        int element;
    } cases[] = {{0, 0}, {43, 0}, {1000, 23}, {2000, 18}};
    for (const Case& c : cases) {
        platformSetTick(70000 + c.millis);
        bindFlipbookFrame(23);
        GLint bound;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<uint32_t>(bound), flipbookFrames[c.element]) << c.millis << " ms";
    }
    platformUseManualTick(false);
}

// The whole start-up, with and without the soundtrack: every file in order, the textures
// where the other parts expect them, and the clock restarted after the last step.
TEST(Startup, LoadsEverythingThenRestartsTheClock)
{
    ASSERT_TRUE(testGlContext());
    std::string root = freshFolder();
    writeShowFixtures(root);
    std::string rootWithSound = freshFolder("-sound");
    writeShowFixtures(rootWithSound);
    writeOggTone(rootWithSound + "/data/driftsong.ogg", 44100, 2, 4410);

    for (bool withSound : {false, true}) {
        SCOPED_TRACE(withSound ? "with the soundtrack" : "without the soundtrack");
        InFolder in(withSound ? rootWithSound : root);
        for (float& d : streamDepth)
            d = 3.0f;
        steps.clear();
        platformUseManualTick(true);
        platformSetTick(1000);
        startupStepHook = recordStep;
        std::string trace = captureStdout([] { EXPECT_TRUE(startDemo()); });
        startupStepHook = nullptr;

        ASSERT_EQ(steps.size(), 14u + 28u + 3u + 1u);
        EXPECT_EQ(steps[0], "data/rederovu.jpg");
        EXPECT_EQ(steps[6], "data/sukellus.jpg");
        EXPECT_EQ(steps[13], "data/crd-mzk.jpg");
        EXPECT_EQ(steps[14], "data/lapio/lapio01.jpg");
        EXPECT_EQ(steps[41], "data/lapio/lapio28.jpg");
        EXPECT_EQ(steps[42], "data/kiere.3ds");
        EXPECT_EQ(steps[44], "data/alusta.3ds");
        EXPECT_EQ(steps[45], "data/driftsong.ogg");

        // Time 0 is after every file: the first frame's scene time is near 0 however
        // long loading took.
        EXPECT_EQ(demoClock.startTick, 1000 + 46 * stepMillis);
        EXPECT_EQ(demoClock.seconds(), 0.0);
        platformUseManualTick(false);

        EXPECT_EQ(soundtrackStream != 0, withSound);
        for (float d : streamDepth)
            ASSERT_EQ(d, 0.0f);

        uint8_t colour[3];
        for (int slot = 1; slot <= 14; ++slot) {
            fixtureColour(slot == 4 ? 1 : slot, colour);
            expectColour(textureSlots[slot], colour, "slot " + std::to_string(slot));
        }
        EXPECT_NE(textureSlots[1], textureSlots[4]);
        for (int k = 0; k < flipbookFrameCount; ++k) {
            fixtureColour(101 + k, colour);
            expectColour(flipbookFrames[k], colour, "flipbook element " + std::to_string(k));
        }
        GLint w, h, filter;
        glBindTexture(GL_TEXTURE_2D, textureSlots[0]);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        EXPECT_EQ(w, 256);
        EXPECT_EQ(h, 256);
        EXPECT_EQ(filter, GL_LINEAR);

        EXPECT_STREQ(meshSpiral.name, "kiere");
        EXPECT_STREQ(meshTower.name, "torni");
        EXPECT_STREQ(meshBase.name, "alusta");
        EXPECT_EQ(meshBase.vertices[2][2], 2.0f);
        EXPECT_EQ(meshTower.triangleCount, 1);
        EXPECT_EQ(trace.rfind("ChunkID: 4d4d\n", 0), 0u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// A mesh file that cannot be opened: that mesh is left as it was, the others load, the
// trace on standard output is exactly the other meshes' own, and standard error names the
// missing file in one line.
TEST(Startup, MissingMeshIsNamedAndTheShowGoesOn)
{
    ASSERT_TRUE(testGlContext());
    struct Case {
        const char* file;
        Mesh* mesh;
    } cases[] = {
        {"data/kiere.3ds", &meshSpiral},
        {"data/torni.3ds", &meshTower},
        {"data/alusta.3ds", &meshBase},
    };
    const char* all[] = {"data/kiere.3ds", "data/torni.3ds", "data/alusta.3ds"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string root = freshFolder(std::string("-") + std::filesystem::path(c.file).stem().string());
        writeShowFixtures(root);
        InFolder in(root);
        // What the two meshes still there print when read on their own.
        std::string expectedTrace;
        static Mesh scratch;
        for (const char* file : all)
            if (std::strcmp(file, c.file) != 0)
                expectedTrace += captureStdout([&] { EXPECT_TRUE(loadMesh3ds(scratch, file)); });
        std::filesystem::remove(c.file);

        for (Mesh* m : {&meshSpiral, &meshTower, &meshBase}) {
            std::strcpy(m->name, "before");
            m->triangleCount = -5;
        }
        testing::internal::CaptureStderr();
        std::string trace = captureStdout([] { EXPECT_TRUE(startDemo()); });
        std::string errors = testing::internal::GetCapturedStderr();

        EXPECT_EQ(trace, expectedTrace) << "the trace on standard output changed";
        EXPECT_NE(errors.find(std::string("lasiko: cannot open ") + c.file + ": No such file or directory"),
                  std::string::npos)
            << errors;
        size_t meshLines = 0;
        for (size_t at = errors.find(".3ds"); at != std::string::npos; at = errors.find(".3ds", at + 1))
            ++meshLines;
        EXPECT_EQ(meshLines, 1u) << "only the missing mesh is named: " << errors;
        EXPECT_STREQ(c.mesh->name, "before") << "the mesh of a missing file is left as it was";
        EXPECT_EQ(c.mesh->triangleCount, -5);
        for (Mesh* m : {&meshSpiral, &meshTower, &meshBase})
            if (m != c.mesh) {
                EXPECT_STRNE(m->name, "before") << "a mesh that is there was not read";
            }
    }
}

// With every mesh there, standard error says nothing about meshes.
TEST(Startup, MeshesThereSayNothing)
{
    ASSERT_TRUE(testGlContext());
    std::string root = freshFolder();
    writeShowFixtures(root);
    InFolder in(root);
    testing::internal::CaptureStderr();
    captureStdout([] { EXPECT_TRUE(startDemo()); });
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find(".3ds"), std::string::npos) << errors;
}

// A picture that is never drawn is still needed: without it start-up ends the process
// before any flipbook frame, mesh or sound.
TEST(StartupDeathTest, MissingPictureEndsStartUpBeforeMeshesAndSound)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string root = freshFolder();
    writeShowFixtures(root);
    std::filesystem::remove(root + "/data/sukellus.jpg");
    std::string out = root + "/stdout.txt";
    EXPECT_EXIT(
        {
            ASSERT_TRUE(testGlContext());
            std::freopen(out.c_str(), "w", stdout);
            InFolder in(root);
            startupStepHook = [](const char* file) { std::printf("loaded %s\n", file); };
            startDemo();
        },
        testing::ExitedWithCode(1), "lasiko: cannot open data/sukellus.jpg: No such file or directory");
    std::FILE* f = std::fopen(out.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string printed;
    for (int c; (c = std::fgetc(f)) != EOF;)
        printed += static_cast<char>(c);
    std::fclose(f);
    EXPECT_EQ(printed,
              "loaded data/rederovu.jpg\nloaded data/z0_m.jpg\nloaded data/qel-logo.jpg\n"
              "loaded data/rederovu.jpg\nloaded data/wis.jpg\nloaded data/ohmy.jpg\n");
}
