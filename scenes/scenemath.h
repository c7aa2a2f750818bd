// scenemath.h -- the time arithmetic of the scenes (pass counts, offsets, fades, camera
// path, branch choices), apart from the GL calls so that it can be checked without GL.
// Every function takes sceneTime as the 32-bit float the scenes read, widens it and
// evaluates in double precision; float results are what is handed to OpenGL.
#pragma once

// Scene 1: the time of the trailing quad, 0.2 s behind, as the float that is drawn with.
float logoGlowPastTime(float sceneTime);
// Scene 2: the time of the x coordinates, 2 ms behind.
float mysticZoomXTime(float sceneTime);

// Scene 3: true once the stream goes through the feedback path (strictly after 31.25 s).
bool streamFeedbackPath(float sceneTime);
// Scene 3: x of the overlay's moving upper-left corner, between -31.866 and -23.866.
float streamOverlayCornerX(float sceneTime);

// Scene 5 (and 10): where the orbit camera stands and looks, as stored in the camera.
struct OrbitPose {
    float eye[3];
    float target[3];
};
OrbitPose orbitPose(float sceneTime);

// Scene 6: feedback passes over the noisy flipbook, 10..50, truncated toward zero.
int noisePassCount(float sceneTime);
// Scene 6: feedback passes softening the overlay image, 0..10.
int overlayPassCount(float sceneTime);
// Scene 6: true once the tilted overlay joins (strictly after 104.427 s).
bool noiseOverlayPath(float sceneTime);
// Scene 6: the overlay plane's bob along its own z axis, +-0.1.
float noiseOverlayBob(float sceneTime);

// Scene 7: x translation of the wide image (2.3 at the start, 0.125 units per second left).
float scrollOffset(float sceneTime);
// Scene 7: alpha of the black fade quad; may leave [0, 1], OpenGL clamps it.
float scrollFadeAlpha(float sceneTime);

// Scenes 8-10: the blob's spin, degrees about y and then x.
float blobSpinAngle(float sceneTime);
// Scene 9: feedback passes over the blob, 10..50.
int mirrorPassCount(float sceneTime);

// Scene 10: slot of the credit picture shown (11..14), or 0 once the fade has begun.
int creditSlotAt(float sceneTime);
// Scene 10: the grey a fade frame leaves as the current colour, 1 at 206.719 s falling
// by one ninth per second; it darkens the blob and meshes of the following frame.
float creditsFadeGrey(float sceneTime);
