// timeline.cpp -- the per-frame reset and the table that picks one of ten scenes by time.
#include "timeline/timeline.h"
#include "platform/gl.h"
#include "scenes/scenes.h"
#include "timeline/clock.h"

// Seconds since the clock's restart, sampled once per drawn frame; keeps the value of the
// last drawn frame while no frame is drawn.
float sceneTime;

namespace {

struct SceneRow {
    double until;  // exclusive end of the scene's interval, in seconds
    void (*scene)();
    const char* name;  // what a viewer would call it (chapter titles of a recording)
};

// In time order; each interval starts at the previous row's bound (0 for the first).
const SceneRow sceneTable[] = {
    {7.86, sceneLogoGlow, "logo glow"},
    {15.742, sceneMysticZoom, "mystic zoom"},
    {47.225, sceneImageStream, "image stream"},
    {62.293, sceneStreamOverlay, "stream overlay"},
    {94.427, sceneMeshOrbit, "mesh orbit"},
    {125.937, sceneLineNoise, "line noise"},
    {157.458, sceneGreetsScroll, "greets scroll"},
    {173.178, sceneBlobBackdrop, "blob backdrop"},
    {190.719, sceneBlobMirror, "blob mirror"},
    {static_cast<double>(215.0f), sceneCredits, "credits"},  // the end of the timeline, single precision
};
constexpr int sceneCount = sizeof(sceneTable) / sizeof(sceneTable[0]);
static_assert(sceneCount == sceneRowCount, "timeline.h counts the rows");

}  // namespace

int sceneIndexAt(double t)
{
    // The first row tests the clock's double itself, the others sceneTime widened back to
    // double; t is a whole number of milliseconds, so both choose the same scene.
    if (t < sceneTable[0].until)
        return 0;
    double narrowed = static_cast<double>(static_cast<float>(t));
    for (int row = 1; row < sceneCount; ++row)
        if (narrowed < sceneTable[row].until)
            return row;
    return -1;
}

const char* sceneName(int row)
{
    return row >= 0 && row < sceneCount ? sceneTable[row].name : nullptr;
}

bool timelineEnded()
{
    return sceneIndexAt(demoClock.seconds()) < 0;
}

bool drawFrame()
{
    // The only state reset per frame; everything else a pass leaves carries over.
    glViewport(0, 0, 640, 480);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();  // the modelview: every pass returns to it
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);

    double t = demoClock.seconds();
    sceneTime = static_cast<float>(t);
    int row = sceneIndexAt(t);
    if (row < 0)
        return false;  // past 215 s: the cleared frame is all there is
    sceneTable[row].scene();
    return true;
}
