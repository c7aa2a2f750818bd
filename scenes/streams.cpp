// streams.cpp -- scenes 3 and 4: the flipbook stream, plain or fed back and multiplied by an image.
#include "scenes/scenes.h"
#include "assets/startup.h"
#include "fx/feedback.h"
#include "fx/offscreen.h"
#include "fx/stream.h"
#include "platform/gl.h"
#include "scenes/scenemath.h"
#include "scenes/wobble.h"
#include "timeline/timeline.h"

// Up to and including 31.25 s the stream goes straight to the screen; after it, the
// stream is fed back 30 times and multiplied by slot 5 with a sliding upper-left corner.
void sceneImageStream()
{
    if (!streamFeedbackPath(sceneTime)) {
        drawImageStream();
        return;
    }
    beginOffscreen(textureSlots[0]);
    drawImageStream();
    endOffscreen();
    zoomFeedback(30, 0.0f);
    drawTextureFullscreen(textureSlots[0]);

    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);  // frame times image
    glBindTexture(GL_TEXTURE_2D, textureSlots[5]);
    glTranslatef(0, 0, -18);
    const float x[4] = {-26.666f, streamOverlayCornerX(sceneTime), 26.666f, 26.666f};
    const float y[4] = {-20.0f, 20.0f, 20.0f, -20.0f};
    drawUprightQuad(x, y);
    glDisable(GL_BLEND);
}

// The fed-back stream enlarged 1.7 times, multiplied by slot 6 on a wobbling quad.
// Leaves blending on (drawFrame switches it off) and opaque white as the colour.
void sceneStreamOverlay()
{
    beginOffscreen(textureSlots[0]);
    drawImageStream();
    endOffscreen();
    zoomFeedback(30, 0.0f);
    // zoomFeedback with angle 0 leaves the modelview at (0, 0, -1) and slot 0 bound,
    // which is what the enlarged quad is drawn with; it covers the whole frame.
    drawScreenQuad(1.7f);

    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    glLoadIdentity();
    glTranslatef(0, 0, -18);
    glBindTexture(GL_TEXTURE_2D, textureSlots[6]);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    drawWobbleQuad(overlayWobble, sceneTime, sceneTime);
}
