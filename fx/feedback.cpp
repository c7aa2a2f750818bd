// feedback.cpp -- placeholder until the toolkit lands.
#include "fx/feedback.h"

void zoomFeedback(int32_t, float) {}
void jitterBlur() {}
