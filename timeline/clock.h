// clock.h -- the show's only time base: milliseconds of the tick as seconds since a start.
#pragma once
#include <cstdint>

class DemoClock {
public:
    DemoClock();
    void restart();
    double seconds() const;

    uint32_t startTick;
    uint32_t createdTick;
};

extern DemoClock demoClock;

// Elapsed milliseconds as seconds, the way seconds() converts them.
double clockSecondsFromMillis(uint32_t elapsed);
