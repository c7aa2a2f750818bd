// headless.cpp -- the real show without a display: the tick is stepped by hand after every
// swapped frame, so frame k is drawn at exactly headlessFrameMillis(k) of show time.
#include "app/headless.h"
#include "app/shell.h"
#include "platform/control.h"
#include "timeline/clock.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>

namespace {

struct HeadlessRun {
    int64_t fpsNum;
    int64_t fpsDen;
    HeadlessFrameHook hook;
    void* user;
    int frame;
};

// Runs at the end of every SwapBuffers, with the frame still in the back buffer.
void headlessSwap(void* data)
{
    HeadlessRun* run = static_cast<HeadlessRun*>(data);
    int frame = run->frame++;
    if (run->hook && !run->hook(frame, headlessFrameMillis(frame, run->fpsNum, run->fpsDen), run->user))
        PostQuitMessage(0);  // taken by the next pump: the loop ends with status 0
    // The clock's restart at the end of start-up is time 0 of the show.
    platformSetTick(demoClock.startTick + headlessFrameMillis(frame + 1, run->fpsNum, run->fpsDen));
}

}  // namespace

uint32_t headlessFrameMillis(int64_t frame, int64_t fpsNum, int64_t fpsDen)
{
    if (fpsNum <= 0 || fpsDen <= 0 || frame <= 0)
        return 0;
    // frame * 1000 * den / num, rounded half up, in 64 bits.
    int64_t scaled = frame * 1000 * fpsDen;
    return static_cast<uint32_t>((2 * scaled + fpsNum) / (2 * fpsNum));
}

void headlessPrepare()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    platformUseManualTick(true);
}

int runHeadless(int64_t fpsNum, int64_t fpsDen, HeadlessFrameHook hook, void* user)
{
    HeadlessRun run{fpsNum, fpsDen, hook, user, 0};
    platformUseManualTick(true);
    // A fresh start, as at process start, except for the window mode: headless it is windowed.
    isActive = true;
    std::memset(keyDown, 0, sizeof keyDown);
    isFullscreen = false;
    // The tick stays where it is through start-up, so the clock's restart at its end is the
    // tick the first frame is drawn at.
    platformSetSwapHook(headlessSwap, &run);
    int status = runDemo(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOW);
    platformSetSwapHook(nullptr, nullptr);
    return status;
}

int runHeadlessIn(const char* root, int64_t fpsNum, int64_t fpsDen, HeadlessFrameHook hook, void* user)
{
    std::error_code error;
    const std::filesystem::path previous = std::filesystem::current_path(error);
    std::filesystem::current_path(root, error);
    if (error) {
        std::fprintf(stderr, "lasiko: cannot enter %s: %s\n", root, error.message().c_str());
        return -1;
    }
    const int status = runHeadless(fpsNum, fpsDen, hook, user);
    std::filesystem::current_path(previous, error);
    return status;
}
