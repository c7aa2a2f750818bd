// passes.cpp -- the toolkit passes timed one by one on the headless GL context, against the
// fill rate of the software renderer measured in the same run, with the CPU cost of the
// arithmetic that feeds the GL calls.
#include "bench/bench.h"
#include "app/headless.h"
#include "app/shell.h"
#include "assets/jpeg.h"
#include "assets/startup.h"
#include "fx/blob.h"
#include "fx/feedback.h"
#include "fx/noise.h"
#include "fx/offscreen.h"
#include "fx/stream.h"
#include "platform/control.h"
#include "platform/gl.h"
#include "timeline/clock.h"
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Timing {
    double median;
    int runs;
};

// Median of single calls, each fenced by glFinish so that only its own GL work is counted.
// `prepare` runs before each call outside the timing (the state a scene would have set).
// At least minRuns calls, more while the budget lasts.
Timing timeGl(const std::function<void()>& prepare, const std::function<void()>& pass,
              int minRuns = 15, double budgetMillis = 1500)
{
    for (int i = 0; i < 2; ++i) {  // warm-up: first use compiles llvmpipe's shaders
        prepare();
        pass();
    }
    glFinish();
    std::vector<double> samples;
    const Clock::time_point start = Clock::now();
    while (samples.size() < size_t(minRuns) || (millisSince(start) < budgetMillis && samples.size() < 400)) {
        prepare();
        glFinish();
        const Clock::time_point t0 = Clock::now();
        pass();
        glFinish();
        samples.push_back(millisSince(t0));
    }
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], int(samples.size())};
}

// Medians of several variants sampled in turn, so that a change of machine load (the cores
// are shared) weighs on all of them alike; for comparisons of one pass with its parts.
std::vector<double> timeGlInterleaved(const std::vector<std::pair<std::function<void()>, std::function<void()>>>& variants,
                                      int rounds)
{
    std::vector<std::vector<double>> samples(variants.size());
    for (int round = -1; round < rounds; ++round)
        for (size_t v = 0; v < variants.size(); ++v) {
            variants[v].first();
            glFinish();
            const Clock::time_point t0 = Clock::now();
            variants[v].second();
            glFinish();
            if (round >= 0)  // round -1 warms up
                samples[v].push_back(millisSince(t0));
        }
    std::vector<double> medians;
    for (std::vector<double>& s : samples) {
        std::sort(s.begin(), s.end());
        medians.push_back(s[s.size() / 2]);
    }
    return medians;
}

// Microseconds per call of CPU-only arithmetic, median of batches.
double timeCpuMicros(const std::function<void()>& work)
{
    std::vector<double> batches;
    const int perBatch = 200;
    for (int b = 0; b < 15; ++b) {
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < perBatch; ++i)
            work();
        batches.push_back(millisSince(t0) * 1000.0 / perBatch);
    }
    std::sort(batches.begin(), batches.end());
    return batches[batches.size() / 2];
}

// `pass` as the show drew it before the passes stopped doing work that cannot change a
// pixel: every zoom-feedback pass drawn as four quads in the corner of the back buffer and
// clearing the whole window, every stream layer binding its flipbook frame. The same
// pictures, for the before-and-after rows.
std::function<void()> asBefore(std::function<void()> pass)
{
    return [pass] {
        zoomFeedbackDrawsInCorner = zoomFeedbackClearsWholeWindow = imageStreamBindsEveryLayer = true;
        pass();
        zoomFeedbackDrawsInCorner = zoomFeedbackClearsWholeWindow = imageStreamBindsEveryLayer = false;
    };
}

// zoomFeedback(30, 0.1) with four quads a pass in the passes' own framebuffer: as the show
// drew it until one fragment program drew each pass as one quad.
void zoomFourQuads()
{
    zoomFeedbackDrawsFourQuads = true;
    zoomFeedback(30, 0.1f);
    zoomFeedbackDrawsFourQuads = false;
}

// zoomFeedback(30, 0.1) with every pass in the corner of the back buffer, its later passes
// clearing only the colour: as the show drew it until the passes got a framebuffer of their own.
void zoomInCorner()
{
    zoomFeedbackDrawsInCorner = true;
    zoomFeedback(30, 0.1f);
    zoomFeedbackDrawsInCorner = false;
}

// The state the frame reset leaves, then the screen-space modelview.
void frameReset()
{
    glViewport(0, 0, screenWidth, screenHeight);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
}

void screenSpace()
{
    frameReset();
    glTranslatef(0, 0, -1);
}

uint32_t noiseTexture(int size, bool mipmapped, unsigned seed)
{
    std::vector<uint8_t> rgb(size_t(size) * size * 3);
    for (uint8_t& v : rgb) {
        seed = seed * 1664525u + 1013904223u;
        v = uint8_t(seed >> 24);
    }
    GLuint name;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (mipmapped) {
        // The filters loadTexture gives the JPEG textures.
        gluBuild2DMipmaps(GL_TEXTURE_2D, 3, size, size, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return name;
}

// The show's flipbook when the data is there (the frames' size matters to the stream's
// texture fetches), otherwise 28 mipmapped 256x256 stand-ins. Says which.
const char* loadFlipbook(const char* dataRoot)
{
    namespace fs = std::filesystem;
    bool all = true;
    char name[64];
    for (int i = 1; i <= flipbookFrameCount && all; ++i) {
        flipbookFileName(i, name);
        all = fs::exists(fs::path(dataRoot) / name);
    }
    if (all) {
        const fs::path previous = fs::current_path();
        fs::current_path(dataRoot);
        for (int i = 1; i <= flipbookFrameCount; ++i) {
            flipbookFileName(i, name);
            loadTexture(flipbookFrames, name, i - 1);
        }
        fs::current_path(previous);
        return "the show's flipbook";
    }
    for (int k = 0; k < flipbookFrameCount; ++k)
        flipbookFrames[k] = noiseTexture(256, true, 100 + k);
    return "stand-in 256x256 flipbook (no data/ found)";
}

void printRow(const char* name, const Timing& t, const char* note = "")
{
    std::printf("  %-40s %9.3f %6d   %s\n", name, t.median, t.runs, note);
}

}  // namespace

void benchPasses(const BenchOptions& options)
{
    headlessPrepare();
    if (!openGlWindow("Lasiko", screenWidth, screenHeight, 16, false)) {
        std::printf("passes: no GL window, table skipped\n");
        return;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));

    // The offscreen target and a second one, as start-up makes them (no mipmaps, linear).
    uint32_t savedSlots[2] = {textureSlots[0], textureSlots[1]};
    textureSlots[0] = noiseTexture(offscreenSize, false, 1);
    textureSlots[1] = noiseTexture(offscreenSize, false, 2);
    const char* flipbook = loadFlipbook(options.dataRoot);

    // The stream at 50 s (the frame of scene 4 that the notes walk through), its layers
    // settled in range first: the first calls of a run send every layer back one jump per call.
    const DWORD restartTick = 1000;
    platformSetTick(restartTick);
    demoClock.restart();
    platformSetTick(restartTick + 50000);
    std::fill(std::begin(streamDepth), std::end(streamDepth), 0.0f);
    for (int i = 0; i < 10; ++i) {
        frameReset();
        drawImageStream();
    }

    std::printf("passes: milliseconds per call, median of single calls fenced by glFinish\n");
    std::printf("  renderer: %s; %s\n", renderer ? renderer : "?", flipbook);

    // Fill-rate references: one quad per fenced call (it pays llvmpipe's fixed cost of a
    // flush: binning, waking the raster threads, waiting for them) and the same quad 20 times
    // per call (throughput: what the renderer fills when nothing forces a flush).
    std::printf(" fill-rate references %28s %9s %9s\n", "", "alone", "batched");
    auto bindTarget = [] { glBindTexture(GL_TEXTURE_2D, textureSlots[0]); };
    auto corner = [&] {
        screenSpace();
        glViewport(0, 0, offscreenSize, offscreenSize);
        bindTarget();
    };
    auto cornerAdditive = [&] {
        corner();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glColor4f(1, 1, 1, zoomAlpha);
    };
    auto screen = [&] {
        screenSpace();
        bindTarget();
    };
    auto flipbookAdditive = [&] {
        screenSpace();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glColor4f(1, 1, 1, streamLayerAlpha);
        glBindTexture(GL_TEXTURE_2D, flipbookFrames[0]);
    };
    auto quads = [](int n) {
        return [n] {
            for (int i = 0; i < n; ++i)
                drawScreenQuad(1.0f);
        };
    };
    struct Reference {
        const char* name;
        std::function<void()> prepare;
        double pixels;
        double alone, batched;
    };
    Reference references[] = {
        {"textured quad, 256x256 corner", corner, 256.0 * 256, 0, 0},
        {"  additive at alpha 0.26", cornerAdditive, 256.0 * 256, 0, 0},
        {"textured quad, 640x480 screen", screen, 640.0 * 480, 0, 0},
        {"  flipbook frame, additive at 0.08", flipbookAdditive, 640.0 * 480, 0, 0},
    };
    for (Reference& r : references) {
        r.alone = timeGl(r.prepare, quads(1)).median;
        r.batched = timeGl(r.prepare, quads(20), 9).median / 20;
        std::printf("  %-40s %9.3f %9.3f   %.0f Mpixel/s batched\n", r.name, r.alone, r.batched,
                    r.pixels / r.batched / 1000);
    }
    const double cornerQuad = references[0].batched;
    const double cornerQuadAdd = references[1].batched;
    const double flipbookQuad = references[3].batched;
    const Timing clear = timeGl(frameReset, [] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); });
    std::printf("  %-40s %9.3f\n", "glClear colour+depth, 640x480", clear.median);
    const Timing copy = timeGl(
        [&] {
            frameReset();
            bindTarget();
        },
        [] { glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, offscreenSize, offscreenSize); });
    std::printf("  %-40s %9.3f\n", "glCopyTexSubImage2D 256x256, nothing pending", copy.median);

    std::printf(" passes %42s %9s %6s\n", "", "ms", "runs");
    auto afterEndOffscreen = [&] {
        frameReset();
        bindTarget();
    };
    const Timing zoom1 = timeGl(afterEndOffscreen, [] { zoomFeedback(1, 0.0f); });
    printRow("zoomFeedback(1, 0)", zoom1);
    const Timing zoom30 = timeGl(afterEndOffscreen, [] { zoomFeedback(30, 0.1f); }, 9);
    char note[160];
    std::snprintf(note, sizeof note, "%.3f ms a pass", zoom30.median / 30);
    printRow("zoomFeedback(30, 0.1)", zoom30, note);
    const Timing zoom30Before = timeGl(afterEndOffscreen, asBefore([] { zoomFeedback(30, 0.1f); }), 9);
    std::snprintf(note, sizeof note, "%.3f ms a pass", zoom30Before.median / 30);
    printRow("  before: whole-window clears", zoom30Before, note);
    const Timing zoom30Corner = timeGl(afterEndOffscreen, zoomInCorner, 9);
    std::snprintf(note, sizeof note, "%.3f ms a pass", zoom30Corner.median / 30);
    printRow("  before: in the corner", zoom30Corner, note);
    const Timing zoom30Four = timeGl(afterEndOffscreen, zoomFourQuads, 9);
    std::snprintf(note, sizeof note, "%.3f ms a pass", zoom30Four.median / 30);
    printRow("  before: four quads a pass", zoom30Four, note);
    const Timing jitter = timeGl(afterEndOffscreen, [] { jitterBlur(); }, 9);
    std::snprintf(note, sizeof note, "%.3f ms a pass", jitter.median / jitterPassCount);
    printRow("jitterBlur (34 passes)", jitter, note);

    // The submission cost alone: the same pass into a 1x1 viewport, where almost nothing
    // is rasterised.
    auto tiny = [](const std::function<void()>& prepare) {
        return [prepare] {
            prepare();
            glViewport(0, 0, 1, 1);
        };
    };
    const Timing streamScreen = timeGl(frameReset, [] { drawImageStream(); });
    const Timing streamTiny = timeGl(tiny(frameReset), [] { drawImageStream(); });
    std::snprintf(note, sizeof note, "%.3f ms into a 1x1 viewport", streamTiny.median);
    printRow("drawImageStream, 640x480", streamScreen, note);
    const Timing streamScreenBefore = timeGl(frameReset, asBefore([] { drawImageStream(); }));
    const Timing streamTinyBefore = timeGl(tiny(frameReset), asBefore([] { drawImageStream(); }));
    std::snprintf(note, sizeof note, "%.3f ms into a 1x1 viewport", streamTinyBefore.median);
    printRow("  before: a bind every layer", streamScreenBefore, note);
    auto streamCorner = [] {
        frameReset();
        glViewport(0, 0, offscreenSize, offscreenSize);
    };
    printRow("drawImageStream, 256x256 corner", timeGl(streamCorner, [] { drawImageStream(); }));

    auto noiseSetup = [] {
        frameReset();
        glViewport(0, 0, offscreenSize, offscreenSize);
        bindFlipbookFrame(25);
    };
    const uint32_t savedRandom = randomState;
    const Timing noise = timeGl(noiseSetup, [] { drawLineNoise(); });
    const Timing noiseTiny = timeGl(tiny(noiseSetup), [] { drawLineNoise(); });
    std::snprintf(note, sizeof note, "%.3f ms into a 1x1 viewport", noiseTiny.median);
    printRow("drawLineNoise, 256x256 corner", noise, note);

    auto blobSetup = [] {
        frameReset();
        glViewport(0, 0, offscreenSize, offscreenSize);
        glEnable(GL_DEPTH_TEST);
        glClear(GL_DEPTH_BUFFER_BIT);
        glTranslatef(0, 0, -1.3f);
        glRotatef(40, 0, 1, 0);
        glRotatef(40, 1, 0, 0);
        glBindTexture(GL_TEXTURE_2D, textureSlots[1]);
    };
    const Timing blob = timeGl(blobSetup, [] { drawBlob(); });
    const Timing blobTiny = timeGl(tiny(blobSetup), [] { drawBlob(); });
    std::snprintf(note, sizeof note, "%.3f ms into a 1x1 viewport", blobTiny.median);
    printRow("drawBlob, 256x256 corner at 1.3", blob, note);
    printRow("drawMirrorQuads, 640x480", timeGl(afterEndOffscreen, [] { drawMirrorQuads(); }));

    // Where the feedback passes' time goes, by taking parts away from the loop a pass runs
    // with four quads (same pass count, same turn a pass, same state): first the clear, then
    // the copy as well, which leaves the quads alone at the renderer's throughput, the
    // fill-rate floor of four quads a pass. The quads are turned as the passes turn them:
    // turned quads cut through more of the renderer's tiles than upright ones and cost it
    // more. The show's pass, one quad reading the texture four times, is set against the
    // same floor, which it does not have to reach.
    std::printf(" feedback passes against the fill rate (ms a pass)\n");
    auto zoomLoop = [](bool withCopy) {
        return [withCopy] {
            QuadVertex v[16];
            zoomFeedbackVertices(v);
            for (int p = 0; p < 30; ++p) {
                glRotatef(0.1f, 0.2f, 0.0f, 1.0f);
                glBegin(GL_QUADS);
                emitQuadVertices(v, 16);
                glEnd();
                if (withCopy)
                    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, offscreenSize, offscreenSize);
            }
        };
    };
    auto jitterLoop = [](bool withCopy) {
        return [withCopy] {
            for (int p = 0; p < jitterPassCount; ++p) {
                QuadVertex v[4];
                jitterQuadVertices(p, v);
                glBegin(GL_QUADS);
                emitQuadVertices(v, 4);
                glEnd();
                if (withCopy)
                    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, offscreenSize, offscreenSize);
            }
        };
    };
    const std::vector<double> parts = timeGlInterleaved(
        {
            {afterEndOffscreen, [] { zoomFeedback(30, 0.1f); }},
            {afterEndOffscreen, zoomInCorner},
            {afterEndOffscreen, asBefore([] { zoomFeedback(30, 0.1f); })},
            {afterEndOffscreen, zoomFourQuads},
            {cornerAdditive, zoomLoop(true)},
            {cornerAdditive, zoomLoop(false)},
            {afterEndOffscreen, [] { jitterBlur(); }},
            {corner, jitterLoop(false)},
        },
        25);
    const double zoomNoClear = parts[4] / 30, zoomFill = parts[5] / 30;
    const double jitterPass = parts[6] / jitterPassCount, jitterFill = parts[7] / jitterPassCount;
    std::printf("  %-30s %8s %8s %10s %8s %10s\n", "", "pass", "clear", "copy+sync", "fill", "pass/fill");
    auto zoomRow = [&](const char* name, double pass) {
        std::printf("  %-30s %8.3f %8.3f %10.3f %8.3f %9.2fx\n", name, pass, pass - zoomNoClear, zoomNoClear - zoomFill,
                    zoomFill, pass / zoomFill);
    };
    std::printf("  %-30s %8.3f %8s %10s %8.3f %9.2fx\n", "zoomFeedback, one quad a pass", parts[0] / 30, "-", "-",
                zoomFill, parts[0] / 30 / zoomFill);
    zoomRow("  before: four quads a pass", parts[3] / 30);
    zoomRow("  before: in the corner", parts[1] / 30);
    zoomRow("  before: whole-window clears", parts[2] / 30);
    std::printf("  %-30s %8.3f %8s %10.3f %8.3f %9.2fx\n", "jitterBlur", jitterPass, "-", jitterPass - jitterFill,
                jitterFill, jitterPass / jitterFill);
    std::printf("  (fill from the references: 4 additive corner quads %.3f ms, 1 corner quad %.3f ms)\n",
                4 * cornerQuadAdd, cornerQuad);

    // The stream is fill-bound: about how many screens of pixels its layers cover.
    {
        const float t = static_cast<float>(demoClock.seconds());
        std::vector<float> jumps(std::begin(streamDepth), std::end(streamDepth));
        std::vector<StreamLayer> layers(streamLayerCount);
        streamLayers(t, jumps.data(), layers.data());
        const double turn = streamAngle(t) * 3.14159265358979 / 180;
        double sx = 0, sy = 0, screens = 0;
        auto span = [](double lo, double hi) { return std::max(0.0, std::min(hi, 1.0) - std::max(lo, -1.0)) / 2; };
        for (const StreamLayer& l : layers) {
            sx += l.step.x;
            sy += l.step.y;
            const double distance = streamRange - l.z;  // in front of the eye
            if (distance <= 0.1)
                continue;  // cut by the near plane
            // The chain's offset turned with the stream; the quad itself taken as unturned.
            const double ox = sx * std::cos(turn) - sy * std::sin(turn);
            const double oy = sx * std::sin(turn) + sy * std::cos(turn);
            const double xs = distance * 4 / 3;
            screens += span((ox - streamHalfWidth) / xs, (ox + streamHalfWidth) / xs) *
                       span((oy - 1) / distance, (oy + 1) / distance);
        }
        std::printf(" drawImageStream at %.1f s covers about %.1f screens: %.1f ms at the additive flipbook "
                    "fill rate, measured %.1f ms\n",
                    t, screens, screens * flipbookQuad, streamScreen.median);
    }

    // The arithmetic beside the GL calls, on the CPU alone.
    std::printf(" arithmetic feeding the GL calls (microseconds a call, CPU only)\n");
    QuadVertex vertices[2 * lineNoiseSegments];
    std::printf("  %-40s %9.3f\n", "zoomFeedbackVertices", timeCpuMicros([&] { zoomFeedbackVertices(vertices); }));
    std::vector<float> depths(std::begin(streamDepth), std::end(streamDepth));
    std::vector<StreamLayer> layers(streamLayerCount);
    std::printf("  %-40s %9.3f\n", "streamLayers (350 layers)",
                timeCpuMicros([&] { streamLayers(50.0f, depths.data(), layers.data()); }));
    std::printf("  %-40s %9.3f\n", "lineNoisePoints (800 draws)", timeCpuMicros([&] { lineNoisePoints(vertices); }));
    randomState = savedRandom;
    std::vector<float> blobPoints(blobGrid * blobGrid * 3), blobNormals(blobPoints.size());
    std::printf("  %-40s %9.3f\n", "blobFaceGeometry x 6 (1536 points)", timeCpuMicros([&] {
                    for (const BlobFace& f : blobFaces)
                        blobFaceGeometry(blobGrid, f.axisU, f.axisV, f.axisW, f.w, blobPoints.data(),
                                         blobNormals.data());
                }));

    // Leave the texture bank, the stream and the tick as the tables that follow expect them.
    glDeleteTextures(2, textureSlots);
    glDeleteTextures(flipbookFrameCount, flipbookFrames);
    std::fill(std::begin(flipbookFrames), std::end(flipbookFrames), 0u);
    textureSlots[0] = savedSlots[0];
    textureSlots[1] = savedSlots[1];
    std::fill(std::begin(streamDepth), std::end(streamDepth), 0.0f);
    platformUseManualTick(false);
    closeGlWindow();
}
