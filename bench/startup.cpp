// startup.cpp -- start-up time on the show's data: the whole of startDemo step by step, then
// each picture again split into decoding and GLU's mipmap building, each mesh, the sound.
#include "bench/bench.h"
#include "assets/jpeg.h"
#include "assets/mesh3ds.h"
#include "app/headless.h"
#include "app/shell.h"
#include "assets/startup.h"
#include "fx/offscreen.h"
#include "platform/gl.h"
#include "platform/sound.h"
#include "tools/common/tooling.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Step {
    std::string file;
    double millis;
};
std::vector<Step> steps;
Clock::time_point stepStart;

// Each step's GL work is finished before it is counted, so nothing spills into the next.
void timeStep(const char* file)
{
    glFinish();
    steps.push_back({file, millisSince(stepStart)});
    stepStart = Clock::now();
}

} // namespace

void benchStartup(const BenchOptions& options)
{
    std::filesystem::path previous = std::filesystem::current_path();
    std::error_code error;
    std::filesystem::current_path(options.dataRoot, error);
    if (error || !std::filesystem::exists("data/rederovu.jpg")) {
        std::printf("startup: no show data under %s/data; skipped\n", options.dataRoot);
        std::filesystem::current_path(previous, error);
        return;
    }
    headlessPrepare();
    if (!openGlWindow("Lasiko", screenWidth, screenHeight, 16, false)) {
        std::printf("startup: no GL window; skipped\n");
        std::filesystem::current_path(previous);
        return;
    }

    // The real start-up, once, as the show runs it (a second run would find warm caches
    // in the same way, so one is representative).
    steps.clear();
    startupStepHook = timeStep;
    Clock::time_point start = Clock::now();
    stepStart = start;
    // The mesh reader's trace goes to /dev/null: the table stays readable, and the trace
    // costs what writing it to a file costs.
    int savedStdout = silenceStdout();
    startDemo();
    restoreStdout(savedStdout);
    glFinish();
    double total = millisSince(start);
    startupStepHook = nullptr;

    // The pictures again, each split into its two halves.
    struct PictureTimes {
        std::string file;
        int width, height;
        double decode, mipmaps;
    };
    std::vector<PictureTimes> pictures;
    for (const Step& step : steps) {
        if (step.file.size() < 4 || step.file.compare(step.file.size() - 4, 4, ".jpg") != 0)
            continue;
        Clock::time_point t0 = Clock::now();
        RgbImage* image = decodeJpegFile(step.file.c_str());
        double decode = millisSince(t0);
        if (!image)
            continue;
        GLuint name;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        t0 = Clock::now();
        uploadMipmappedRgb(*image);
        glFinish();
        double mipmaps = millisSince(t0);
        glDeleteTextures(1, &name);
        pictures.push_back({step.file, image->width, image->height, decode, mipmaps});
        freeRgbImage(image);
    }

    std::printf("\n== startup: startDemo on %s/data\n", options.dataRoot);
    std::printf("%-26s %11s %10s %10s %10s\n", "file", "size", "in start", "decode", "mipmaps");
    double pictureSum = 0, decodeSum = 0, mipmapSum = 0, meshSum = 0, soundSum = 0;
    size_t p = 0;
    for (const Step& step : steps) {
        if (p < pictures.size() && pictures[p].file == step.file) {
            const PictureTimes& t = pictures[p++];
            char size[24];
            std::snprintf(size, sizeof size, "%dx%d", t.width, t.height);
            std::printf("%-26s %11s %8.2fms %8.2fms %8.2fms\n", step.file.c_str(), size, step.millis, t.decode,
                        t.mipmaps);
            pictureSum += step.millis;
            decodeSum += t.decode;
            mipmapSum += t.mipmaps;
        } else {
            std::printf("%-26s %11s %8.2fms\n", step.file.c_str(), "", step.millis);
            (step.file.find(".3ds") != std::string::npos ? meshSum : soundSum) += step.millis;
        }
    }
    std::printf("%-26s %11s %8.2fms %8.2fms %8.2fms\n", "pictures (42)", "", pictureSum, decodeSum, mipmapSum);
    std::printf("%-26s %11s %8.2fms\n", "meshes (3, trace included)", "", meshSum);
    std::printf("%-26s %11s %8.2fms\n", "sound init + open + play", "", soundSum);
    std::printf("%-26s %11s %8.2fms\n", "start-up total", "", total);

    soundShutdown();
    closeGlWindow();
    std::filesystem::current_path(previous);
}
