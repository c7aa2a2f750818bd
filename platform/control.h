// control.h -- how tests, the capture tool and benchmarks drive the platform layer:
// inject messages, make one creation or release step fail, answer message boxes,
// watch the boxes shown and the swaps made, set the tick by hand, read the back buffer.
#pragma once
#include "platform/win32.h"
#include <cstdint>
#include <string>
#include <vector>

// Every step of window and context creation and release that can be made to fail.
enum PlatformStep {
    StepRegisterClass,
    StepChangeDisplay,     // a fullscreen request (a return to the desktop mode never fails)
    StepCreateWindow,
    StepGetDc,
    StepChoosePixelFormat,
    StepSetPixelFormat,
    StepCreateContext,
    StepMakeCurrent,       // activation of a context
    StepReleaseCurrent,    // wglMakeCurrent(nullptr, nullptr)
    StepDeleteContext,
    StepReleaseDc,
    StepDestroyWindow,
    StepUnregisterClass,
    StepCount
};

struct ShownBox {
    std::string text;
    std::string caption;
    UINT flags;
    int answer;
};

struct PlatformCounts {
    int classes;       // registered window classes
    int windows;       // live windows made by CreateWindowExA
    int contexts;      // live contexts made by wglCreateContext
    int framebuffers;  // live 640x480 back buffers
};

// Forget everything recorded and queued, drop failure requests and answers, and
// go back to the real tick. Windows and contexts still held are not touched.
void platformResetControl();

// The next call of that step fails (once).
void platformFailNext(PlatformStep step);

// Answers for the next message boxes, in order; a box with no queued answer is
// answered as if dismissed (IDOK for an OK box, IDNO for a Yes/No box).
void platformQueueBoxAnswer(int answer);
const std::vector<ShownBox>& platformShownBoxes();

// Messages for the queue, taken by PeekMessageA before any SDL event. A null window
// addresses the show's window as it is when the message is taken (it changes at every F1
// re-creation), except for WM_QUIT, which is a thread message anyway.
void platformInjectMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The tick: by hand instead of the real clock. While it is set by hand, a
// MsgWaitForMultipleObjects that finds no input returns at once and moves the tick on by the
// time it would have waited.
void platformUseManualTick(bool manual);
void platformSetTick(DWORD tick);

// MsgWaitForMultipleObjects calls made so far.
int platformWaitCount();

// Swaps presented so far, and a hook called at the end of every SwapBuffers with the
// frame still in the back buffer (read it with platformReadBackBuffer).
int platformSwapCount();
void platformSetSwapHook(void (*hook)(void* user), void* user);

// The 640x480 back buffer of the current context as RGB bytes, top row first.
// False when no context is current.
bool platformReadBackBuffer(uint8_t* rgb);

PlatformCounts platformCounts();

// What a live window looks like: client size in pixels, desktop-sized fullscreen or not,
// shown or not, raised and given the keyboard how often. live is false for a handle that is
// not (or no longer) a window.
struct PlatformWindowInfo {
    bool live;
    int width, height;
    bool fullscreen;
    bool visible;
    int raised;   // times the windowing system was asked to raise it (SDL_RaiseWindow)
    int focused;  // times it was asked to give it the keyboard (SDL_SetWindowInputFocus)
};
PlatformWindowInfo platformWindowInfo(HWND window);

// The ShowCursor display counter (the cursor shows while it is >= 0), and whether a
// fullscreen display-mode request is in force.
int platformCursorCount();
bool platformDisplayChanged();

// Where SwapBuffers puts the 640x480 picture in a drawable of that size: the largest 4:3
// rectangle that fits, centred, in pixels from the lower left; the rest is black.
struct PlatformRect {
    int x, y, width, height;
};
PlatformRect platformLetterbox(int width, int height);

// Which of the displays (rectangles in desktop coordinates, y down) a new show window goes
// to: the one holding most of the last window (window, null for the first window), else the
// one under the pointer (null when unknown), else the primary, index 0.
int platformChooseDisplay(const PlatformRect* displays, int count, const PlatformRect* window,
                          const POINT* pointer);

// The virtual-key code of an SDL key code, 0 for keys that have none.
WPARAM platformVirtualKey(int32_t sdlKey);

// The key message an SDL key event becomes: WM_KEYDOWN/WM_KEYUP, or WM_SYSKEYDOWN/WM_SYSKEYUP
// for the Alt key itself, F10 and keys pressed while Alt (without Ctrl) is held. lParam has
// the repeat count 1, bit 29 while Alt is held, bit 30 for a key already down (an auto-repeat,
// a release, a key held when the window got the keyboard: pass repeat) and for Alt or F10
// pressed while another modifier is held, bit 31 for a release. Bit 30 is what keeps such a
// press from counting as the window-menu key. False for keys without a virtual-key code.
// sdlMod is SDL's modifier mask, the pressed key's own bit included.
bool platformKeyMessage(bool down, bool repeat, int32_t sdlKey, uint16_t sdlMod, MSG* msg);

constexpr int backBufferWidth = 640;
constexpr int backBufferHeight = 480;
