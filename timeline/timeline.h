// timeline.h -- the per-frame reset and the table of ten scenes over 215 seconds.
#pragma once

extern float sceneTime;

// Draws one frame; false once the timeline has ended (nothing drawn but the clear).
bool drawFrame();

// Row of the scene table (0 to 9) that time t selects, or -1 when the timeline has ended.
int sceneIndexAt(double t);
