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
