// showtimes.h -- the whole show timed frame by frame through the real frame loop, and the
// per-scene table of those times (the scenes table and the profile share both).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern const char* const sceneLabels[10];

struct FrameTime {
    int frame;
    uint32_t millis;  // show time the frame was drawn at
    int scene;        // 0 to 9
    double duration;  // milliseconds from the previous frame's end to this one's
};

struct ShowTimes {
    int status;            // the show's exit status; -1 when the data root cannot be entered
    std::string renderer;  // GL_RENDERER
    double wallSeconds;    // the whole run, start-up included
    std::vector<FrameTime> frames;  // every frame but the first, which holds start-up
    std::vector<uint64_t> pictures;  // with hashPictures: a hash of every frame's RGB, the first included
};

// Runs the whole show headless from dataRoot at fps frames a second. Each frame's GL work
// is finished (glFinish) before it is timed, so it is counted in its own frame. With
// hashPictures, every frame is also read back and hashed, outside its time.
ShowTimes timeShow(const char* dataRoot, int fps, bool hashPictures = false);

// The value at fraction p (0 to 1) of the sorted values; 0 for none.
double percentile(std::vector<double> values, double p);

// One row a scene (frames, median, p95, max in milliseconds), and one for the whole show.
void printSceneTable(const std::vector<FrameTime>& frames);

// The same rows for two runs of the same frames side by side: median and p95 of each, and
// the change of the median from the first to the second.
void printSceneComparison(const std::vector<FrameTime>& before, const std::vector<FrameTime>& after);
