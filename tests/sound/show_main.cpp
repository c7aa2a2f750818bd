// show_main.cpp -- the real show for the sound tier: runDemo in ROOT (the folder holding data/), its tick
// running in real time but starting FROM seconds into the timeline (so the end comes soon),
// with F1 pressed and released at the given moments (seconds of real time after start-up).
//   sound_show ROOT FROM [F1_AT ...]
// Prints how often the output found its ring empty (and the server its buffer), how many
// frames were skipped or waited to keep the sound on the clock, then "clock MS" (show time when
// the loop ended), and exits with runDemo's status.
#include "app/shell.h"
#include "assets/startup.h"
#include "platform/control.h"
#include "platform/sound.h"
#include "timeline/clock.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point started;  // when start-up had started the soundtrack
bool soundStarted;
uint32_t fromMillis;
std::vector<double> toggles;  // real seconds after start-up at which F1 goes down
size_t nextToggle;
bool releasePending;

uint32_t showMillis()
{
    if (!soundStarted)
        return 0;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    return fromMillis + static_cast<uint32_t>(elapsed);
}

void stepDone(const char* file)
{
    if (std::strcmp(file, "data/driftsong.ogg") == 0) {
        started = Clock::now();
        soundStarted = true;
    }
}

// After every swap: the tick catches up with real time, and F1 goes down or up. The release
// comes one frame after the press, so each press is seen as held by the frame loop.
void afterSwap(void*)
{
    platformSetTick(demoClock.startTick + showMillis());
    if (releasePending) {
        platformInjectMessage(nullptr, WM_KEYUP, VK_F1, 0);
        releasePending = false;
    } else if (nextToggle < toggles.size() &&
               std::chrono::duration<double>(Clock::now() - started).count() >= toggles[nextToggle]) {
        platformInjectMessage(nullptr, WM_KEYDOWN, VK_F1, 0);
        releasePending = true;
        ++nextToggle;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: sound_show ROOT FROM_SECONDS [F1_AT_SECONDS ...]\n");
        return 2;
    }
    if (chdir(argv[1]) != 0) {
        std::fprintf(stderr, "sound_show: cannot enter %s\n", argv[1]);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    fromMillis = static_cast<uint32_t>(std::atof(argv[2]) * 1000.0 + 0.5);
    for (int i = 3; i < argc; ++i)
        toggles.push_back(std::atof(argv[i]));
    platformUseManualTick(true);
    platformSetTick(1000);
    startupStepHook = stepDone;
    platformSetSwapHook(afterSwap, nullptr);
    isFullscreen = false;
    char commandLine[] = "";
    int status = runDemo(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOW);
    SoundCallbackStats sound = soundCallbackStats();
    std::printf("callbacks %llu underruns %llu server underruns %llu skipped %llu waited %llu\n",
                static_cast<unsigned long long>(sound.calls), static_cast<unsigned long long>(sound.underruns),
                static_cast<unsigned long long>(sound.serverUnderruns),
                static_cast<unsigned long long>(sound.skippedFrames), static_cast<unsigned long long>(sound.waitedFrames));
    std::printf("clock %u\n", timeGetTime() - demoClock.startTick);
    std::fflush(stdout);
    return status;
}
