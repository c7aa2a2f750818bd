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

// Messages for the queue, taken by PeekMessageA before any SDL event.
void platformInjectMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The tick: by hand instead of the real clock.
void platformUseManualTick(bool manual);
void platformSetTick(DWORD tick);

// Swaps presented so far, and a hook called at the end of every SwapBuffers with the
// frame still in the back buffer (read it with platformReadBackBuffer).
int platformSwapCount();
void platformSetSwapHook(void (*hook)(void* user), void* user);

// The 640x480 back buffer of the current context as RGB bytes, top row first.
// False when no context is current.
bool platformReadBackBuffer(uint8_t* rgb);

PlatformCounts platformCounts();

constexpr int backBufferWidth = 640;
constexpr int backBufferHeight = 480;
