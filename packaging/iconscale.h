// iconscale.h -- the arithmetic of the menu icon: a picture shrunk to a square by averaging
// the area each icon pixel covers, so the small sizes stay smooth and keep the logo's tones.
#pragma once
#include <cstdint>
#include <vector>

// The centred square of a width x height RGB picture (rows top first, 3 bytes a pixel),
// shrunk or stretched to side x side. Each output pixel is the mean of the source area it
// covers, partly covered source pixels weighted by their covered fraction; rounded to nearest.
std::vector<uint8_t> squareIcon(const uint8_t* rgb, int width, int height, int side);
