// blobs.cpp -- scenes 8, 9 and 10: the spinning sphere-mapped blob, its mirrored
// feedback, and the credits over the orbiting meshes with the closing fade.
//
// Two pieces of GL state carry over between frames here and are part of the picture,
// so nothing below rebinds or resets them "to be safe":
// - the bound texture: scenes 9 and 10 draw the blob with whatever the previous frame
//   bound last (slot 1 after scenes 8 and 9, the credit picture after a credit frame,
//   slot 0 after a fade frame);
// - the current colour: a fade frame ends with the fade grey, which darkens the next
//   frame's blob and meshes (texturing modulates by it).
#include "scenes/scenes.h"
#include "assets/startup.h"
#include "fx/blob.h"
#include "fx/feedback.h"
#include "fx/noise.h"
#include "fx/offscreen.h"
#include "platform/gl.h"
#include "scenes/scenemath.h"
#include "scenes/wobble.h"
#include "timeline/timeline.h"
#include <cmath>

namespace {

void spinBlobModelview(float distance)
{
    const float angle = blobSpinAngle(sceneTime);
    glLoadIdentity();
    glTranslatef(0, 0, -distance);
    glRotatef(angle, 0, 1, 0);
    glRotatef(angle, 1, 0, 0);
}

// The spinning blob at the distance, reflecting whatever texture is bound, rendered into
// the corner and copied into slot 1, which is left bound with texturing on. The spin
// modelview stays current.
void blobIntoSlotOne(float distance)
{
    spinBlobModelview(distance);
    beginOffscreen(textureSlots[1]);
    glEnable(GL_DEPTH_TEST);
    drawBlob();
    endOffscreen();
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, textureSlots[1]);
    glEnable(GL_TEXTURE_2D);
}

}  // namespace

// The blob reflecting slot 2 (drifting with the texture matrix) in front of the wobbling
// slot-9 backdrop, three light feedback passes, full screen. Leaves slot 1 bound: that is
// what the first frame of scene 9 reflects.
void sceneBlobBackdrop()
{
    const double t = sceneTime;
    glLoadIdentity();
    beginOffscreen(textureSlots[1]);
    glEnable(GL_DEPTH_TEST);
    glTranslatef(0, 0, -100);
    glBindTexture(GL_TEXTURE_2D, textureSlots[9]);
    drawWobbleQuad(backdropWobble, sceneTime, sceneTime);
    glTranslatef(0, 0, 100);
    glTranslatef(0, 0, -1.3f);
    const float angle = blobSpinAngle(sceneTime);
    glRotatef(angle, 0, 1, 0);
    glRotatef(angle, 1, 0, 0);

    // Shifts the generated sphere-map coordinates so the reflection drifts; the third
    // component does nothing to a 2D texture.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glTranslatef(static_cast<float>(std::sin(0.5 * t)), static_cast<float>(std::cos(0.3 * t)),
                 static_cast<float>(std::sin(t)));
    glMatrixMode(GL_MODELVIEW);
    glBindTexture(GL_TEXTURE_2D, textureSlots[2]);
    drawBlob();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    endOffscreen();
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, textureSlots[1]);
    glEnable(GL_TEXTURE_2D);
    zoomFeedback(3, 0.1f);
    drawTextureFullscreen(textureSlots[1]);
}

// A closer blob reflecting the previous frame's result (the texture still bound), fed
// back 10..50 times and shown as four mirrored copies: a feedback loop across frames.
void sceneBlobMirror()
{
    blobIntoSlotOne(0.8f);
    zoomFeedback(mirrorPassCount(sceneTime), 0.1f);
    glBindTexture(GL_TEXTURE_2D, textureSlots[1]);
    drawMirrorQuads();
}

// The blob as the background of the orbiting meshes (seen through the blob's spin),
// then a credit picture or the fade with a self-inverting blend. Ends with the depth
// test on, blending off, and the colour white before 206.719 s or the fade grey after.
void sceneCredits()
{
    blobIntoSlotOne(1.3f);  // reflecting the previous frame's texture, in its colour
    // The spin modelview is still current: the camera multiplies onto it, and the
    // meshes are drawn over the blob left in the corner.
    sceneMeshOrbit();

    glLoadIdentity();
    glColor3f(1, 1, 1);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glTranslatef(0, 0, -1);
    // source * source + destination * (1 - destination), per channel (needs GL 1.4).
    glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR);
    const int slot = creditSlotAt(sceneTime);
    if (slot != 0) {
        drawTextureFullscreenFlipped(textureSlots[slot]);
    } else {
        const float grey = creditsFadeGrey(sceneTime);
        glDisable(GL_TEXTURE_2D);
        glColor3f(0, 0, 0);
        // Black source: what stays is destination * (1 - destination).
        drawUprightQuad(1.34f);
        // Left current on purpose: it darkens the next frame. Texturing stays off until
        // drawFrame switches it on again.
        glColor3f(grey, grey, grey);
    }
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}
