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
    // Milliseconds between handing a sample to the sound device and its being heard, taken at
    // restart; the clock stays at 0 that long, so the picture meets the sound instead of
    // leading it by the device's buffer.
    uint32_t outputLatency;
};

extern DemoClock demoClock;

// Elapsed milliseconds since the restart as the clock counts them: held at 0 for the first
// `latency` ms, then running on from there.
uint32_t clockHeardMillis(uint32_t elapsed, uint32_t latency);

// Elapsed milliseconds as seconds, the way seconds() converts them.
double clockSecondsFromMillis(uint32_t elapsed);
