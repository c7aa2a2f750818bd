// startup.h -- the one-time start-up: texture bank, flipbook, meshes, soundtrack, clock.
#pragma once
#include "assets/mesh3ds.h"
#include <cstdint>

constexpr int textureSlotCount = 24;
constexpr int flipbookFrameCount = 28;
constexpr int streamLayerCount = 350;

extern uint32_t textureSlots[textureSlotCount];
extern uint32_t flipbookFrames[flipbookFrameCount];
extern Mesh meshSpiral;
extern Mesh meshTower;
extern Mesh meshBase;
extern uint32_t soundtrackStream;
extern float streamDepth[streamLayerCount];

bool startDemo();
bool loadTextureBank();
void bindFlipbookFrame(float rate);

// The picture file of each image slot (1 ... 14); null for slot 0 and the reserved 15 ... 23.
extern const char* const slotFiles[textureSlotCount];

// The mesh files, in the order start-up reads them: meshSpiral, meshTower, meshBase.
extern const char* const meshFiles[3];

// The name of flipbook frame number (1 ... 28): data/lapio/lapio01.jpg ... lapio28.jpg.
// buffer holds at least 32 bytes.
void flipbookFileName(int number, char* buffer);

// The flipbook element shown at a clock reading of seconds at rate frames per second.
int flipbookFrameAt(double seconds, float rate);

// Called by startDemo after each file it has loaded (pictures, meshes, soundtrack), with
// its name; null by default. Benchmarks time the steps with it, tests move the tick.
extern void (*startupStepHook)(const char* file);
