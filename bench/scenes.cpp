// scenes.cpp -- per-scene frame times: the whole show headless at 10 frames per second
// through the real frame loop, each frame timed from one hook to the next (glFinish at
// each hook so the GL work of a frame is counted in it), grouped by scene.
#include "bench/bench.h"
#include "app/headless.h"
#include "platform/gl.h"
#include "timeline/clock.h"
#include "timeline/timeline.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const sceneNames[10] = {
    "1 logo glow",     "2 mystic zoom",    "3 image stream", "4 stream overlay", "5 mesh orbit",
    "6 line noise",    "7 greets scroll",  "8 blob backdrop", "9 blob mirror",   "10 credits",
};

struct SceneTimes {
    std::chrono::steady_clock::time_point last;
    bool started = false;
    std::string renderer;
    std::vector<double> millis[10];
};

bool timeFrame(int frame, uint32_t millis, void* user)
{
    SceneTimes& times = *static_cast<SceneTimes*>(user);
    glFinish();
    const auto now = std::chrono::steady_clock::now();
    // The first frame's time includes start-up; it is left out.
    if (!times.started) {
        const GLubyte* name = glGetString(GL_RENDERER);
        times.renderer = name ? reinterpret_cast<const char*>(name) : "unknown";
    } else {
        const int scene = sceneIndexAt(clockSecondsFromMillis(millis));
        if (scene >= 0)
            times.millis[scene].push_back(std::chrono::duration<double, std::milli>(now - times.last).count());
    }
    times.started = true;
    times.last = now;
    return true;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

}  // namespace

void benchScenes(const BenchOptions& options)
{
    headlessPrepare();
    static SceneTimes times;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(options.dataRoot);
    const int status = runHeadless(10, 1, timeFrame, &times);
    std::filesystem::current_path(previous);

    std::printf("scenes: milliseconds per frame, whole show headless at 10 fps (status %d)\n", status);
    std::printf("renderer %s, %u hardware threads\n", times.renderer.c_str(), std::thread::hardware_concurrency());
    std::printf("%-18s %7s %9s %9s %9s\n", "scene", "frames", "median", "p95", "max");
    for (int k = 0; k < 10; ++k) {
        const std::vector<double>& v = times.millis[k];
        const double most = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
        std::printf("%-18s %7zu %9.2f %9.2f %9.2f\n", sceneNames[k], v.size(), percentile(v, 0.5),
                    percentile(v, 0.95), most);
    }
}
