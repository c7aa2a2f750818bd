// scenes.cpp -- per-scene frame times: the whole show headless at 10 frames per second
// through the real frame loop, grouped by scene.
#include "bench/bench.h"
#include "bench/showtimes.h"
#include <cstdio>
#include <thread>

void benchScenes(const BenchOptions& options)
{
    const ShowTimes times = timeShow(options.dataRoot, 10);
    if (times.status < 0) {
        std::printf("scenes: no show under %s; skipped\n", options.dataRoot);
        return;
    }
    std::printf("scenes: milliseconds per frame, whole show headless at 10 fps (status %d)\n", times.status);
    std::printf("  renderer %s, %u hardware threads\n", times.renderer.c_str(), std::thread::hardware_concurrency());
    printSceneTable(times.frames);
}
