// makedata_test.cpp -- the generated data/ read back through the show's own loaders, its 3DS
// chunk layout walked, the soundtrack decoded, and two runs compared byte for byte.
#include "app/png.h"
#include "assets/jpeg.h"
#include "assets/mesh3ds.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Folders made by this test process, removed when it ends.
struct TempFolders {
    // Paths returned by mkdtemp. The destructor removes each one recursively and passes an
    // error_code, so a folder that cannot be removed does not make the destructor throw.
    std::vector<fs::path> made;
    ~TempFolders()
    {
        for (const fs::path& p : made) {
            std::error_code ignored;
            fs::remove_all(p, ignored);
        }
    }
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, null-terminated
    // buffer rather than the string's own data. On failure this returns an empty path, and every
    // caller checks for that with empty().
    fs::path make()
    {
        std::string pattern = (fs::temp_directory_path() / "lasiko-makedata-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char* made_ = mkdtemp(buffer.data());
        if (!made_)
            return {};
        made.emplace_back(made_);
        return made.back();
    }
};
// One global instance, so every folder made by any test is removed when the process exits,
// including folders of runs that failed.
TempFolders temps;

// The executable and folder paths are quoted so they survive spaces, but the options are appended
// unquoted so the shell splits them into separate arguments. The raw std::system status is
// returned: nonzero means failure, and IfChangedRemakesMissingOrAlteredData decodes it with
// WEXITSTATUS. LASIKO_MAKEDATA has to be a string literal macro supplied by the build.
int runGenerator(const fs::path& folder, const std::string& options)
{
    std::string command = std::string("\"") + LASIKO_MAKEDATA + "\" \"" + folder.string() + "\" " + options;
    return std::system(command.c_str());
}

// One generation per set of options and test process (each test case runs in its own process).
fs::path generated(const std::string& options)
{
    // Keyed by the exact options string, so tests passing the same string share one folder. A
    // failed run is not stored, so a later call tries again.
    static std::map<std::string, fs::path> done;
    auto found = done.find(options);
    if (found != done.end())
        return found->second;
    fs::path folder = temps.make();
    // A failed run still leaves its folder in temps, so the folder is removed at exit like any
    // other.
    if (folder.empty() || runGenerator(folder, options) != 0)
        return {};
    done[options] = folder;
    return folder;
}

const std::string picturesOnly = "--skip-soundtrack";

// Reads the whole file. A missing file gives an empty vector because the stream fails before the
// first byte.
std::vector<uint8_t> readBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// rgb stays empty when decoding fails or the rows are padded, while width and height may still be
// filled in.
struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Copies pixels only when rows are tightly packed: a 256-wide image needs rowBytes 768. Otherwise
// rgb is left empty and the callers' size assertions fail. The decoder's image is released with
// freeRgbImage once it has been copied.
Decoded decode(const fs::path& p)
{
    Decoded d;
    RgbImage* image = decodeJpegFile(p.string().c_str());
    if (!image)
        return d;
    d.width = image->width;
    d.height = image->height;
    if (image->rowBytes == 3 * image->width)
        d.rgb.assign(image->pixels, image->pixels + static_cast<size_t>(image->rowBytes) * image->height);
    freeRgbImage(image);
    return d;
}

// Every byte of every channel is averaged, then divided by 255: all bytes at 128 give about 0.502.
// An empty image gives 0.
double meanLevel(const Decoded& d) // 0..1 over all channels
{
    double sum = 0.0;
    for (uint8_t v : d.rgb)
        sum += v;
    return d.rgb.empty() ? 0.0 : sum / d.rgb.size() / 255.0;
}

// Each pixel's level is (r+g+b)/765, in 0..1. The variance comes from mean of squares minus square
// of mean, and max with 0 keeps rounding from producing a negative value under the sqrt.
double luminanceSpread(const Decoded& d) // standard deviation of (r+g+b)/3, 0..1
{
    double sum = 0.0, sum2 = 0.0;
    size_t n = d.rgb.size() / 3;
    for (size_t i = 0; i < n; ++i) {
        double y = (d.rgb[i * 3] + d.rgb[i * 3 + 1] + d.rgb[i * 3 + 2]) / 765.0;
        sum += y;
        sum2 += y * y;
    }
    double mean = sum / n;
    return std::sqrt(std::max(0.0, sum2 / n - mean * mean));
}

// Zero-padded to two digits, relative to data/: k = 7 gives "lapio/lapio07.jpg".
std::string frameName(int k) // k = 1 ... 28
{
    char name[32];
    std::snprintf(name, sizeof name, "lapio/lapio%02d.jpg", k);
    return name;
}

// loadMesh3ds traces every value on stdout; keep it out of the test log.
bool loadMeshQuietly(Mesh& mesh, const fs::path& p)
{
    // Pending output is flushed first so that it is not lost to /dev/null. dup keeps a copy of
    // descriptor 1 for restoring later.
    std::fflush(stdout);
    int saved = dup(1);
    FILE* sink = std::fopen("/dev/null", "w");
    // Redirects only when both the copy and the sink succeeded; otherwise the mesh loads with
    // stdout as it is.
    if (saved >= 0 && sink)
        dup2(fileno(sink), 1);
    bool ok = loadMesh3ds(mesh, p.string().c_str());
    // Flushes again so the loader's buffered output reaches /dev/null before descriptor 1 points
    // back at the terminal.
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
    }
    if (sink)
        std::fclose(sink);
    return ok;
}

} // namespace

// Thirteen named pictures plus the 28 flipbook frames, each checked for its exact size, tightly
// packed RGB, and a luminance spread above 0.02 of full range.
TEST(MakeData, EveryPictureDecodesAsRgbAtItsSize)
{
    fs::path root = generated(picturesOnly);
    ASSERT_FALSE(root.empty()) << "the generator failed";
    struct Expected {
        std::string file;
        int width, height;
    };
    // rederovu.jpg doubles as a 256x256 offscreen target; greets.jpg matches its 2.634:1 quad.
    std::vector<Expected> table = {
        {"rederovu.jpg", 256, 256}, {"z0_m.jpg", 256, 256},     {"qel-logo.jpg", 512, 512}, {"wis.jpg", 512, 512},
        {"ohmy.jpg", 512, 512},     {"sukellus.jpg", 256, 256}, {"feeding.jpg", 256, 256},  {"bg.jpg", 256, 256},
        {"greets.jpg", 1024, 384},  {"crd-cod.jpg", 512, 512},  {"crd-3d.jpg", 512, 512},   {"crd-gfx.jpg", 512, 512},
        {"crd-mzk.jpg", 512, 512},
    };
    for (int k = 1; k <= 28; ++k)
        table.push_back({frameName(k), 256, 256});
    for (const Expected& e : table) {
        SCOPED_TRACE(e.file);
        Decoded d = decode(root / "data" / e.file);
        ASSERT_EQ(d.width, e.width);
        ASSERT_EQ(d.height, e.height);
        // This also fails when decode() left rgb empty for padded rows or an unreadable file.
        ASSERT_EQ(d.rgb.size(), static_cast<size_t>(e.width) * e.height * 3);
        EXPECT_GT(luminanceSpread(d), 0.02) << "a flat picture";
    }
}

TEST(MakeData, PicturesSuitTheirBlends)
{
    fs::path root = generated(picturesOnly);
    ASSERT_FALSE(root.empty()) << "the generator failed";
    fs::path data = root / "data";
    // Multiplied over the picture: mostly bright, nowhere near black.
    for (const char* file : {"wis.jpg", "ohmy.jpg"}) {
        SCOPED_TRACE(file);
        Decoded d = decode(data / file);
        ASSERT_FALSE(d.rgb.empty());
        // Mean above 0.6 of full range and no channel byte at or below 60 of 255.
        EXPECT_GT(meanLevel(d), 0.6);
        EXPECT_GT(*std::min_element(d.rgb.begin(), d.rgb.end()), 60);
    }
    // Added 350 times at 8% and tiled over meshes: dark on average, black along the edges
    // so no layer shows its rectangle.
    for (int k = 1; k <= 28; ++k) {
        SCOPED_TRACE(frameName(k));
        Decoded d = decode(data / frameName(k));
        ASSERT_EQ(d.width, 256);
        EXPECT_LT(meanLevel(d), 0.1);
        // Scans the four one-pixel borders (row 0, row 255, column 0, column 255) in every
        // channel. Index (row*256 + column)*3 + channel assumes 256 rows of 256: the last pixel of
        // row 255 sits at (255*256+255)*3.
        int brightest = 0;
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                brightest = std::max({brightest, int(d.rgb[(0 * 256 + i) * 3 + c]), int(d.rgb[(255 * 256 + i) * 3 + c]),
                                      int(d.rgb[(i * 256 + 0) * 3 + c]), int(d.rgb[(i * 256 + 255) * 3 + c])});
        EXPECT_LT(brightest, 12);
    }
}

TEST(MakeData, FlipbookLoopsWithoutAJump)
{
    fs::path root = generated(picturesOnly);
    ASSERT_FALSE(root.empty()) << "the generator failed";
    fs::path data = root / "data";
    std::vector<Decoded> frames;
    for (int k = 1; k <= 28; ++k)
        frames.push_back(decode(data / frameName(k)));
    // The mean absolute byte difference over all channel samples. With frames of equal size, a
    // 256x256 frame averages over 196608 bytes.
    auto difference = [&](const Decoded& a, const Decoded& b) {
        double sum = 0.0;
        for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i)
            sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
        return sum / a.rgb.size();
    };
    double steps = 0.0;
    for (int k = 0; k + 1 < 28; ++k)
        steps += difference(frames[k], frames[k + 1]);
    // The average of the 27 steps between neighbours. The wrap from frame 28 to frame 1 must lie
    // between half and one and a half of it: typical 2.0 allows a wrap in 1.0..3.0.
    double typical = steps / 27.0;
    double wrap = difference(frames[27], frames[0]);
    EXPECT_GT(typical, 0.05) << "the flipbook does not move";
    // Frame 28 runs into frame 1 like any frame into the next, not with a cut.
    EXPECT_LT(wrap, typical * 1.5);
    EXPECT_GT(wrap, typical * 0.5);
}

TEST(MakeData, MeshesLoadWithinCapacityAndStandWhereTheCameraLooks)
{
    fs::path root = generated(picturesOnly);
    ASSERT_FALSE(root.empty()) << "the generator failed";
    fs::path data = root / "data";
    struct Expected {
        const char* file;
        const char* name;
        double minTop, maxTop;       // highest z
        double minBottom, maxBottom; // lowest z
        double minReach, maxReach;   // largest distance from the z axis
    };
    // File z is up in the world; the camera circles at about 400 units and looks at heights 0..600.
    const Expected table[] = {
        {"kiere.3ds", "kiere", 400, 620, 0, 60, 150, 330},
        {"torni.3ds", "torni", 500, 650, -5, 5, 40, 120},
        {"alusta.3ds", "alusta", -10, 30, -120, -10, 250, 380},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.file);
        // The Mesh is allocated on the heap and zeroed, so any field the loader does not set reads
        // as zero.
        auto mesh = std::make_unique<Mesh>();
        std::memset(mesh.get(), 0, sizeof(Mesh));
        ASSERT_TRUE(loadMeshQuietly(*mesh, data / e.file));
        EXPECT_STREQ(mesh->name, e.name);
        EXPECT_GT(mesh->vertexCount, 100);
        EXPECT_LE(mesh->vertexCount, meshCapacity);
        EXPECT_GT(mesh->triangleCount, 100);
        EXPECT_LE(mesh->triangleCount, meshCapacity);
        // top and bottom start beyond any real height so the first vertex replaces both. reach is
        // the horizontal distance sqrt(x²+y²), because z is up.
        double top = -1e9, bottom = 1e9, reach = 0.0;
        bool textured = false;
        for (int v = 0; v < mesh->vertexCount; ++v) {
            const float* p = mesh->vertices[v];
            top = std::max(top, double(p[2]));
            bottom = std::min(bottom, double(p[2]));
            reach = std::max(reach, std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1]));
            ASSERT_TRUE(std::isfinite(mesh->texCoords[v][0]) && std::isfinite(mesh->texCoords[v][1]));
            // Becomes true once any vertex has a texture coordinate that differs from vertex 0's.
            textured = textured || mesh->texCoords[v][0] != mesh->texCoords[0][0] ||
                       mesh->texCoords[v][1] != mesh->texCoords[0][1];
        }
        EXPECT_TRUE(textured) << "all texture coordinates alike";
        EXPECT_GE(top, e.minTop);
        EXPECT_LE(top, e.maxTop);
        EXPECT_GE(bottom, e.minBottom);
        EXPECT_LE(bottom, e.maxBottom);
        EXPECT_GE(reach, e.minReach);
        EXPECT_LE(reach, e.maxReach);
        // Every corner index must be below vertexCount, and the ASSERT stops at the first bad one.
        for (int t = 0; t < mesh->triangleCount; ++t)
            for (int c = 0; c < 3; ++c)
                ASSERT_LT(mesh->triangles[t][c], mesh->vertexCount) << "triangle " << t;
    }
}

// Walks a chunk's children between [begin, end): each must fit, and together they must fill
// the parent exactly. Collects every ID seen.
static bool walkChunks(const std::vector<uint8_t>& b, size_t begin, size_t end, std::vector<uint16_t>& ids,
                       std::string& problem)
{
    // Each chunk has a 6-byte header: a little-endian 16-bit ID and a 32-bit length that includes
    // the header. IDs are pushed parent before children, which the order test relies on.
    size_t at = begin;
    while (at < end) {
        if (end - at < 6) {
            problem = "a chunk header is cut at " + std::to_string(at);
            return false;
        }
        uint16_t id = uint16_t(b[at] | b[at + 1] << 8);
        // The top byte is widened to uint32_t before shifting by 24 so the shift cannot overflow
        // int.
        uint32_t length = uint32_t(b[at + 2] | b[at + 3] << 8 | b[at + 4] << 16 | uint32_t(b[at + 5]) << 24);
        // A length below 6 would leave next at or before the body start, so the loop would stop
        // advancing. A length larger than the space left would run past the parent.
        if (length < 6 || length > end - at) {
            problem = "chunk " + std::to_string(id) + " at " + std::to_string(at) + " does not fit its parent";
            return false;
        }
        ids.push_back(id);
        size_t body = at + 6, next = at + length;
        switch (id) {
        // Chunks whose whole body consists of sub-chunks.
        case 0x4D4D: case 0x3D3D: case 0x4100: case 0xAFFF: case 0xA010: case 0xA020: case 0xA030:
        case 0xA040: case 0xA200: case 0xB000:
            if (!walkChunks(b, body, next, ids, problem))
                return false;
            break;
        // The body starts with a null-terminated name, counted up to the null or the chunk end.
        // Names of 20 or more characters are rejected, and the children start just after the
        // terminator.
        case 0x4000: { // name, then sub-chunks
            size_t n = body;
            while (n < next && b[n] != 0)
                ++n;
            if (n - body >= 20) {
                problem = "object name of 20 characters or more";
                return false;
            }
            if (!walkChunks(b, n + 1, next, ids, problem))
                return false;
            break;
        }
        case 0x4120: { // faces, then sub-chunks
            // A 16-bit face count followed by 8 bytes per face, with sub-chunks after that: 200
            // faces put the children at body+2+1600.
            size_t count = b[body] | b[body + 1] << 8;
            if (!walkChunks(b, body + 2 + count * 8, next, ids, problem))
                return false;
            break;
        }
        // A 16-bit count followed by fixed-size entries (12 bytes for 0x4110, 8 for 0x4140) must
        // fill the body exactly. For example, 150 entries of 0x4110 need 2+1800 body bytes, so a
        // chunk length of 1808.
        case 0x4110: case 0x4140: { // counted lists fill their chunk exactly
            size_t count = b[body] | b[body + 1] << 8;
            if (2 + count * (id == 0x4110 ? 12 : 8) != length - 6) {
                problem = "list chunk " + std::to_string(id) + " length does not match its count";
                return false;
            }
            break;
        }
        // Any other ID is a leaf; its body is skipped unread.
        default:
            break;
        }
        at = next;
    }
    return true;
}

TEST(MakeData, MeshFilesFollowTheExporterChunkLayout)
{
    fs::path root = generated(picturesOnly);
    ASSERT_FALSE(root.empty()) << "the generator failed";
    fs::path data = root / "data";
    for (const char* file : {"kiere.3ds", "torni.3ds", "alusta.3ds"}) {
        SCOPED_TRACE(file);
        std::vector<uint8_t> bytes = readBytes(data / file);
        std::vector<uint16_t> ids;
        std::string problem;
        ASSERT_TRUE(walkChunks(bytes, 0, bytes.size(), ids, problem)) << problem;
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ids.front(), 0x4D4D);
        // The index of the first occurrence of an ID, or ids.size() when it is absent, which the
        // EXPECT_LT below reports as missing.
        auto position = [&](uint16_t id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
        const uint16_t expectedOrder[] = {0x4D4D, 0x0002, 0x3D3D, 0x3D3E, 0xAFFF, 0xA000, 0xA020, 0x0100, 0x4000,
                                          0x4100, 0x4110, 0x4140, 0x4160, 0x4120, 0x4130, 0x4150, 0xB000};
        // Starts at -1 so the first ID may sit at index 0. Each following ID must first appear
        // strictly later, which checks nesting and sibling order together because of the
        // parent-first collection.
        long previous = -1;
        for (uint16_t id : expectedOrder) {
            long at = position(id);
            EXPECT_LT(at, long(ids.size())) << "chunk " << std::hex << id << " missing";
            EXPECT_GT(at, previous) << "chunk " << std::hex << id << " out of order";
            previous = at;
        }
    }
}

TEST(MakeData, SoundtrackIsLongStereoAndLoopsQuietly)
{
    fs::path root = generated("--soundtrack-only");
    ASSERT_FALSE(root.empty()) << "the generator failed";
    fs::path song = root / "data" / "driftsong.ogg";
    OggVorbis_File vf;
    // ov_fopen returns 0 on success. ov_info with -1 describes the whole stream.
    ASSERT_EQ(ov_fopen(song.string().c_str(), &vf), 0);
    vorbis_info* info = ov_info(&vf, -1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->rate, 44100);
    EXPECT_EQ(info->channels, 2);
    EXPECT_GE(ov_time_total(&vf, -1), 215.0);

    // Loudness per stretch of the show: never silent, never clipped.
    std::vector<double> sumSquares(22, 0.0);
    std::vector<long> counts(22, 0);
    // firstAbs starts at -1 to mark that no frame has been read yet.
    double peak = 0.0, firstAbs = -1.0, lastAbs = 0.0, tailPeak = 0.0;
    long frame = 0;
    // The total length in frames per channel; the decode loop must reach exactly this.
    const long total = static_cast<long>(ov_pcm_total(&vf, -1));
    for (;;) {
        float** pcm;
        int section;
        // Returns frames per channel, laid out as pcm[channel][i]. Zero at the end and negative on
        // error both stop the loop, and the frame == total check catches an early stop.
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n <= 0)
            break;
        for (long i = 0; i < n; ++i, ++frame) {
            double l = pcm[0][i], r = pcm[1][i];
            double a = std::max(std::fabs(l), std::fabs(r));
            peak = std::max(peak, a);
            if (firstAbs < 0.0)
                firstAbs = a;
            lastAbs = a;
            // The last 8820 frames, which is 0.2 s at 44100 Hz.
            if (frame >= total - 44100 / 5)
                tailPeak = std::max(tailPeak, a);
            size_t bucket = std::min<size_t>(21, frame / (44100 * 10));
            sumSquares[bucket] += (l * l + r * r) * 0.5;
            ++counts[bucket];
        }
    }
    ov_clear(&vf);
    EXPECT_EQ(frame, total);
    EXPECT_LT(peak, 0.99) << "clipping";
    EXPECT_GT(peak, 0.5) << "far too quiet";
    for (size_t b = 0; b < 21; ++b) { // 10-second stretches up to 210 s
        // Power in dB from the mean square: a mean square of 0.01 gives -20 dB, inside -40..-6.
        // The 1e-20 keeps log10 away from zero, and max(1, count) avoids dividing by zero.
        double rmsDb = 10.0 * std::log10(sumSquares[b] / std::max(1L, counts[b]) + 1e-20);
        EXPECT_GT(rmsDb, -40.0) << "silent around " << b * 10 << " s";
        EXPECT_LT(rmsDb, -6.0) << "too loud around " << b * 10 << " s";
    }
    // The loop joins silence to silence: no click where the end runs into the start.
    EXPECT_LT(firstAbs, 0.01);
    EXPECT_LT(lastAbs, 0.01);
    EXPECT_LT(tailPeak, 0.01);
}

// Lists the relative names of a's regular files and counts b's. Equal counts plus every a file
// existing in b with identical bytes means both trees hold the same set of files.
static void expectSameTrees(const fs::path& a, const fs::path& b)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(a))
        if (entry.is_regular_file())
            names.push_back(fs::relative(entry.path(), a).string());
    size_t countB = 0;
    for (const auto& entry : fs::recursive_directory_iterator(b))
        countB += entry.is_regular_file();
    EXPECT_EQ(names.size(), countB);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(b / name));
        EXPECT_TRUE(readBytes(a / name) == readBytes(b / name)) << "differs between runs";
    }
}

TEST(MakeData, PicturesAndMeshesAreByteIdenticalOnEveryRun)
{
    fs::path first = generated(picturesOnly);
    // A fresh folder run directly rather than through generated(), so the output really is
    // produced a second time.
    fs::path second = temps.make();
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(runGenerator(second, picturesOnly), 0);
    // Counts entries directly inside data/ without recursing: 13 pictures, 3 meshes and the lapio
    // folder that holds the 28 frames.
    EXPECT_EQ(std::distance(fs::directory_iterator(first / "data"), fs::directory_iterator()), 13 + 3 + 1);
    expectSameTrees(first / "data", second / "data");
}

TEST(MakeData, SoundtrackIsByteIdenticalOnEveryRun)
{
    fs::path first = generated("--soundtrack-only");
    fs::path second = temps.make();
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(runGenerator(second, "--soundtrack-only"), 0);
    expectSameTrees(first / "data", second / "data");
}

TEST(MakeData, ContactSheetIsWritten)
{
    fs::path folder = temps.make();
    fs::path sheet = folder / "sheet.png";
    // The sheet path is quoted because it comes from the temp folder. Both options go to the same
    // shell command.
    ASSERT_EQ(runGenerator(folder, "--skip-soundtrack --contact-sheet \"" + sheet.string() + "\""), 0);
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(readPngRgb(sheet.string().c_str(), width, height, rgb));
    EXPECT_GE(width, 1000);
    EXPECT_GE(height, 800);
}

TEST(MakeData, BadArgumentsFailWithoutWriting)
{
    // Each option set must make the generator exit nonzero without writing rederovu.jpg. Every set
    // gets a fresh folder so a file left by one cannot mask another.
    for (const char* options : {"--no-such-option", "--skip-soundtrack --soundtrack-only", "extra-folder",
                                "--contact-sheet", "--if-changed --skip-soundtrack", "--check --if-changed"}) {
        SCOPED_TRACE(options);
        fs::path folder = temps.make();
        EXPECT_NE(runGenerator(folder, options), 0);
        EXPECT_FALSE(fs::exists(folder / "data" / "rederovu.jpg"));
    }
}

// What the build relies on: --check tells whether data/ is exactly what the generator
// made (every file there with its size and checksum), --if-changed leaves such a data/
// alone and makes it again, byte for byte, when it is not.
TEST(MakeData, IfChangedRemakesMissingOrAlteredData)
{
    fs::path root = temps.make();
    ASSERT_FALSE(root.empty());
    // Starting from an empty folder, --if-changed must make everything, the soundtrack included.
    ASSERT_EQ(runGenerator(root, "--if-changed"), 0);
    ASSERT_TRUE(fs::exists(root / "data" / "driftsong.ogg")) << "--if-changed made nothing in an empty folder";
    // Keys are relative to root, so they begin with "data/". Both restore and the final comparison
    // use them.
    std::map<std::string, std::vector<uint8_t>> pristine;
    for (const auto& entry : fs::recursive_directory_iterator(root / "data"))
        if (entry.is_regular_file())
            pristine[fs::relative(entry.path(), root).string()] = readBytes(entry.path());
    ASSERT_EQ(pristine.size(), 13u + 28u + 3u + 1u + 1u) << "the pictures, flipbook, meshes, soundtrack, manifest";
    // Rewrites every recorded file, recreating removed ones, so each case starts from the
    // generated contents. It also renews every file's time, which the first case checks --check
    // ignores.
    auto restore = [&] {
        for (const auto& [name, bytes] : pristine) {
            std::ofstream out(root / name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    };
    // Opened for reading and writing without truncation, so one byte changes and the size stays
    // the same.
    auto overwriteAt = [&](const char* file, long at, char byte) {
        std::fstream f(root / file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(at);
        f.put(byte);
    };

    // The shell sends the generator's stderr to why.txt so the reason text can be searched.
    const std::string check = "--check 2>" + (root / "why.txt").string();
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string reason;  // empty: data/ is intact
    } cases[] = {
        {"untouched, files only stamped anew",
         [&] { fs::last_write_time(root / "data/wis.jpg", fs::file_time_type::clock::now()); }, ""},
        {"a flipbook frame removed", [&] { fs::remove(root / "data/lapio/lapio07.jpg"); },
         "data/lapio/lapio07.jpg is missing"},
        {"the soundtrack removed", [&] { fs::remove(root / "data/driftsong.ogg"); }, "data/driftsong.ogg is missing"},
        {"a mesh altered, same size", [&] { overwriteAt("data/kiere.3ds", 100, 'X'); },
         "data/kiere.3ds has been altered"},
        {"a picture cut short", [&] { fs::resize_file(root / "data/greets.jpg", 1000); },
         "data/greets.jpg has been altered"},
        {"a damaged manifest", [&] { overwriteAt("data/.generated", 0, 'z'); }, "data/.generated is damaged"},
        {"no manifest", [&] { fs::remove(root / "data/.generated"); }, "data/.generated is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore();
        c.damage();
        int status = runGenerator(root, check);
        std::ifstream in(root / "why.txt");
        std::string why((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // std::system returns -1 when no shell could be started. WEXITSTATUS then gives the exit
        // code: 0 for intact data, 1 when a reason is expected.
        EXPECT_NE(status, -1);
        EXPECT_EQ(WEXITSTATUS(status), c.reason.empty() ? 0 : 1) << why;
        if (!c.reason.empty()) {
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        }
    }

    // Intact: nothing is written again. A file missing: all of data/ comes back as it was.
    restore();
    // Every file is stamped a day back, so any rewrite by --if-changed would show up as a changed
    // time.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const auto& [name, bytes] : pristine)
        fs::last_write_time(root / name, old);
    ASSERT_EQ(runGenerator(root, "--if-changed"), 0);
    for (const auto& [name, bytes] : pristine)
        EXPECT_EQ(fs::last_write_time(root / name), old) << name << " was written again without need";
    // With one frame gone, --if-changed must bring back all of data/ with the first run's bytes,
    // after which --check passes again.
    fs::remove(root / "data/lapio/lapio07.jpg");
    ASSERT_EQ(runGenerator(root, "--if-changed"), 0);
    for (const auto& [name, bytes] : pristine) {
        ASSERT_TRUE(fs::exists(root / name)) << name << " was not made again";
        EXPECT_TRUE(readBytes(root / name) == bytes) << name << " differs from the first run";
    }
    EXPECT_EQ(runGenerator(root, "--check"), 0);
}
