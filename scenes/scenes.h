// scenes.h -- the ten scenes of the timeline, each drawing one frame from sceneTime.
#pragma once

void sceneLogoGlow();
void sceneMysticZoom();
void sceneImageStream();
void sceneStreamOverlay();
void sceneMeshOrbit();
void sceneLineNoise();
void sceneGreetsScroll();
void sceneBlobBackdrop();
void sceneBlobMirror();
void sceneCredits();
