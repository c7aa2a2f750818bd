// gl_test.cpp -- the toolkit's passes on a real headless GL context, checked by reading
// pixels, textures and state back. A failing test leaves its picture in test-pictures/.
#include "assets/startup.h"
#include "fx/blob.h"
#include "fx/camera.h"
#include "fx/feedback.h"
#include "fx/noise.h"
#include "fx/offscreen.h"
#include "fx/stream.h"
#include "platform/control.h"
#include "platform/gl.h"
#include "tests/support/gltest.h"
#include <GL/glext.h>
#include "timeline/clock.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using Matrix = std::array<float, 16>;

Matrix currentMatrix(GLenum which)
{
    Matrix m;
    glGetFloatv(which, m.data());
    return m;
}

// The modelview that `build` makes from the identity, without disturbing the current one.
Matrix modelviewOf(void (*build)())
{
    glPushMatrix();
    glLoadIdentity();
    build();
    Matrix m = currentMatrix(GL_MODELVIEW_MATRIX);
    glPopMatrix();
    return m;
}

void expectMatrixNear(const Matrix& got, const Matrix& want, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "element " << i;
}

void translateToScreen() { glTranslatef(0, 0, -1); }

std::array<int, 4> viewport()
{
    std::array<int, 4> v;
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

GLint boundTexture()
{
    GLint name;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
}

// Source and destination factors of the blend function.
std::array<GLint, 2> blendFunction()
{
    std::array<GLint, 2> f;
    glGetIntegerv(GL_BLEND_SRC, &f[0]);
    glGetIntegerv(GL_BLEND_DST, &f[1]);
    return f;
}

std::array<float, 4> currentColour()
{
    std::array<float, 4> c;
    glGetFloatv(GL_CURRENT_COLOR, c.data());
    return c;
}

// Fills the window, or one rectangle of it, with a colour through the scissored clear.
void paint(int x, int y, int w, int h, float r, float g, float b)
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0.5f);
}

uint32_t uniformTexture(int size, uint8_t grey)
{
    std::vector<uint8_t> texels(size * size * 3, grey);
    return makeTextureRgb(size, size, texels.data());
}

class FxGl : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testGlContext()); }
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "picture: %s\n",
                         dumpBackBuffer(testing::UnitTest::GetInstance()->current_test_info()->name()).c_str());
    }
};

}  // namespace

TEST_F(FxGl, ScreenQuadFillsTheViewportWithTextureUpright)
{
    // Texel (column i, row j) holds (i, j, 255): red gives s, green gives t, blue coverage.
    std::vector<uint8_t> texels(256 * 256 * 3);
    for (int j = 0; j < 256; ++j)
        for (int i = 0; i < 256; ++i) {
            uint8_t* p = &texels[(j * 256 + i) * 3];
            p[0] = i;
            p[1] = j;
            p[2] = 255;
        }
    const uint32_t texture = makeTextureRgb(256, 256, texels.data());
    // Clamped so that the edge pixels read the edge texels instead of wrapping.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    struct Case {
        const char* name;
        bool flipped;
        bool corner;
    };
    const Case cases[] = {
        {"screen", false, false},
        {"screen flipped", true, false},
        {"corner", false, true},
        {"corner flipped", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testGlContext());
        glBindTexture(GL_TEXTURE_2D, texture);
        glLoadIdentity();
        glTranslatef(0, 0, -1);
        if (c.corner)
            beginOffscreen(texture);
        if (c.flipped)
            drawScreenQuadFlipped(1.0f);
        else
            drawScreenQuad(1.0f);
        const int w = c.corner ? 256 : 640, h = c.corner ? 256 : 480;

        std::vector<uint8_t> rgb = readPixelsRgb(0, 0, 640, 480);
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const uint8_t* p = &rgb[((479 - y) * 640 + x) * 3];
                int want[3] = {0, 0, 0};
                if (x < w && y < h) {
                    const double s = (x + 0.5) / w;
                    const double t = c.flipped ? 1 - (y + 0.5) / h : (y + 0.5) / h;
                    want[0] = static_cast<int>(std::lround(std::clamp(s * 256 - 0.5, 0.0, 255.0)));
                    want[1] = static_cast<int>(std::lround(std::clamp(t * 256 - 0.5, 0.0, 255.0)));
                    want[2] = 255;
                }
                bool ok = true;
                for (int k = 0; k < 3; ++k)
                    ok = ok && std::abs(p[k] - want[k]) <= 2;
                if (!ok && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is (" << int(p[0]) << ", " << int(p[1])
                                  << ", " << int(p[2]) << "), want (" << want[0] << ", " << want[1] << ", "
                                  << want[2] << ")";
            }
        EXPECT_EQ(wrong, 0);
        if (wrong)
            dumpBackBuffer(std::string("screen-quad-") + (c.corner ? "corner" : "screen") +
                           (c.flipped ? "-flipped" : ""));
    }
}

TEST_F(FxGl, EndOffscreenCopiesTheCornerBottomRowFirst)
{
    const uint32_t target = uniformTexture(256, 0);
    const uint32_t replaced = uniformTexture(256, 0);
    const uint32_t other = uniformTexture(4, 0);

    paint(0, 0, 640, 480, 1, 1, 0);       // outside the corner: yellow
    paint(0, 0, 256, 256, 0.4f, 0.4f, 0.4f);
    paint(0, 0, 1, 1, 1, 0, 0);           // bottom left: red
    paint(255, 0, 1, 1, 0, 1, 0);         // bottom right: green
    paint(0, 255, 1, 1, 0, 0, 1);         // top left: blue
    paint(255, 255, 1, 1, 1, 1, 1);       // top right: white
    const std::vector<uint8_t> corner = readPixelsRgb(0, 0, 256, 256);

    glBindTexture(GL_TEXTURE_2D, other);
    beginOffscreen(replaced);
    beginOffscreen(target);  // not nested: only the last target counts
    EXPECT_EQ(viewport(), (std::array<int, 4>{0, 0, 256, 256}));
    EXPECT_EQ(boundTexture(), static_cast<GLint>(other));
    endOffscreen();
    EXPECT_EQ(boundTexture(), static_cast<GLint>(target));
    EXPECT_EQ(offscreenTarget, target);
    EXPECT_EQ(viewport(), (std::array<int, 4>{0, 0, 640, 480}));

    int w, h;
    std::vector<uint8_t> texels = textureRgb(target, w, h);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 256);
    struct Probe {
        int column, row;
        int r, g, b;
    };
    const Probe probes[] = {
        {0, 0, 255, 0, 0}, {255, 0, 0, 255, 0}, {0, 255, 0, 0, 255}, {255, 255, 255, 255, 255}};
    for (const Probe& p : probes) {
        const uint8_t* t = &texels[(p.row * 256 + p.column) * 3];
        EXPECT_EQ((std::array<int, 3>{t[0], t[1], t[2]}), (std::array<int, 3>{p.r, p.g, p.b}))
            << "texel (" << p.column << ", " << p.row << ")";
    }
    // The whole texture is the corner, row t = 0 being the bottom row of the window.
    for (int row = 0; row < 256; ++row)
        ASSERT_TRUE(std::equal(&texels[row * 256 * 3], &texels[(row + 1) * 256 * 3],
                               &corner[(255 - row) * 256 * 3]))
            << "row " << row;
    std::vector<uint8_t> untouched = textureRgb(replaced, w, h);
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t v) { return v == 0; }));
}

TEST_F(FxGl, DrawTextureFullscreenBindsAndResetsTheModelview)
{
    const uint32_t texture = uniformTexture(8, 200);
    glRotatef(30, 0, 0, 1);
    for (bool flipped : {false, true}) {
        if (flipped)
            drawTextureFullscreenFlipped(texture);
        else
            drawTextureFullscreen(texture);
        EXPECT_EQ(boundTexture(), static_cast<GLint>(texture));
        expectMatrixNear(currentMatrix(GL_MODELVIEW_MATRIX), modelviewOf(translateToScreen), 0);
        for (auto [x, y] : {std::pair{0, 0}, {639, 479}, {320, 240}})
            EXPECT_NEAR(pixelAt(x, y).r, 200, 1) << x << ", " << y;
    }
}

TEST_F(FxGl, ZoomFeedbackPasses)
{
    struct Case {
        int passes;
        float angle;
        int lo, hi;  // grey level of the middle texel afterwards, from 128
    };
    // 4% brighter per pass, less the rounding of four 8-bit additions per pass.
    const Case cases[] = {
        {0, 5.0f, 128, 128},   // no pass: nothing drawn, nothing copied
        {1, 0.0f, 132, 134},   // four copies at 0.26: 0.5 -> 0.52
        {3, 10.0f, 138, 146},  // three passes, turned 10, 20, 30 degrees
        {40, 0.1f, 255, 255},  // saturates at white
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.passes << " passes, angle " << c.angle);
        ASSERT_TRUE(testGlContext());
        const uint32_t texture = uniformTexture(256, 128);
        paint(0, 0, 640, 480, 1, 1, 1);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glViewport(0, 0, 100, 100);
        glRotatef(45, 1, 0, 0);

        zoomFeedback(c.passes, c.angle);

        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(blendFunction(), (std::array<GLint, 2>{GL_SRC_ALPHA, GL_ONE}));
        EXPECT_EQ(viewport(), (std::array<int, 4>{0, 0, 640, 480}));
        EXPECT_EQ(boundTexture(), static_cast<GLint>(texture));
        static float turn;
        turn = c.passes * c.angle;
        expectMatrixNear(currentMatrix(GL_MODELVIEW_MATRIX), modelviewOf([] {
                             glTranslatef(0, 0, -1);
                             glRotatef(turn, 0.2f, 0, 1);
                         }),
                         1e-4f);
        EXPECT_EQ(currentColour()[3], c.passes > 0 ? 0.26f : 1.0f);
        // Every pass clears the whole window; without a pass it is left alone.
        EXPECT_EQ(pixelAt(400, 300).r, c.passes > 0 ? 0 : 255);

        int w, h;
        std::vector<uint8_t> texels = textureRgb(texture, w, h);
        EXPECT_GE(texels[(128 * 256 + 128) * 3], c.lo);
        EXPECT_LE(texels[(128 * 256 + 128) * 3], c.hi);
        if (c.passes == 1) {
            // Uniform grey stays uniform away from the wrapped edges.
            int lo = 255, hi = 0;
            for (int row = 4; row < 252; ++row)
                for (int column = 4; column < 252; ++column) {
                    int v = texels[(row * 256 + column) * 3];
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            EXPECT_GE(lo, 132);
            EXPECT_LE(hi, 134);
        }
    }
}

// With the depth test off the passes go through a 256x256 framebuffer of their own, and
// only the last is copied into the corner; with it on they stay in the corner, the later
// ones clearing the colour alone and the depth only in the corner. Either way a pass is one
// quad whose program sums the four layers, unless the depth test would take the four apart. Whatever is drawn and left behind, colour, alpha,
// depth, the texture and the current texture coordinates, must be exactly what four quads
// a pass clearing colour and depth of the whole window in the corner gave, with the
// caller's framebuffers bound again: also for a texture with alpha, which the copies fill,
// and for a clear colour other than black, which the layers add onto.
TEST_F(FxGl, ZoomFeedbackLeavesWhatWholeWindowClearsLeave)
{
    struct Case {
        int passes;
        float angle;
        bool depthTest;
        bool alphaTexture;
        float clearGrey;
        GLenum depthFunc;  // with GL_LESS only the first quad of a pass passes the test
    };
    const Case cases[] = {
        {1, 0.1f, false, false, 0, GL_LEQUAL},  {2, 0.0f, false, false, 0, GL_LEQUAL},
        {6, 0.1f, false, false, 0, GL_LEQUAL},  {5, 10.0f, false, false, 0, GL_LEQUAL},
        {6, 0.0f, true, false, 0, GL_LEQUAL},   {4, 10.0f, true, false, 0, GL_LEQUAL},
        {4, 10.0f, true, false, 0, GL_LESS},    {5, 0.1f, false, true, 0, GL_LEQUAL},
        {5, 0.1f, false, false, 0.2f, GL_LEQUAL},
    };
    std::vector<uint8_t> texels(256 * 256 * 4);
    unsigned seed = 7;
    for (uint8_t& v : texels) {
        seed = seed * 1664525u + 1013904223u;
        v = uint8_t(seed >> 24);
    }
    struct Result {
        std::vector<uint8_t> rgba, texture;
        std::vector<uint16_t> depth;
        std::vector<float> coordinates;  // the current texture coordinates of units 0 to 3
        GLint program;
    };
    auto run = [&](const Case& c, bool wholeWindow) {
        EXPECT_TRUE(testGlContext());
        uint32_t texture = makeTextureRgb(256, 256, texels.data());
        if (c.alphaTexture)  // the same filters, with an alpha channel that the passes read
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        // Something everywhere beforehand, in the corner and outside it, depth included.
        paint(0, 0, 640, 480, 0.2f, 0.6f, 0.9f);
        paint(100, 50, 300, 300, 0.9f, 0.1f, 0.4f);
        glClearDepth(0.25);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(1);
        glClearColor(c.clearGrey, c.clearGrey, c.clearGrey, 0.5f);
        if (!c.depthTest)
            glDisable(GL_DEPTH_TEST);
        glDepthFunc(c.depthFunc);
        for (int u = 1; u < 4; ++u)  // left alone by the passes, whichever way they go
            glMultiTexCoord4f(GL_TEXTURE0 + u, 0.5f * u, 0.25f, 0.125f, 2.0f);
        GLint drawBefore, readBefore, drawAfter, readAfter;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBefore);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBefore);
        zoomFeedbackClearsWholeWindow = wholeWindow;
        zoomFeedback(c.passes, c.angle);
        zoomFeedbackClearsWholeWindow = false;
        glClearColor(0, 0, 0, 0.5f);
        glDepthFunc(GL_LEQUAL);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawAfter);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readAfter);
        EXPECT_EQ(drawAfter, drawBefore);
        EXPECT_EQ(readAfter, readBefore);
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), c.depthTest ? GL_TRUE : GL_FALSE);
        GLint blendSource, blendDestination;
        glGetIntegerv(GL_BLEND_SRC, &blendSource);
        glGetIntegerv(GL_BLEND_DST, &blendDestination);
        EXPECT_EQ(blendSource, GL_SRC_ALPHA);
        EXPECT_EQ(blendDestination, GL_ONE);
        Result r;
        r.rgba.resize(640 * 480 * 4);
        r.depth.resize(640 * 480);
        glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, r.rgba.data());
        glReadPixels(0, 0, 640, 480, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, r.depth.data());
        for (int u = 0; u < 4; ++u) {
            GLfloat v[4];
            glActiveTexture(GL_TEXTURE0 + u);
            glGetFloatv(GL_CURRENT_TEXTURE_COORDS, v);
            r.coordinates.insert(r.coordinates.end(), v, v + 4);
        }
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_CURRENT_PROGRAM, &r.program);
        r.texture.resize(256 * 256 * 4);
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, r.texture.data());
        return r;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.passes << " passes, angle " << c.angle
                                        << (c.depthTest ? ", depth test on" : ", depth test off")
                                        << (c.alphaTexture ? ", RGBA texture" : "") << ", clear grey " << c.clearGrey
                                        << (c.depthFunc == GL_LESS ? ", GL_LESS" : ""));
        const Result whole = run(c, true);
        const Result corner = run(c, false);
        EXPECT_TRUE(whole.rgba == corner.rgba);
        EXPECT_TRUE(whole.depth == corner.depth);
        EXPECT_TRUE(whole.texture == corner.texture);
        EXPECT_EQ(whole.coordinates, corner.coordinates);
        EXPECT_EQ(corner.program, 0);
        // And the comparison has something to see: outside the corner all is cleared.
        EXPECT_EQ(pixelAt(300, 300).r, int(c.clearGrey * 255 + 0.5f));
        EXPECT_GT(pixelAt(128, 128).r + pixelAt(128, 128).g + pixelAt(128, 128).b, 0);
    }
    // llvmpipe blends as the merged quad sums, so on it the comparisons above have also
    // seen the passes drawn as one quad each.
    EXPECT_TRUE(zoomFeedbackMergesQuads());
}

TEST_F(FxGl, JitterBlurSpreadsADotWithoutMovingIt)
{
    // One white texel near the middle (the quads overfill the corner by 0.05% horizontally,
    // which would drift a dot far from the middle column outwards a little).
    const int dotColumn = 128, dotRow = 100;
    std::vector<uint8_t> texels(256 * 256 * 3, 0);
    std::fill_n(&texels[(dotRow * 256 + dotColumn) * 3], 3, 255);
    textureSlots[0] = makeTextureRgb(256, 256, texels.data());
    const uint32_t other = uniformTexture(256, 0);
    offscreenTarget = other;
    glLoadIdentity();
    glRotatef(20, 0, 0, 1);
    glBindTexture(GL_TEXTURE_2D, textureSlots[0]);  // as endOffscreen leaves it at the call site

    jitterBlur();

    EXPECT_EQ(boundTexture(), static_cast<GLint>(textureSlots[0]));
    EXPECT_EQ(offscreenTarget, textureSlots[0]);
    EXPECT_EQ(viewport(), (std::array<int, 4>{0, 0, 640, 480}));
    expectMatrixNear(currentMatrix(GL_MODELVIEW_MATRIX), modelviewOf(translateToScreen), 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(currentColour(), (std::array<float, 4>{1, 1, 1, 1}));

    int w, h;
    texels = textureRgb(textureSlots[0], w, h);
    double sum = 0, sumColumn = 0, sumRow = 0;
    int lit = 0, peak = 0;
    for (int row = 0; row < 256; ++row)
        for (int column = 0; column < 256; ++column) {
            const int v = texels[(row * 256 + column) * 3];
            sum += v;
            sumColumn += v * column;
            sumRow += v * row;
            lit += v > 0;
            peak = std::max(peak, v);
        }
    ASSERT_GT(sum, 0);
    EXPECT_NEAR(sumColumn / sum, dotColumn, 0.3);
    EXPECT_NEAR(sumRow / sum, dotRow, 0.3);
    EXPECT_LT(peak, 64);
    EXPECT_GE(lit, 25);
    auto at = [&](int column, int row) { return int(texels[(row * 256 + column) * 3]); };
    for (int d = 1; d <= 3; ++d) {
        EXPECT_NEAR(at(dotColumn + d, dotRow), at(dotColumn - d, dotRow), 1) << d;
        EXPECT_NEAR(at(dotColumn, dotRow + d), at(dotColumn, dotRow - d), 1) << d;
    }
    // The other texture was never a target.
    std::vector<uint8_t> untouched = textureRgb(other, w, h);
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t v) { return v == 0; }));
}

TEST_F(FxGl, MirrorQuadsShowTheTextureFourTimesMirrored)
{
    // Left half black, right half white in red; green marks the half t >= 0.5.
    std::vector<uint8_t> texels(256 * 256 * 3, 0);
    for (int row = 0; row < 256; ++row)
        for (int column = 0; column < 256; ++column) {
            uint8_t* p = &texels[(row * 256 + column) * 3];
            p[0] = column >= 128 ? 255 : 0;
            p[1] = row >= 128 ? 255 : 0;
        }
    glBindTexture(GL_TEXTURE_2D, makeTextureRgb(256, 256, texels.data()));
    glRotatef(30, 0, 0, 1);
    glDisable(GL_DEPTH_TEST);

    drawMirrorQuads();

    expectMatrixNear(currentMatrix(GL_MODELVIEW_MATRIX), modelviewOf(translateToScreen), 0);
    struct Probe {
        int x, y;
        int r, g;
    };
    // Two pixels in from each line: the default repeat wrap blends the far edge in.
    const Probe probes[] = {
        // Along the vertical centre line s is near 1 (white); t near 0 by the horizontal one.
        {318, 238, 255, 0}, {321, 242, 255, 0}, {318, 420, 255, 255}, {321, 60, 255, 255},
        {318, 477, 255, 255}, {321, 2, 255, 255},
        // Left and right edges: s near 0 (black), upper and lower halves alike.
        {2, 420, 0, 255}, {637, 420, 0, 255}, {2, 60, 0, 255}, {637, 60, 0, 255},
        {2, 280, 0, 0}, {637, 200, 0, 0}, {100, 238, 0, 0}, {540, 241, 0, 0},
    };
    for (const Probe& p : probes) {
        Rgb got = pixelAt(p.x, p.y);
        EXPECT_NEAR(got.r, p.r, 8) << "(" << p.x << ", " << p.y << ")";
        EXPECT_NEAR(got.g, p.g, 8) << "(" << p.x << ", " << p.y << ")";
    }
}

TEST_F(FxGl, LineNoiseDrawsAndTurnsTheDepthTestOn)
{
    glBindTexture(GL_TEXTURE_2D, uniformTexture(4, 255));
    for (bool depthOn : {false, true}) {
        SCOPED_TRACE(depthOn ? "depth test on" : "depth test off");
        ASSERT_TRUE(testGlContext());
        if (!depthOn)
            glDisable(GL_DEPTH_TEST);
        // A depth buffer nearer than the lines: drawn all the same, the test is off meanwhile.
        glClearDepth(0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(1);
        glRotatef(30, 0, 0, 1);
        const uint32_t before = randomState;

        drawLineNoise();

        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        expectMatrixNear(currentMatrix(GL_MODELVIEW_MATRIX), modelviewOf(translateToScreen), 0);
        uint32_t expected = before;
        for (int i = 0; i < lineNoiseDraws; ++i)
            expected = expected * 214013u + 2531011u;
        EXPECT_EQ(randomState, expected);
        std::vector<uint8_t> rgb = readPixelsRgb(0, 0, 640, 480);
        const long lit = std::count_if(rgb.begin(), rgb.end(), [](uint8_t v) { return v > 0; });
        EXPECT_GT(lit, 3 * 1000);  // 100 one-pixel lines of a few hundred pixels each
    }
}

TEST_F(FxGl, BlobDrawsAndLeavesNormalizeOn)
{
    glBindTexture(GL_TEXTURE_2D, uniformTexture(8, 255));
    glDisable(GL_NORMALIZE);
    glTranslatef(0, 0, -3);

    drawBlob();

    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    GLint mode;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_SPHERE_MAP);
    expectMatrixNear(currentMatrix(GL_MODELVIEW_MATRIX), modelviewOf([] { glTranslatef(0, 0, -3); }), 0);
    // At distance 3 the blob (radius about 1/sqrt(3) ... 1) covers the middle of the screen.
    EXPECT_EQ(pixelAt(320, 240).r, 255);
    EXPECT_EQ(pixelAt(320, 240 + 200).r, 0);

    // 6 faces of 15 strips of 32 vertices: 30 triangles a strip, 2700 in all, none clipped
    // at distance 3. Feedback mode hands back what was rasterised instead.
    std::vector<GLfloat> feedback(2700 * 16);
    glFeedbackBuffer(GLsizei(feedback.size()), GL_3D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    drawBlob();
    const GLint values = glRenderMode(GL_RENDER);
    ASSERT_GT(values, 0);
    int triangles = 0;
    for (GLint i = 0; i < values;) {
        ASSERT_EQ(feedback[i], GLfloat(GL_POLYGON_TOKEN));
        const int corners = int(feedback[i + 1]);
        ASSERT_EQ(corners, 3);
        ++triangles;
        i += 2 + 3 * corners;
    }
    EXPECT_EQ(triangles, 6 * 15 * 30);
}

TEST_F(FxGl, LookAtCameraMultipliesOntoTheModelview)
{
    struct Case {
        const char* name;
        void (*before)();
        void (*want)();
    };
    const Case cases[] = {
        {"identity", [] {}, [] { glTranslatef(0, 0, -10); }},
        {"existing translation", [] { glTranslatef(1, 2, 3); }, [] { glTranslatef(1, 2, -7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testGlContext());
        const Matrix projection = currentMatrix(GL_PROJECTION_MATRIX);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();  // apply must replace it, not rely on it
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();    // depth 2 at entry
        c.before();
        GLint depth;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);

        LookAtCamera camera{};
        camera.setEye(0, 0, 10);
        camera.setTarget(0, 0, 0);
        camera.setFieldOfView(90);
        camera.apply();

        expectMatrixNear(currentMatrix(GL_MODELVIEW_MATRIX), modelviewOf(c.want), 1e-5f);
        expectMatrixNear(currentMatrix(GL_PROJECTION_MATRIX), projection, 0);
        GLint depthAfter, mode;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(depthAfter, depth);
        EXPECT_EQ(mode, GL_MODELVIEW);
        glPopMatrix();
    }
}

TEST_F(FxGl, ImageStreamAdvancesDepthsAndLeavesItsState)
{
    // A fixed clock reading: 15.742 s after the restart.
    platformUseManualTick(true);
    platformSetTick(1000);
    demoClock.restart();
    platformSetTick(1000 + 15742);
    const float t = static_cast<float>(demoClock.seconds());

    std::fill(std::begin(streamDepth), std::end(streamDepth), 0.0f);
    std::vector<float> expected(streamLayerCount, 0.0f);
    std::vector<StreamLayer> layers(streamLayerCount);
    streamLayers(t, expected.data(), layers.data());
    glDisable(GL_DEPTH_TEST);
    // Every layer shows the frame of the clock reading; the texture bound at entry is not one.
    std::array<uint32_t, flipbookFrameCount> savedFrames;
    std::copy(std::begin(flipbookFrames), std::end(flipbookFrames), savedFrames.begin());
    glGenTextures(flipbookFrameCount, flipbookFrames);
    glBindTexture(GL_TEXTURE_2D, uniformTexture(4, 0));

    drawImageStream();
    platformUseManualTick(false);
    EXPECT_EQ(boundTexture(), static_cast<GLint>(flipbookFrames[flipbookFrameAt(t, streamFlipbookRate)]));
    glDeleteTextures(flipbookFrameCount, flipbookFrames);
    std::copy(savedFrames.begin(), savedFrames.end(), flipbookFrames);

    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), streamDepth));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(blendFunction(), (std::array<GLint, 2>{GL_SRC_ALPHA, GL_ONE}));
    EXPECT_EQ(currentColour(), (std::array<float, 4>{1, 1, 1, 0.08f}));
    // The modelview holds the turn, the step back by 18 and the sum of all side steps.
    double sx = 0, sy = 0;
    for (const StreamLayer& l : layers) {
        sx += l.step.x;
        sy += l.step.y;
    }
    const Matrix m = currentMatrix(GL_MODELVIEW_MATRIX);
    EXPECT_NEAR(m[14], -18, 1e-4);
    EXPECT_NEAR(std::hypot(m[12], m[13]), std::hypot(sx, sy), 1e-3);
    EXPECT_NEAR(std::atan2(m[1], m[0]) * 180 / M_PI, std::remainder(10.0 * t, 360.0), 1e-3);
}
