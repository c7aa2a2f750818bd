// detmath.h -- sine, exponential, logarithm and friends built from + - * / and floor only,
// so the generated data comes out bit-identical whatever libm or CPU the generator runs on.
#pragma once
#include <cmath>
#include <cstdint>

namespace dm {

constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 6.28318530717958647692;

inline double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double mix(double a, double b, double t) { return a + (b - a) * t; }
inline double smoothstep(double e0, double e1, double x)
{
    double t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
inline double fract(double x) { return x - std::floor(x); }

// sin and cos of r in [-pi/4, pi/4]: Taylor series to the 17th/16th power, error < 1e-16.
inline double sinKernel(double r)
{
    double r2 = r * r;
    double p = 1.0 / 355687428096000.0;              // 1/17!
    p = p * r2 - 1.0 / 1307674368000.0;              // 1/15!
    p = p * r2 + 1.0 / 6227020800.0;
    p = p * r2 - 1.0 / 39916800.0;
    p = p * r2 + 1.0 / 362880.0;
    p = p * r2 - 1.0 / 5040.0;
    p = p * r2 + 1.0 / 120.0;
    p = p * r2 - 1.0 / 6.0;
    return r + r * r2 * p;
}
inline double cosKernel(double r)
{
    double r2 = r * r;
    double p = 1.0 / 20922789888000.0;               // 1/16!
    p = p * r2 - 1.0 / 87178291200.0;
    p = p * r2 + 1.0 / 479001600.0;
    p = p * r2 - 1.0 / 3628800.0;
    p = p * r2 + 1.0 / 40320.0;
    p = p * r2 - 1.0 / 720.0;
    p = p * r2 + 1.0 / 24.0;
    p = p * r2 - 0.5;
    return 1.0 + r2 * p;
}

// Quadrant reduction with a two-part pi/2 (Cody-Waite); accurate for |x| up to about 1e6.
inline double sinQuadrant(double x, int shift)
{
    constexpr double pio2Hi = 1.57079632673412561417;
    constexpr double pio2Lo = 6.07710050650619224932e-11;
    double k = std::floor(x * (2.0 / pi) + 0.5);
    double r = (x - k * pio2Hi) - k * pio2Lo;
    int q = (static_cast<int>(static_cast<int64_t>(k) & 3) + shift) & 3;
    switch (q) {
    case 0: return sinKernel(r);
    case 1: return cosKernel(r);
    case 2: return -sinKernel(r);
    default: return -cosKernel(r);
    }
}
inline double sin(double x) { return sinQuadrant(x, 0); }
inline double cos(double x) { return sinQuadrant(x, 1); }

inline double exp(double x)
{
    if (x < -700.0)
        return 0.0;
    if (x > 700.0)
        x = 700.0;
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    double k = std::floor(x * 1.44269504088896338700 + 0.5);
    double r = (x - k * ln2Hi) - k * ln2Lo;          // |r| <= 0.35
    // Horner with the reciprocal factorials up to 1/12!.
    static constexpr double inv[13] = {1.0, 1.0, 1.0 / 2, 1.0 / 6, 1.0 / 24, 1.0 / 120, 1.0 / 720,
                                       1.0 / 5040, 1.0 / 40320, 1.0 / 362880, 1.0 / 3628800,
                                       1.0 / 39916800, 1.0 / 479001600};
    double p = inv[12];
    for (int n = 11; n >= 0; --n)
        p = p * r + inv[n];
    return std::ldexp(p, static_cast<int>(k));
}

inline double log(double x)
{
    if (x <= 0.0)
        return -745.0;
    int e;
    double m = std::frexp(x, &e);                    // x = m * 2^e, m in [0.5, 1)
    if (m < 0.70710678118654752440) {
        m *= 2.0;
        e -= 1;
    }
    double s = (m - 1.0) / (m + 1.0);                // |s| < 0.1716
    double s2 = s * s;
    double p = 0.0;
    for (int n = 23; n >= 1; n -= 2)
        p = p * s2 + 1.0 / n;
    return 2.0 * s * p + e * 0.69314718055994530942;
}

inline double pow(double a, double b) { return a <= 0.0 ? 0.0 : exp(b * log(a)); }

inline double tanh(double x)
{
    if (x > 20.0)
        return 1.0;
    if (x < -20.0)
        return -1.0;
    double e = exp(2.0 * x);
    return (e - 1.0) / (e + 1.0);
}

inline double atan(double x)
{
    bool neg = x < 0.0;
    if (neg)
        x = -x;
    bool inverted = x > 1.0;
    if (inverted)
        x = 1.0 / x;
    // Shift by pi/6 so the series argument stays below tan(pi/12).
    bool shifted = x > 0.26794919243112270;
    constexpr double sqrt3 = 1.73205080756887729353;
    if (shifted)
        x = (x * sqrt3 - 1.0) / (sqrt3 + x);
    double x2 = x * x;
    double p = 0.0;
    for (int n = 31; n >= 1; n -= 2)
        p = p * (-x2) + 1.0 / n;                     // alternating series, |x| < 0.268
    double r = x * p;
    if (shifted)
        r += pi / 6.0;
    if (inverted)
        r = pi / 2.0 - r;
    return neg ? -r : r;
}

inline double atan2(double y, double x)
{
    if (x > 0.0)
        return atan(y / x);
    if (x < 0.0)
        return y >= 0.0 ? atan(y / x) + pi : atan(y / x) - pi;
    return y > 0.0 ? pi / 2.0 : (y < 0.0 ? -pi / 2.0 : 0.0);
}

} // namespace dm
