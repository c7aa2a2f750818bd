// fixtures.cpp -- small files made on the spot for the asset tests.
#include "tests/assets/fixtures.h"
#include "tools/makedata/oggenc.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>
#include <jpeglib.h>
#include <cmath>

// Compresses one scanline per loop pass. next_scanline starts at 0 and each jpeg_write_scanlines
// call advances it by one, so pixels must hold height rows of width * components bytes, and source
// points at row next_scanline.
void writeJpeg(const std::string& path, int width, int height, int components, const std::vector<uint8_t>& pixels)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    // libjpeg's jpeg_set_defaults picks its settings from in_color_space, so the space is set
    // before that call. Any component count other than 1 or 3 is treated as CMYK.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * components);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* source = pixels.data() + static_cast<size_t>(cinfo.next_scanline) * row.size();
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = components == 4 ? static_cast<uint8_t>(255 - source[i]) : source[i];
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

void writeSolidJpeg(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
    }
    writeJpeg(path, width, height, 3, pixels);
}

void writeOggTone(const std::string& path, int rate, int channels, int frames)
{
    const double pi = 3.14159265358979323846;
    // All channel buffers are sized here before any pointer is taken, so the pointers pushed into
    // planes stay valid for the encode call. Channel c plays 440 + 220c Hz. Channel 0 has
    // amplitude 0.5 and the others 0.4, and since cos(0) = 1, channel 0 starts at 0.5.
    std::vector<std::vector<float>> tone(channels, std::vector<float>(frames));
    std::vector<const float*> planes;
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < frames; ++i)
            tone[c][i] = static_cast<float>((c == 0 ? 0.5 : 0.4) * std::cos(2 * pi * (440 + 220 * c) * i / rate));
        planes.push_back(tone[c].data());
    }
    std::string error;
    ASSERT_TRUE(encodeOggVorbis(path, rate, channels, 0.5f, planes.data(), frames, {}, error)) << error;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Runs body with file descriptor fd (flushed through stream) going to a temporary file.
std::string captureDescriptor(int fd, FILE* stream, const std::function<void()>& body)
{
    // This flush sends output buffered before the call to the real descriptor. The flush after
    // body moves body's buffered output into the capture file before dup2 puts the saved
    // descriptor back.
    std::fflush(stream);
    char name[] = "/tmp/lasiko-capture-XXXXXX";
    int capture = mkstemp(name);
    int saved = dup(fd);
    dup2(capture, fd);
    body();
    std::fflush(stream);
    dup2(saved, fd);
    close(saved);
    close(capture);
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(name);
    return text.str();
}

} // namespace

std::string captureStdout(const std::function<void()>& body) { return captureDescriptor(1, stdout, body); }

std::string captureStderr(const std::function<void()>& body) { return captureDescriptor(2, stderr, body); }

std::vector<int16_t> readStereoSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only whole four-byte frames are kept: 10 bytes give 10 / 4 * 2 = 4 samples (8 bytes), and
    // the last 2 bytes are dropped. The copy is byte for byte, so samples keep host order.
    std::vector<int16_t> samples(bytes.size() / 4 * 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::string freshFolder(const std::string& suffix)
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("fixture-") + info->test_suite_name() + "-" + info->name() + suffix;
    // A '/' in a suite or test name, as parameterized tests have, becomes '_' so the name stays a
    // single folder level.
    for (char& c : name)
        if (c == '/')
            c = '_';
    std::filesystem::path folder = std::filesystem::current_path() / name;
    // Removing whatever an earlier run left before recreating the folder is what makes it empty.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

// Each channel steps by its own factor modulo 256: i = 1 gives (67, 191, 229), and i = 101 gives
// (111, 187, 57).
void fixtureColour(int i, uint8_t rgb[3])
{
    // Well apart in every channel, so a wrong texture shows at once despite JPEG's losses.
    rgb[0] = static_cast<uint8_t>((i * 67) % 256);
    rgb[1] = static_cast<uint8_t>((i * 151 + 40) % 256);
    rgb[2] = static_cast<uint8_t>((i * 29 + 200) % 256);
}

void writeShowFixtures(const std::string& root)
{
    // Index 0 is never used, since both loops start at 1.
    static const char* const slots[15] = {nullptr, "rederovu", "z0_m", "qel-logo", "rederovu", "wis",
                                          "ohmy", "sukellus", "feeding", "bg", "greets",
                                          "crd-cod", "crd-3d", "crd-gfx", "crd-mzk"};
    std::filesystem::create_directories(root + "/data/lapio");
    uint8_t c[3];
    for (int i = 1; i <= 14; ++i) {
        fixtureColour(i == 4 ? 1 : i, c);  // slot 4 is the same file as slot 1
        writeSolidJpeg(root + "/data/" + slots[i] + ".jpg", 16, 16, c[0], c[1], c[2]);
    }
    for (int i = 1; i <= 28; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/data/lapio/lapio%02d.jpg", i);
        fixtureColour(100 + i, c);
        writeSolidJpeg(root + name, 16, 16, c[0], c[1], c[2]);
    }
    const char* meshes[3] = {"kiere", "torni", "alusta"};
    for (int m = 0; m < 3; ++m) {
        ChunkBytes b;
        // The four chunks opened on this line are closed by the four end() calls below, and each
        // chunk in between closes itself. A mesh holds vertices (0,0,0), (1,0,0) and (0,1,m),
        // three float pairs, and one face of indices 0, 1, 2 plus a value 7, so the meshes differ
        // only in the last vertex.
        b.begin(0x4D4D).begin(0x3D3D).begin(0x4000).text(meshes[m]).begin(0x4100);
        b.begin(0x4110).u16(3).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0).f32(1).f32(static_cast<float>(m)).end();
        b.begin(0x4140).u16(3).f32(0).f32(0).f32(1).f32(0).f32(0).f32(1).end();
        b.begin(0x4120).u16(1).u16(0).u16(1).u16(2).u16(7).end();
        b.end().end().end().end();
        writeFile(root + "/data/" + meshes[m] + ".3ds", b.bytes);
    }
}

