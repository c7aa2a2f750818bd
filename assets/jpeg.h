// jpeg.h -- JPEG files into RGB images, and images into mipmapped textures.
#pragma once
#include <cstdint>
#include <cstdio>

struct RgbImage {
    int32_t rowBytes;
    int32_t width;
    int32_t height;
    unsigned char* pixels;
};

// Decodes a whole file into 8-bit RGB, rowBytes = 3 * width, top row first; greyscale,
// CMYK and YCCK files are converted. Null when the file cannot be opened (errno says why).
// A file that opens but cannot be decoded ends the process with status 1 after one line on
// stderr that names the file. The receiver frees the result with freeRgbImage.
RgbImage* decodeJpegFile(const char* path);

// Builds a mipmapped texture from a file into slots[index] and leaves it bound. A null path
// does nothing; a file that cannot be opened ends the process with status 1 and a line on
// stderr naming the file and the reason.
void loadTexture(uint32_t* slots, const char* path, int32_t index);

// loadTexture's upload: the picture with all its mipmap levels (GLU rescales sides that are
// not powers of two) into the bound texture, with the show's filters.
void uploadMipmappedRgb(const RgbImage& image);
// The decoder behind decodeJpegFile, on a stream opened by the caller (left open); name is
// only used in messages. maxSide > 0 refuses pictures with a longer side, before anything
// is allocated for the pixels; pictures over jpegMaxDecodedBytes are always refused.
RgbImage* decodeJpegStream(FILE* file, const char* name, int32_t maxSide);

void freeRgbImage(RgbImage* image);

// The largest decoded picture accepted, in bytes of RGB.
constexpr uint64_t jpegMaxDecodedBytes = 256ull << 20;

// Adobe-style CMYK (stored inverted, as Photoshop and ImageMagick write it) or plain CMYK
// as the library delivers it, four bytes a pixel, into RGB three bytes a pixel.
void cmykToRgb(const unsigned char* cmyk, unsigned char* rgb, int pixels, bool inverted);
