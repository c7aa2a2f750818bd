// stream.h -- the stream of 350 additive flipbook layers flying towards the viewer.
#pragma once

void drawImageStream();

// Set, drawImageStream binds each layer's flipbook frame even when it is the one already
// bound: the same picture at more cost. For the benchmark's before-and-after; the show
// leaves it off.
extern bool imageStreamBindsEveryLayer;

// The stream's arithmetic, apart from the GL calls. Time t is the clock reading in seconds
// as a 32-bit float; k is the layer, 0 ... 349.

constexpr float streamRange = 18.0f;          // depth span of the stream, and its jump back
constexpr float streamHalfWidth = 1.3333f;    // layer quad x extent (y extent is 1)
constexpr float streamLayerAlpha = 0.08f;
constexpr float streamFlipbookRate = 50.0f;   // flipbook frames per second

// Where layer k would be without jumps back: 3 t + 0.2 k units in front of the far end.
float streamBaseDepth(float t, int k);

// Rotation of the whole stream about the view axis, degrees (10 per second).
float streamAngle(float t);

// Sideways step that layer k adds to the modelview (they accumulate along the chain).
struct StreamStep {
    float x, y;
};
StreamStep streamSideStep(int k, float t);

// Layer depth d = base - 18 * jumps, as a 32-bit float.
float streamLayerDepth(float baseDepth, float jumps);

// One frame's jump back: adds 1 to jumps when the layer has gone strictly past 18 units
// (d exactly 18 stays). At most one jump per call. True if it jumped.
bool advanceStreamDepth(float baseDepth, float& jumps);

// Everything one call of drawImageStream draws, in layer order: each layer's sideways step
// and the depth it is drawn at (from the jump counts at entry); advances `jumps` (the
// 350 entries of streamDepth) as the call does.
struct StreamLayer {
    StreamStep step;
    float z;
};
void streamLayers(float t, float* jumps, StreamLayer* out);
