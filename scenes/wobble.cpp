// wobble.cpp -- placeholder until the scenes land.
#include "scenes/wobble.h"

const WobbleQuad logoWobble = {};
const WobbleQuad overlayWobble = {};
const WobbleQuad backdropWobble = {};
void drawWobbleQuad(const WobbleQuad&, float, float) {}
