// clock_test.cpp -- the demo clock: millisecond conversion, restart, and a tick wrap.
#include "platform/control.h"
#include "timeline/clock.h"
#include <gtest/gtest.h>

namespace {

class ManualTick : public ::testing::Test {
protected:
    void SetUp() override { platformUseManualTick(true); }
    void TearDown() override { platformResetControl(); }
};

}  // namespace

TEST(ClockConversion, UsesTheSinglePrecisionMillisecond)
{
    struct Case {
        uint32_t millis;
        double seconds;
    };
    const Case cases[] = {
        {0, 0.0},
        {1, 0.0010000000474974513},
        {215000, 215000 * 0.0010000000474974513},
        {4294967295u, 4294967295.0 * 0.0010000000474974513},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clockSecondsFromMillis(c.millis), c.seconds) << c.millis;
    EXPECT_GT(clockSecondsFromMillis(215000), 215.00001);
    EXPECT_LT(clockSecondsFromMillis(215000), 215.000011);
}

TEST(ClockConversion, DecimalBoundsAreFirstReachedAtTheirExactMillisecond)
{
    // Every bound of the scene table, plus a few other three-decimal values. (The excess of the
    // single-precision factor stays below a millisecond for the first 5.8 hours.)
    const double bounds[] = {7.86, 15.742, 47.225, 62.293, 94.427, 125.937, 157.458, 173.178, 190.719, 215.0,
                             0.001, 1.0, 99.999, 9999.999};
    for (double b : bounds) {
        uint32_t millis = static_cast<uint32_t>(b * 1000.0 + 0.5);
        EXPECT_GE(clockSecondsFromMillis(millis), b) << millis;
        EXPECT_LT(clockSecondsFromMillis(millis - 1), b) << millis;
    }
}

TEST_F(ManualTick, ConstructionReadsTheTickTwiceAndRestartMovesOnlyTheStart)
{
    platformSetTick(5000);
    DemoClock clock;
    EXPECT_EQ(clock.startTick, 5000u);
    EXPECT_EQ(clock.createdTick, 5000u);

    platformSetTick(5250);
    EXPECT_EQ(clock.seconds(), clockSecondsFromMillis(250));  // measured from construction
    clock.restart();
    EXPECT_EQ(clock.seconds(), 0.0);
    EXPECT_EQ(clock.startTick, 5250u);
    EXPECT_EQ(clock.createdTick, 5000u);

    platformSetTick(5250 + 7860);
    EXPECT_EQ(clock.seconds(), clockSecondsFromMillis(7860));
}

TEST_F(ManualTick, ElapsedTimeSurvivesATickWrap)
{
    platformSetTick(0xFFFFFF00u);
    DemoClock clock;
    clock.restart();
    platformSetTick(0x000000FFu);  // 511 ms later, past 2^32
    EXPECT_EQ(clock.seconds(), clockSecondsFromMillis(511));
    platformSetTick(0xFFFFFF00u + 215000u);
    EXPECT_EQ(clock.seconds(), clockSecondsFromMillis(215000));
}

TEST_F(ManualTick, RealTickAdvancesInMilliseconds)
{
    platformUseManualTick(false);
    DWORD first = timeGetTime();
    DWORD later = first;
    for (int spin = 0; spin < 100000000 && later - first < 2; ++spin)
        later = timeGetTime();
    EXPECT_GE(later - first, 2u);
    EXPECT_LT(later - first, 1000u);
}

TEST(ClockLatency, TheClockStandsAtZeroForTheOutputLatencyThenRunsFromThere)
{
    struct Case {
        uint32_t elapsed, latency, counted;
    };
    const Case cases[] = {
        {0, 0, 0},     {500, 0, 500},     // no device to wait for: as it always ran
        {0, 93, 0},    {92, 93, 0},       // the soundtrack's first sample not heard yet
        {93, 93, 0},   {94, 93, 1},       // heard from here on
        {215093, 93, 215000},             // the end comes one latency later in real time
        {0xFFFFFFFFu, 93, 0xFFFFFFFFu - 93},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clockHeardMillis(c.elapsed, c.latency), c.counted) << c.elapsed << " " << c.latency;
}

TEST_F(ManualTick, WithoutASoundDeviceTheRestartHoldsNothingBack)
{
    // Headless runs and captures step the tick by hand and must see it unchanged.
    platformSetTick(1000);
    DemoClock clock;
    clock.restart();
    EXPECT_EQ(clock.outputLatency, 0u);
    platformSetTick(1001);
    EXPECT_EQ(clock.seconds(), clockSecondsFromMillis(1));
}

TEST_F(ManualTick, ARestartWithLatencyCountsFromWhenTheSoundIsHeard)
{
    platformSetTick(1000);
    DemoClock clock;
    clock.restart();
    clock.outputLatency = 93;  // what a listened-to device would have said
    for (uint32_t t : {1000u, 1050u, 1093u}) {
        platformSetTick(t);
        EXPECT_EQ(clock.seconds(), 0.0) << t;
    }
    platformSetTick(1093 + 7860);
    EXPECT_EQ(clock.seconds(), clockSecondsFromMillis(7860));
}
