// install_test.cpp -- the arithmetic behind the installed tree: the menu icon shrunk from
// the logo, and the data folder the tools find beside themselves.
#include "packaging/iconscale.h"
#include "tools/common/datadir.h"
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A grey picture (R = G = B = value) from rows of values, top row first.
std::vector<uint8_t> grey(const std::vector<std::vector<int>>& rows)
{
    std::vector<uint8_t> rgb;
    for (const auto& row : rows)
        for (int v : row)
            rgb.insert(rgb.end(), {uint8_t(v), uint8_t(v), uint8_t(v)});
    return rgb;
}

}  // namespace

TEST(SquareIcon, AveragesTheAreaEachIconPixelCovers)
{
    struct Case {
        const char* name;
        std::vector<std::vector<int>> picture;
        int side;
        std::vector<std::vector<int>> icon;
    };
    const Case cases[] = {
        {"halving averages 2x2 blocks",
         {{0, 100, 10, 10}, {200, 100, 10, 50}, {255, 255, 0, 0}, {255, 255, 0, 1}},
         2,
         {{100, 20}, {255, 0}}},
        // 3 -> 2: icon pixel 0 covers source [0, 1.5): pixel 0 whole, pixel 1 half.
        // (9*1 + 90*.5 + 90*.5 + 0*.25) / 2.25 = 44; the centre pixel is shared by all four.
        {"fractional cover weighs the shared pixels",
         {{9, 90, 9}, {90, 0, 90}, {9, 90, 9}},
         2,
         {{44, 44}, {44, 44}}},
        {"a wide picture gives its centred square, not its edges",
         {{255, 255, 10, 30, 255, 255}, {255, 255, 50, 70, 255, 255}},
         1,
         {{40}}},
        {"a tall picture the same way",
         {{0, 0}, {100, 100}, {200, 200}, {0, 0}},
         1,
         {{150}}},
        {"one pixel stretched stays itself", {{77}}, 3, {{77, 77, 77}, {77, 77, 77}, {77, 77, 77}}},
        {"rounded to nearest", {{0, 1}, {1, 1}}, 1, {{1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> picture = grey(c.picture);
        int height = int(c.picture.size());
        int width = int(c.picture[0].size());
        std::vector<uint8_t> icon = squareIcon(picture.data(), width, height, c.side);
        EXPECT_EQ(icon, grey(c.icon));
    }
}

TEST(SquareIcon, KeepsColoursApartAndAUniformPictureUniformAtEverySize)
{
    // 512 to 48 covers 10.67 source pixels per icon pixel: every weight is fractional.
    std::vector<uint8_t> picture;
    for (int i = 0; i < 512 * 512; ++i)
        picture.insert(picture.end(), {200, 16, 99});
    for (int side : {48, 64, 128}) {
        SCOPED_TRACE(side);
        std::vector<uint8_t> icon = squareIcon(picture.data(), 512, 512, side);
        ASSERT_EQ(icon.size(), size_t(side) * side * 3);
        for (size_t i = 0; i < icon.size(); i += 3)
            ASSERT_EQ((std::vector<int>{icon[i], icon[i + 1], icon[i + 2]}), (std::vector<int>{200, 16, 99}))
                << "pixel " << i / 3;
    }
}

TEST(SquareIcon, RefusesWhatIsNotAPicture)
{
    uint8_t pixel[3] = {1, 2, 3};
    EXPECT_TRUE(squareIcon(nullptr, 1, 1, 4).empty());
    EXPECT_TRUE(squareIcon(pixel, 0, 1, 4).empty());
    EXPECT_TRUE(squareIcon(pixel, 1, -1, 4).empty());
    EXPECT_TRUE(squareIcon(pixel, 1, 1, 0).empty());
}

TEST(InstalledData, FoundFromTheProgramsFolderUnderAnyPrefix)
{
    struct Case {
        const char* program;
        const char* root;
    };
    const Case cases[] = {
        {"/usr/games/lasiko-capture", "/usr/share/games/lasiko"},
        {"/usr/local/games/lasiko-bench", "/usr/local/share/games/lasiko"},
        {"/tmp/unpacked/usr/games/lasiko-capture", "/tmp/unpacked/usr/share/games/lasiko"},
        {"/opt/x/./games/lasiko-bench", "/opt/x/share/games/lasiko"},
        {"lasiko-capture", ""},  // no folder to start from
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(installedDataRootFor(c.program), c.root);
    }
}

TEST(InstalledData, AFolderHoldingDataWinsOverTheFallback)
{
    namespace fs = std::filesystem;
    fs::path scratch = fs::temp_directory_path() / ("lasiko-datadir-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch / "with" / "data");
    fs::create_directories(scratch / "without" / "other");
    // A file called data is not a data folder.
    fs::create_directories(scratch / "file");
    { FILE* f = std::fopen((scratch / "file" / "data").c_str(), "w"); ASSERT_TRUE(f); std::fclose(f); }
    // This test program is not installed, so nothing is found beside it either.
    EXPECT_EQ(chooseDataRoot("test", (scratch / "with").string(), "FALLBACK"), (scratch / "with").string());
    EXPECT_EQ(chooseDataRoot("test", (scratch / "without").string(), "FALLBACK"), "FALLBACK");
    EXPECT_EQ(chooseDataRoot("test", (scratch / "file").string(), "FALLBACK"), "FALLBACK");
    fs::remove_all(scratch);
}
