// timeline.cpp -- placeholder until the timeline lands.
#include "timeline/timeline.h"

float sceneTime;
bool drawFrame() { return false; }
int sceneIndexAt(double) { return -1; }
