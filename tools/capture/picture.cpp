// picture.cpp -- scaling the captured picture up for PNG frames and stills.
#include "tools/capture/picture.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Four source positions and weights for each destination position along one axis. The
// cubic is Keys' with a = -0.6, the curve ffmpeg's bicubic scaler uses by default; samples
// past the edge repeat the edge.
struct Taps {
    int at[4];
    float weight[4];
};

float cubic(float x)
{
    const float a = -0.6f;
    x = std::fabs(x);
    if (x < 1)
        return ((a + 2) * x - (a + 3)) * x * x + 1;
    if (x < 2)
        return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
    return 0;
}

std::vector<Taps> axisTaps(int from, int to)
{
    std::vector<Taps> taps(static_cast<size_t>(to));
    for (int d = 0; d < to; ++d) {
        // Pixel centres line up: destination centre d + 0.5 is source position (d + 0.5) * from / to.
        float position = (d + 0.5f) * float(from) / float(to) - 0.5f;
        int base = int(std::floor(position));
        float sum = 0;
        for (int i = 0; i < 4; ++i) {
            int s = base - 1 + i;
            taps[d].at[i] = std::clamp(s, 0, from - 1);
            taps[d].weight[i] = cubic(position - float(s));
            sum += taps[d].weight[i];
        }
        for (float& w : taps[d].weight)
            w /= sum;
    }
    return taps;
}

uint8_t toByte(float v)
{
    return uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

}  // namespace

void placePicture(const uint8_t* in, int width, int height, const PictureLayout& layout, ScaleMode mode,
                  std::vector<uint8_t>& out)
{
    const size_t stride = size_t(layout.width) * 3;
    out.assign(stride * layout.height, 0);
    uint8_t* origin = out.data() + size_t(layout.y) * stride + size_t(layout.x) * 3;
    if (mode == ScaleMode::sharp) {
        // Whole blocks: each source row becomes one scaled row, copied down the block.
        int sx = layout.w / width, sy = layout.h / height;
        for (int y = 0; y < height; ++y) {
            uint8_t* row = origin + size_t(y) * sy * stride;
            const uint8_t* source = in + size_t(y) * width * 3;
            for (int x = 0; x < width; ++x)
                for (int r = 0; r < sx; ++r)
                    std::memcpy(row + (size_t(x) * sx + r) * 3, source + size_t(x) * 3, 3);
            for (int r = 1; r < sy; ++r)
                std::memcpy(row + size_t(r) * stride, row, size_t(layout.w) * 3);
        }
        return;
    }
    // Across first (every source row to the new width), then down.
    std::vector<Taps> across = axisTaps(width, layout.w), down = axisTaps(height, layout.h);
    std::vector<float> wide(size_t(layout.w) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = in + size_t(y) * width * 3;
        float* row = wide.data() + size_t(y) * layout.w * 3;
        for (int x = 0; x < layout.w; ++x)
            for (int c = 0; c < 3; ++c) {
                float v = 0;
                for (int i = 0; i < 4; ++i)
                    v += across[x].weight[i] * source[across[x].at[i] * 3 + c];
                row[x * 3 + c] = v;
            }
    }
    for (int y = 0; y < layout.h; ++y) {
        uint8_t* row = origin + size_t(y) * stride;
        const Taps& t = down[y];
        const float* rows[4];
        for (int i = 0; i < 4; ++i)
            rows[i] = wide.data() + size_t(t.at[i]) * layout.w * 3;
        for (int x = 0; x < layout.w * 3; ++x)
            row[x] = toByte(t.weight[0] * rows[0][x] + t.weight[1] * rows[1][x] + t.weight[2] * rows[2][x] +
                            t.weight[3] * rows[3][x]);
    }
}
