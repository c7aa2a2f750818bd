// timeline.h -- the per-frame reset and the table of ten scenes over 215 seconds.
#pragma once

extern float sceneTime;

// Draws one frame; false once the timeline has ended (nothing drawn but the clear).
bool drawFrame();

// True once the clock has passed the end of the timeline; draws nothing, so a show that
// cannot draw (minimised) still learns that it is over.
bool timelineEnded();

// Row of the scene table (0 to 9) that time t selects, or -1 when the timeline has ended.
int sceneIndexAt(double t);

// Number of rows in the scene table.
constexpr int sceneRowCount = 10;

// Name of scene `row` in lower case words ("logo glow"), null outside 0 to 9.
const char* sceneName(int row);
