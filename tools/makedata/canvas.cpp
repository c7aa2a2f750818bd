// canvas.cpp -- pixels, noise, blur, FreeType text and JPEG output for the data generator.
#include "tools/makedata/canvas.h"
#include "tools/makedata/detmath.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Fixed system paths. openFonts needs the bold face, and the plain face may fall back to it.
const char* const boldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* const plainFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Module-wide FreeType state, set by openFonts and cleared by closeFonts. renderText reads the two
// faces.
FT_Library fontLibrary = nullptr;
FT_Face boldFace = nullptr;
FT_Face plainFace = nullptr;

// The quintic fade 6t^5 - 15t^4 + 10t^3. It gives 0 at 0, 0.5 at 0.5 and 1 at 1, with flat slope
// and curvature at both ends, so value noise shows no creases along lattice lines.
double smooth5(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

// A repeatable value in [0, 1] for each integer point and seed: the low 24 bits of a hash divided
// by their maximum, so both 0 and 1 can occur.
double lattice(int x, int y, uint32_t seed)
{
    uint32_t h = hash32(static_cast<uint32_t>(x) * 0x9E3779B1u ^ hash32(static_cast<uint32_t>(y) + seed * 0x85EBCA77u));
    return (h & 0xFFFFFF) / 16777215.0;
}

// A modulo that stays in [0, period) for negative v, e.g. wrap(-1, 8) = 7. A period of 0 or less
// leaves v unwrapped.
int wrap(int v, int period)
{
    if (period <= 0)
        return v;
    int m = v % period;
    return m < 0 ? m + period : m;
}

// The line is copied first because results are written back into data while the running sum still
// needs the old values. The first sum clamps indices, repeating the edge pixel: with radius 1, the
// sum at i=0 is line0 + line0 + line1.
void boxPass(std::vector<float>& data, int count, int stride, int offset, int radius, std::vector<float>& line)
{
    // One running-sum box filter along a row or column, edges clamped.
    line.resize(count);
    for (int i = 0; i < count; ++i)
        line[i] = data[offset + static_cast<size_t>(i) * stride];
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i)
        sum += line[std::clamp(i, 0, count - 1)];
    double norm = 1.0 / (2 * radius + 1);
    for (int i = 0; i < count; ++i) {
        data[offset + static_cast<size_t>(i) * stride] = static_cast<float>(sum * norm);
        // Slides the window: the value entering at i+radius+1 is added and the value leaving at
        // i-radius is subtracted, both indices clamped to the line.
        sum += line[std::min(i + radius + 1, count - 1)] - line[std::max(i - radius, 0)];
    }
}

} // namespace

// A straight blend. A t outside [0, 1] extrapolates.
Colour mixColour(Colour a, Colour b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The hue is wrapped to [0, 1) and scaled to six sectors, and each channel is a shifted triangle
// wave clamped to [0, 1]. Hue 0 gives (1,0,0): red d=3→1, green d=1→0, blue d=1→0. Hue 1/3 gives
// (0,1,0).
Colour hueColour(double hue)
{
    double h = dm::fract(hue) * 6.0;
    auto channel = [&](double offset) {
        double d = std::fabs(dm::fract((h + offset) / 6.0) * 6.0 - 3.0);
        return dm::clamp(d - 1.0, 0.0, 1.0);
    };
    return {channel(0.0), channel(4.0), channel(2.0)};
}

// Coordinates off the canvas are ignored, so callers may draw partly outside it.
void Canvas::set(int x, int y, Colour c)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    float* p = at(x, y);
    p[0] = static_cast<float>(c.r);
    p[1] = static_cast<float>(c.g);
    p[2] = static_cast<float>(c.b);
}

// Adds without clamping, so values may go above 1 until toBytes clamps them.
void Canvas::add(int x, int y, Colour c)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    float* p = at(x, y);
    p[0] += static_cast<float>(c.r);
    p[1] += static_cast<float>(c.g);
    p[2] += static_cast<float>(c.b);
}

// A 32-bit mixer built from shifts and multiplies. Unsigned arithmetic wraps the same way on every
// platform, so the same input always gives the same output.
uint32_t hash32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// One linear congruential step, then a hash of the new state. Dividing by 2^32 keeps the result in
// [0, 1).
double nextUniform(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return hash32(state) / 4294967296.0;
}

// A bilinear blend of four lattice values, with weights taken from smooth5. Wrapping the lattice
// coordinates makes the noise tile every period units. At integer x, y it returns lattice(x, y)
// exactly.
double valueNoise(double x, double y, uint32_t seed, int periodX, int periodY)
{
    double fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    double tx = smooth5(x - fx), ty = smooth5(y - fy);
    int x0 = wrap(ix, periodX), x1 = wrap(ix + 1, periodX);
    int y0 = wrap(iy, periodY), y1 = wrap(iy + 1, periodY);
    double a = lattice(x0, y0, seed), b = lattice(x1, y0, seed);
    double c = lattice(x0, y1, seed), d = lattice(x1, y1, seed);
    return dm::mix(dm::mix(a, b, tx), dm::mix(c, d, tx), ty);
}

// Each octave doubles the frequency and the periods, halves the amplitude, and shifts the seed.
// Dividing by the sum of amplitudes keeps the result in [0, 1]: for 3 octaves that sum is 0.875.
double fbm(double x, double y, int octaves, uint32_t seed, int periodX, int periodY)
{
    double sum = 0.0, amp = 0.5, norm = 0.0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * valueNoise(x, y, seed + o * 101u, periodX, periodY);
        norm += amp;
        amp *= 0.5;
        x *= 2.0;
        y *= 2.0;
        periodX *= 2;
        periodY *= 2;
    }
    return sum / norm;
}

// Three box passes in each direction approach a Gaussian blur. A radius of 0 or less, or an empty
// mask, leaves the mask unchanged.
void blurMask(Mask& m, int radius)
{
    if (radius <= 0 || m.width == 0)
        return;
    std::vector<float> line;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < m.height; ++y)
            boxPass(m.a, m.width, 1, y * m.width, radius, line);
        for (int x = 0; x < m.width; ++x)
            boxPass(m.a, m.height, m.width, x, radius, line);
    }
}

// Returns at once when the bold face is already loaded, so calling it again does nothing.
bool openFonts()
{
    if (boldFace)
        return true;
    if (FT_Init_FreeType(&fontLibrary) != 0) {
        std::fprintf(stderr, "lasiko-makedata: FreeType could not start\n");
        return false;
    }
    if (FT_New_Face(fontLibrary, boldFontPath, 0, &boldFace) != 0) {
        std::fprintf(stderr, "lasiko-makedata: cannot open the font %s (Debian package fonts-dejavu-core)\n",
                     boldFontPath);
        return false;
    }
    // When the plain face is missing, labels are drawn bold. closeFonts checks for this alias so
    // the face is not freed twice.
    if (FT_New_Face(fontLibrary, plainFontPath, 0, &plainFace) != 0)
        plainFace = boldFace; // labels only; the bold face serves
    return true;
}

// Frees the faces before the library, then clears the pointers so openFonts can run again.
void closeFonts()
{
    if (plainFace && plainFace != boldFace)
        FT_Done_Face(plainFace);
    if (boldFace)
        FT_Done_Face(boldFace);
    if (fontLibrary)
        FT_Done_FreeType(fontLibrary);
    plainFace = boldFace = nullptr;
    fontLibrary = nullptr;
}

// Lays out the text one byte per glyph, unhinted, squeezed horizontally by the transform. The
// integer part of the pen position places the bitmap and the fraction becomes a subpixel shift.
// The mask spans the inked glyphs plus `pad` on each side.
Mask renderText(const std::string& text, double pixelHeight, double squeezeX, double tracking, bool bold, int pad)
{
    FT_Face face = bold ? boldFace : plainFace;
    if (!face)
        return Mask(1, 1);
    // The size is in 26.6 fixed point at 72 dpi, so points equal pixels: 48 px becomes 3072.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixelHeight * 64.0)), 72, 72);
    // A 16.16 matrix that scales x only, e.g. squeezeX 0.85 gives 55706.
    FT_Matrix matrix = {static_cast<FT_Fixed>(std::lround(squeezeX * 65536.0)), 0, 0, 0x10000};

    struct Placed {
        int x, y, w, h;
        std::vector<unsigned char> bits;
    };
    std::vector<Placed> glyphs;
    double penX = 0.0; // pixels
    FT_UInt previous = 0;
    // Starts at the extremes so the first inked glyph sets the bounds.
    int minX = 1 << 30, minY = 1 << 30, maxX = -(1 << 30), maxY = -(1 << 30);
    for (unsigned char ch : text) {
        FT_UInt index = FT_Get_Char_Index(face, ch);
        if (previous && index) {
            FT_Vector k;
            // Kerning comes in 26.6 units and is not affected by the transform, so it is squeezed
            // here.
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_UNFITTED, &k) == 0)
                penX += k.x / 64.0 * squeezeX;
        }
        double whole = std::floor(penX);
        // Example: at penX 12.3 the bitmap is placed from 12, and the transform shifts the outline
        // by lround(0.3*64) = 19/64 px.
        FT_Vector delta = {static_cast<FT_Pos>(std::lround((penX - whole) * 64.0)), 0};
        FT_Set_Transform(face, &matrix, &delta);
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
            continue;
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        Placed g;
        g.x = static_cast<int>(whole) + slot->bitmap_left;
        g.y = -slot->bitmap_top; // relative to the baseline, y down
        g.w = static_cast<int>(bm.width);
        g.h = static_cast<int>(bm.rows);
        g.bits.resize(static_cast<size_t>(g.w) * g.h);
        for (int r = 0; r < g.h; ++r)
            for (int c = 0; c < g.w; ++c)
                g.bits[static_cast<size_t>(r) * g.w + c] = bm.buffer[r * bm.pitch + c];
        // Empty bitmaps such as spaces move the pen but do not widen the bounds.
        if (g.w > 0 && g.h > 0) {
            minX = std::min(minX, g.x);
            minY = std::min(minY, g.y);
            maxX = std::max(maxX, g.x + g.w);
            maxY = std::max(maxY, g.y + g.h);
        }
        // linearHoriAdvance is 16.16 and ignores the transform, hence the squeeze here. Tracking
        // is added after every glyph, including the last.
        penX += slot->linearHoriAdvance / 65536.0 * squeezeX + tracking; // unrounded advance
        previous = index;
        glyphs.push_back(std::move(g));
    }
    // Resets the transform so later users of the face start without it.
    FT_Set_Transform(face, nullptr, nullptr);
    // With no inked glyph, as for empty or all-space text, the result is a blank mask of the
    // padding alone.
    if (maxX <= minX)
        return Mask(1 + 2 * pad, 1 + 2 * pad);
    Mask m(maxX - minX + 2 * pad, maxY - minY + 2 * pad);
    for (const Placed& g : glyphs)
        for (int r = 0; r < g.h; ++r)
            for (int c = 0; c < g.w; ++c) {
                float v = g.bits[static_cast<size_t>(r) * g.w + c] / 255.0f;
                float& d = m.at(g.x - minX + pad + c, g.y - minY + pad + r);
                // Takes the maximum rather than the sum, so overlapping glyphs never exceed full
                // coverage.
                d = std::max(d, v);
            }
    return m;
}

// Blends c over the canvas by coverage times opacity, clipping each pixel.
void paintMask(Canvas& dst, const Mask& m, int x, int y, Colour c, double opacity)
{
    for (int r = 0; r < m.height; ++r)
        for (int q = 0; q < m.width; ++q) {
            int px = x + q, py = y + r;
            if (px < 0 || py < 0 || px >= dst.width || py >= dst.height)
                continue;
            double a = m.at(q, r) * opacity;
            if (a <= 0.0)
                continue;
            float* p = dst.at(px, py);
            p[0] = static_cast<float>(p[0] + (c.r - p[0]) * a);
            p[1] = static_cast<float>(p[1] + (c.g - p[1]) * a);
            p[2] = static_cast<float>(p[2] + (c.b - p[2]) * a);
        }
}

// Adds a glow on top, which may exceed 1 until toBytes clamps it.
void addMask(Canvas& dst, const Mask& m, int x, int y, Colour c, double gain)
{
    for (int r = 0; r < m.height; ++r)
        for (int q = 0; q < m.width; ++q) {
            double a = m.at(q, r) * gain;
            if (a > 0.0)
                dst.add(x + q, y + r, c * a);
        }
}

// Centres the text on (cx, cy) in layers: an offset dark shadow, two additive glows, then the
// graded fill. For pixelHeight 90: glow radius 10, pad 40, shadow blur 5, offset 3, wide blur 30.
void drawTitle(Canvas& dst, const std::string& text, double pixelHeight, double squeezeX, double cx, double cy,
               Colour top, Colour bottom, Colour glow, double glowGain, double tracking)
{
    int glowRadius = std::max(2, static_cast<int>(pixelHeight / 9.0));
    int pad = glowRadius * 4;
    Mask ink = renderText(text, pixelHeight, squeezeX, tracking, true, pad);
    int x0 = static_cast<int>(std::lround(cx - ink.width / 2.0));
    int y0 = static_cast<int>(std::lround(cy - ink.height / 2.0));

    Mask shadow = ink;
    blurMask(shadow, std::max(1, glowRadius / 2));
    int offset = std::max(1, static_cast<int>(pixelHeight / 24.0));
    paintMask(dst, shadow, x0 + offset, y0 + offset, {0, 0, 0}, 0.7);

    Mask halo = ink;
    blurMask(halo, glowRadius);
    addMask(dst, halo, x0, y0, glow, glowGain);
    Mask wide = ink;
    blurMask(wide, glowRadius * 3);
    addMask(dst, wide, x0, y0, glow, glowGain * 0.6);

    // Fill graded over the ink's own height, with a thin bright rim where coverage is partial.
    int inkTop = ink.height, inkBottom = 0;
    // Only rows with coverage above one half set the gradient's span, so soft fringes do not
    // stretch it.
    for (int r = 0; r < ink.height; ++r)
        for (int q = 0; q < ink.width; ++q)
            if (ink.at(q, r) > 0.5f) {
                inkTop = std::min(inkTop, r);
                inkBottom = std::max(inkBottom, r);
            }
    // At least 1, which also covers a mask with no such row (inkTop = height, inkBottom = 0).
    double span = std::max(1, inkBottom - inkTop);
    for (int r = 0; r < ink.height; ++r) {
        double t = dm::clamp((r - inkTop) / span, 0.0, 1.0);
        Colour c = mixColour(top, bottom, t);
        for (int q = 0; q < ink.width; ++q) {
            double a = ink.at(q, r);
            if (a <= 0.0)
                continue;
            int px = x0 + q, py = y0 + r;
            if (px < 0 || py < 0 || px >= dst.width || py >= dst.height)
                continue;
            float* p = dst.at(px, py);
            p[0] = static_cast<float>(p[0] + (c.r - p[0]) * a);
            p[1] = static_cast<float>(p[1] + (c.g - p[1]) * a);
            p[2] = static_cast<float>(p[2] + (c.b - p[2]) * a);
        }
    }
}

// Clamps each channel to [0, 1] and rounds half up: 0.5 gives 128.
std::vector<uint8_t> toBytes(const Canvas& c)
{
    std::vector<uint8_t> out(c.rgb.size());
    for (size_t i = 0; i < c.rgb.size(); ++i) {
        double v = dm::clamp(c.rgb[i], 0.0, 1.0);
        out[i] = static_cast<uint8_t>(std::floor(v * 255.0 + 0.5));
    }
    return out;
}

// Quality 90 with the exact integer DCT and no chroma subsampling.
bool writeJpeg(const std::string& path, const Canvas& c)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "lasiko-makedata: cannot write %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes = toBytes(c);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(c.width);
    cinfo.image_height = static_cast<JDIMENSION>(c.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.dct_method = JDCT_ISLOW; // the exact integer transform, the same with or without SIMD
    // Full-resolution chroma keeps coloured letter edges crisp.
    for (int i = 0; i < 3; ++i) {
        cinfo.comp_info[i].h_samp_factor = 1;
        cinfo.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Each row is width*3 bytes. jpeg_write_scanlines advances next_scanline.
        JSAMPROW row = &bytes[static_cast<size_t>(cinfo.next_scanline) * c.width * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Both the stream's error flag and the result of fclose decide success.
    bool ok = std::ferror(f) == 0;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok)
        std::fprintf(stderr, "lasiko-makedata: cannot write %s\n", path.c_str());
    return ok;
}
