// startup.cpp -- placeholder until start-up lands.
#include "assets/startup.h"

uint32_t textureSlots[textureSlotCount];
uint32_t flipbookFrames[flipbookFrameCount];
Mesh meshSpiral;
Mesh meshTower;
Mesh meshBase;
uint32_t soundtrackStream;
float streamDepth[streamLayerCount];

bool startDemo() { return true; }
bool loadTextureBank() { return true; }
void bindFlipbookFrame(float) {}
