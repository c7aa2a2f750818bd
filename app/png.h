// png.h -- 8-bit RGB pictures to and from PNG files (libpng), for tests, tools and the capture.
#pragma once
#include <cstdint>
#include <vector>

// rgb: height rows of width * 3 bytes, top row first. False when the file cannot be written.
bool writePngRgb(const char* path, int width, int height, const uint8_t* rgb);

// Reads any 8-bit PNG as RGB (palette, grey and alpha are converted). False when the file
// is missing or not a PNG.
bool readPngRgb(const char* path, int& width, int& height, std::vector<uint8_t>& rgb);
