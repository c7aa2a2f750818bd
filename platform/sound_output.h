// sound_output.h -- between the mixer (sound_sdl.cpp: files, decoder, rings) and the output
// that talks to a PulseAudio-protocol server directly (sound_pulse.cpp). SDL audio serves
// every other driver from sound_sdl.cpp itself.
#pragma once
#include <climits>
#include <cstdint>

// The mixer, for an output: fills bytes of 16-bit stereo at the device rate from the playing
// streams. due: the frame of the stream the clock follows that belongs at the start of out
// (noFrame: not known, every stream just goes on); that stream skips forward or waits with
// silence when it is more than tolerance frames from it. True when it skipped or waited.
constexpr int64_t noFrame = INT64_MIN;
bool soundMix(uint8_t* out, int bytes, int64_t due, int64_t tolerance);
// When the clock, restarted, said 0 s (soundNowNanos() terms), or noFrame before its restart.
int64_t soundClockZeroNanos();
// Called by an output as it is asked for sound, before it works out when that sound is heard:
// waits as long as soundStallForTest asked.
void soundStallIfAsked();
// Steady-clock nanoseconds (SDL's performance counter), the time base of heard moments.
int64_t soundNowNanos();

// The output through a PulseAudio-protocol server (PulseAudio, or PipeWire's pipewire-pulse).
// Opens a stream at rate Hz, 16-bit stereo, corked until the first sound is given; false with
// the reason in why when no server answers (or, onlyPipeWire, none of PipeWire's) or it
// refuses the stream.
bool pulseOpen(int rate, bool onlyPipeWire, char* why, int whySize);
void pulseClose();
// Keeps the output from asking the mixer for sound (what SDL_LockAudioDevice does for SDL).
void pulseLock();
void pulseUnlock();
// After the stream the clock follows has been (re)started with the output locked: uncorks the
// output if it was waiting, asks the server where it plays now, places the stream's first
// frame at a position still ahead of that, and writes what the server takes. When that first
// frame will be heard, in soundNowNanos() terms, or -1 when the server does not say.
int64_t pulseStart();
// Why nobody hears the stream any more (the server or the stream has gone away, or the server
// has moved it to its stand-in for no sink), or nullptr while it is heard.
const char* pulseLost();
// How many times the server found the stream's buffer empty.
uint64_t pulseUnderflows();
