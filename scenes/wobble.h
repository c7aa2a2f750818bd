// wobble.h -- the textured quad whose corners swing on sines and cosines of time.
#pragma once

struct WobbleQuad {
    double ax[4];  // x amplitude of corners 1..4
    double ay[4];  // y amplitude
    double ox[4];  // x offset
    double oy[4];  // y offset
};

extern const WobbleQuad logoWobble;
extern const WobbleQuad overlayWobble;
extern const WobbleQuad backdropWobble;

// Corner positions 1..4 (lower left, upper left, upper right, lower right) of a row at
// the times tauX (x coordinates) and tauY (y coordinates), in seconds; evaluated in
// double precision and rounded to the 32-bit floats that are sent to OpenGL.
struct WobbleCorners {
    float x[4];
    float y[4];
};
WobbleCorners wobbleCorners(const WobbleQuad& row, float tauX, float tauY);

// One GL_QUADS primitive with texture coordinates (0,1), (0,0), (1,0), (1,1) at the four
// corners, in the z = 0 plane of the current modelview. Binds nothing, sets no state.
void drawWobbleQuad(const WobbleQuad& row, float tauX, float tauY);

// The same primitive on any four corners (lower left, upper left, upper right, lower
// right), and on the fixed rectangle from (-halfWidth, -1) to (halfWidth, 1).
void drawUprightQuad(const float x[4], const float y[4]);
void drawUprightQuad(float halfWidth);
