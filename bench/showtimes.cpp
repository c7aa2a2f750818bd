// showtimes.cpp -- the whole show timed frame by frame, and its per-scene table.
#include "bench/showtimes.h"
#include "app/headless.h"
#include "platform/gl.h"
#include "tools/common/tooling.h"
#include "timeline/clock.h"
#include "timeline/timeline.h"
#include <algorithm>
#include <chrono>
#include <cstdio>

// Indexed by FrameTime::scene, 0 to 9; both tables print the index plus one in front of the label,
// so row "1" is scene 0.
const char* const sceneLabels[10] = {
    "logo glow",  "mystic zoom", "image stream",  "stream overlay", "mesh orbit",
    "line noise", "greets",      "blob backdrop", "blob mirror",    "credits",
};

namespace {

// Passed to runHeadlessIn as its user pointer and handed back to timeFrame on each frame; last is
// the moment the previous frame's timing ended.
struct Timing {
    ShowTimes* times;
    bool hashPictures;
    std::chrono::steady_clock::time_point last;
};

// FNV-1a, 64 bits: enough to tell two pictures apart.
uint64_t hashBytes(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

// Frame 0 records only the renderer and sets last, so start-up never becomes a duration; each
// later frame's duration runs from last to this frame's finish.
bool timeFrame(int frame, uint32_t millis, void* user)
{
    Timing& timing = *static_cast<Timing*>(user);
    // llvmpipe works behind the calls: finishing here puts each frame's GL work in its own time.
    glFinish();
    const auto now = std::chrono::steady_clock::now();
    // Frame 0 adds no FrameTime but its picture is still hashed below, so pictures ends up one
    // entry longer than frames.
    if (frame == 0) {
        const GLubyte* name = glGetString(GL_RENDERER);
        timing.times->renderer = name ? reinterpret_cast<const char*>(name) : "unknown";
    } else {
        timing.times->frames.push_back({frame, millis, sceneIndexAt(clockSecondsFromMillis(millis)),
                                        std::chrono::duration<double, std::milli>(now - timing.last).count()});
    }
    if (timing.hashPictures) {
        // Kept across calls and runs; the 640 by 480 RGB size must match the glReadPixels call
        // below.
        static std::vector<uint8_t> rgb(640 * 480 * 3);
        // Tight packing for the read; alignment goes back to 4, GL's default, so later GL code
        // sees the usual state.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 640, 480, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        timing.times->pictures.push_back(hashBytes(rgb));
        timing.last = std::chrono::steady_clock::now();  // reading back is no part of the next frame
    } else {
        timing.last = now;
    }
    return true;
}

}  // namespace

ShowTimes timeShow(const char* dataRoot, int fps, bool hashPictures)
{
    headlessPrepare();
    ShowTimes times{};
    // last starts empty; frame 0 sets it before any duration is taken from it.
    Timing timing{&times, hashPictures, {}};
    const auto start = std::chrono::steady_clock::now();
    // Start-up's mesh trace stays off standard output, where the tables go.
    int savedStdout = silenceStdout();
    times.status = runHeadlessIn(dataRoot, fps, 1, timeFrame, &timing);
    restoreStdout(savedStdout);
    times.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return times;
}

namespace {

// A negative scene selects every frame, which gives the whole-show row.
std::vector<double> sceneDurations(const std::vector<FrameTime>& frames, int scene)
{
    std::vector<double> v;
    for (const FrameTime& f : frames)
        if (scene < 0 || f.scene == scene)
            v.push_back(f.duration);
    return v;
}

}  // namespace

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // The index is rounded to nearest, and min keeps it in range for p above 1. For example, 4
    // values at p = 0.5 give 0.5 * 3 + 0.5 = 2, the upper middle value; 10 values at p = 0.95 give
    // 9.05, so index 9, the largest.
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

void printSceneTable(const std::vector<FrameTime>& frames)
{
    auto row = [](const char* name, const std::vector<double>& v) {
        std::printf("  %-17s %7zu %9.2f %9.2f %9.2f\n", name, v.size(), percentile(v, 0.5), percentile(v, 0.95),
                    v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
    };
    std::printf("  %-17s %7s %9s %9s %9s\n", "scene", "frames", "median", "p95", "max");
    std::vector<double> all;
    // A frame whose scene lies outside 0 to 9 shows up only in the whole-show row.
    for (int k = 0; k < 10; ++k) {
        std::vector<double> scene;
        for (const FrameTime& f : frames)
            if (f.scene == k)
                scene.push_back(f.duration);
        char name[32];
        std::snprintf(name, sizeof name, "%d %s", k + 1, sceneLabels[k]);
        row(name, scene);
    }
    for (const FrameTime& f : frames)
        all.push_back(f.duration);
    row("whole show", all);
}

void printSceneComparison(const std::vector<FrameTime>& before, const std::vector<FrameTime>& after)
{
    std::printf("  %-17s %7s %15s %15s %8s %9s %9s\n", "scene", "frames", "median before", "median after", "change",
                "p95 bef.", "p95 aft.");
    // Eleven rows: 0 to 9 are the scenes, and row 10 becomes k = -1 for the whole show.
    for (int row = 0; row <= 10; ++row) {
        const int k = row < 10 ? row : -1;  // the last row: the whole show
        const std::vector<double> b = sceneDurations(before, k), a = sceneDurations(after, k);
        char name[32];
        if (k < 0)
            std::snprintf(name, sizeof name, "whole show");
        else
            std::snprintf(name, sizeof name, "%d %s", k + 1, sceneLabels[k]);
        const double mb = percentile(b, 0.5), ma = percentile(a, 0.5);
        // The change is a percentage of the before median; it prints 0 when that median is 0, as
        // it is when there are no frames.
        std::printf("  %-17s %7zu %15.2f %15.2f %7.1f%% %9.2f %9.2f\n", name, a.size(), mb, ma,
                    mb > 0 ? 100 * (ma - mb) / mb : 0.0, percentile(b, 0.95), percentile(a, 0.95));
    }
}
