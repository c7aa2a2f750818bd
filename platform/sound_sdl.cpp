// sound_sdl.cpp -- placeholder until the sound stream lands; every call fails.
#include "platform/sound.h"

int soundInit(int, uint32_t, uint32_t, void*, const void*) { return 0; }
uint32_t soundStreamCreateFile(int, const void*, uint64_t, uint64_t, uint32_t) { return 0; }
int soundStreamPlay(uint32_t, int, uint32_t) { return 0; }
