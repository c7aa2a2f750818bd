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

const char* const sceneLabels[10] = {
    "logo glow",  "mystic zoom", "image stream",  "stream overlay", "mesh orbit",
    "line noise", "greets",      "blob backdrop", "blob mirror",    "credits",
};

namespace {

struct Timing {
    ShowTimes* times;
    std::chrono::steady_clock::time_point last;
};

bool timeFrame(int frame, uint32_t millis, void* user)
{
    Timing& timing = *static_cast<Timing*>(user);
    // llvmpipe works behind the calls: finishing here puts each frame's GL work in its own time.
    glFinish();
    const auto now = std::chrono::steady_clock::now();
    if (frame == 0) {
        const GLubyte* name = glGetString(GL_RENDERER);
        timing.times->renderer = name ? reinterpret_cast<const char*>(name) : "unknown";
    } else {
        timing.times->frames.push_back({frame, millis, sceneIndexAt(clockSecondsFromMillis(millis)),
                                        std::chrono::duration<double, std::milli>(now - timing.last).count()});
    }
    timing.last = now;
    return true;
}

}  // namespace

ShowTimes timeShow(const char* dataRoot, int fps)
{
    headlessPrepare();
    ShowTimes times{};
    Timing timing{&times, {}};
    const auto start = std::chrono::steady_clock::now();
    // Start-up's mesh trace stays off standard output, where the tables go.
    int savedStdout = silenceStdout();
    times.status = runHeadlessIn(dataRoot, fps, 1, timeFrame, &timing);
    restoreStdout(savedStdout);
    times.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return times;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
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
