// stream.cpp -- the tunnel of 350 translucent flipbook layers, each jumping back once it passes the eye.
#include "fx/stream.h"
#include "assets/startup.h"
#include "platform/gl.h"
#include "timeline/clock.h"
#include <cmath>
#include <cstdint>

bool imageStreamBindsEveryLayer;

float streamBaseDepth(float t, int k)
{
    return static_cast<float>(3.0 * t + 0.2 * k);
}

float streamAngle(float t)
{
    return 10.0f * t;
}

StreamStep streamSideStep(int k, float t)
{
    return {static_cast<float>(0.55 * std::cos(0.4 * k + 0.1 * t)),
            static_cast<float>(0.22 * std::sin(5.0 * k + 0.3 * t))};
}

float streamLayerDepth(float baseDepth, float jumps)
{
    return baseDepth - streamRange * jumps;
}

bool advanceStreamDepth(float baseDepth, float& jumps)
{
    // 18 (jumps + 1) is a whole number, exact in a float; the test is strict.
    if (streamRange * (jumps + 1.0f) < baseDepth) {
        jumps += 1.0f;
        return true;
    }
    return false;
}

void streamLayers(float t, float* jumps, StreamLayer* out)
{
    for (int k = 0; k < streamLayerCount; ++k) {
        const float base = streamBaseDepth(t, k);
        out[k].step = streamSideStep(k, t);
        out[k].z = streamLayerDepth(base, jumps[k]);
        advanceStreamDepth(base, jumps[k]);  // takes effect from the next call
    }
}

// Multiplies onto the caller's modelview (the frame's identity) and draws into whatever
// viewport is set. Layers are added at 8% each, so their order does not matter; the depth
// test is left as the caller has it (off). Leaves blending off with (GL_SRC_ALPHA, GL_ONE),
// colour (1, 1, 1, 0.08), the last layer's flipbook frame bound, and the modelview holding
// the rotation, the translation by -18 and all 350 sideways steps.
void drawImageStream()
{
    const float t = static_cast<float>(demoClock.seconds());
    StreamLayer layers[streamLayerCount];
    streamLayers(t, streamDepth, layers);

    glRotatef(streamAngle(t), 0.0f, 0.0f, 1.0f);
    glTranslatef(0.0f, 0.0f, -streamRange);
    glEnable(GL_BLEND);
    const float w = streamHalfWidth;
    uint32_t bound = 0;
    for (int k = 0; k < streamLayerCount; ++k) {
        const StreamLayer& layer = layers[k];
        glTranslatef(layer.step.x, layer.step.y, 0.0f);
        glColor4f(1.0f, 1.0f, 1.0f, streamLayerAlpha);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        // A fresh clock reading for every layer, so a frame that changes mid-call shows, but
        // the texture is bound only when it differs from the layer before: binding the bound
        // texture again changes nothing in GL, yet Mesa, with contexts sharing objects,
        // flushes its vertices and validates the texture state anew for it, 350 times a call.
        const uint32_t frame = flipbookFrames[flipbookFrameAt(demoClock.seconds(), streamFlipbookRate)];
        if (k == 0 || frame != bound || imageStreamBindsEveryLayer)
            glBindTexture(GL_TEXTURE_2D, frame);
        bound = frame;
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(-w, -1.0f, layer.z);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(-w, 1.0f, layer.z);
        glTexCoord2f(1.0f, 1.0f);
        glVertex3f(w, 1.0f, layer.z);
        glTexCoord2f(1.0f, 0.0f);
        glVertex3f(w, -1.0f, layer.z);
        glEnd();
    }
    glDisable(GL_BLEND);
}
