// scenemath.cpp -- the time arithmetic of the scenes, kept free of GL calls.
#include "scenes/scenemath.h"
#include <cmath>

// Turns sceneTime into the offsets, pass counts, branch choices and fade values the scenes draw
// with. Each function widens the float to double, evaluates there and narrows the result, and the
// integer counts are truncated toward zero by the cast.
float logoGlowPastTime(float sceneTime) { return static_cast<float>(double(sceneTime) - 0.2); }

float mysticZoomXTime(float sceneTime) { return static_cast<float>(double(sceneTime) - 0.002); }

bool streamFeedbackPath(float sceneTime) { return double(sceneTime) > 31.25; }

float streamOverlayCornerX(float sceneTime)
{
    return static_cast<float>(4.0 * std::sin(double(sceneTime)) - 26.666 - 1.2);
}

OrbitPose orbitPose(float sceneTime)
{
    const double t = sceneTime;
    OrbitPose pose;
    pose.eye[0] = static_cast<float>(400.0 * std::sin(t));
    pose.eye[1] = 400.0f;
    pose.eye[2] = static_cast<float>(350.0 * std::cos(t));
    pose.target[0] = 0.0f;
    pose.target[1] = static_cast<float>(300.0 * (std::sin(1.4 * t) + 1.0));
    pose.target[2] = 0.0f;
    return pose;
}

int noisePassCount(float sceneTime)
{
    const double t = sceneTime;
    // The outer sine keeps the count within 10..50; at t = 0 it is 20 * sin(3) + 30 ≈ 32.8, so 32
    // passes.
    return static_cast<int>(20.0 * std::sin(3.0 * std::cos(1.8 * t) + 2.0 * t) + 30.0);
}

int overlayPassCount(float sceneTime)
{
    return static_cast<int>(5.0 * (std::sin(4.0 * double(sceneTime)) + 1.0));
}

bool noiseOverlayPath(float sceneTime) { return double(sceneTime) > 104.427; }

float noiseOverlayBob(float sceneTime) { return static_cast<float>(0.1 * std::sin(3.0 * double(sceneTime))); }

float scrollOffset(float sceneTime)
{
    // At 125.937 s the offset is 2.3; 16 s later it is 0.3.
    return static_cast<float>(2.3 - (double(sceneTime) - 125.937) * 0.125);
}

float scrollFadeAlpha(float sceneTime)
{
    const double t = sceneTime;
    // Fade in over the first 4 s, out over the last 4 s; the switch at 135.937 s lies
    // where both formulas are far below 0, so it cannot be seen.
    if (t < 135.937)
        return static_cast<float>(1.0 - (t - 125.937) * 0.25);
    // Reaches 1 (fully black) at 157.458 s and 0 at 153.458 s.
    return static_cast<float>(1.0 - (157.458 - t) * 0.25);
}

float blobSpinAngle(float sceneTime) { return static_cast<float>(50.0 * double(sceneTime)); }

int mirrorPassCount(float sceneTime)
{
    return static_cast<int>(30.0 - 20.0 * std::sin(0.4 * double(sceneTime)));
}

int creditSlotAt(float sceneTime)
{
    const double t = sceneTime;
    // Each picture holds for 4 s; slot 11 covers every time before 194.719 s.
    if (t < 194.719)
        return 11;
    if (t < 198.719)
        return 12;
    if (t < 202.719)
        return 13;
    if (t < 206.719)
        return 14;
    return 0;
}

float creditsFadeGrey(float sceneTime)
{
    // The factor is one ninth, so 4.5 s after 206.719 s the grey is 0.5, and it reaches 0 after 9
    // s.
    const float f = static_cast<float>((206.719 - double(sceneTime)) * 0.1111111111111111);
    return f + 1.0f;
}
