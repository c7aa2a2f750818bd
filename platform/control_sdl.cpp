// control_sdl.cpp -- the test control of control.h: failures on request, box answers, the
// manual tick, swap and wait counts, the back buffer read back, and what is held.
#define GL_GLEXT_PROTOTYPES
#include "platform/sdl_layer.h"
#include "platform/gl.h"
#include <GL/glext.h>
#include <algorithm>

namespace sdlplatform {

// One pending failure per step. A request is used up by the first call of that step, so a second
// call of the same step succeeds.
bool failNext[StepCount];
// Answers for MessageBoxA, taken from the front. Once they run out, boxes are shown for real or
// answered as dismissed.
std::deque<int> boxAnswers;
std::vector<ShownBox> shownBoxes;
int swapCount;
int waitCount;
// Run at the end of every successful SwapBuffers, after the swap count has moved on.
void (*swapHook)(void*);
void* swapHookUser;

// Returns true just once per request and clears the flag as it does.
bool failing(PlatformStep step)
{
    if (!failNext[step])
        return false;
    failNext[step] = false;
    return true;
}

}  // namespace sdlplatform

using namespace sdlplatform;

void platformResetControl()
{
    injected.clear();
    translated.clear();
    heldKeyUps.clear();
    std::fill(std::begin(keyTakenThisDrain), std::end(keyTakenThisDrain), false);
    lookSinceHold = false;
    // SDL's queue is pumped and flushed only once video is up, so events already waiting from an
    // earlier run cannot reach the next PeekMessageA.
    if (videoState > 0) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    quitPending = false;
    quitCode = 0;
    std::fill(std::begin(failNext), std::end(failNext), false);
    boxAnswers.clear();
    shownBoxes.clear();
    manualTick = false;
    swapCount = 0;
    waitCount = 0;
    swapHook = nullptr;
    swapHookUser = nullptr;
    menuKeyPending = 0;
}

void platformFailNext(PlatformStep step)
{
    // Values outside the enum, StepCount included, are ignored rather than written past the array.
    if (step >= 0 && step < StepCount)
        failNext[step] = true;
}

void platformQueueBoxAnswer(int answer) { boxAnswers.push_back(answer); }

const std::vector<ShownBox>& platformShownBoxes() { return shownBoxes; }

void platformInjectMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    injected.push_back(timedMessage(window, message, wParam, lParam));
}

void platformUseManualTick(bool manual)
{
    manualTick = manual;  // the manual tick keeps the last value set (0 at first)
}

void platformSetTick(DWORD tick) { tickValue = tick; }

int platformSwapCount() { return swapCount; }

int platformWaitCount() { return waitCount; }

void platformSetSwapHook(void (*hook)(void* user), void* user)
{
    swapHook = hook;
    swapHookUser = user;
}

bool platformReadBackBuffer(uint8_t* rgb)
{
    if (!currentContext)
        return false;
    const size_t row = static_cast<size_t>(backBufferWidth) * 3;
    GLint alignment;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Rows are packed with no padding, so the caller's buffer must hold exactly 640 × 480 × 3
    // bytes. The show's own pack alignment is put back afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads from the context's private 640x480 framebuffer, not from the window's drawable.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, currentContext->framebuffer);
    glReadPixels(0, 0, backBufferWidth, backBufferHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    // GL gives the bottom row first; the caller wants the top row first.
    for (int y = 0; y < backBufferHeight / 2; ++y)
        std::swap_ranges(rgb + y * row, rgb + (y + 1) * row, rgb + (backBufferHeight - 1 - y) * row);
    return true;
}

PlatformCounts platformCounts()
{
    return {static_cast<int>(classes.size()), static_cast<int>(windows.size()), static_cast<int>(contexts.size()),
            liveFramebuffers};
}

PlatformWindowInfo platformWindowInfo(HWND window)
{
    PlatformWindow* w = liveWindow(window);
    // A dead handle reads as all zeros with live false.
    if (!w)
        return {false, 0, 0, false, false, 0, 0};
    PlatformWindowInfo info{true, 0, 0, false, w->visible, w->raised, w->focused};
    SDL_GetWindowSize(w->sdl, &info.width, &info.height);
    // The desktop-fullscreen mask includes SDL's plain fullscreen bit, so a window in either kind
    // of fullscreen counts.
    info.fullscreen = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    return info;
}

int platformCursorCount() { return cursorCount; }

bool platformDisplayChanged() { return displayChanged; }
