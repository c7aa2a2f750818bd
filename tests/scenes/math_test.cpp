// math_test.cpp -- the scenes' time arithmetic as tables, and the wobbling quad's emission.
#include "scenes/scenemath.h"
#include "scenes/wobble.h"
#include "platform/gl.h"
#include "tests/support/gltest.h"
#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(WobbleQuad, LogoCornersAtTimeZero)
{
    const WobbleCorners c = wobbleCorners(logoWobble, 0.0f, 0.0f);
    const double x[4] = {-21.9994, -23.9994, 26.9994, 23.9994};
    const double y[4] = {-16.8, 18, 18, -16.8};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(c.x[k], x[k], 1e-5) << "corner " << k + 1;
        EXPECT_NEAR(c.y[k], y[k], 1e-5) << "corner " << k + 1;
    }
}

// Each corner uses its own frequency and sine or cosine, x from tauX and y from tauY;
// a swapped function, frequency or time, or a changed row value, shows at a time where
// all differ (negative times are evaluated like any other).
TEST(WobbleQuad, CornersOfEveryRowAtOneTime)
{
    struct Case {
        const WobbleQuad* row;
        const char* name;
        double x[4], y[4];
    } cases[] = {
        {&logoWobble, "logo", {-22.2606, -24.8955, 21.2705, 25.7979}, {-16.8467, 16.6720, 16.2797, -16.9586}},
        {&overlayWobble, "overlay", {-24.2606, -26.8955, 25.2705, 27.7979}, {-18.3467, 19.5720, 19.2797, -18.4586}},
        {&backdropWobble, "backdrop", {-155.9411, -181.6928, 166.0520, 184.1200},
         {-120.1972, 120.5107, 114.9342, -121.1482}},
    };
    for (const Case& c : cases) {
        const WobbleCorners got = wobbleCorners(*c.row, 1.7f, -0.4f);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(got.x[k], c.x[k], 1e-4) << c.name << " corner " << k + 1;
            EXPECT_NEAR(got.y[k], c.y[k], 1e-4) << c.name << " corner " << k + 1;
        }
    }
}

TEST(SceneMath, PassCounts)
{
    struct Case { double t; int noise; int overlay; int mirror; };
    // -1: not checked at that time.
    const Case cases[] = {
        {100.0, 24, 0, -1},  // sin(400) < -0.8: the overlay is unsoftened
        {110.0, 25, 5, -1},
        {173.178, -1, -1, 26},
        {180.0, -1, -1, 24},
        {190.7, -1, -1, 14},
    };
    for (const Case& c : cases) {
        const float t = float(c.t);
        if (c.noise >= 0) {
            EXPECT_EQ(noisePassCount(t), c.noise) << c.t;
        }
        if (c.overlay >= 0) {
            EXPECT_EQ(overlayPassCount(t), c.overlay) << c.t;
        }
        if (c.mirror >= 0) {
            EXPECT_EQ(mirrorPassCount(t), c.mirror) << c.t;
        }
    }
    // Over the whole scene: the ranges hold, and the overlay count is 0 exactly where
    // sin(4t) < -0.8 (truncation, not rounding).
    for (int ms = 94427; ms < 125937; ms += 7) {
        const float t = float(ms * 0.001);
        const int n = noisePassCount(t), o = overlayPassCount(t);
        EXPECT_TRUE(n >= 10 && n <= 50) << ms;
        EXPECT_TRUE(o >= 0 && o <= 10) << ms;
        EXPECT_EQ(o == 0, std::sin(4.0 * double(t)) < -0.8) << ms;
    }
    for (int ms = 173178; ms < 190719; ms += 7) {
        const int m = mirrorPassCount(float(ms * 0.001));
        EXPECT_TRUE(m >= 10 && m <= 50) << ms;
    }
}

TEST(SceneMath, ScrollerOffsetAndFade)
{
    struct Case { double t; double offset; double alpha; };
    const Case cases[] = {
        {125.937, 2.3, 1.0},
        {127.937, 2.05, 0.5},
        {129.937, 1.8, 0.0},
        {135.0, 1.167125, -1.26575},       // still the fade-in formula
        {136.0, 1.042125, -4.3645},        // fade-out formula, far below 0
        {144.337, 0.0, -2.28025},             // image centred
        {153.458, -1.140125, 0.0},
        {155.458, -1.390125, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(scrollOffset(float(c.t)), c.offset, 2e-5) << c.t;
        EXPECT_NEAR(scrollFadeAlpha(float(c.t)), c.alpha, 2e-5) << c.t;
    }
}

TEST(SceneMath, CreditsAndFade)
{
    struct Case { int ms; int slot; };
    // Each credit picture starts at its exact elapsed millisecond; the fade at 206719.
    const Case cases[] = {
        {190719, 11}, {194718, 11}, {194719, 12}, {198718, 12}, {198719, 13},
        {202718, 13}, {202719, 14}, {206718, 14}, {206719, 0},  {214999, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(creditSlotAt(float(c.ms * 0.001f)), c.slot) << c.ms;
    EXPECT_NEAR(creditsFadeGrey(210.0f), 0.63544, 1e-4);
    EXPECT_NEAR(creditsFadeGrey(float(206719 * 0.001f)), 1.0, 1e-5);
    EXPECT_NEAR(creditsFadeGrey(215.0f), 1.0 - 8.281 / 9.0, 1e-4);
}

TEST(SceneMath, BranchThresholdsAreStrict)
{
    // The clock gives ms * 0.001f: 31.25 at 31250 ms is 31.250002, past the threshold.
    EXPECT_FALSE(streamFeedbackPath(31.25f));
    EXPECT_FALSE(streamFeedbackPath(31249 * 0.001f));
    EXPECT_TRUE(streamFeedbackPath(31250 * 0.001f));
    EXPECT_FALSE(noiseOverlayPath(104426 * 0.001f));
    EXPECT_TRUE(noiseOverlayPath(104427 * 0.001f));
}

TEST(SceneMath, OrbitPoseAndSmallFormulas)
{
    const OrbitPose p = orbitPose(float(20 * M_PI));
    EXPECT_NEAR(p.eye[0], 0, 0.01);
    EXPECT_EQ(p.eye[1], 400);
    EXPECT_NEAR(p.eye[2], 350, 0.01);
    EXPECT_EQ(p.target[0], 0);
    EXPECT_NEAR(p.target[1], 300, 0.01);
    EXPECT_EQ(p.target[2], 0);
    // A quarter turn: the eye on the x radius, the target at the top of its swing.
    const OrbitPose q = orbitPose(float(M_PI / 2));
    EXPECT_NEAR(q.eye[0], 400, 1e-3);
    EXPECT_NEAR(q.eye[2], 0, 1e-3);
    EXPECT_NEAR(q.target[1], 300 * (std::sin(1.4 * float(M_PI / 2)) + 1), 1e-3);

    EXPECT_NEAR(streamOverlayCornerX(0.0f), -27.866, 1e-5);
    EXPECT_NEAR(streamOverlayCornerX(float(M_PI / 2)), -23.866, 1e-5);
    EXPECT_FLOAT_EQ(logoGlowPastTime(0.0f), -0.2f);
    EXPECT_FLOAT_EQ(mysticZoomXTime(10.0f), float(10.0 - 0.002));
    EXPECT_FLOAT_EQ(blobSpinAngle(180.0f), 9000.0f);
    EXPECT_NEAR(noiseOverlayBob(float(M_PI / 6)), 0.1, 1e-6);
}

// The quad's texture coordinates put t = 0 along the top edge: a picture whose top row
// is red/green and bottom row blue/white appears upright, left to right.
TEST(WobbleQuad, DrawsTextureUpright)
{
    ASSERT_TRUE(testGlContext());
    const uint8_t texels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const uint32_t texture = makeTextureRgb(2, 2, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glDisable(GL_DEPTH_TEST);
    glLoadIdentity();
    glTranslatef(0, 0, -18);
    drawWobbleQuad(logoWobble, 0.0f, 0.0f);
    struct Probe { int x, y; Rgb want; } probes[] = {
        {100, 380, {255, 0, 0}}, {540, 380, {0, 255, 0}},
        {100, 100, {0, 0, 255}}, {540, 100, {255, 255, 255}},
    };
    bool ok = true;
    for (const Probe& p : probes) {
        const Rgb got = pixelAt(p.x, p.y);
        EXPECT_EQ(got.r, p.want.r) << p.x << "," << p.y;
        EXPECT_EQ(got.g, p.want.g) << p.x << "," << p.y;
        EXPECT_EQ(got.b, p.want.b) << p.x << "," << p.y;
        ok = ok && got.r == p.want.r && got.g == p.want.g && got.b == p.want.b;
    }
    // It binds nothing and leaves blending alone.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), texture);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    if (!ok)
        dumpBackBuffer("wobble-upright");
}

}  // namespace
