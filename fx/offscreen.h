// offscreen.h -- the 256x256 offscreen corner of the back buffer, and screen-filling quads.
#pragma once
#include <cstdint>

extern uint32_t offscreenTarget;

void beginOffscreen(uint32_t texture);
void endOffscreen();
void drawScreenQuad(float scale);
void drawScreenQuadFlipped(float scale);
void drawTextureFullscreen(uint32_t texture);
void drawTextureFullscreenFlipped(uint32_t texture);

// Sizes of the offscreen corner (lower left of the back buffer) and of the whole screen.
// Fixed: they do not follow the window's client size.
constexpr int offscreenSize = 256;
constexpr int screenWidth = 640;
constexpr int screenHeight = 480;

// Half the width of the screen in the units of the screen-space modelview (translation
// by (0, 0, -1) under the 90 degree 4:3 projection). Deliberately the decimal 1.3333 and
// not 4/3: quads scaled by it stop a hair short of the window edges, as the show always did.
constexpr double screenHalfWidth = 1.3333;

// One vertex of a textured 2D primitive: texture (s, t) at vertex (x, y), z = 0.
struct QuadVertex {
    float s, t, x, y;
};

// The four corners of drawScreenQuad(scale) (flipped: drawScreenQuadFlipped) in
// emission order: bottom left, top left, top right, bottom right.
void screenQuadVertices(float scale, bool flipped, QuadVertex out[4]);

// Emits the vertices as glTexCoord2f / glVertex2f pairs (inside a glBegin the caller opened).
void emitQuadVertices(const QuadVertex* vertices, int count);
