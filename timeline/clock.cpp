// clock.cpp -- the demo clock: whole milliseconds of the tick as seconds since the last restart.
#include "timeline/clock.h"
#include "platform/sound.h"
#include "platform/win32.h"

// Constructed during static initialisation, before the shell runs; start-up restarts it.
DemoClock demoClock;

DemoClock::DemoClock()
{
    // Two separate reads, as the record has always been filled.
    startTick = timeGetTime();
    createdTick = timeGetTime();
    outputLatency = 0;
}

void DemoClock::restart()
{
    startTick = timeGetTime();
    // The soundtrack has just been started, but the device first plays out the buffer it
    // holds: time 0 is when the soundtrack's first sample is heard.
    outputLatency = soundOutputLatencyMillis();
}

double DemoClock::seconds() const
{
    // Unsigned 32-bit difference: a tick wrap between restart and now still gives the true
    // elapsed time.
    uint32_t elapsed = timeGetTime() - startTick;
    return clockSecondsFromMillis(clockHeardMillis(elapsed, outputLatency));
}

uint32_t clockHeardMillis(uint32_t elapsed, uint32_t latency) { return elapsed > latency ? elapsed - latency : 0; }

double clockSecondsFromMillis(uint32_t elapsed)
{
    // The factor is the single-precision 0.001 (0.0010000000474974513), so every result is a
    // hair above the decimal value: a bound b with at most three decimals is first reached at
    // exactly 1000 * b milliseconds, which the scene table relies on.
    constexpr double millisecond = static_cast<double>(0.001f);
    return static_cast<double>(elapsed) * millisecond;
}
