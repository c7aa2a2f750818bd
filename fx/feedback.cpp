// feedback.cpp -- reworks a 256x256 texture by drawing it over and over and copying each result back.
#include "fx/feedback.h"
#include "assets/startup.h"
#define GL_GLEXT_PROTOTYPES
#include "platform/gl.h"
#include <GL/glext.h>

void zoomFeedbackVertices(QuadVertex out[16])
{
    // (s0, t0) per quad; the far edges add one whole texture width.
    struct Offsets {
        float s0, s1, t0, t1;
    };
    const Offsets quads[4] = {
        {zoomOffsetA, zoomEdgeA, zoomOffsetA, zoomEdgeA},
        {zoomOffsetB, zoomEdgeB, zoomOffsetA, zoomEdgeA},
        {zoomOffsetA, zoomEdgeA, zoomOffsetB, zoomEdgeB},
        {zoomOffsetB, zoomEdgeB, zoomOffsetB, zoomEdgeB},
    };
    const float w = zoomHalfWidth;
    for (int q = 0; q < 4; ++q) {
        const Offsets& o = quads[q];
        out[4 * q + 0] = {o.s0, o.t0, -w, -1.0f};
        out[4 * q + 1] = {o.s1, o.t0, w, -1.0f};
        out[4 * q + 2] = {o.s1, o.t1, w, 1.0f};
        out[4 * q + 3] = {o.s0, o.t1, -w, 1.0f};
    }
}

void jitterQuadVertices(int pass, QuadVertex out[4])
{
    const float o = pass % 2 == 0 ? jitterOffset : -jitterOffset;
    const float e = 1.0f + o;  // 1.001953125 or 0.998046875, both exact
    const float w = jitterHalfWidth;
    out[0] = {o, o, -w, -1.0f};
    out[1] = {e, o, w, -1.0f};
    out[2] = {e, e, w, 1.0f};
    out[3] = {o, e, -w, 1.0f};
}

bool zoomFeedbackClearsWholeWindow;
bool zoomFeedbackDrawsInCorner;

namespace {

// A 256x256 framebuffer of the back buffer's formats (RGBA, 16-bit depth) for the passes of
// one call, and the framebuffers the caller had bound. Made for the call and released at its
// end: a framebuffer belongs to one context, and the show may change its context between
// two calls.
struct Pad {
    GLuint framebuffer;
    GLuint renderbuffers[2];  // colour, depth
    GLint drawFramebuffer, readFramebuffer;
};

void closePad(Pad& pad)
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pad.drawFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pad.readFramebuffer);
    glDeleteFramebuffers(1, &pad.framebuffer);
    glDeleteRenderbuffers(2, pad.renderbuffers);
}

// Binds a fresh pad for drawing and reading; false, with the caller's framebuffers bound
// again and nothing left behind, when it cannot be had. The depth buffer is never drawn
// into (the pad is used with the depth test off); it is there because with the same
// attachments the renderer takes the same path through clipping and rasterising as in the
// back buffer, so every pixel comes out as it would in the corner.
bool openPad(Pad& pad)
{
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &pad.drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &pad.readFramebuffer);
    glGenRenderbuffers(2, pad.renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, pad.renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, offscreenSize, offscreenSize);
    glBindRenderbuffer(GL_RENDERBUFFER, pad.renderbuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, offscreenSize, offscreenSize);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &pad.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, pad.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, pad.renderbuffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, pad.renderbuffers[1]);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        return true;
    closePad(pad);
    return false;
}

void drawPass(const QuadVertex quads[16], float angle)
{
    glRotatef(angle, 0.2f, 0.0f, 1.0f);
    glColor4f(1.0f, 1.0f, 1.0f, zoomAlpha);
    glBegin(GL_QUADS);
    emitQuadVertices(quads, 16);
    glEnd();
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, offscreenSize, offscreenSize);
}

// The passes in a pad: the whole window cleared, colour and depth, once (with the depth
// test off the passes write no depth, so the window is then as the passes through the
// corner leave it outside the corner); every pass clearing and drawing only the pad's
// 256x256 instead of the window's 640x480, which a software renderer clears tile by tile;
// the last copied into the corner, alpha and all. False, having drawn nothing, when no pad
// can be had.
bool passesInPad(const QuadVertex quads[16], int32_t passes, float angle)
{
    Pad pad;
    if (!openPad(pad))
        return false;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pad.drawFramebuffer);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pad.framebuffer);
    for (int32_t p = 0; p < passes; ++p) {
        glClear(GL_COLOR_BUFFER_BIT);
        drawPass(quads, angle);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pad.drawFramebuffer);
    glBlitFramebuffer(0, 0, offscreenSize, offscreenSize, 0, 0, offscreenSize, offscreenSize, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    closePad(pad);
    return true;
}

// The passes in the corner of the back buffer. The first clears the whole window, colour
// and depth, as the scene expects after the passes. Every later pass draws only into the
// corner, and writes depth only with the depth test on: with it off the depth buffer stays
// as cleared, and the colour is all there is to clear. Clearing the corner alone with a
// scissor would cost a software renderer more than the whole colour buffer (it draws a quad
// instead of clearing tiles), so with the depth test on the corner is cleared that way only
// for its depth.
void passesInCorner(const QuadVertex quads[16], int32_t passes, float angle, bool depthTest)
{
    const bool depthWrites = !zoomFeedbackClearsWholeWindow && depthTest;
    for (int32_t p = 0; p < passes; ++p) {
        if (p == 0 || zoomFeedbackClearsWholeWindow) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else {
            glClear(GL_COLOR_BUFFER_BIT);
            if (depthWrites) {
                glScissor(0, 0, offscreenSize, offscreenSize);
                glEnable(GL_SCISSOR_TEST);
                glClear(GL_DEPTH_BUFFER_BIT);
                glDisable(GL_SCISSOR_TEST);
            }
        }
        drawPass(quads, angle);
    }
}

}  // namespace

bool zoomFeedbackUsesPad(int32_t passes, bool depthTest)
{
    return passes > 1 && !depthTest;
}

// Works on whatever texture is bound (after endOffscreen: the offscreen target). Every pass
// clears, adds four shifted copies at alpha 0.26 each (4% brighter per pass) and copies the
// result into the texture, turned by one more `angle` degrees than the pass before.
// Leaves: blending off with (GL_SRC_ALPHA, GL_ONE), viewport 640x480, the scissor test off,
// the same framebuffers bound, the modelview at the translation (0, 0, -1) times the
// accumulated rotation, and after any pass the colour (1, 1, 1, 0.26) and a cleared window
// apart from the corner, which holds the last pass.
void zoomFeedback(int32_t passes, float angle)
{
    QuadVertex quads[16];
    zoomFeedbackVertices(quads);

    glViewport(0, 0, offscreenSize, offscreenSize);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    const bool depthTest = glIsEnabled(GL_DEPTH_TEST);
    const bool pad = !zoomFeedbackClearsWholeWindow && !zoomFeedbackDrawsInCorner && zoomFeedbackUsesPad(passes, depthTest);
    if (!pad || !passesInPad(quads, passes, angle))
        passesInCorner(quads, passes, angle, depthTest);
    glDisable(GL_BLEND);
    glViewport(0, 0, screenWidth, screenHeight);
}

// Blurs slot 0 by drawing it back and forth half a texel diagonally, 17 times each way, with
// linear filtering averaging neighbours. Neither clears nor touches colour or blending (its
// caller has blending off, so every pass replaces the corner). Leaves slot 0 bound as the
// offscreen target, the viewport 640x480 and the modelview at the translation (0, 0, -1).
void jitterBlur()
{
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
    for (int p = 0; p < jitterPassCount; ++p) {
        beginOffscreen(textureSlots[0]);
        QuadVertex quad[4];
        jitterQuadVertices(p, quad);
        glBegin(GL_QUADS);
        emitQuadVertices(quad, 4);
        glEnd();
        endOffscreen();
    }
}
