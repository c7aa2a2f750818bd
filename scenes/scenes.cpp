// scenes.cpp -- placeholder until the scenes land.
#include "scenes/scenes.h"

void sceneLogoGlow() {}
void sceneMysticZoom() {}
void sceneImageStream() {}
void sceneStreamOverlay() {}
void sceneMeshOrbit() {}
void sceneLineNoise() {}
void sceneGreetsScroll() {}
void sceneBlobBackdrop() {}
void sceneBlobMirror() {}
void sceneCredits() {}
