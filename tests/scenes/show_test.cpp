// show_test.cpp -- the scenes through the real frame loop, headless, with the generated data:
// the path switches at their exact milliseconds, the state carried from frame to frame,
// the whole show without a GL error, and a reference picture of every scene.
#include "app/headless.h"
#include "app/png.h"
#include "assets/startup.h"
#include "fx/noise.h"
#include "platform/control.h"
#include "platform/gl.h"
#include "scenes/scenemath.h"
#include "tests/support/gltest.h"
#include "timeline/clock.h"
#include "timeline/timeline.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Where failing pictures go: the test's own working folder, remembered before the show
// runs from the data root.
fs::path pictureFolder()
{
    static const fs::path folder = fs::current_path() / "test-pictures";
    fs::create_directories(folder);
    return folder;
}

bool dataPresent() { return fs::exists(fs::path(testDataRoot()) / "data"); }

// Runs the whole show from start-up with the data root as the current folder. The noise's
// random sequence starts where a fresh process starts it, whatever ran before in this one.
int runShow(int64_t fpsNum, int64_t fpsDen, HeadlessFrameHook hook, void* user)
{
    pictureFolder();
    randomState = 1;
    return runHeadlessIn(testDataRoot(), fpsNum, fpsDen, hook, user);
}

struct GlSnapshot {
    uint32_t millis = 0;
    GLint bound = 0;
    bool texturing = false;
    GLint blendSrc = 0, blendDst = 0;
    float colour[4] = {0, 0, 0, 0};
    float sceneTimeSeen = 0;
};

GlSnapshot snapshot(uint32_t millis)
{
    GlSnapshot s;
    s.millis = millis;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.bound);
    s.texturing = glIsEnabled(GL_TEXTURE_2D);
    glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
    glGetIntegerv(GL_BLEND_DST, &s.blendDst);
    glGetFloatv(GL_CURRENT_COLOR, s.colour);
    s.sceneTimeSeen = sceneTime;
    return s;
}

bool isFlipbookFrame(GLint name)
{
    return std::find(flipbookFrames, flipbookFrames + flipbookFrameCount, GLuint(name)) !=
           flipbookFrames + flipbookFrameCount;
}

// Largest channel value in the lower-left 256x256 texels of slot 1: the blob picture
// that the offscreen pass copied there.
int slotOneCornerMax()
{
    int width = 0, height = 0;
    const std::vector<uint8_t> texels = textureRgb(textureSlots[1], width, height);
    int most = 0;
    for (int t = 0; t < std::min(height, 256); ++t)
        for (int s = 0; s < std::min(width, 256) * 3; ++s)
            most = std::max<int>(most, texels[(size_t(t) * width) * 3 + s]);
    return most;
}

// ---------------------------------------------------------------- path switches

struct SwitchCase {
    uint32_t millis;
    const char* what;
    int slot;          // slot bound when the frame ends; -1: a flipbook frame
    GLenum src, dst;   // blend function the frame leaves
    bool texturing;    // texturing left on
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.millis << " ms, " << c.what; }

// Frames at 0 and at the given millisecond only: the end-of-frame state checked here
// does not depend on earlier frames.
class PathSwitch : public ::testing::TestWithParam<SwitchCase> {};

bool takeSecondFrame(int frame, uint32_t millis, void* user)
{
    if (frame == 1)
        *static_cast<GlSnapshot*>(user) = snapshot(millis);
    return frame < 1;
}

TEST_P(PathSwitch, AtItsFirstMillisecond)
{
    const SwitchCase& c = GetParam();
    ASSERT_TRUE(dataPresent()) << "no data/ under " << testDataRoot();
    GlSnapshot s;
    runShow(1000, c.millis, takeSecondFrame, &s);
    ASSERT_EQ(s.millis, c.millis);
    if (c.slot < 0)
        EXPECT_TRUE(isFlipbookFrame(s.bound)) << "bound " << s.bound;
    else
        EXPECT_EQ(GLuint(s.bound), textureSlots[c.slot]);
    EXPECT_EQ(GLenum(s.blendSrc), c.src);
    EXPECT_EQ(GLenum(s.blendDst), c.dst);
    EXPECT_EQ(s.texturing, c.texturing);
    // The colour a frame leaves: the fade grey once the fade runs, white before it.
    if (c.millis >= 190719) {
        const float grey = c.slot == 0 ? creditsFadeGrey(s.sceneTimeSeen) : 1.0f;
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(s.colour[k], grey);
    }
}

const SwitchCase switchCases[] = {
    {31249, "stream-plain", -1, GL_SRC_ALPHA, GL_ONE, true},
    {31250, "stream-feedback", 5, GL_DST_COLOR, GL_ZERO, true},
    {104426, "noise-plain", 0, GL_SRC_ALPHA, GL_ONE, true},
    {104427, "noise-overlay", 1, GL_ONE, GL_ONE_MINUS_SRC_COLOR, true},
    {194718, "credit-1-last", 11, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, true},
    {194719, "credit-2", 12, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, true},
    {198718, "credit-2-last", 12, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, true},
    {198719, "credit-3", 13, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, true},
    {202718, "credit-3-last", 13, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, true},
    {202719, "credit-4", 14, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, true},
    {206718, "credit-4-last", 14, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, true},
    {206719, "fade", 0, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, false},
};

INSTANTIATE_TEST_SUITE_P(Scenes, PathSwitch, ::testing::ValuesIn(switchCases),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) {
                             std::string name = std::to_string(info.param.millis) + "_" + info.param.what;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// ---------------------------------------------------------------- carried-over state

struct FadeRun {
    GlSnapshot end[54];
    int blobMax[54] = {};
};

bool watchFade(int frame, uint32_t millis, void* user)
{
    FadeRun& run = *static_cast<FadeRun*>(user);
    if (frame >= 49 && frame < 54) {
        run.end[frame] = snapshot(millis);
        run.blobMax[frame] = slotOneCornerMax();
    }
    return true;
}

// Frames every 4134.38 ms, so that frame 50 is the first fade frame at exactly 206719 ms
// after a credit frame, and frame 51 comes late enough for its grey to show in frame 52.
// The blob is drawn with the colour the previous frame left: white after a credit frame,
// about 1 after the first fade frame, and the grey of frame 51 in frame 52.
TEST(CarriedState, FadeGreyDarkensOnlyTheFollowingFrame)
{
    ASSERT_TRUE(dataPresent());
    FadeRun run;
    const int status = runShow(50000, 206719, watchFade, &run);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(run.end[50].millis, 206719u);
    ASSERT_EQ(creditSlotAt(run.end[49].sceneTimeSeen), 13);
    ASSERT_EQ(run.end[52].millis, 214988u);
    const float grey51 = creditsFadeGrey(run.end[51].sceneTimeSeen);
    ASSERT_LT(grey51, 0.6f);
    EXPECT_EQ(run.end[51].colour[0], grey51) << "colour left by a late fade frame";
    const int darkCap = int(std::ceil(grey51 * 255)) + 3;
    EXPECT_GT(run.blobMax[50], darkCap + 16) << "first fade frame: blob already darkened";
    EXPECT_GT(run.blobMax[51], darkCap + 16) << "frame after the first fade frame";
    EXPECT_LE(run.blobMax[52], darkCap) << "the fade grey of frame 51 did not darken frame 52";
}

struct MirrorRun {
    uint32_t lastBackdropMillis = 0, lastMirrorMillis = 0, firstCreditsMillis = 0;
    GLint lastBackdropBound = 0, lastMirrorBound = 0;
    uint32_t firstMirrorMillis = 0;
    int worstRedBlue = 255;    // scene 9's first picture
    int brightestGreen = 0;
    int blobRedBlue = 255;     // scene 10's first blob, in slot 1's corner
    int blobGreen = 0;
};

// Paints every level of the slot-1 texture pure green. All levels: the offscreen copies
// replace only level 0, and where the blob shrinks its reflection the mipmap levels
// below, still holding the picture the slot was loaded from, are sampled too.
void paintSlotOneGreen()
{
    glBindTexture(GL_TEXTURE_2D, textureSlots[1]);
    for (int level = 0;; ++level) {
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        if (width <= 0 || height <= 0)
            break;
        std::vector<uint8_t> green(size_t(width) * height * 3, 0);
        for (size_t k = 1; k < green.size(); k += 3)
            green[k] = 255;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, green.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
}

bool watchMirror(int frame, uint32_t millis, void* user)
{
    MirrorRun& run = *static_cast<MirrorRun*>(user);
    // Frames 11 and 13 are the last of scenes 8 and 9: their picture, left in slot 1 and
    // left bound, is painted green, so the next frame can only show green if its blob
    // reflects it.
    if (frame == 11) {
        run.lastBackdropMillis = millis;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &run.lastBackdropBound);
        paintSlotOneGreen();
    }
    if (frame == 12) {
        run.firstMirrorMillis = millis;
        std::vector<uint8_t> rgb(size_t(backBufferWidth) * backBufferHeight * 3);
        platformReadBackBuffer(rgb.data());
        int worst = 0, green = 0;
        for (size_t k = 0; k < rgb.size(); k += 3) {
            worst = std::max<int>(worst, std::max(rgb[k], rgb[k + 2]));
            green = std::max<int>(green, rgb[k + 1]);
        }
        run.worstRedBlue = worst;
        run.brightestGreen = green;
        if (worst > 4)
            writePngRgb((pictureFolder() / "scene9-first-frame.png").c_str(), backBufferWidth,
                        backBufferHeight, rgb.data());
    }
    if (frame == 13) {
        run.lastMirrorMillis = millis;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &run.lastMirrorBound);
        paintSlotOneGreen();
    }
    if (frame == 14) {
        run.firstCreditsMillis = millis;
        // The blob over the cleared corner, copied into slot 1 and not touched afterwards.
        int width = 0, height = 0;
        const std::vector<uint8_t> texels = textureRgb(textureSlots[1], width, height);
        int worst = 0, green = 0;
        for (int t = 0; t < std::min(height, 256); ++t)
            for (int s = 0; s < std::min(width, 256); ++s) {
                const uint8_t* p = &texels[(size_t(t) * width + s) * 3];
                worst = std::max<int>(worst, std::max(p[0], p[2]));
                green = std::max<int>(green, p[1]);
            }
        run.blobRedBlue = worst;
        run.blobGreen = green;
    }
    return frame < 14;
}

// Frames every 14431.5 ms: frame 11 is the last of scene 8, frame 12 the first of scene 9
// at exactly 173178 ms, frame 13 the last of scene 9 and frame 14 the first of scene 10.
// Neither scene binds anything before its blob, so the blob reflects the picture that
// the previous frame left bound in slot 1.
TEST(CarriedState, FirstMirrorAndCreditsFramesReflectThePreviousPicture)
{
    ASSERT_TRUE(dataPresent());
    MirrorRun run;
    runShow(12000, 173178, watchMirror, &run);
    ASSERT_EQ(sceneIndexAt(clockSecondsFromMillis(run.lastBackdropMillis)), 7);
    ASSERT_EQ(run.firstMirrorMillis, 173178u);
    ASSERT_EQ(sceneIndexAt(clockSecondsFromMillis(run.lastMirrorMillis)), 8);
    ASSERT_EQ(sceneIndexAt(clockSecondsFromMillis(run.firstCreditsMillis)), 9);
    EXPECT_EQ(GLuint(run.lastBackdropBound), textureSlots[1]);
    EXPECT_EQ(GLuint(run.lastMirrorBound), textureSlots[1]);
    EXPECT_LE(run.worstRedBlue, 4) << "scene 9's first frame shows more than scene 8's last picture";
    EXPECT_GT(run.brightestGreen, 100);
    EXPECT_LE(run.blobRedBlue, 4) << "scene 10's first blob reflects more than scene 9's last picture";
    EXPECT_GT(run.blobGreen, 100);
}

// ---------------------------------------------------------------- whole show, references

struct Reference {
    int scene;        // 1..10
    uint32_t millis;  // a frame time at 5 frames per second
};

const Reference references[] = {
    {1, 4000},   {2, 12000},  {3, 40000},  {4, 55000},  {5, 70000},
    {6, 110000}, {7, 140000}, {8, 165000}, {9, 182000}, {10, 200000},
};

struct Picture {
    std::vector<uint8_t> rgb;
};

struct ShowRun {
    int frames = 0;
    uint32_t lastMillis = 0;
    int firstErrorFrame = -1;
    GLenum firstError = GL_NO_ERROR;
    int scenesSeen[10] = {};
    Picture pictures[10];
};

bool watchShow(int frame, uint32_t millis, void* user)
{
    ShowRun& run = *static_cast<ShowRun*>(user);
    run.frames = frame + 1;
    run.lastMillis = millis;
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR && run.firstErrorFrame < 0) {
        run.firstErrorFrame = frame;
        run.firstError = error;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    const int scene = sceneIndexAt(clockSecondsFromMillis(millis));
    if (scene >= 0)
        ++run.scenesSeen[scene];
    for (int k = 0; k < 10; ++k)
        if (references[k].millis == millis) {
            run.pictures[k].rgb.resize(size_t(backBufferWidth) * backBufferHeight * 3);
            platformReadBackBuffer(run.pictures[k].rgb.data());
        }
    return true;
}

std::string referencePath(int scene)
{
    char name[32];
    std::snprintf(name, sizeof name, "scene%02d.png", scene);
    return (fs::path(LASIKO_SCENES_REFERENCE_DIR) / name).string();
}

// 3x5 digits for the contact sheet's labels.
const char* const digitRows[10] = {"111101101101111", "010110010010111", "111001111100111",
                                   "111001111001111", "101101111001001", "111100111001111",
                                   "111100111101111", "111001010010010", "111101111101111",
                                   "111101111001111"};

void drawLabel(std::vector<uint8_t>& sheet, int sheetWidth, int x0, int y0, int number)
{
    const std::string text = std::to_string(number);
    const int scale = 4;
    const int boxW = int(text.size()) * 4 * scale + scale, boxH = 7 * scale;
    for (int y = 0; y < boxH; ++y)
        for (int x = 0; x < boxW; ++x)
            for (int c = 0; c < 3; ++c)
                sheet[(size_t(y0 + y) * sheetWidth + x0 + x) * 3 + c] = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* rows = digitRows[text[i] - '0'];
        for (int r = 0; r < 5; ++r)
            for (int col = 0; col < 3; ++col) {
                if (rows[r * 3 + col] != '1')
                    continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        const int x = x0 + scale + int(i) * 4 * scale + col * scale + dx;
                        const int y = y0 + scale + r * scale + dy;
                        for (int c = 0; c < 3; ++c)
                            sheet[(size_t(y) * sheetWidth + x) * 3 + c] = 255;
                    }
            }
    }
}

// Ten pictures at half size, five a row, each labelled with its scene number.
bool writeContactSheet(const ShowRun& run, const char* path)
{
    const int tw = backBufferWidth / 2, th = backBufferHeight / 2, gap = 4;
    const int width = 5 * tw + 6 * gap, height = 2 * th + 3 * gap;
    std::vector<uint8_t> sheet(size_t(width) * height * 3, 40);
    for (int k = 0; k < 10; ++k) {
        const int x0 = gap + (k % 5) * (tw + gap), y0 = gap + (k / 5) * (th + gap);
        const std::vector<uint8_t>& src = run.pictures[k].rgb;
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            sum += src[(size_t(2 * y + dy) * backBufferWidth + 2 * x + dx) * 3 + c];
                    sheet[(size_t(y0 + y) * width + x0 + x) * 3 + c] = uint8_t((sum + 2) / 4);
                }
        drawLabel(sheet, width, x0, y0, references[k].scene);
    }
    return writePngRgb(path, width, height, sheet.data());
}

// The whole show at 5 frames per second: it ends by itself with status 0 after the
// last frame before 215 s, every scene is drawn, no frame raises a GL error, and each
// scene's picture at its reference time matches the stored one. Rendering is
// deterministic for a fixed frame rate from 0 (the stream's depths, the noise's random
// sequence and the cross-frame state of scenes 9 and 10 all follow the frame times);
// the tolerance absorbs rounding differences between GL drivers.
// LASIKO_UPDATE_REFERENCES=1 rewrites the references and the contact sheet instead.
TEST(WholeShow, PlaysToTheEndAndMatchesReferences)
{
    ASSERT_TRUE(dataPresent());
    static ShowRun run;
    const int status = runShow(5, 1, watchShow, &run);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run.frames, 1075) << "frames drawn: 0 to 214800 ms";
    EXPECT_EQ(run.lastMillis, 214800u);
    EXPECT_EQ(run.firstErrorFrame, -1) << "GL error 0x" << std::hex << run.firstError;
    for (int k = 0; k < 10; ++k)
        EXPECT_GT(run.scenesSeen[k], 0) << "scene " << k + 1;

    const char* update = std::getenv("LASIKO_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        for (int k = 0; k < 10; ++k) {
            ASSERT_EQ(run.pictures[k].rgb.size(), size_t(backBufferWidth) * backBufferHeight * 3);
            EXPECT_TRUE(writePngRgb(referencePath(references[k].scene).c_str(), backBufferWidth,
                                    backBufferHeight, run.pictures[k].rgb.data()));
        }
        fs::create_directories(fs::path(LASIKO_CONTACT_SHEET).parent_path());
        EXPECT_TRUE(writeContactSheet(run, LASIKO_CONTACT_SHEET));
        return;
    }
    for (int k = 0; k < 10; ++k) {
        const Reference& ref = references[k];
        const std::vector<uint8_t>& got = run.pictures[k].rgb;
        ASSERT_EQ(got.size(), size_t(backBufferWidth) * backBufferHeight * 3) << "scene " << ref.scene;
        int width = 0, height = 0;
        std::vector<uint8_t> want;
        ASSERT_TRUE(readPngRgb(referencePath(ref.scene).c_str(), width, height, want))
            << referencePath(ref.scene);
        ASSERT_EQ(width, backBufferWidth);
        ASSERT_EQ(height, backBufferHeight);
        double total = 0;
        int badPixels = 0;
        for (size_t p = 0; p < got.size(); p += 3) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(got[p + c]) - int(want[p + c]));
                total += d;
                worst = std::max(worst, d);
            }
            if (worst > 48)
                ++badPixels;
        }
        const double mean = total / double(got.size());
        const int pixelCount = backBufferWidth * backBufferHeight;
        const bool ok = mean <= 2.0 && badPixels <= pixelCount / 200;
        EXPECT_TRUE(ok) << "scene " << ref.scene << " at " << ref.millis << " ms: mean difference " << mean
                        << ", " << badPixels << " pixels off by more than 48";
        if (!ok) {
            char name[32];
            std::snprintf(name, sizeof name, "scene%02d-got.png", ref.scene);
            writePngRgb((pictureFolder() / name).c_str(), backBufferWidth, backBufferHeight, got.data());
        }
    }
}

}  // namespace
