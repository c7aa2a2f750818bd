// pictures.cpp -- the show's thirteen picture files and the 28-frame flipbook, painted from code.
#include "tools/makedata/detmath.h"
#include "tools/makedata/makedata.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double screenAspect = 4.0 / 3.0;
// Square files on 4:3 quads are stretched by 4/3 across, so their letters are set at 3/4 width.
constexpr double squeeze43 = 0.75;

// Calls f(X, Y) per pixel centre in display units: X in [-aspect, aspect], Y in [-1, 1]
// with +1 at the top row, so shapes come out round on the quad the show draws.
template <class F>
Canvas shade(int w, int h, double aspect, F f)
{
    Canvas c(w, h);
    for (int y = 0; y < h; ++y) {
        double Y = 1.0 - (y + 0.5) / h * 2.0;
        for (int x = 0; x < w; ++x) {
            double X = ((x + 0.5) / w * 2.0 - 1.0) * aspect;
            c.set(x, y, f(X, Y));
        }
    }
    return c;
}

double length(double x, double y) { return std::sqrt(x * x + y * y); }

// A bright line of the given width around distance 0, with a soft glow tail.
double glowLine(double distance, double width, double glow)
{
    double d = std::fabs(distance);
    double core = 1.0 - dm::smoothstep(width * 0.5, width * 1.5, d);
    return core + glow * width / (d + width);
}

// Black towards the edges of a 4:3 quad so stacked or tiled copies show no rectangle.
double quadVignette(double X, double Y, double aspect)
{
    double e = std::max(std::fabs(X) / aspect, std::fabs(Y));
    double r = length(X / aspect, Y);
    return (1.0 - dm::smoothstep(0.72, 0.98, e)) * (1.0 - dm::smoothstep(0.85, 1.25, r));
}

Canvas mysticPicture() // rederovu.jpg: a glowing mandala that the zoom feedback smears into rays
{
    return shade(256, 256, screenAspect, [](double X, double Y) {
        double r = length(X, Y);
        double a = dm::atan2(Y, X);
        double swirl = fbm(X * 3.0 + 10.0, Y * 3.0 + 10.0, 4, 11);
        Colour deep{0.04, 0.01, 0.10}, violet{0.42, 0.08, 0.55}, gold{1.0, 0.72, 0.25}, rose{0.95, 0.25, 0.6};
        Colour c = mixColour(deep, violet, dm::smoothstep(1.5, 0.1, r) * (0.6 + 0.6 * swirl));
        double rings = dm::pow(0.5 + 0.5 * dm::cos(r * 26.0 + 2.0 * dm::sin(6.0 * a) - swirl * 4.0), 10.0);
        c = c + gold * (rings * dm::smoothstep(1.3, 0.25, r) * 0.9);
        double petals = dm::pow(std::max(0.0, dm::cos(8.0 * a + 5.0 * r)), 6.0) * dm::exp(-r * 1.6);
        c = c + rose * (petals * 0.9);
        double eye = dm::exp(-r * r * 14.0);
        c = c + Colour{1.0, 0.9, 0.7} * (eye * 1.2);
        double sparkle = dm::pow(valueNoise(X * 40.0, Y * 40.0, 7), 18.0) * dm::smoothstep(1.4, 0.3, r);
        return c + Colour{1, 1, 1} * (sparkle * 2.0);
    });
}

// Environment seen in a mirror ball, as the sphere-map texture generation wants it: texel
// (s, t) holds the colour of the reflection of a sphere point with normal (2s-1, 2t-1, nz).
// The file's top row is t = 0, so the sky is the lower half of the file.
Canvas chromeEnvironment()
{
    const int size = 256;
    Canvas c(size, size);
    auto environment = [](double rx, double ry, double rz) -> Colour {
        Colour c;
        if (ry >= 0.0) {
            Colour horizon{0.92, 0.9, 0.85}, zenith{0.08, 0.22, 0.58};
            c = mixColour(horizon, zenith, dm::pow(ry, 0.45));
            double clouds = fbm(rx / (ry + 0.15) * 1.5, rz / (ry + 0.15) * 1.5, 4, 31);
            c = mixColour(c, Colour{1, 1, 1}, dm::smoothstep(0.55, 0.8, clouds) * 0.6 * dm::smoothstep(0.0, 0.2, ry));
            // Sun and two studio light bars: the bright streaks a chrome blob needs.
            double sx = 0.45, sy = 0.62, sz = 0.64;
            double cosSun = rx * sx + ry * sy + rz * sz;
            c = c + Colour{1.0, 0.95, 0.8} * (dm::pow(std::max(0.0, cosSun), 400.0) * 3.0 + dm::pow(std::max(0.0, cosSun), 12.0) * 0.35);
            double az = dm::atan2(rx, rz);
            for (double barAz : {-1.2, 2.0}) {
                double d = std::fabs(az - barAz);
                double bar = (1.0 - dm::smoothstep(0.05, 0.09, d)) * dm::smoothstep(0.05, 0.1, ry) * (1.0 - dm::smoothstep(0.55, 0.65, ry));
                c = c + Colour{1, 1, 1} * (bar * 1.5);
            }
        } else {
            double t = -1.0 / ry; // hit the floor plane one unit below
            double fx = rx * t, fz = rz * t;
            double check = ((static_cast<int>(std::floor(fx * 0.8)) + static_cast<int>(std::floor(fz * 0.8))) & 1) ? 1.0 : 0.0;
            Colour dark{0.10, 0.08, 0.07}, light{0.45, 0.36, 0.28};
            c = mixColour(dark, light, check);
            double haze = dm::exp(ry * 6.0); // towards the horizon the floor melts into haze
            c = mixColour(c, Colour{0.75, 0.72, 0.68}, haze);
        }
        double horizonLine = dm::exp(-ry * ry * 900.0);
        return c + Colour{1.0, 0.95, 0.85} * (horizonLine * 0.8);
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double nx = (x + 0.5) / size * 2.0 - 1.0;
            double ny = (y + 0.5) / size * 2.0 - 1.0;
            double rr = nx * nx + ny * ny;
            if (rr > 0.995) { // outside the ball: continue its rim outwards
                double k = std::sqrt(0.995 / rr);
                nx *= k;
                ny *= k;
                rr = 0.995;
            }
            double nz = std::sqrt(1.0 - rr);
            // Reflection of the view ray (0, 0, -1) about the normal, in eye space (y up).
            double rx = 2.0 * nz * nx, ry = 2.0 * nz * ny, rz = 2.0 * nz * nz - 1.0;
            c.set(x, y, environment(rx, ry, rz));
        }
    return c;
}

Canvas logoPicture() // qel-logo.jpg: an emblem and the show's name, bright on black
{
    Canvas c = shade(512, 512, screenAspect, [](double X, double Y) {
        double r = length(X, Y * 1.0);
        double ring = glowLine(r - 0.78, 0.018, 0.35) + glowLine(r - 0.70, 0.006, 0.2) * 0.6;
        double a = dm::atan2(Y, X);
        double ticks = dm::pow(std::max(0.0, dm::cos(a * 24.0)), 40.0) * glowLine(r - 0.86, 0.03, 0.0);
        Colour ice{0.35, 0.75, 1.0};
        Colour c = ice * (ring * 0.75 + ticks * 0.8);
        c = c + Colour{0.05, 0.08, 0.2} * dm::exp(-r * r * 2.0); // faint blue heart behind the name
        return c;
    });
    drawTitle(c, "LASIKO", 118.0, squeeze43, 256.0, 244.0, {1.0, 1.0, 1.0}, {0.45, 0.75, 1.0}, {0.2, 0.5, 1.0}, 0.9, 6.0);
    drawTitle(c, "a realtime demo", 34.0, squeeze43, 256.0, 345.0, {0.9, 0.95, 1.0}, {0.6, 0.8, 1.0}, {0.2, 0.4, 0.9}, 0.5, 2.0);
    return c;
}

Canvas greetsPicture() // greets.jpg: five lines of greetings over a dark, faintly starry sky
{
    const int w = 1024, h = 384;
    // The scroller quad is 5.268 x 2 units: letters are widened by the small aspect difference.
    const double squeeze = (2.0 / h) / (5.268 / w);
    Canvas c = shade(w, h, static_cast<double>(w) / h, [](double X, double Y) {
        double band = dm::exp(-Y * Y * 3.0);
        Colour sky = mixColour(Colour{0.0, 0.0, 0.01}, Colour{0.03, 0.02, 0.08}, band);
        double stars = dm::pow(valueNoise(X * 90.0, Y * 90.0, 5), 40.0);
        double nebula = dm::smoothstep(0.55, 0.9, fbm(X * 1.2, Y * 2.0, 5, 9));
        return sky + Colour{0.12, 0.03, 0.18} * nebula + Colour{0.8, 0.85, 1.0} * (stars * 0.8);
    });
    struct Line {
        const char* text;
        Colour top, bottom, glow;
    };
    const Line lines[] = {
        {"greetings to all demosceners", {1.0, 0.95, 0.7}, {1.0, 0.55, 0.1}, {1.0, 0.35, 0.0}},
        {"hello to every coder", {0.8, 1.0, 1.0}, {0.2, 0.7, 1.0}, {0.0, 0.4, 1.0}},
        {"respect to the pixel artists", {1.0, 0.85, 1.0}, {0.9, 0.3, 0.9}, {0.7, 0.0, 0.8}},
        {"cheers to the musicians", {0.85, 1.0, 0.8}, {0.3, 0.9, 0.4}, {0.0, 0.7, 0.3}},
        {"and hugs to everyone at the party", {1.0, 1.0, 1.0}, {1.0, 0.75, 0.5}, {1.0, 0.4, 0.3}},
    };
    const int count = 5;
    for (int i = 0; i < count; ++i) {
        double em = 54.0;
        Mask probe = renderText(lines[i].text, em, squeeze, 1.0);
        if (probe.width > 960)
            em *= 960.0 / probe.width;
        double cy = (i + 0.5) * h / count + 4.0;
        // Alternate lines lean left and right so the eye zigzags while it scrolls.
        double cx = w / 2.0 + ((i & 1) ? 18.0 : -18.0);
        drawTitle(c, lines[i].text, em, squeeze, cx, cy, lines[i].top, lines[i].bottom, lines[i].glow, 0.55, 1.0);
    }
    return c;
}

Canvas creditPicture(const char* role, const char* subtitle, double hue) // crd-*.jpg
{
    Colour tint = hueColour(hue);
    Canvas c = shade(512, 512, screenAspect, [&](double X, double Y) {
        double n = fbm(X * 2.0 + hue * 13.0, Y * 2.0, 5, 77);
        double sweep = dm::exp(-(Y + 0.15) * (Y + 0.15) * 4.0);
        Colour base = tint * (0.03 + 0.09 * sweep * (0.5 + n));
        double rules = glowLine(Y - 0.42, 0.004, 0.15) + glowLine(Y + 0.5, 0.004, 0.15);
        rules *= dm::smoothstep(1.3, 0.4, std::fabs(X));
        return base + mixColour(tint, Colour{1, 1, 1}, 0.5) * (rules * 0.5);
    });
    drawTitle(c, "credits", 28.0, squeeze43, 256.0, 88.0, {0.8, 0.8, 0.8}, {0.6, 0.6, 0.6}, tint, 0.3, 8.0);
    double em = 170.0;
    Mask probe = renderText(role, em, squeeze43, 4.0);
    if (probe.width > 470)
        em *= 470.0 / probe.width;
    drawTitle(c, role, em, squeeze43, 256.0, 236.0, {1.0, 1.0, 1.0}, mixColour(tint, Colour{1, 1, 1}, 0.55), tint, 0.8, 4.0);
    drawTitle(c, subtitle, 30.0, squeeze43, 256.0, 350.0, {0.95, 0.95, 0.95}, mixColour(tint, Colour{1, 1, 1}, 0.6), tint, 0.35, 1.0);
    return c;
}

Canvas backdropPicture() // bg.jpg: a warped plasma nebula behind the chrome blob
{
    return shade(256, 256, screenAspect, [](double X, double Y) {
        double wx = fbm(X * 1.5 + 3.1, Y * 1.5, 4, 41);
        double wy = fbm(X * 1.5, Y * 1.5 + 7.3, 4, 43);
        double n = fbm(X * 2.0 + wx * 2.5, Y * 2.0 + wy * 2.5, 5, 47);
        double plasma = 0.5 + 0.5 * dm::sin(n * 9.0 + X * 1.5);
        Colour a{0.05, 0.02, 0.25}, b{0.85, 0.15, 0.55}, d{1.0, 0.65, 0.2};
        Colour c = mixColour(a, b, dm::smoothstep(0.2, 0.75, n));
        c = mixColour(c, d, dm::pow(plasma, 6.0) * 0.8);
        double stars = dm::pow(valueNoise(X * 60.0, Y * 60.0, 3), 30.0);
        return c + Colour{1, 1, 1} * stars;
    });
}

Canvas washPicture() // wis.jpg: a bright cool-to-warm wash, multiplied over the stream
{
    return shade(512, 512, screenAspect, [](double X, double Y) {
        double t = dm::clamp(0.5 + (X * 0.6 - Y * 0.4) * 0.45, 0.0, 1.0);
        Colour cool{0.72, 0.92, 1.0}, warm{1.0, 0.82, 0.92};
        Colour c = mixColour(cool, warm, t);
        double clouds = fbm(X * 2.2, Y * 2.2, 5, 53);
        double light = 0.86 + 0.16 * (clouds - 0.5) * 2.0;
        // Soft halftone dots and fine scanlines give the wash a printed grain.
        double dots = 0.5 + 0.5 * dm::cos(X * 60.0) * dm::cos(Y * 60.0);
        double scan = 0.5 + 0.5 * dm::cos(Y * 340.0);
        double r = length(X / screenAspect, Y);
        double vignette = 1.0 - 0.35 * dm::smoothstep(0.6, 1.35, r);
        double v = light * (1.0 - 0.025 * dots) * (1.0 - 0.04 * scan) * vignette;
        return c * std::min(1.0, v);
    });
}

Canvas haloPicture() // ohmy.jpg: a golden sunburst, multiplied over the stream
{
    return shade(512, 512, screenAspect, [](double X, double Y) {
        double r = length(X, Y);
        double a = dm::atan2(Y, X);
        double rays = 0.5 + 0.5 * dm::cos(a * 14.0 + dm::sin(r * 5.0) * 0.8);
        double rings = 0.5 + 0.5 * dm::cos(r * 18.0);
        Colour gold{1.0, 0.9, 0.62}, lilac{0.86, 0.78, 1.0};
        Colour c = mixColour(gold, lilac, dm::smoothstep(0.2, 1.4, r));
        double v = 1.0 - 0.16 * rays * dm::smoothstep(0.1, 0.6, r) - 0.07 * rings;
        v *= 1.0 - 0.3 * dm::smoothstep(0.9, 1.7, r);
        return c * v + Colour{0.1, 0.08, 0.02} * dm::exp(-r * r * 6.0);
    });
}

Canvas feedingPicture() // feeding.jpg: glowing filaments and cells on black (screen-blended)
{
    return shade(256, 256, 1.0, [](double X, double Y) {
        double n = fbm(X * 2.5 + 1.7, Y * 2.5 - 0.4, 5, 61);
        double ridge = 1.0 - std::fabs(n - 0.5) * 2.0; // bright where the noise crosses its middle
        double veins = dm::pow(ridge, 12.0);
        double m = fbm(X * 6.0, Y * 6.0, 3, 67);
        double cells = dm::pow(dm::smoothstep(0.62, 0.8, m), 2.0);
        Colour cyan{0.2, 0.95, 0.85}, lime{0.7, 1.0, 0.3}, deep{0.0, 0.06, 0.1};
        Colour c = deep * (0.5 + 0.5 * n) + cyan * (veins * 1.1) + lime * (cells * 0.45);
        double r = length(X, Y);
        return c * (1.0 - 0.6 * dm::smoothstep(0.8, 1.4, r));
    });
}

Canvas divePicture() // sukellus.jpg: under water, light shafts from the surface and bubbles
{
    Canvas c = shade(256, 256, screenAspect, [](double X, double Y) {
        double depth = (1.0 - Y) * 0.5; // 0 at the surface, 1 at the bottom
        Colour surface{0.35, 0.85, 0.9}, deep{0.0, 0.06, 0.2};
        Colour c = mixColour(surface, deep, dm::pow(depth, 0.7));
        double shafts = fbm(X * 3.0 + Y * 0.9, 0.5, 4, 71);
        c = c + Colour{0.6, 0.9, 0.9} * (dm::pow(dm::smoothstep(0.45, 0.8, shafts), 2.0) * (1.0 - depth) * 0.5);
        double caustic = dm::pow(1.0 - std::fabs(fbm(X * 6.0, Y * 9.0, 3, 73) - 0.5) * 2.0, 10.0);
        c = c + Colour{0.8, 1.0, 1.0} * (caustic * dm::smoothstep(0.6, 1.0, Y) * 0.6);
        return c;
    });
    uint32_t state = 5;
    for (int i = 0; i < 40; ++i) {
        double bx = nextUniform(state) * 256.0, by = 40.0 + nextUniform(state) * 216.0;
        double br = 1.5 + nextUniform(state) * 5.0;
        for (int y = static_cast<int>(by - br - 2); y <= by + br + 2; ++y)
            for (int x = static_cast<int>(bx - br - 2); x <= bx + br + 2; ++x) {
                double d = length(x + 0.5 - bx, y + 0.5 - by);
                double rim = glowLine(d - br, 0.9, 0.0);
                double spot = dm::exp(-length(x + 0.5 - bx + br * 0.35, y + 0.5 - by + br * 0.35) * 1.2);
                c.add(x, y, Colour{0.6, 0.9, 1.0} * (rim * 0.45 + spot * 0.5));
            }
    }
    return c;
}

} // namespace

Canvas flipbookFrame(double frame)
{
    // One loop of 28 frames: phase runs once around the circle, so frame 28 is frame 0 again.
    double phase = dm::twoPi * frame / flipbookFrameCount;
    return shade(256, 256, screenAspect, [phase, frame](double X, double Y) {
        double r = length(X, Y);
        double a = dm::atan2(Y, X);
        Colour c{0, 0, 0};
        // Breathing ring.
        double ringR = 0.58 + 0.06 * dm::sin(phase);
        c = c + Colour{0.25, 0.7, 1.0} * (glowLine(r - ringR, 0.016, 0.07) * 0.9);
        // Six-petal flower curve turning a sixth of a turn per loop (it has six-fold symmetry).
        double turn = phase / 6.0;
        double petalR = 0.34 + 0.13 * dm::cos(6.0 * (a - turn));
        double slope = 1.0 + 0.78 * std::fabs(dm::sin(6.0 * (a - turn))) / std::max(r, 0.05); // radial distance to true distance
        c = c + Colour{0.85, 0.3, 1.0} * (glowLine((r - petalR) / slope, 0.012, 0.06) * 0.85);
        double innerR = 0.2 + 0.06 * dm::cos(6.0 * (a + turn) + dm::pi);
        c = c + Colour{0.5, 0.35, 1.0} * (glowLine(r - innerR, 0.008, 0.05) * 0.6);
        // Eight sparks on an outer orbit, an eighth of a turn per loop the other way.
        for (int k = 0; k < 8; ++k) {
            double sa = dm::twoPi * k / 8.0 - phase / 8.0;
            double d = length(X - 0.8 * dm::cos(sa), Y - 0.8 * dm::sin(sa));
            c = c + Colour{1.0, 0.85, 0.55} * (dm::exp(-d * d * 900.0) * 1.2 + 0.0012 / (d + 0.02));
        }
        // A pulse emitted from the centre each loop, fading to nothing before the next.
        double age = dm::fract(frame / flipbookFrameCount);
        double pulseR = 0.08 + 0.95 * age;
        double fade = (1.0 - age) * (1.0 - age);
        c = c + Colour{1.0, 0.5, 0.15} * (glowLine(r - pulseR, 0.02, 0.05) * fade * 0.8);
        // Hot core, brightest at the start of each loop.
        c = c + Colour{1.0, 0.9, 0.8} * (dm::exp(-r * r * 60.0) * (0.45 + 0.35 * dm::cos(phase)));
        // Petal shimmer between star and ring.
        double petals = dm::pow(std::max(0.0, dm::cos(a * 10.0 - phase)), 8.0) * dm::exp(-(r - 0.52) * (r - 0.52) * 120.0);
        c = c + Colour{0.3, 0.5, 1.0} * (petals * 0.35);
        return c * quadVignette(X, Y, screenAspect);
    });
}

std::vector<Canvas> makeFlipbook()
{
    std::vector<Canvas> frames;
    for (int k = 0; k < flipbookFrameCount; ++k)
        frames.push_back(flipbookFrame(k));
    return frames;
}

std::vector<Picture> makePictures()
{
    std::vector<Picture> out;
    out.push_back({"rederovu.jpg", mysticPicture(), screenAspect});
    out.push_back({"z0_m.jpg", chromeEnvironment(), 1.0});
    out.push_back({"qel-logo.jpg", logoPicture(), screenAspect});
    out.push_back({"wis.jpg", washPicture(), screenAspect});
    out.push_back({"ohmy.jpg", haloPicture(), screenAspect});
    out.push_back({"sukellus.jpg", divePicture(), screenAspect});
    out.push_back({"feeding.jpg", feedingPicture(), 1.0});
    out.push_back({"bg.jpg", backdropPicture(), screenAspect});
    out.push_back({"greets.jpg", greetsPicture(), 5.268 / 2.0});
    out.push_back({"crd-cod.jpg", creditPicture("CODE", "realtime effects & engine", 0.55), screenAspect});
    out.push_back({"crd-3d.jpg", creditPicture("3D", "meshes & camera paths", 0.08), screenAspect});
    out.push_back({"crd-gfx.jpg", creditPicture("GRAPHICS", "textures & pictures", 0.82), screenAspect});
    out.push_back({"crd-mzk.jpg", creditPicture("MUSIC", "soundtrack & synthesis", 0.33), screenAspect});
    return out;
}
