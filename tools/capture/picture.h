// picture.h -- the 640x480 picture placed in a larger frame for the PNG outputs, the way
// ffmpeg's scale and pad filters place it in the video.
#pragma once
#include "tools/capture/capture.h"
#include <cstdint>
#include <vector>

// Fills `out` (layout.width x layout.height rgb24) with black and the width x height rgb24
// picture `in` scaled into the layout's rectangle: by repeating each pixel (sharp; the
// rectangle a whole multiple of the picture) or with a bicubic filter (smooth).
void placePicture(const uint8_t* in, int width, int height, const PictureLayout& layout, ScaleMode mode,
                  std::vector<uint8_t>& out);
