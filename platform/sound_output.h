// sound_output.h -- between the mixer (sound_sdl.cpp: files, decoder, rings) and the output
// that talks to a PulseAudio-protocol server directly (sound_pulse.cpp). SDL audio serves
// every other driver from sound_sdl.cpp itself.
#pragma once
#include <cstdint>

// The mixer, for an output: fills bytes of 16-bit stereo at the device rate from the playing
// streams. heardIn: seconds from now until the first frame of out is heard, as the output
// knows it (negative: not known); with it the stream the clock follows is kept on the clock.
// True when it skipped or waited to do so.
bool soundMix(uint8_t* out, int bytes, double heardIn);
// Called by an output as it is asked for sound, before it works out when that sound is heard:
// waits as long as soundStallForTest asked.
void soundStallIfAsked();
// Steady-clock nanoseconds (SDL's performance counter), the time base of heard moments.
int64_t soundNowNanos();

// The output through a PulseAudio-protocol server (PulseAudio, or PipeWire's pipewire-pulse).
// Opens a stream at rate Hz, 16-bit stereo, corked until the first sound is given; false with
// the reason in why when no server answers or it refuses the stream.
bool pulseOpen(int rate, char* why, int whySize);
void pulseClose();
// Keeps the output from asking the mixer for sound (what SDL_LockAudioDevice does for SDL).
void pulseLock();
void pulseUnlock();
// After a stream has been started with the output locked: writes what the server takes
// now, uncorks the stream if it was waiting, and waits until the server has said when the
// first frame of that write will be heard. That moment in soundNowNanos() terms, or -1.
int64_t pulseStartHeardAt();
// True once the server or the stream has gone away (for good: the show plays on silently).
bool pulseLost();
// How many times the server found the stream's buffer empty.
uint64_t pulseUnderflows();
