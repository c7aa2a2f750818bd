// noise.h -- random textured line noise, and the four-way mirrored quads.
#pragma once
#include <cstdint>

extern uint32_t randomState;

int nextRandom();
void drawLineNoise();
void drawMirrorQuads();
