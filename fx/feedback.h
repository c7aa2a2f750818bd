// feedback.h -- zoom-and-rotate feedback and the jitter blur on the offscreen target.
#pragma once
#include "fx/offscreen.h"
#include <cstdint>

void zoomFeedback(int32_t passes, float angle);

// The show's earlier ways of drawing the passes, each the same picture at more cost, for
// the benchmark's before-and-after; the show leaves them off. Each also draws four quads a
// pass.
// Set, every pass of zoomFeedback clears the whole window instead of only the first.
extern bool zoomFeedbackClearsWholeWindow;
// Set, every pass of zoomFeedback is drawn in the corner of the back buffer, as before the
// passes went through a framebuffer of their own.
extern bool zoomFeedbackDrawsInCorner;
// Set, every pass draws its four quads, as before one fragment program drew them as one.
extern bool zoomFeedbackDrawsFourQuads;

// Whether zoomFeedback has drawn its passes as one quad each: false until a call has
// checked that this renderer gives the same bytes that way.
bool zoomFeedbackMergesQuads();

// Whether zoomFeedback draws its passes in a 256x256 framebuffer of their own and copies
// only the last into the corner: with more than one pass and the depth test off (with it on
// the passes also leave their depth in the corner).
bool zoomFeedbackUsesPad(int32_t passes, bool depthTest);
void jitterBlur();

// Texture offsets of the zoom feedback: a third and two thirds of a 256-texel texel
// (0.33 / 256 and 0.66 / 256), and the far edges 1 + a, 1 + b as single-precision floats.
constexpr float zoomOffsetA = 0.0012890625f;
constexpr float zoomOffsetB = 0.002578125f;
constexpr float zoomEdgeA = 1.0012890625f;
constexpr float zoomEdgeB = 1.002578125f;
// The quads reach 1.34 across, a little beyond the visible 1.3333, so the copy is
// stretched by about 0.5% horizontally on every pass.
constexpr float zoomHalfWidth = 1.34f;
constexpr float zoomAlpha = 0.26f;

constexpr int jitterPassCount = 34;
constexpr float jitterOffset = 0.001953125f;  // half a texel of a 256-texel texture
constexpr float jitterHalfWidth = 1.334f;

// The four quads of one zoom-feedback pass, 16 vertices in drawing order.
void zoomFeedbackVertices(QuadVertex out[16]);

// The quad of jitter pass p (0 ... 33): shifted by +offset on even passes, -offset on odd.
void jitterQuadVertices(int pass, QuadVertex out[4]);
