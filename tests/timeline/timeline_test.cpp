// timeline_test.cpp -- the scene table's choice by elapsed milliseconds, and the per-frame reset.
#include "platform/control.h"
#include "platform/gl.h"
#include "tests/support/gltest.h"
#include "timeline/clock.h"
#include "timeline/timeline.h"
#include <gtest/gtest.h>

namespace {

// First elapsed millisecond of each row; the last entry is the end of the timeline.
const uint32_t rowStarts[] = {0, 7860, 15742, 47225, 62293, 94427, 125937, 157458, 173178, 190719, 215000};

}  // namespace

TEST(SceneTable, EachRowStartsAtItsFirstMillisecond)
{
    for (int row = 0; row < 10; ++row) {
        uint32_t start = rowStarts[row];
        EXPECT_EQ(sceneIndexAt(clockSecondsFromMillis(start)), row) << start;
        if (start > 0) {
            EXPECT_EQ(sceneIndexAt(clockSecondsFromMillis(start - 1)), row - 1) << start - 1;
        }
        uint32_t last = rowStarts[row + 1] - 1;
        EXPECT_EQ(sceneIndexAt(clockSecondsFromMillis(last)), row) << last;
    }
}

TEST(SceneTable, TheTimelineEndsAt215Seconds)
{
    EXPECT_EQ(sceneIndexAt(clockSecondsFromMillis(214999)), 9);
    EXPECT_EQ(sceneIndexAt(clockSecondsFromMillis(215000)), -1);
    EXPECT_EQ(sceneIndexAt(clockSecondsFromMillis(4294967295u)), -1);
}

TEST(SceneTable, EveryMillisecondChoosesTheRowItsIntervalNames)
{
    // The float narrowing of rows 2 to 10 must never move a millisecond across a bound.
    int row = 0;
    for (uint32_t ms = 0; ms < 216000; ++ms) {
        while (row < 10 && ms >= rowStarts[row + 1])
            ++row;
        int expected = row < 10 ? row : -1;
        ASSERT_EQ(sceneIndexAt(clockSecondsFromMillis(ms)), expected) << ms;
    }
}

// Asked without drawing (a minimised show), the timeline ends exactly where drawFrame says it
// does, and the clock's tick wrap does not fool it.
TEST(SceneTable, TheEndIsKnownWithoutDrawing)
{
    struct Case {
        uint32_t start, now;
        bool ended;
    };
    const Case cases[] = {
        {1000, 1000, false},          {1000, 215999, false}, {1000, 216000, true},
        {1000, 900000, true},         {0xFFFFF000u, 0x00030000u, false},  // wrapped, 200 s in
        {0xFFFFF000u, 0x00035000u, true},
    };
    platformUseManualTick(true);
    for (const Case& c : cases) {
        platformSetTick(c.start);
        demoClock.restart();
        platformSetTick(c.now);
        EXPECT_EQ(timelineEnded(), c.ended) << c.start << " -> " << c.now;
    }
    platformUseManualTick(false);
}

TEST(DrawFrame, AfterTheEndItResetsClearsAndDrawsNothing)
{
    ASSERT_TRUE(testGlContext());
    platformUseManualTick(true);
    platformSetTick(1000);
    demoClock.restart();

    // State a pass might have left behind.
    glViewport(0, 0, 256, 256);
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, 3);
    glClearColor(0, 0, 0, 0.5f);
    glColor3f(1, 0, 0);
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glVertex3f(-5, -5, -1);
    glVertex3f(5, -5, -1);
    glVertex3f(5, 5, -1);
    glVertex3f(-5, 5, -1);
    glEnd();

    platformSetTick(1000 + 215000);
    EXPECT_FALSE(drawFrame());
    EXPECT_EQ(sceneTime, static_cast<float>(clockSecondsFromMillis(215000)));

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLfloat modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_EQ(modelview[12], 0.0f);
    EXPECT_EQ(modelview[13], 0.0f);
    EXPECT_EQ(modelview[14], 0.0f);
    // The red quad is gone: only the clear remains.
    Rgb centre = pixelAt(320, 240);
    Rgb corner = pixelAt(5, 5);
    EXPECT_EQ(centre.r + centre.g + centre.b, 0);
    EXPECT_EQ(corner.r + corner.g + corner.b, 0);
    if (centre.r != 0)
        dumpBackBuffer("timeline-after-end");
    platformResetControl();
}
