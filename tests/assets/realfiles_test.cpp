// realfiles_test.cpp -- 3DS and JPEG files written by other programs: every mesh reads
// with the counts its own chunks give, every picture loads as RGB or ends the process
// with a message that names it; nothing crashes or hangs.
#include "assets/jpeg.h"
#include "assets/mesh3ds.h"
#include "tests/assets/fixtures.h"
#include "tests/support/gltest.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <regex>
#include <sys/wait.h>

namespace {

struct TraceSums {
    long vertices = 0, polygons = 0, mappings = 0, vertexLines = 0, faceLines = 0;
    long lastVertices = -1, lastPolygons = -1;
};

TraceSums sumTrace(const std::string& trace)
{
    TraceSums s;
    std::regex line("(Number of vertices|Number of polygons): ([0-9]+)");
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), line); it != std::sregex_iterator(); ++it) {
        long n = std::stol((*it)[2]);
        if ((*it)[1] == "Number of vertices") {
            s.vertices += n;
            s.lastVertices = n;
        } else {
            s.polygons += n;
            s.lastPolygons = n;
        }
    }
    for (size_t at = trace.find("Mapping list u"); at != std::string::npos; at = trace.find("Mapping list u", at + 1))
        ++s.mappings;
    for (size_t at = trace.find("Vertices list z"); at != std::string::npos; at = trace.find("Vertices list z", at + 1))
        ++s.vertexLines;
    for (size_t at = trace.find("Face flags"); at != std::string::npos; at = trace.find("Face flags", at + 1))
        ++s.faceLines;
    return s;
}

} // namespace

TEST(RealFiles, MeshesReadWithTheirOwnCounts)
{
    SKIP_WITHOUT_SHARED_TESTDATA();
    // Sums over all triangle meshes of each file, as other readers count them.
    struct Case {
        const char* file;
        long vertices, faces, mappings;
    } cases[] = {
        {"CameraRollAnim.3ds", 26, 12, 26},
        {"CameraRollAnimWithChildObject.3ds", 52, 24, 52},
        {"RotatingCube.3DS", 26, 12, 26},
        {"TargetCameraAnim.3ds", 26, 12, 26},
        {"cube_with_diffuse_texture.3DS", 32, 12, 32},
        {"cubes_with_alpha.3DS", 130, 60, 130},
        {"fels.3ds", 386, 768, 0},
        {"test1.3ds", 288, 108, 288},
        {"testFormatDetection", 762, 1368, 0},
        {"empty.3ds", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = std::string(sharedTestData()) + "/3ds/" + c.file;
        ASSERT_TRUE(std::filesystem::exists(path));
        auto mesh = std::make_unique<Mesh>(Mesh{});
        bool ok = false;
        std::string trace = captureStdout([&] { ok = loadMesh3ds(*mesh, path.c_str()); });
        EXPECT_TRUE(ok);
        TraceSums s = sumTrace(trace);
        EXPECT_EQ(s.vertices, c.vertices);
        EXPECT_EQ(s.polygons, c.faces);
        EXPECT_EQ(s.mappings, c.mappings);
        EXPECT_EQ(s.vertexLines, c.vertices) << "every vertex read";
        EXPECT_EQ(s.faceLines, c.faces) << "every face read";
        // The mesh holds the last list of each kind.
        EXPECT_EQ(mesh->vertexCount, s.lastVertices < 0 ? 0 : s.lastVertices);
        EXPECT_EQ(mesh->triangleCount, s.lastPolygons < 0 ? 0 : s.lastPolygons);
        for (int i = 0; i < mesh->triangleCount; ++i)
            for (int k = 0; k < 3; ++k)
                ASSERT_LT(mesh->triangles[i][k], mesh->vertexCount) << "triangle " << i;
        if (c.vertices == 0) {
            EXPECT_EQ(trace, "");
        }
    }
}

// Each picture in a child process: either it becomes a texture of its size, or the process
// ends with status 1 and a line naming the file. Which one is known for each file.
TEST(RealFilesDeathTest, EveryPictureLoadsOrEndsTheProcessNamingIt)
{
    SKIP_WITHOUT_SHARED_TESTDATA();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* file;
        int width, height;  // 0 x 0: the library cannot decode it
    } cases[] = {
        {"ljt_testorig.jpg", 227, 149},
        {"ljt_testimgint.jpg", 227, 149},
        {"ljt_testimgari.jpg", 227, 149},
        {"ljt_monkey12.jpg", 0, 0},
        {"made_testorig_cmyk.jpg", 227, 149},
        {"made_testorig_gray.jpg", 227, 149},
        {"derived_testorig_truncated_half.jpg", 227, 149},
        {"derived_testorig_truncated_in_header.jpg", 0, 0},
        {"jd_16bit-qtables.jpg", 1, 1},
        {"jd_extraneous-data.jpg", 16, 16},
        {"jd_grayscale_16x24_sampling2x2.jpg", 16, 24},
        {"jd_non-interleaved-mcu.jpg", 64, 16},
        {"jd_partial_progressive.jpg", 4, 4},
        {"jd_progressive-missing-ac.jpg", 8, 8},
        {"jd_progressive-missing-dc.jpg", 8, 8},
        {"jd_progressive3.jpg", 650, 470},
        {"jd_restarts.jpg", 33, 33},
        {"jd_rgb.jpg", 500, 333},
        {"jd_ycck.jpg", 500, 333},
        {"jdcrash_dc-predictor-overflow.jpg", 144, 144},
        {"jdcrash_empty.jpg", 0, 0},
        {"jdcrash_invalid-dimensions.jpg", 0, 0},
        {"jdcrash_max_size.jpg", 0, 0},
        {"jdcrash_missing-frame-image-1410.jpg", 0, 0},
        {"jdcrash_missing-sof.jpg", 0, 0},
        {"jdcrash_missing-sos.jpg", 0, 0},
        {"jdcrash_multiple-0xff-before-eoi.jpg", 640, 480},
        {"jdcrash_null_height.jpg", 0, 0},
    };
    // Every file of the folder is in the table.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(sharedTestData()) + "/jpeg")) {
        ++files;
        bool listed = false;
        for (const Case& c : cases)
            listed = listed || entry.path().filename() == c.file;
        EXPECT_TRUE(listed) << entry.path() << " is new: add it to the table";
    }
    EXPECT_EQ(files, std::size(cases));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = std::string(sharedTestData()) + "/jpeg/" + c.file;
        auto loadAndReport = [&] {
            if (!testGlContext())
                std::exit(3);
            uint32_t slot = 0;
            loadTexture(&slot, path.c_str(), 0);
            // Check the decode on its own as well: RGB, tightly packed rows.
            RgbImage* image = decodeJpegFile(path.c_str());
            std::fprintf(stderr, "loaded %s as %d x %d, %s\n", c.file, image->width, image->height,
                         image->rowBytes == 3 * image->width && slot != 0 ? "RGB" : "not RGB");
            freeRgbImage(image);
            std::exit(0);
        };
        if (c.width > 0) {
            std::string expected = std::string("loaded ") + c.file + " as " + std::to_string(c.width) + " x " +
                                   std::to_string(c.height) + ", RGB";
            EXPECT_EXIT(loadAndReport(), testing::ExitedWithCode(0), expected);
        } else {
            EXPECT_EXIT(loadAndReport(), testing::ExitedWithCode(1), std::string("lasiko: .*") + c.file + ": ");
        }
    }
}
