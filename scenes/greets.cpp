// greets.cpp -- scene 7: a wide image scrolling right to left, faded in and out with black.
#include "scenes/scenes.h"
#include "assets/startup.h"
#include "platform/gl.h"
#include "scenes/scenemath.h"
#include "scenes/wobble.h"
#include "timeline/timeline.h"

// Leaves opaque white as the colour (scene 8 starts with it), texturing on, depth test
// on, blending off.
void sceneGreetsScroll()
{
    glLoadIdentity();
    glTranslatef(scrollOffset(sceneTime), 0, -1);
    glBindTexture(GL_TEXTURE_2D, textureSlots[10]);
    // Screen-high and about two screens wide, drawn opaque.
    drawUprightQuad(2.634f);

    glLoadIdentity();
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glTranslatef(0, 0, -1);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Alpha outside [0, 1] is clamped by OpenGL: the quad is invisible mid-scene.
    glColor4f(0, 0, 0, scrollFadeAlpha(sceneTime));
    drawUprightQuad(1.34f);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glColor3f(1, 1, 1);
}
