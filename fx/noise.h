// noise.h -- random textured line noise, and the four-way mirrored quads.
#pragma once
#include "fx/offscreen.h"
#include <cstdint>

// The show's one pseudo-random generator: starts at 1, never seeded, drawn only by
// drawLineNoise, so the noise is the same on every run and runs on from frame to frame.
extern uint32_t randomState;

// state = state * 214013 + 2531011 (mod 2^32); returns bits 16 ... 30, 0 ... 32767.
int nextRandom();
void drawLineNoise();
void drawMirrorQuads();

constexpr int lineNoiseSegments = 100;
constexpr int lineNoiseDraws = 8 * lineNoiseSegments;  // four draws per end point

// The 200 end points of one drawLineNoise call, two per segment, in drawing order;
// takes 800 draws from randomState.
void lineNoisePoints(QuadVertex out[2 * lineNoiseSegments]);

// The four mirrored quads (upper left, lower left, upper right, lower right), 16 vertices.
void mirrorQuadVertices(QuadVertex out[16]);
