// feedback.cpp -- reworks a 256x256 texture by drawing it over and over and copying each result back.
#include "fx/feedback.h"
#include "assets/startup.h"
#define GL_GLEXT_PROTOTYPES
#include "platform/gl.h"
#include <GL/glext.h>
#include <vector>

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
bool zoomFeedbackDrawsFourQuads;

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

// ---- the four quads of a pass as one ----
//
// The four quads of a pass lie on the same corners and differ only in where they read the
// texture, and each is added onto an 8-bit colour buffer: the texel times the colour,
// rounded to 8 bits, times its own 8-bit alpha as the blender multiplies (the product plus
// its 256th plus a half, over 256), added with saturation. So one quad whose fragment
// program reads the texture at all four places and sums the four layers the blender would
// have added, with the blender adding that sum, gives the same bytes for a quarter of the
// fragments. Whether this renderer's blender rounds that way is checked once, by drawing
// a few passes over a pattern both ways and comparing every byte; where it does not (a
// GPU may blend in more precision), or where programs are missing, the four quads stay.

const char* const mergedPassSource = R"(#version 120
uniform sampler2D picture;
varying vec4 gl_TexCoord[4];

vec4 layer(vec4 coordinates)
{
    vec4 k = floor(clamp(texture2DProj(picture, coordinates) * gl_Color, 0.0, 1.0) * 255.0 + 0.5);
    vec4 t = k * k.a;
    return floor((t + floor(t / 256.0) + 128.0) / 256.0);
}

void main()
{
    vec4 sum = layer(gl_TexCoord[0]) + layer(gl_TexCoord[1]) + layer(gl_TexCoord[2]) + layer(gl_TexCoord[3]);
    gl_FragColor = min(sum, 255.0) / 255.0;
}
)";

GLuint mergedProgram;
enum MergedState { mergedUntried, mergedSame, mergedDifferent } mergedState = mergedUntried;

GLuint buildMergedProgram()
{
    const GLubyte* glsl = glGetString(GL_SHADING_LANGUAGE_VERSION);
    if (!glsl || glsl[0] < '1' || glsl[0] > '9')
        return 0;
    GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &mergedPassSource, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    GLuint program = 0;
    if (compiled) {
        program = glCreateProgram();
        glAttachShader(program, shader);
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    glDeleteShader(shader);  // stays with the program until that is deleted
    return program;
}

// One quad on the four quads' corners, carrying their texture coordinates in units 0 to 3.
void drawMergedQuad(const QuadVertex quads[16])
{
    glBegin(GL_QUADS);
    for (int corner = 0; corner < 4; ++corner) {
        for (int q = 0; q < 4; ++q)
            glMultiTexCoord2f(GL_TEXTURE0 + q, quads[4 * q + corner].s, quads[4 * q + corner].t);
        glVertex2f(quads[corner].x, quads[corner].y);
    }
    glEnd();
}

// One pass, turned by one more `angle`: its four quads, or (merged, between
// beginMergedPasses and endMergedPasses) the one quad that stands for them; then copied
// into the texture.
void drawPass(const QuadVertex quads[16], float angle, bool merged)
{
    glRotatef(angle, 0.2f, 0.0f, 1.0f);
    glColor4f(1.0f, 1.0f, 1.0f, zoomAlpha);
    if (merged) {
        drawMergedQuad(quads);
    } else {
        glBegin(GL_QUADS);
        emitQuadVertices(quads, 16);
        glEnd();
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, offscreenSize, offscreenSize);
}

// What the merged quad stands in for is the fixed pipeline's texturing of unit 0 (texture
// times colour, nothing else) on a texture without alpha; anything else that acts per
// fragment would see one fragment where there were four, or be skipped by the program. The
// show draws its passes this way.
bool fixedTexturingOnlyOnUnitZero()
{
    GLint unit = 0, mode = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    if (unit != GL_TEXTURE0 || mode != GL_MODULATE || !glIsEnabled(GL_TEXTURE_2D))
        return false;
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (program != 0)
        return false;
    const GLenum off[] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q,
                          GL_TEXTURE_3D,    GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE, GL_FOG,
                          GL_ALPHA_TEST,    GL_STENCIL_TEST,  GL_COLOR_LOGIC_OP, GL_COLOR_SUM};
    for (GLenum cap : off)
        if (glIsEnabled(cap))
            return false;
    // Checked with a texture without alpha, whose layers all take the colour's alpha; with
    // texels of their own alpha this renderer's blender rounds otherwise.
    GLint alphaBits = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alphaBits);
    if (alphaBits != 0)
        return false;
    GLfloat m[16];
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    for (int i = 0; i < 16; ++i)
        if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f))
            return false;
    bool othersOff = true;
    for (int u = 1; u < 4 && othersOff; ++u) {
        glActiveTexture(GL_TEXTURE0 + u);
        othersOff = !glIsEnabled(GL_TEXTURE_1D) && !glIsEnabled(GL_TEXTURE_2D) && !glIsEnabled(GL_TEXTURE_3D) &&
                    !glIsEnabled(GL_TEXTURE_CUBE_MAP);
    }
    glActiveTexture(GL_TEXTURE0);
    return othersOff;
}

// What the passes change while they are merged, kept to be put back after them.
struct MergedSaved {
    GLfloat coordinates[3][4];  // current texture coordinates of units 1 to 3
};

// Binds the program and adds with (GL_ONE, GL_ONE) from here to endMergedPasses.
void beginMergedPasses(MergedSaved& saved)
{
    for (int u = 1; u < 4; ++u) {
        glActiveTexture(GL_TEXTURE0 + u);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, saved.coordinates[u - 1]);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(mergedProgram);
    glBlendFunc(GL_ONE, GL_ONE);
}

// Leaves the program, blending and the current texture coordinates of every unit as four
// quads a pass leave them.
void endMergedPasses(const MergedSaved& saved, const QuadVertex quads[16])
{
    glUseProgram(0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (int u = 1; u < 4; ++u)
        glMultiTexCoord4fv(GL_TEXTURE0 + u, saved.coordinates[u - 1]);
    glTexCoord2f(quads[15].s, quads[15].t);
}

// Three passes over a pattern, four quads a pass and then merged, in the corner of the
// framebuffer bound (blending on) with the depth test off; true when every byte agrees.
// Leaves the modelview, the bound texture, the depth test and depth buffer as found, and
// the colour buffer cleared but for the corner.
bool mergedPassesMatch(const QuadVertex quads[16])
{
    const bool depthTest = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    std::vector<uint8_t> pattern(offscreenSize * offscreenSize * 3);
    uint32_t seed = 20250101u;
    for (uint8_t& v : pattern) {
        seed = seed * 1664525u + 1013904223u;
        v = uint8_t(seed >> 24);
    }
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    std::vector<uint8_t> result[2];
    for (int way = 0; way < 2; ++way) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, offscreenSize, offscreenSize, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     pattern.data());
        glPushMatrix();
        MergedSaved saved;
        if (way == 1)
            beginMergedPasses(saved);
        for (int p = 0; p < 3; ++p) {
            glClear(GL_COLOR_BUFFER_BIT);
            // A turn of several degrees makes the quads cut the texels at every angle.
            drawPass(quads, 7.0f, way == 1);
        }
        if (way == 1)
            endMergedPasses(saved, quads);
        glPopMatrix();
        result[way].resize(offscreenSize * offscreenSize * 4);
        glReadPixels(0, 0, offscreenSize, offscreenSize, GL_RGBA, GL_UNSIGNED_BYTE, result[way].data());
    }
    glBindTexture(GL_TEXTURE_2D, bound);
    glDeleteTextures(1, &texture);
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
    return result[0] == result[1];
}

// With the depth test on, the four quads of a pass, all at the same depth, pass or fail it
// together only where a quad that passed leaves a depth the next ones pass too.
bool depthTestTakesFourQuadsAlike()
{
    if (!glIsEnabled(GL_DEPTH_TEST))
        return true;
    GLboolean writes = GL_TRUE;
    GLint test = GL_LESS;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    glGetIntegerv(GL_DEPTH_FUNC, &test);
    return !writes || test == GL_LEQUAL || test == GL_GEQUAL || test == GL_EQUAL || test == GL_ALWAYS ||
           test == GL_NEVER;
}

// Whether the passes of this call may be merged: not in the benchmark's earlier ways;
// builds and checks the program the first time, and again in a context that does not
// share the first one's objects. The check draws in the corner of the framebuffer bound,
// which the passes then clear.
bool mayMergePasses(const QuadVertex quads[16])
{
    if (zoomFeedbackDrawsFourQuads || zoomFeedbackDrawsInCorner || zoomFeedbackClearsWholeWindow ||
        !fixedTexturingOnlyOnUnitZero() || !depthTestTakesFourQuadsAlike())
        return false;
    if (mergedState != mergedUntried && (mergedState == mergedDifferent || glIsProgram(mergedProgram)))
        return mergedState == mergedSame;
    mergedProgram = buildMergedProgram();
    mergedState = mergedProgram && mergedPassesMatch(quads) ? mergedSame : mergedDifferent;
    return mergedState == mergedSame;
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
    const bool merged = mayMergePasses(quads);
    MergedSaved saved;
    if (merged)
        beginMergedPasses(saved);
    for (int32_t p = 0; p < passes; ++p) {
        glClear(GL_COLOR_BUFFER_BIT);
        drawPass(quads, angle, merged);
    }
    if (merged)
        endMergedPasses(saved, quads);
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
    const bool merged = passes > 0 && mayMergePasses(quads);
    MergedSaved saved;
    if (merged)
        beginMergedPasses(saved);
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
        drawPass(quads, angle, merged);
    }
    if (merged)
        endMergedPasses(saved, quads);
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

bool zoomFeedbackMergesQuads()
{
    return mergedState == mergedSame;
}
