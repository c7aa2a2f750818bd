// sound.h -- the streamed-audio calls the show makes at start-up, implemented on
// SDL2 audio and libvorbisfile. Failures give 0 and leave the show silent, each saying why
// in one line on standard error (the device, or the file, by name).
#pragma once
#include <cstdint>

constexpr uint32_t soundLoopFlag = 4;

// device 1 (or -1) = the default output device; opens it at frequency Hz, 16-bit stereo,
// with only SDL's audio subsystem. Returns non-zero on success, 0 without a device.
int soundInit(int device, uint32_t frequency, uint32_t flags, void* window, const void* classId);
// Opens an Ogg Vorbis file (fromMemory 0, file = its name) as a stream; returns its
// handle, 0 when there is no device or the file is missing or not Ogg Vorbis.
uint32_t soundStreamCreateFile(int fromMemory, const void* file, uint64_t offset, uint64_t length,
                               uint32_t flags);
// Starts the stream (flags soundLoopFlag: loop without a gap), non-zero on success. Its
// start is decoded before the call returns; a decoder thread keeps 0.74 s ahead from then
// on, and the audio callback only copies.
int soundStreamPlay(uint32_t handle, int restart, uint32_t flags);

// How much later than it is handed to the device a sample is heard, in milliseconds, as far
// as SDL tells: the length of the buffer it fills through the callback. 0 without a device
// and for SDL's dummy and disk drivers, which nobody listens to.
uint32_t soundOutputLatencyMillis();

// What the audio callback has cost since the device opened (or the last reset).
struct SoundCallbackStats {
    uint64_t calls;
    double worstMillis;
    double meanMillis;
    uint64_t underruns;  // calls that found less decoded sound than the device asked for
    uint64_t decodesOnAudioThread;  // Vorbis decoding done on SDL's audio thread (none: it only copies)
};
SoundCallbackStats soundCallbackStats();
void soundResetCallbackStats();

// Closes the device and frees every stream. The show never calls it; tests and tools do.
void soundShutdown();
