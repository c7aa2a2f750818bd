// headless.h -- the real show (runDemo, start-up and all) without a display, its clock
// stepped by hand at a fixed frame rate, for tests, the capture tool and benchmarks.
#pragma once
#include <cstdint>

// Called after frame `frame` (0-based) has been drawn and swapped; `millis` is the
// elapsed show time it was drawn at. Read the picture with platformReadBackBuffer.
// Return false to end the show after this frame.
typedef bool (*HeadlessFrameHook)(int frame, uint32_t millis, void* user);

// Elapsed milliseconds of frame `frame` at fpsNum/fpsDen frames per second, rounded
// to the nearest millisecond (the tick has whole milliseconds).
uint32_t headlessFrameMillis(int64_t frame, int64_t fpsNum, int64_t fpsDen);

// Selects the offscreen video driver and the dummy audio driver unless the caller set
// SDL_VIDEODRIVER or SDL_AUDIODRIVER itself, and switches to the manual tick.
void headlessPrepare();

// Runs runDemo with frame k drawn at headlessFrameMillis(k) after the clock restart
// that ends start-up; returns its exit status. The window opens windowed.
int runHeadless(int64_t fpsNum, int64_t fpsDen, HeadlessFrameHook hook, void* user);

// runHeadless with `root` (the folder holding data/) as the current folder for the run,
// as the show reads data/ relative to it; the folder is put back afterwards. -1 with a
// line on stderr when the folder cannot be entered.
int runHeadlessIn(const char* root, int64_t fpsNum, int64_t fpsDen, HeadlessFrameHook hook, void* user);
