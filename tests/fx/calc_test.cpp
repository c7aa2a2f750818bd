// calc_test.cpp -- the toolkit's arithmetic without GL: random draws, noise end points,
// blob geometry, stream depths and side steps, screen quad corners, where feedback passes draw.
#include "assets/startup.h"
#include "fx/blob.h"
#include "fx/feedback.h"
#include "fx/noise.h"
#include "fx/offscreen.h"
#include "fx/stream.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

TEST(FxRandom, FirstDrawsFromStartState)
{
    randomState = 1;
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(nextRandom(), expected[i]) << "draw " << i + 1;
}

TEST(FxRandom, StateWrapsModulo32Bits)
{
    // 0xffffffff * 214013 + 2531011 wraps to 2316998, whose bits 16 to 30 are 35.
    randomState = 0xffffffffu;
    EXPECT_EQ(nextRandom(), 35);
    EXPECT_EQ(randomState, 2316998u);
    // From 0x7fffffff the state becomes 2149800646, bit 31 set, which no draw shows.
    randomState = 0x7fffffffu;
    EXPECT_EQ(nextRandom(), 35);
    EXPECT_EQ(randomState, 2149800646u);
}

TEST(FxLineNoise, FirstSegmentAndDrawCount)
{
    randomState = 1;
    QuadVertex points[2 * lineNoiseSegments];
    lineNoisePoints(points);
    struct Case {
        float s, t, x, y;
    };
    const Case expected[2] = {
        {35 / 255.0f, 41 / 255.0f, 0.0f, 0.34f},
        {108 / 255.0f, 225 / 255.0f, 0.7772f, -0.22f},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(points[i].s, expected[i].s);
        EXPECT_FLOAT_EQ(points[i].t, expected[i].t);
        EXPECT_FLOAT_EQ(points[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(points[i].y, expected[i].y);
    }

    // One call takes exactly 800 draws: the next call starts with the 801st.
    const uint32_t afterCall = randomState;
    randomState = 1;
    for (int i = 0; i < lineNoiseDraws; ++i)
        nextRandom();
    EXPECT_EQ(afterCall, randomState);
}

TEST(FxLineNoise, PointsStayOnTheirLattice)
{
    randomState = 1;
    QuadVertex points[2 * lineNoiseSegments];
    for (int call = 0; call < 50; ++call) {
        lineNoisePoints(points);
        for (const QuadVertex& p : points) {
            ASSERT_GE(p.x, -1.34f);
            ASSERT_LE(p.x, 1.3266f + 1e-6f);
            ASSERT_GE(p.y, -1.0f);
            ASSERT_LE(p.y, 0.99f + 1e-6f);
            for (float c : {p.s, p.t}) {
                ASSERT_GE(c, 0.0f);
                ASSERT_LE(c, 1.0f);
                float steps = c * 255.0f;
                ASSERT_NEAR(steps, std::round(steps), 1e-3);
            }
        }
    }
}

namespace {
struct BlobPoints {
    std::vector<float> points, normals;
};

BlobPoints blobFace(int face)
{
    BlobPoints b{std::vector<float>(blobGrid * blobGrid * 3), std::vector<float>(blobGrid * blobGrid * 3)};
    const BlobFace& f = blobFaces[face];
    blobFaceGeometry(blobGrid, f.axisU, f.axisV, f.axisW, f.w, b.points.data(), b.normals.data());
    return b;
}
}

TEST(FxBlob, KnownPointsAndNormals)
{
    struct Case {
        const char* name;
        int face;  // 0-based drawing order
        int row, column;
        float vertex[3];
        float normal[3];
    };
    const Case cases[] = {
        {"corner (-1,-1,1) of face z=+1", 0, 0, 0,
         {-0.31194f, -0.31194f, 0.31194f}, {-0.64528f, -0.64528f, 0.64528f}},
        // Pushed through the centre by g < 0, while its normal still points to +x.
        {"(1,-1/15,-1/15) of face x=+1", 2, 7, 7,
         {-0.36098f, 0.02407f, 0.02407f}, {0.63021f, -0.04201f, -0.04201f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlobPoints b = blobFace(c.face);
        const int p = 3 * (c.row * blobGrid + c.column);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(b.points[p + k], c.vertex[k], 2e-5);
            EXPECT_NEAR(b.normals[p + k], c.normal[k], 2e-5);
        }
    }
    EXPECT_NEAR(blobRipple(-1 / 3.0f, -1 / 3.0f), 0.935826, 1e-6);
    EXPECT_NEAR(blobRipple(0.99119f, -0.06608f), -0.364185, 2e-5);
}

TEST(FxBlob, OnlyTheXFacesTurnInsideOut)
{
    // A point pushed through the centre (g < 0) is the one whose vertex points against its
    // normal; the normals are (1 + g) times the inverted point.
    const int expected[6] = {0, 0, 24, 0, 0, 24};
    for (int face = 0; face < 6; ++face) {
        BlobPoints b = blobFace(face);
        int inverted = 0;
        for (int p = 0; p < blobGrid * blobGrid; ++p) {
            const float* v = &b.points[3 * p];
            const float* n = &b.normals[3 * p];
            if (v[0] * n[0] + v[1] * n[1] + v[2] * n[2] < 0)
                ++inverted;
        }
        EXPECT_EQ(inverted, expected[face]) << "face " << face + 1;
    }
}

TEST(FxBlob, NormalsPointAtTheUndeformedGrid)
{
    // Whatever the ripple does, each normal points from the centre towards its face's grid
    // point (column j along axisU, row i along axisV, w on axisW); this pins the layout.
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(testing::Message() << "face " << face + 1);
        const BlobFace& f = blobFaces[face];
        BlobPoints b = blobFace(face);
        for (int i = 0; i < blobGrid; ++i)
            for (int j = 0; j < blobGrid; ++j) {
                double g[3];
                g[f.axisU] = j * 2.0 / 15 - 1;
                g[f.axisV] = i * 2.0 / 15 - 1;
                g[f.axisW] = f.w;
                const float* n = &b.normals[3 * (i * blobGrid + j)];
                const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                const double glen = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(n[k] / len, g[k] / glen, 1e-5) << "row " << i << " column " << j;
            }
    }
}

TEST(FxStream, DepthUpdatesTakeOneJumpPerCall)
{
    struct Case {
        float t;
        int layer;
        int calls;
        float jumps;     // streamDepth after that many calls from all zeros
        float distance;  // d drawn by the next call
    };
    const Case cases[] = {
        {15.742f, 349, 5, 5, 27.026f},
        {15.742f, 349, 6, 6, 9.026f},
        {15.742f, 349, 10, 6, 9.026f},
        {15.742f, 0, 1, 1, 29.226f},
        {15.742f, 0, 2, 2, 11.226f},
        {15.742f, 0, 5, 2, 11.226f},
        {0.0f, 90, 3, 0, 18.0f},   // base exactly 18: the test is strict, not sent back
        {6.0f, 0, 3, 0, 18.0f},    // the same by time: 3 t = 18
        {12.0f, 0, 3, 1, 18.0f},   // base 36: one jump, then d = 18 stays
        {0.0f, 91, 3, 1, 0.2f},    // just past 18: sent back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t " << c.t << " layer " << c.layer << " calls " << c.calls);
        std::vector<float> jumps(streamLayerCount, 0.0f);
        std::vector<StreamLayer> layers(streamLayerCount);
        for (int i = 0; i < c.calls; ++i)
            streamLayers(c.t, jumps.data(), layers.data());
        EXPECT_EQ(jumps[c.layer], c.jumps);
        streamLayers(c.t, jumps.data(), layers.data());
        EXPECT_NEAR(layers[c.layer].z, c.distance, 1e-3);
    }
}

TEST(FxStream, SideStepsChainFromTheFirstLayer)
{
    std::vector<float> jumps(streamLayerCount, 0.0f);
    std::vector<StreamLayer> layers(streamLayerCount);
    streamLayers(0.0f, jumps.data(), layers.data());
    EXPECT_FLOAT_EQ(layers[0].step.x, 0.55f);
    EXPECT_FLOAT_EQ(layers[0].step.y, 0.0f);
    EXPECT_NEAR(layers[1].step.x, 0.5066, 1e-4);
    EXPECT_NEAR(layers[1].step.y, -0.2110, 1e-4);
    // At t = 0 a layer is drawn at its base depth 0.2 k before any jump.
    EXPECT_FLOAT_EQ(layers[349].z, 69.8f);
}

TEST(FxScreenQuad, CornersAndTextureOrientation)
{
    struct Case {
        float scale;
        bool flipped;
        float x;              // half-width: float(scale * 1.3333)
        float tBottom, tTop;
    };
    const Case cases[] = {
        {1.0f, false, 1.3333f, 0, 1},
        {1.0f, true, 1.3333f, 1, 0},
        {1.7f, false, static_cast<float>(1.7f * 1.3333), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.flipped ? " flipped" : ""));
        QuadVertex v[4];
        screenQuadVertices(c.scale, c.flipped, v);
        const QuadVertex expected[4] = {
            {0, c.tBottom, -c.x, -c.scale},
            {0, c.tTop, -c.x, c.scale},
            {1, c.tTop, c.x, c.scale},
            {1, c.tBottom, c.x, -c.scale},
        };
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v[i].s, expected[i].s) << i;
            EXPECT_EQ(v[i].t, expected[i].t) << i;
            EXPECT_EQ(v[i].x, expected[i].x) << i;
            EXPECT_EQ(v[i].y, expected[i].y) << i;
        }
    }
    QuadVertex v[4];
    screenQuadVertices(1.7f, false, v);
    EXPECT_NEAR(v[2].x, 2.26661, 1e-5);
}

TEST(FxZoomFeedback, PassesGoThroughAFramebufferOfTheirOwn)
{
    struct Case {
        int passes;
        bool depthTest, pad;
    };
    const Case cases[] = {{0, false, false}, {1, false, false}, {2, false, true},
                          {40, false, true}, {40, true, false}, {2, true, false}};
    for (const Case& c : cases)
        EXPECT_EQ(zoomFeedbackUsesPad(c.passes, c.depthTest), c.pad)
            << c.passes << " passes, depth test " << (c.depthTest ? "on" : "off");
}

// One quad carries a pass's four texture readings only because the four quads lie on the
// same corners and differ in their texture coordinates alone.
TEST(FxZoomFeedback, TheFourQuadsOfAPassShareTheirCorners)
{
    QuadVertex v[16];
    zoomFeedbackVertices(v);
    for (int q = 1; q < 4; ++q)
        for (int corner = 0; corner < 4; ++corner) {
            EXPECT_EQ(v[4 * q + corner].x, v[corner].x) << q << ", " << corner;
            EXPECT_EQ(v[4 * q + corner].y, v[corner].y) << q << ", " << corner;
        }
    EXPECT_NE(v[4].s, v[0].s);
    EXPECT_NE(v[8].t, v[0].t);
}
