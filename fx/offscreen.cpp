// offscreen.cpp -- placeholder until the toolkit lands.
#include "fx/offscreen.h"

uint32_t offscreenTarget;
void beginOffscreen(uint32_t) {}
void endOffscreen() {}
void drawScreenQuad(float) {}
void drawScreenQuadFlipped(float) {}
void drawTextureFullscreen(uint32_t) {}
void drawTextureFullscreenFlipped(uint32_t) {}
