// scenes.cpp -- per-scene frame times: the whole show headless at 10 frames per second
// through the real frame loop, grouped by scene; once as the show draws now and once as it
// drew before its passes stopped doing work that cannot change a pixel and drawing four
// quads where one does, with every frame of the two runs compared.
#include "bench/bench.h"
#include "bench/showtimes.h"
#include "fx/feedback.h"
#include "fx/noise.h"
#include "fx/stream.h"
#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

// One run of the whole show, from the state a fresh process starts in: the line noise's
// random sequence is the only state of the show that outlives a run.
ShowTimes runShow(const BenchOptions& options, bool asBefore)
{
    randomState = 1;
    zoomFeedbackDrawsInCorner = zoomFeedbackClearsWholeWindow = imageStreamBindsEveryLayer = asBefore;
    ShowTimes times = timeShow(options.dataRoot, 10, true);
    zoomFeedbackDrawsInCorner = zoomFeedbackClearsWholeWindow = imageStreamBindsEveryLayer = false;
    return times;
}

}  // namespace

void benchScenes(const BenchOptions& options)
{
    const ShowTimes before = runShow(options, true);
    const ShowTimes after = runShow(options, false);
    if (before.status < 0 || after.status < 0) {
        std::printf("scenes: no show under %s; skipped\n", options.dataRoot);
        return;
    }
    std::printf("scenes: milliseconds per frame, whole show headless at 10 fps (status %d), before and after\n"
                "  the passes stopped clearing what holds nothing, binding what is bound and drawing four quads where one does\n",
                after.status);
    std::printf("  renderer %s, %u hardware threads\n", after.renderer.c_str(), std::thread::hardware_concurrency());
    printSceneComparison(before.frames, after.frames);
    size_t same = 0;
    for (size_t i = 0; i < before.pictures.size() && i < after.pictures.size(); ++i)
        same += before.pictures[i] == after.pictures[i];
    const size_t total = std::max(before.pictures.size(), after.pictures.size());
    std::printf("  pictures: %zu of %zu frames the same before and after%s\n", same, total,
                same == total ? "" : "  <-- DIFFERENT");
}
