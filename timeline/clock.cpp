// clock.cpp -- placeholder until the clock lands.
#include "timeline/clock.h"

DemoClock demoClock;
DemoClock::DemoClock() : startTick(0), createdTick(0) {}
void DemoClock::restart() {}
double DemoClock::seconds() const { return 0; }
double clockSecondsFromMillis(uint32_t) { return 0; }
