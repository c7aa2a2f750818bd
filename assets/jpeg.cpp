// jpeg.cpp -- placeholder until the JPEG loader lands.
#include "assets/jpeg.h"

RgbImage* decodeJpegFile(const char*) { return nullptr; }
void loadTexture(uint32_t*, const char*, int32_t) {}
