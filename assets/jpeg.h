// jpeg.h -- JPEG files into RGB images, and images into mipmapped textures.
#pragma once
#include <cstdint>

struct RgbImage {
    int32_t rowBytes;
    int32_t width;
    int32_t height;
    unsigned char* pixels;
};

RgbImage* decodeJpegFile(const char* path);
void loadTexture(uint32_t* slots, const char* path, int32_t index);
