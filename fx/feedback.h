// feedback.h -- zoom-and-rotate feedback and the jitter blur on the offscreen target.
#pragma once
#include <cstdint>

void zoomFeedback(int32_t passes, float angle);
void jitterBlur();
