// regressions_test.cpp -- inputs that once made a fuzz target fail, loaded the normal way:
// meshes read without a fault, pictures load or end the process with status 1.
#include "assets/jpeg.h"
#include "assets/mesh3ds.h"
#include "tests/assets/fixtures.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <sys/wait.h>

namespace {
// This collects files whose extension matches exactly, so a ".3DS" file is left out; a missing
// folder gives an empty list, and the order is the one the directory gives.
std::vector<std::string> inputs(const char* folder, const char* extension)
{
    std::vector<std::string> found;
    std::filesystem::path dir = std::filesystem::path(LASIKO_FUZZ_REGRESSIONS) / folder;
    if (std::filesystem::is_directory(dir))
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == extension)
                found.push_back(entry.path().string());
    return found;
}
} // namespace

TEST(FuzzRegressions, MeshesLoad)
{
    const std::vector<std::string> kept = inputs("mesh3ds", ".3ds");
    if (kept.empty())
        GTEST_SKIP() << "no 3DS input kept in fuzz/regressions/mesh3ds";
    for (const std::string& path : kept) {
        auto mesh = std::make_unique<Mesh>(Mesh{});
        bool ok = false;
        // The trace is discarded; only the answer and the counts are checked.
        captureStdout([&] { ok = loadMesh3ds(*mesh, path.c_str()); });
        EXPECT_TRUE(ok) << path;
        // Whatever the input, the counts must stay within the arrays' capacity.
        EXPECT_LE(mesh->vertexCount, meshCapacity) << path;
        EXPECT_LE(mesh->triangleCount, meshCapacity) << path;
    }
}

TEST(FuzzRegressionsDeathTest, PicturesLoadOrEndTheProcess)
{
    // In threadsafe style, each death test re-runs the test binary in a child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::string> kept = inputs("jpeg", ".jpg");
    if (kept.empty())
        GTEST_SKIP() << "no JPEG input kept in fuzz/regressions/jpeg";
    for (const std::string& path : kept) {
        // The predicate accepts a normal exit with status 0 or 1, and the empty message pattern
        // accepts any standard error output.
        EXPECT_EXIT(
            {
                freeRgbImage(decodeJpegFile(path.c_str()));
                std::fprintf(stderr, "decoded\n");
                std::exit(0);
            },
            [](int status) { return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1); },
            "")
            << path;
    }
}
