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

void drawWobbleQuad(const WobbleQuad& row, float tauX, float tauY);
