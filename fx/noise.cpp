// noise.cpp -- random textured line segments, and a kaleidoscope of four mirrored quads.
#include "fx/noise.h"
#include "platform/gl.h"

uint32_t randomState = 1;

int nextRandom()
{
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int>((randomState >> 16) & 0x7fff);
}

void lineNoisePoints(QuadVertex out[2 * lineNoiseSegments])
{
    const double textureScale = 0.00392156862745098;  // 1/255
    const double xScale = 0.0134;
    const double yScale = 0.01;
    for (int i = 0; i < 2 * lineNoiseSegments; ++i) {
        // The order of the draws fixes the pattern: t, s, y, x.
        const int r1 = nextRandom();
        const float t = static_cast<float>((r1 & 255) * textureScale);
        const int r2 = nextRandom();
        const float s = static_cast<float>((r2 & 255) * textureScale);
        const int r3 = nextRandom();
        const float y = static_cast<float>((r3 % 200 - 100) * yScale);
        const int r4 = nextRandom();
        const float x = static_cast<float>((r4 % 200 - 100) * xScale);
        out[i] = {s, t, x, y};
    }
}

// One-pixel lines in screen space, with the caller's texture, colour and blending.
// Leaves the depth test on (whatever it was) and the modelview at the translation (0, 0, -1).
void drawLineNoise()
{
    QuadVertex points[2 * lineNoiseSegments];
    lineNoisePoints(points);
    glDisable(GL_DEPTH_TEST);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
    glBegin(GL_LINES);
    emitQuadVertices(points, 2 * lineNoiseSegments);
    glEnd();
    glEnable(GL_DEPTH_TEST);
}

void mirrorQuadVertices(QuadVertex out[16])
{
    // s runs from 0 at the outer vertical edge to 1 at the centre line, t from 0 at the
    // horizontal centre line to 1 at the outer edge: each quadrant mirrors its neighbours.
    const float w = static_cast<float>(screenHalfWidth);
    const float xs[2] = {-w, w};
    const float ys[2] = {1.0f, -1.0f};
    int i = 0;
    for (float x : xs)
        for (float y : ys) {
            out[i++] = {0.0f, 1.0f, x, y};
            out[i++] = {1.0f, 1.0f, 0.0f, y};
            out[i++] = {1.0f, 0.0f, 0.0f, 0.0f};
            out[i++] = {0.0f, 0.0f, x, 0.0f};
        }
}

// The bound texture four times, one per quadrant, with the caller's colour, blend and
// depth state. Leaves the modelview at the translation (0, 0, -1).
void drawMirrorQuads()
{
    QuadVertex quads[16];
    mirrorQuadVertices(quads);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
    glBegin(GL_QUADS);
    emitQuadVertices(quads, 16);
    glEnd();
}
