// makedata.h -- the parts of the data generator: pictures, flipbook, meshes, soundtrack and
// the contact sheet, each made in memory and then written under <folder>/data.
#pragma once
#include "assets/startup.h"
#include "tools/makedata/canvas.h"
#include <cstdint>
#include <string>
#include <vector>

// One picture of the texture bank. displayAspect is the width/height of the quad the show
// draws it on, so the contact sheet can show it as it appears (square files shown on 4:3
// quads carry text pre-squeezed to 0.75 of its width).
struct Picture {
    std::string file; // relative to the data folder, e.g. "greets.jpg"
    Canvas canvas;
    double displayAspect;
};

// The thirteen picture files, in the order of the texture bank (rederovu.jpg, which the
// bank loads twice, once).
std::vector<Picture> makePictures();
// The flipbook frames (flipbookFrameCount of the show's start-up); frame k (0-based) is
// the show's flipbookFileName(k + 1). Periodic: the last frame leads back into the first
// as smoothly as any frame into the next.
std::vector<Canvas> makeFlipbook();
// Frame k of the flipbook at an arbitrary (fractional) frame position, for checks.
Canvas flipbookFrame(double frame);

// A triangle mesh as written to a 3DS file (file axes: z up).
struct MeshData {
    std::string file;       // e.g. "kiere.3ds"
    std::string objectName; // under 20 characters
    std::string material;   // material name
    uint8_t diffuse[3];
    std::vector<float> xyz;      // 3 per vertex
    std::vector<float> uv;       // 2 per vertex
    std::vector<uint16_t> faces; // 3 per triangle
};
std::vector<MeshData> makeMeshes();
// The whole file: main chunk with version, editor (mesh version, material, master scale,
// one object with its trimesh) and a small keyframer chunk.
std::vector<uint8_t> encode3ds(const MeshData& mesh);

// The soundtrack as 44100 Hz stereo floats.
constexpr int soundRate = 44100;
struct Soundtrack {
    std::vector<float> left, right;
};
Soundtrack synthesiseSoundtrack();
// Ogg Vorbis, VBR quality 0.4, fixed stream serial number. False on I/O failure.
bool writeOggVorbis(const std::string& path, const Soundtrack& song);
// Section boundaries in seconds (where the music changes), for the sheet and checks.
std::vector<double> soundtrackSections();

// A PNG showing every picture with its name, the flipbook, the meshes from the orbit
// camera's height and, when given, the soundtrack's loudness over time.
bool writeContactSheet(const std::string& path, const std::vector<Picture>& pictures,
                       const std::vector<Canvas>& flipbook, const std::vector<MeshData>& meshes,
                       const Soundtrack* song);

// data/.generated, the record of a complete run: one line a file written (CRC-32, size,
// name relative to root). Removed before writing, written after a complete run, so an
// interrupted or partial run leaves none.
void removeManifest(const std::string& root);
bool writeManifest(const std::string& root, const std::vector<std::string>& files);
// Empty when root/data holds every file of the manifest with its size and checksum;
// otherwise why not ("data/wis.jpg is missing").
std::string manifestMismatch(const std::string& root);
