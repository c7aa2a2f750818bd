// headless_test.cpp -- the show run headless by the manual tick: the whole 215 seconds in a
// process of its own, and a long series of F1 toggles that must leave nothing behind.
#include "app/headless.h"
#include "app/shell.h"
#include "platform/control.h"
#include "platform/gl.h"
#include "tests/support/gltest.h"
#include "timeline/clock.h"
#include "timeline/timeline.h"
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

struct WholeShow {
    int frames = 0;
    uint32_t lastMillis = 0;
    bool timesMatch = true;
};

bool countFrame(int frame, uint32_t millis, void* data)
{
    WholeShow* show = static_cast<WholeShow*>(data);
    // The frame was drawn at exactly its own time since the clock's restart.
    if (sceneTime != static_cast<float>(clockSecondsFromMillis(millis)) || frame != show->frames)
        show->timesMatch = false;
    ++show->frames;
    show->lastMillis = millis;
    return true;
}

void runWholeShow()
{
    if (chdir(testDataRoot()) != 0)
        std::exit(90);
    headlessPrepare();
    platformSetTick(0xFFFF0000u);  // the tick wraps during the show
    WholeShow show;
    int status = runHeadless(2, 1, countFrame, &show);
    std::fprintf(stderr, "%d frames, last at %u ms, times %s\n", show.frames, show.lastMillis,
                 show.timesMatch ? "exact" : "off");
    std::exit(status);
}

}  // namespace

TEST(Headless, TheWholeShowRunsTo215SecondsAndExitsWithZero)
{
    // In a process of its own: start-up ends the process when data/ is incomplete.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // At 2 frames a second, frame 430 would be at 215 s: the timeline is over and it is not shown.
    EXPECT_EXIT(runWholeShow(), ::testing::ExitedWithCode(0), "430 frames, last at 214500 ms, times exact");
}

namespace {

struct Toggles {
    int toggles;
    uint32_t texture = 0;
    Rgb colour{-1, -1, -1};
    PlatformCounts during{};
    int frames = 0;
    int flips = 0;
    bool lastMode = false;
};

bool toggleEveryFrame(int frame, uint32_t, void* data)
{
    Toggles* t = static_cast<Toggles*>(data);
    t->frames = frame + 1;
    if (isFullscreen != t->lastMode)
        ++t->flips;
    t->lastMode = isFullscreen;
    if (frame == 0) {
        const uint8_t texels[12] = {30, 160, 220, 30, 160, 220, 30, 160, 220, 30, 160, 220};
        t->texture = makeTextureRgb(2, 2, texels);
    }
    if (frame < t->toggles) {
        // No window handle: this frame's window is gone by the time the message is taken.
        platformInjectMessage(nullptr, WM_KEYDOWN, VK_F1, frame == 0 ? 1 : 0x40000001);
        return true;
    }
    if (frame < t->toggles + 1)
        return true;  // the last toggle ends the pass after this frame
    t->during = platformCounts();
    t->colour = drawTextureFullScreen(t->texture);
    return false;
}

}  // namespace

TEST(Headless, TwoHundredTogglesKeepTexturesAndLeaveNothingBehind)
{
    ASSERT_EQ(chdir(testDataRoot()), 0);
    headlessPrepare();
    PlatformCounts before = platformCounts();
    Toggles t{200};
    int status = runHeadless(30, 1, toggleEveryFrame, &t);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(t.frames, 202);
    EXPECT_EQ(t.flips, 200);
    EXPECT_FALSE(isFullscreen);  // an even number of toggles
    EXPECT_EQ(t.colour.r, 30);
    EXPECT_EQ(t.colour.g, 160);
    EXPECT_EQ(t.colour.b, 220);
    // One window, one context, one back buffer at a time, however many toggles went before.
    EXPECT_EQ(t.during.windows - before.windows, 1);
    EXPECT_EQ(t.during.contexts - before.contexts, 1);
    EXPECT_EQ(t.during.framebuffers - before.framebuffers, 1);
    PlatformCounts after = platformCounts();
    EXPECT_EQ(after.classes, before.classes);
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.contexts, before.contexts);
    EXPECT_EQ(after.framebuffers, before.framebuffers);
    EXPECT_TRUE(platformShownBoxes().empty());
    platformResetControl();
}
