// headless.cpp -- placeholder until headless rendering lands.
#include "app/headless.h"

uint32_t headlessFrameMillis(int64_t, int64_t, int64_t) { return 0; }
void headlessPrepare() {}
int runHeadless(int64_t, int64_t, HeadlessFrameHook, void*) { return 1; }
