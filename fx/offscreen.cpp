// offscreen.cpp -- opens and closes a pass in the offscreen corner, and puts textures on screen.
#include "fx/offscreen.h"
#include "platform/gl.h"

uint32_t offscreenTarget;

void screenQuadVertices(float scale, bool flipped, QuadVertex out[4])
{
    // The product is formed in double and only then narrowed, so scale 1 gives the
    // float nearest to 1.3333.
    float x = static_cast<float>(scale * screenHalfWidth);
    float y = scale;
    float bottom = flipped ? 1.0f : 0.0f;
    float top = flipped ? 0.0f : 1.0f;
    out[0] = {0.0f, bottom, -x, -y};
    out[1] = {0.0f, top, -x, y};
    out[2] = {1.0f, top, x, y};
    out[3] = {1.0f, bottom, x, -y};
}

void emitQuadVertices(const QuadVertex* vertices, int count)
{
    for (int i = 0; i < count; ++i) {
        glTexCoord2f(vertices[i].s, vertices[i].t);
        glVertex2f(vertices[i].x, vertices[i].y);
    }
}

// Narrows drawing to the corner; the projection stays 4:3, so a screen quad is squeezed
// into the square. Touches nothing else.
void beginOffscreen(uint32_t texture)
{
    glViewport(0, 0, offscreenSize, offscreenSize);
    offscreenTarget = texture;
}

// Copies the corner (bottom row to t = 0) into the recorded target and leaves that target
// bound, which the feedback passes rely on; the viewport goes back to the whole screen.
void endOffscreen()
{
    glBindTexture(GL_TEXTURE_2D, offscreenTarget);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, offscreenSize, offscreenSize);
    glViewport(0, 0, screenWidth, screenHeight);
}

static void drawQuad(float scale, bool flipped)
{
    QuadVertex v[4];
    screenQuadVertices(scale, flipped, v);
    glBegin(GL_QUADS);
    emitQuadVertices(v, 4);
    glEnd();
}

// Offscreen copies (bottom row at t = 0) come out upright.
void drawScreenQuad(float scale) { drawQuad(scale, false); }

// JPEG textures (top row at t = 0) come out upright.
void drawScreenQuadFlipped(float scale) { drawQuad(scale, true); }

// Both leave the texture bound and the modelview at the translation (0, 0, -1).
void drawTextureFullscreen(uint32_t texture)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
    drawScreenQuad(1.0f);
}

void drawTextureFullscreenFlipped(uint32_t texture)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
    drawScreenQuadFlipped(1.0f);
}
