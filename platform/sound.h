// sound.h -- the streamed-audio calls the show makes at start-up, implemented with
// libvorbisfile on a PulseAudio-protocol server (libpulse) or SDL2 audio. Failures give 0
// and leave the show silent, each saying why in one line on standard error (the device, or
// the file, by name).
#pragma once
#include <cstdint>

constexpr uint32_t soundLoopFlag = 4;

// device 1 (or -1) = the default output device; opens it at frequency Hz, 16-bit stereo:
// a stream of the PulseAudio-protocol server (PulseAudio, PipeWire) when one answers and
// SDL_AUDIODRIVER names no driver, its pulseaudio driver, or its pipewire driver and the
// server is PipeWire's; else SDL's audio subsystem alone (no video) with its driver.
// Returns non-zero on success, 0 without a device.
int soundInit(int device, uint32_t frequency, uint32_t flags, void* window, const void* classId);
// Opens an Ogg Vorbis file (fromMemory 0, file = its name) as a stream; returns its
// handle, 0 when there is no device or the file is missing or not Ogg Vorbis.
uint32_t soundStreamCreateFile(int fromMemory, const void* file, uint64_t offset, uint64_t length,
                               uint32_t flags);
// Starts the stream (flags soundLoopFlag: loop without a gap), non-zero on success. Its
// start is decoded before the call returns; a decoder thread keeps 1.49 s ahead from then
// on, and the output only copies. Through a sound server, it returns once the server has
// taken the start and said when it will be heard.
int soundStreamPlay(uint32_t handle, int restart, uint32_t flags);

// Called as the clock restarts, right after soundStreamPlay: how many milliseconds from now
// the first sample of the stream started last is heard, as the sound server reports it for
// that stream (with SDL's drivers: two of SDL's buffers, SDL's figure). From then on that
// stream is kept on the clock: through a server each sample goes to the place in the
// server's timeline where it is heard at its time, so a dropout loses what it missed and
// nothing after it; with SDL's drivers a sample that would be heard more than 8 ms late is
// skipped, and one that would be early waits with silence. 0, and no correction, without a
// device and for SDL's dummy and disk drivers, which nobody listens to: they play every
// sample in order.
uint32_t soundOutputLatencyMillis();

// What the audio callback has cost since the device opened (or the last reset).
struct SoundCallbackStats {
    uint64_t calls;
    double worstMillis;
    double meanMillis;
    uint64_t underruns;  // calls that found less decoded sound than the device asked for
    uint64_t decodesOnAudioThread;  // Vorbis decoding done on the output's thread (none: it only copies)
    uint64_t serverUnderruns;  // times the sound server found the stream's buffer empty
    uint64_t skippedFrames;    // sample frames skipped to catch up with the clock
    uint64_t waitedFrames;     // sample frames of silence waited for the clock
};
SoundCallbackStats soundCallbackStats();
void soundResetCallbackStats();

// For tests and the benchmark: the output's next request for sound waits `millis` first, as
// on a machine too busy to run the show's sound thread; the server runs dry meanwhile.
void soundStallForTest(uint32_t millis);

// Closes the device and frees every stream. The show never calls it; tests and tools do.
void soundShutdown();
