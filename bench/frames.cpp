// frames.cpp -- single frames of the feedback-heavy scenes drawn again and again in one
// process, the show's way now and its earlier ways alternating frame by frame, so that a
// drift of the machine's speed weighs on all of them alike.
#include "bench/bench.h"
#include "app/headless.h"
#include "bench/showtimes.h"
#include "fx/feedback.h"
#include "fx/stream.h"
#include "platform/gl.h"
#include "tools/common/tooling.h"
#include "timeline/timeline.h"
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Show times (milliseconds) of the frames redrawn: mesh orbit and credits.
const uint32_t frameTimes[] = {80000, 200000};
constexpr int frameCount = sizeof frameTimes / sizeof frameTimes[0];
constexpr int rounds = 30;

// The ways a frame is drawn, all giving the same picture: as at first, every pass doing
// all its work; with the feedback passes in the corner of the back buffer, as until they got
// a framebuffer of their own; with four quads a pass in that framebuffer, as until one
// fragment program drew them as one; now.
struct Way {
    const char* name;
    bool clearsWholeWindow, bindsEveryLayer, drawsInCorner, drawsFourQuads;
};
const Way ways[] = {
    {"at first", true, true, true, true},
    {"in corner", false, false, true, true},
    {"4 quads", false, false, false, true},
    {"now", false, false, false, false},
};
constexpr int wayCount = sizeof ways / sizeof ways[0];

void drawAs(const Way& w)
{
    zoomFeedbackClearsWholeWindow = w.clearsWholeWindow;
    imageStreamBindsEveryLayer = w.bindsEveryLayer;
    zoomFeedbackDrawsInCorner = w.drawsInCorner;
    zoomFeedbackDrawsFourQuads = w.drawsFourQuads;
}

struct Redraws {
    int next;  // index into frameTimes
    std::vector<double> millis[frameCount][wayCount];
};

double timeOneFrame()
{
    glFinish();
    const auto t0 = std::chrono::steady_clock::now();
    drawFrame();
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

bool redraw(int, uint32_t millis, void* user)
{
    Redraws& r = *static_cast<Redraws*>(user);
    if (r.next >= frameCount)
        return false;
    if (millis < frameTimes[r.next])
        return true;
    // The tick still stands at this frame's time, so drawFrame draws it again.
    for (int round = -1; round < rounds; ++round)
        for (int way = 0; way < wayCount; ++way) {
            drawAs(ways[way]);
            const double ms = timeOneFrame();
            if (round >= 0)  // round -1 warms up
                r.millis[r.next][way].push_back(ms);
        }
    drawAs(ways[wayCount - 1]);
    ++r.next;
    return r.next < frameCount;
}

}  // namespace

void benchFrames(const BenchOptions& options)
{
    headlessPrepare();
    Redraws r{};
    const int savedStdout = silenceStdout();
    const int status = runHeadlessIn(options.dataRoot, 1, 1, redraw, &r);
    restoreStdout(savedStdout);
    if (status < 0 || r.next < frameCount) {
        std::printf("frames: no show under %s; skipped\n", options.dataRoot);
        return;
    }
    std::printf("frames: milliseconds a frame (median), each frame drawn %d times each way, the ways alternating\n",
                rounds);
    std::printf("  %-24s", "frame");
    for (const Way& w : ways)
        std::printf(" %9s", w.name);
    std::printf("   change of now against each\n");
    for (int k = 0; k < frameCount; ++k) {
        const double t = frameTimes[k] / 1000.0;
        char name[48];
        std::snprintf(name, sizeof name, "%.0f s, %d %s", t, sceneIndexAt(t) + 1, sceneName(sceneIndexAt(t)));
        std::printf("  %-24s", name);
        double medians[wayCount];
        for (int w = 0; w < wayCount; ++w) {
            medians[w] = percentile(r.millis[k][w], 0.5);
            std::printf(" %9.2f", medians[w]);
        }
        std::printf("  ");
        for (int w = 0; w + 1 < wayCount; ++w)
            std::printf(" %+6.1f%%", 100 * (medians[wayCount - 1] - medians[w]) / medians[w]);
        std::printf("\n");
    }
}
