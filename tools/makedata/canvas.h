// canvas.h -- floating-point RGB pictures for the data generator: noise, glow, text through
// FreeType, and writing them out as baseline JPEG files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Colour {
    double r, g, b;
};
inline Colour operator*(Colour c, double k) { return {c.r * k, c.g * k, c.b * k}; }
inline Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Colour operator*(Colour a, Colour b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Colour mixColour(Colour a, Colour b, double t);
// Hue in turns (0..1), full saturation, value 1.
Colour hueColour(double hue);

// RGB floats, nominally 0..1 (values outside are clamped only when written), top row first.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;
    Canvas() = default;
    Canvas(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0.0f) {}
    float* at(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    const float* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    void set(int x, int y, Colour c);
    void add(int x, int y, Colour c);
};

// Single-channel coverage or brightness, 0..1.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<float> a;
    Mask() = default;
    Mask(int w, int h) : width(w), height(h), a(static_cast<size_t>(w) * h, 0.0f) {}
    float& at(int x, int y) { return a[static_cast<size_t>(y) * width + x]; }
    float at(int x, int y) const { return a[static_cast<size_t>(y) * width + x]; }
};

// Hash-based noise in [0, 1]; periodX/periodY > 0 make it tile with that period (in cells).
double valueNoise(double x, double y, uint32_t seed, int periodX = 0, int periodY = 0);
double fbm(double x, double y, int octaves, uint32_t seed, int periodX = 0, int periodY = 0);
uint32_t hash32(uint32_t x);
// Deterministic uniform number in [0, 1) from a running 32-bit state.
double nextUniform(uint32_t& state);

// Approximate Gaussian blur by three box passes of the given radius (pixels).
void blurMask(Mask& m, int radius);

// Text through FreeType with DejaVu Sans Bold (or the regular face for small labels).
// False with a message naming the font when it cannot be opened.
bool openFonts();
void closeFonts();
// Renders one line: pixelHeight is the em size, squeezeX scales widths (0.75 for pictures
// that are shown stretched to 4:3), tracking adds pixels between letters. The mask is
// tight around the ink with `pad` empty pixels on every side.
Mask renderText(const std::string& text, double pixelHeight, double squeezeX = 1.0,
                double tracking = 0.0, bool bold = true, int pad = 0);

// Composites: paint colour c through mask m placed with its top-left at (x, y).
void paintMask(Canvas& dst, const Mask& m, int x, int y, Colour c, double opacity = 1.0);
void addMask(Canvas& dst, const Mask& m, int x, int y, Colour c, double gain = 1.0);

// Large display text: dark drop shadow, outer glow in `glow`, fill graded from `top` to
// `bottom`, centred at (cx, cy).
void drawTitle(Canvas& dst, const std::string& text, double pixelHeight, double squeezeX,
               double cx, double cy, Colour top, Colour bottom, Colour glow, double glowGain,
               double tracking = 0.0);

// Writes a baseline, 3-component, quality-90 JPEG with 4:4:4 sampling. False on I/O failure.
bool writeJpeg(const std::string& path, const Canvas& c);
// 8-bit RGB bytes of a canvas (clamped, rounded), top row first.
std::vector<uint8_t> toBytes(const Canvas& c);
