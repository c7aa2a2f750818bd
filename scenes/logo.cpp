// logo.cpp -- scenes 1 and 2: the glowing logo and the zooming mystical image.
#include "scenes/scenes.h"
#include "assets/startup.h"
#include "fx/feedback.h"
#include "fx/offscreen.h"
#include "platform/gl.h"
#include "scenes/scenemath.h"
#include "scenes/wobble.h"
#include "timeline/timeline.h"

// The logo 0.2 s ago is drawn offscreen and blurred into a glow, then the logo of now
// is added on top. Leaves slot 3 bound, blending off, modelview at (0, 0, -18).
void sceneLogoGlow()
{
    glLoadIdentity();
    glTranslatef(0, 0, -18);
    glBindTexture(GL_TEXTURE_2D, textureSlots[3]);
    beginOffscreen(textureSlots[0]);
    const float past = logoGlowPastTime(sceneTime);
    drawWobbleQuad(logoWobble, past, past);
    endOffscreen();
    jitterBlur();
    // Colour only: the depth buffer stays as drawFrame cleared it.
    glClear(GL_COLOR_BUFFER_BIT);
    drawTextureFullscreen(textureSlots[0]);

    glLoadIdentity();
    glTranslatef(0, 0, -18);
    glBindTexture(GL_TEXTURE_2D, textureSlots[3]);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    drawWobbleQuad(logoWobble, sceneTime, sceneTime);
    glDisable(GL_BLEND);
}

// The mystical image smeared outward by five unrotated zoom passes. Leaves slot 0 bound
// and the colour (1, 1, 1, 0.26) of the feedback passes.
void sceneMysticZoom()
{
    glLoadIdentity();
    glTranslatef(0, 0, -18);
    glBindTexture(GL_TEXTURE_2D, textureSlots[4]);
    beginOffscreen(textureSlots[0]);
    // Only the x coordinates run 2 ms behind; the y coordinates use sceneTime itself.
    drawWobbleQuad(logoWobble, mysticZoomXTime(sceneTime), sceneTime);
    endOffscreen();
    zoomFeedback(5, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawTextureFullscreen(textureSlots[0]);
}
