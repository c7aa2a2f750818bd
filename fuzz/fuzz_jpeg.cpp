// fuzz_jpeg.cpp -- libFuzzer target: any bytes as a JPEG through the decoder behind
// loadTexture (no GL). Built with fatal errors returning here instead of ending the process.
#include "assets/jpeg.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    // A side limit keeps each run short; the decoder's own byte limit still applies.
    RgbImage* image = decodeJpegStream(file, "fuzz input", 2048);
    std::fclose(file);
    if (image) {
        if (image->rowBytes != 3 * image->width || image->width <= 0 || image->height <= 0)
            std::abort();
        volatile unsigned sum = 0;
        size_t bytes = static_cast<size_t>(image->rowBytes) * static_cast<size_t>(image->height);
        for (size_t i = 0; i < bytes; i += 61)
            sum = sum + image->pixels[i];
        sum = sum + image->pixels[bytes - 1];
        freeRgbImage(image);
    }
    return 0;
}
