// linenoise.cpp -- scene 6: the flipbook under random line noise, later with a tilted overlay.
#include "scenes/scenes.h"
#include "assets/startup.h"
#include "fx/feedback.h"
#include "fx/noise.h"
#include "fx/offscreen.h"
#include "platform/gl.h"
#include "scenes/scenemath.h"
#include "timeline/timeline.h"

namespace {

// The flipbook with 100 noise lines in the corner, fed back a swinging number of times
// and shown full screen. Leaves the depth test on (drawLineNoise switches it on) and
// slot 0 bound.
void drawNoisyFlipbook()
{
    bindFlipbookFrame(25.0f);
    drawScreenQuadFlipped(1.0f);
    drawLineNoise();
    endOffscreen();
    zoomFeedback(noisePassCount(sceneTime), 0.0f);
    drawTextureFullscreen(textureSlots[0]);
}

}  // namespace

void sceneLineNoise()
{
    if (!noiseOverlayPath(sceneTime)) {
        beginOffscreen(textureSlots[0]);
        glTranslatef(0, 0, -1);
        drawNoisyFlipbook();
        return;
    }

    // Slot 1 becomes a second offscreen target: the image of slot 8, softened by 0..10
    // passes. With 0 passes zoomFeedback still sets its viewport and modelview, and the
    // modelview (0, 0, -1) it leaves is what the flipbook quad below is drawn with.
    beginOffscreen(textureSlots[1]);
    drawTextureFullscreenFlipped(textureSlots[8]);
    endOffscreen();
    zoomFeedback(overlayPassCount(sceneTime), 0.0f);

    beginOffscreen(textureSlots[0]);
    drawNoisyFlipbook();

    // Screen-like blend: source + destination * (1 - source), never darker. The depth
    // test is still on and the full-screen quad wrote the z = -1 plane, so only the
    // upper part of the tilted plane (in front of it) shows.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    glPushMatrix();
    glBindTexture(GL_TEXTURE_2D, textureSlots[1]);
    glLoadIdentity();
    glTranslatef(0.3f, -0.5f, 0);
    glRotatef(40, 1, 0, 0);
    glTranslatef(0, 0, noiseOverlayBob(sceneTime));
    glTranslatef(0, 0, -1.2f);
    drawScreenQuad(1.0f);
    glPopMatrix();
    glDisable(GL_BLEND);
}
