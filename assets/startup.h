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
