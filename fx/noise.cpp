// noise.cpp -- placeholder until the toolkit lands.
#include "fx/noise.h"

uint32_t randomState = 1;
int nextRandom() { return 0; }
void drawLineNoise() {}
void drawMirrorQuads() {}
