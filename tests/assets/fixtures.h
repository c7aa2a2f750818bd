// fixtures.h -- small files made on the spot for the asset tests: JPEGs through libjpeg's
// compressor, 3DS chunk streams byte by byte, stdout and stderr captured into a string, and
// raw sound read back.
#pragma once
#include "tools/makedata/chunkbytes.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Writes a baseline JPEG at quality 95. components: 1 (grey), 3 (RGB in, YCbCr in the file)
// or 4 (CMYK, written with an Adobe marker and the inks inverted, as Photoshop does).
// pixels: width * height * components bytes, top row first.
void writeJpeg(const std::string& path, int width, int height, int components, const std::vector<uint8_t>& pixels);

// A width x height picture of one colour.
void writeSolidJpeg(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b);

// An Ogg Vorbis file of frames sample frames: a cosine on each channel (440 Hz left,
// 660 Hz right), starting at its peak so the first sample is far from silence. The same
// bytes on every run (fixed serial number, deterministic encoder).
void writeOggTone(const std::string& path, int rate, int channels, int frames);

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Runs body with stdout (stderr) going to a file and returns everything written to it.
std::string captureStdout(const std::function<void()>& body);
std::string captureStderr(const std::function<void()>& body);

// A raw file of 16-bit stereo samples in host order (what SDL's disk driver and parec write),
// whole sample frames only.
std::vector<int16_t> readStereoSamples(const std::string& path);

// A fresh, empty folder under the test's working directory, named after the running test.
std::string freshFolder(const std::string& suffix = "");

// Every data file the show loads, as tiny pictures (each its own colour, see fixtureColour),
// and small meshes; without the soundtrack. root/data/... is made.
void writeShowFixtures(const std::string& root);
// The colour of fixture picture number i: slots 1...14 are 1...14, flipbook frames 101...128.
void fixtureColour(int i, uint8_t rgb[3]);

