// gltest.h -- what GL tests share: a headless OpenGL context with a 640x480 back buffer
// bound, the show's projection, pixel read-back, and PNG dumps of failing pictures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Makes a headless compatibility context current (once per process) with a 640x480
// RGBA8 + 16-bit depth framebuffer bound, the 90 degree 4:3 projection, the identity
// modelview, texturing on, depth test on with GL_LEQUAL and a black clear colour;
// resets that state on every call. False (with the reason on stderr) if no GL is available.
bool testGlContext();

// RGB bytes of a rectangle of the current read buffer, top row first.
std::vector<uint8_t> readPixelsRgb(int x, int y, int width, int height);

// RGB pixel at window coordinates (x right, y up from the bottom).
struct Rgb { int r, g, b; };
Rgb pixelAt(int x, int y);

// Draws the texture untransformed over the whole viewport of 640x480 (blend, depth test
// and texture generation off, white colour), puts the matrices back as they were, and
// returns the centre pixel.
Rgb drawTextureFullScreen(uint32_t texture);

// Texels of level 0 of a texture as RGB, row t = 0 first.
std::vector<uint8_t> textureRgb(uint32_t texture, int& width, int& height);

// A texture from RGB bytes (row t = 0 first), linear filters, no mipmaps.
uint32_t makeTextureRgb(int width, int height, const uint8_t* rgb);

// Writes the whole 640x480 back buffer to <test output folder>/<name>.png and returns the path;
// call it when a pixel test fails so the picture can be looked at.
std::string dumpBackBuffer(const std::string& name);

// Folder of the data root (holding data/), from the build.
const char* testDataRoot();
// The team's shared test files (../shared/testdata beside the source tree, or
// LASIKO_TESTDATA), or null when this machine has none.
const char* sharedTestData();
// Skips the calling test when the shared test files are not on this machine.
#define SKIP_WITHOUT_SHARED_TESTDATA() \
    if (!sharedTestData())             \
    GTEST_SKIP() << "no shared test files here (set LASIKO_TESTDATA to their folder)"
