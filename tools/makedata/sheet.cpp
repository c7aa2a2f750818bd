// sheet.cpp -- the contact sheet: every picture as the show stretches it, the flipbook, the
// meshes seen from the orbiting camera and the soundtrack's loudness, in one PNG.
#include "app/png.h"
#include "tools/makedata/detmath.h"
#include "tools/makedata/makedata.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const Colour sheetBackground{0.09, 0.09, 0.1};
const Colour labelColour{0.92, 0.92, 0.92};

// Bilinear resample of src into a w x h box of dst at (x, y).
void placeScaled(Canvas& dst, const Canvas& src, int x, int y, int w, int h)
{
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            // Samples are taken at pixel centres: shrinking a 400-wide source into a 200-wide box,
            // column 0 reads at sx = 0.5 * 400 / 200 - 0.5 = 0.5, halfway between source columns 0
            // and 1.
            double sx = (i + 0.5) * src.width / w - 0.5, sy = (j + 0.5) * src.height / h - 0.5;
            // Near the edges sx or sy can fall below 0 or reach the last column. Clamping the
            // corner and the weights then repeats the border pixel instead of reading outside the
            // source.
            int x0 = std::clamp(static_cast<int>(std::floor(sx)), 0, src.width - 1);
            int y0 = std::clamp(static_cast<int>(std::floor(sy)), 0, src.height - 1);
            int x1 = std::min(x0 + 1, src.width - 1), y1 = std::min(y0 + 1, src.height - 1);
            double fx = dm::clamp(sx - x0, 0.0, 1.0), fy = dm::clamp(sy - y0, 0.0, 1.0);
            Colour c{0, 0, 0};
            const float* p00 = src.at(x0, y0);
            const float* p10 = src.at(x1, y0);
            const float* p01 = src.at(x0, y1);
            const float* p11 = src.at(x1, y1);
            c.r = (p00[0] * (1 - fx) + p10[0] * fx) * (1 - fy) + (p01[0] * (1 - fx) + p11[0] * fx) * fy;
            c.g = (p00[1] * (1 - fx) + p10[1] * fx) * (1 - fy) + (p01[1] * (1 - fx) + p11[1] * fx) * fy;
            c.b = (p00[2] * (1 - fx) + p10[2] * fx) * (1 - fy) + (p01[2] * (1 - fx) + p11[2] * fx) * fy;
            dst.set(x + i, y + j, c);
        }
}

void fillRect(Canvas& dst, int x, int y, int w, int h, Colour c)
{
    // Fills the box one pixel at a time through Canvas::set. The backgrounds and the loudness bars
    // all come through here.
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            dst.set(x + i, y + j, c);
}

void label(Canvas& dst, const std::string& text, int x, int y, double size = 15.0, Colour c = labelColour)
{
    Mask m = renderText(text, size, 1.0, 0.0, false, 0);
    paintMask(dst, m, x, y, c);
}

void line(Canvas& dst, double x0, double y0, double x1, double y1, Colour c)
{
    // One step per pixel along the longer axis, plus one, so that steps is never zero. A line from
    // (0,0) to (3,1) gets steps = 4, with t at 0, 0.25, 0.5, 0.75 and 1. This uses add, where the
    // other drawing in this file uses set.
    int steps = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
    for (int s = 0; s <= steps; ++s) {
        double t = static_cast<double>(s) / steps;
        dst.add(static_cast<int>(x0 + (x1 - x0) * t), static_cast<int>(y0 + (y1 - y0) * t), c);
    }
}

// Wireframe of all meshes from the orbit camera at scene time t, into a 4:3 box.
void drawMeshView(Canvas& dst, const std::vector<MeshData>& meshes, double t, int x, int y, int w, int h)
{
    fillRect(dst, x, y, w, h, {0, 0, 0});
    // The eye circles the vertical axis at height 400, on an ellipse with radius 400 along x and
    // 350 along z. The target bobs straight up and down between heights 0 and 600.
    double ex = 400.0 * dm::sin(t), ey = 400.0, ez = 350.0 * dm::cos(t);
    double tx = 0.0, ty = 300.0 * (dm::sin(1.4 * t) + 1.0), tz = 0.0;
    double fx = tx - ex, fy = ty - ey, fz = tz - ez;
    double fl = std::sqrt(fx * fx + fy * fy + fz * fz);
    fx /= fl, fy /= fl, fz /= fl;
    // With up = (0,1,0), forward x up reduces to (-fz, 0, fx). Its length is zero only if forward
    // is vertical. That cannot happen here, because sin and cos are never both zero, so the eye
    // never sits above the target.
    double rx = -fz, ry = 0.0, rz = fx; // forward x up(0,1,0)
    double rl = std::sqrt(rx * rx + rz * rz);
    rx /= rl, rz /= rl;
    // Camera up is right x forward, which is perpendicular to both and is already unit length.
    double ux = ry * fz - rz * fy, uy = rz * fx - rx * fz, uz = rx * fy - ry * fx;
    const Colour tints[3] = {{0.1, 0.35, 0.6}, {0.6, 0.4, 0.1}, {0.35, 0.35, 0.45}};
    for (size_t k = 0; k < meshes.size(); ++k) {
        const MeshData& m = meshes[k];
        auto project = [&](int v, double& sx, double& sy) {
            // File (x, y, z) stands at world (-y, z, -x).
            double wx = -m.xyz[v * 3 + 1] - ex, wy = m.xyz[v * 3 + 2] - ey, wz = -m.xyz[v * 3] - ez;
            double cx = wx * rx + wy * ry + wz * rz, cy = wx * ux + wy * uy + wz * uz, cz = wx * fx + wy * fy + wz * fz;
            // Vertices less than one unit in front of the eye are rejected. This keeps cz away
            // from zero and drops points behind the camera.
            if (cz < 1.0)
                return false;
            // The focal length is h/2 on both axes, so pixels stay square and the vertical field
            // is 90 degrees. In the 360-high box, cx/cz = 1 lands 180 pixels right of centre.
            sx = x + w * 0.5 + cx / cz * (h * 0.5);
            sy = y + h * 0.5 - cy / cz * (h * 0.5);
            return sx >= x && sx < x + w && sy >= y && sy < y + h;
        };
        for (size_t f = 0; f + 2 < m.faces.size(); f += 3) {
            double px[3], py[3];
            bool ok = true;
            for (int c = 0; c < 3; ++c)
                ok = project(m.faces[f + c], px[c], py[c]) && ok;
            // A triangle is drawn only if all three corners land inside the box. Because of this,
            // its edges never stray outside the box.
            if (!ok)
                continue;
            for (int c = 0; c < 3; ++c)
                line(dst, px[c], py[c], px[(c + 1) % 3], py[(c + 1) % 3], tints[k % 3] * 0.5);
        }
    }
}

void drawLoudness(Canvas& dst, const Soundtrack& song, int x, int y, int w, int h)
{
    fillRect(dst, x, y, w, h, {0.02, 0.02, 0.03});
    size_t total = song.left.size();
    double seconds = static_cast<double>(total) / soundRate;
    for (int i = 0; i < w; ++i) {
        // Column i covers samples from total*i/w up to total*(i+1)/w. Together the columns cover
        // every sample exactly once. When there are fewer samples than columns, some columns are
        // empty and get a zero bar.
        size_t a = total * i / w, b = total * (i + 1) / w;
        double sum = 0.0, peak = 0.0;
        for (size_t s = a; s < b; ++s) {
            // RMS is taken over the mono mix of the two channels. Peak takes the louder channel at
            // each sample.
            double v = (song.left[s] + song.right[s]) * 0.5;
            sum += v * v;
            peak = std::max(peak, static_cast<double>(std::max(std::fabs(song.left[s]), std::fabs(song.right[s]))));
        }
        double rms = std::sqrt(sum / std::max<size_t>(1, b - a));
        int peakH = static_cast<int>(peak * (h - 4));
        // RMS is doubled so that quieter material shows. It is capped at the full box height,
        // minus the 2-pixel border kept at top and bottom.
        int rmsH = static_cast<int>(std::min(1.0, rms * 2.0) * (h - 4));
        fillRect(dst, x + i, y + h - 2 - peakH, 1, peakH, {0.2, 0.35, 0.5});
        // The light RMS bar is drawn after the dark peak bar, so it shows in front of it.
        fillRect(dst, x + i, y + h - 2 - rmsH, 1, rmsH, {0.45, 0.8, 1.0});
    }
    for (double s : soundtrackSections()) {
        int px = x + static_cast<int>(s / seconds * w);
        // Section markers are clamped to the last column. Each one's label is pulled left so that
        // it ends at least 40 pixels inside the right edge.
        fillRect(dst, std::min(px, x + w - 1), y, 1, h, {1.0, 0.6, 0.2});
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", s);
        label(dst, text, std::min(px + 3, x + w - 40), y + 3, 12.0, {1.0, 0.75, 0.45});
    }
}

} // namespace

bool writeContactSheet(const std::string& path, const std::vector<Picture>& pictures, const std::vector<Canvas>& flipbook,
                       const std::vector<MeshData>& meshes, const Soundtrack* song)
{
    // The whole layout is worked out first. Only then is the canvas allocated at the resulting
    // height and painted.
    const int width = 1600, margin = 16, tileH = 200, labelH = 24;
    // Pictures flow in rows, each shown at the shape of the quad the show draws it on.
    struct Slot {
        const Picture* p;
        int x, y, w;
    };
    std::vector<Slot> slots;
    int x = margin, y = margin + 30;
    for (const Picture& p : pictures) {
        // Tile width follows the displayed shape. At aspect 4/3, 200 * 1.333 rounds to 267 pixels.
        int w = static_cast<int>(std::lround(tileH * p.displayAspect));
        // A tile that would cross the right margin starts a new row. Each row advances by the tile
        // height, the label strip and a margin: 240 pixels.
        if (x + w > width - margin) {
            x = margin;
            y += tileH + labelH + margin;
        }
        slots.push_back({&p, x, y, w});
        x += w + margin;
    }
    // Moves y past the last row of pictures.
    y += tileH + labelH + margin;
    int flipY = y + 24;
    const int frameW = 96, frameH = 72, perRow = 14;
    // Room is reserved for two rows of 14 frames, which holds up to 28 frames.
    int meshY = flipY + 2 * (frameH + 8) + 40;
    const int meshW = 480, meshH = 360;
    int soundY = meshY + meshH + 40;
    // The loudness strip gets 140 pixels only when a soundtrack is given: a 130-pixel box plus a
    // gap.
    int height = soundY + (song ? 140 : 0) + margin;

    Canvas sheet(width, height);
    fillRect(sheet, 0, 0, width, height, sheetBackground);
    label(sheet, "Lasiko data: pictures as shown on screen (square files stretched to 4:3 where the show does)", margin,
          margin, 17.0);
    for (const Slot& s : slots) {
        placeScaled(sheet, s.p->canvas, s.x, s.y, s.w, tileH);
        char text[96];
        std::snprintf(text, sizeof text, "%s  %dx%d", s.p->file.c_str(), s.p->canvas.width, s.p->canvas.height);
        label(sheet, text, s.x, s.y + tileH + 5);
    }
    label(sheet, "flipbook lapio01..lapio28 (loops: 28 runs into 01)", margin, flipY - 24, 17.0);
    for (size_t k = 0; k < flipbook.size(); ++k) {
        int fx = margin + static_cast<int>(k % perRow) * (frameW + 8);
        int fy = flipY + static_cast<int>(k / perRow) * (frameH + 8);
        placeScaled(sheet, flipbook[k], fx, fy, frameW, frameH);
    }
    label(sheet, "meshes (kiere blue, torni amber, alusta grey) from the orbit camera at t = 1 s and t = 4 s", margin,
          meshY - 24, 17.0);
    drawMeshView(sheet, meshes, 1.0, margin, meshY, meshW, meshH);
    drawMeshView(sheet, meshes, 4.0, margin * 2 + meshW, meshY, meshW, meshH);
    if (song) {
        label(sheet, "driftsong.ogg: loudness (light: RMS, dark: peak) and section starts in seconds", margin,
              soundY - 24, 17.0);
        drawLoudness(sheet, *song, margin, soundY, width - 2 * margin, 130);
    }
    std::vector<uint8_t> bytes = toBytes(sheet);
    // On failure, the error is reported on stderr and false is returned to the caller.
    if (!writePngRgb(path.c_str(), width, height, bytes.data())) {
        std::fprintf(stderr, "lasiko-makedata: cannot write the contact sheet %s\n", path.c_str());
        return false;
    }
    return true;
}
