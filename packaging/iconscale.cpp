// iconscale.cpp -- area-averaging shrink of the logo's centred square to icon sizes.
#include "packaging/iconscale.h"
#include <algorithm>
#include <cmath>

namespace {

// Weights of source pixels [0, count) for output pixel `out` of `outCount`, as the
// covered length of each in source units: output pixel out spans [out*s, (out+1)*s).
void coverage(int out, int outCount, int count, std::vector<double>& weight, int& first)
{
    double scale = double(count) / outCount;
    double begin = out * scale;
    double end = (out + 1) * scale;
    first = int(std::floor(begin));
    int last = std::min(count - 1, int(std::ceil(end)) - 1);
    weight.clear();
    for (int i = first; i <= last; ++i) {
        double w = std::min(end, double(i + 1)) - std::max(begin, double(i));
        weight.push_back(w > 0 ? w : 0);
    }
}

}  // namespace

std::vector<uint8_t> squareIcon(const uint8_t* rgb, int width, int height, int side)
{
    std::vector<uint8_t> icon;
    if (!rgb || width <= 0 || height <= 0 || side <= 0)
        return icon;
    int square = std::min(width, height);
    int left = (width - square) / 2;
    int top = (height - square) / 2;
    icon.resize(size_t(side) * side * 3);
    std::vector<double> wx, wy;
    for (int y = 0; y < side; ++y) {
        int y0 = 0;
        coverage(y, side, square, wy, y0);
        for (int x = 0; x < side; ++x) {
            int x0 = 0;
            coverage(x, side, square, wx, x0);
            double sum[3] = {0, 0, 0};
            double total = 0;
            for (size_t j = 0; j < wy.size(); ++j) {
                const uint8_t* row = rgb + (size_t(top + y0 + int(j)) * width + left + x0) * 3;
                for (size_t i = 0; i < wx.size(); ++i) {
                    double w = wy[j] * wx[i];
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * row[i * 3 + c];
                    total += w;
                }
            }
            uint8_t* pixel = &icon[(size_t(y) * side + x) * 3];
            for (int c = 0; c < 3; ++c)
                pixel[c] = uint8_t(std::lround(std::clamp(sum[c] / total, 0.0, 255.0)));
        }
    }
    return icon;
}
