// sound.h -- the streamed-audio calls the show makes at start-up, implemented on
// SDL2 audio and libvorbisfile. Failures give 0 and leave the show silent.
#pragma once
#include <cstdint>

constexpr uint32_t soundLoopFlag = 4;

// device 1 = first output device; returns non-zero on success.
int soundInit(int device, uint32_t frequency, uint32_t flags, void* window, const void* classId);
// Opens an Ogg Vorbis file as a stream; returns its handle, 0 on failure.
uint32_t soundStreamCreateFile(int fromMemory, const void* file, uint64_t offset, uint64_t length,
                               uint32_t flags);
// Starts the stream (flags soundLoopFlag: loop); returns non-zero on success.
int soundStreamPlay(uint32_t handle, int restart, uint32_t flags);
