// jpeg_test.cpp -- JPEG decoding into RGB and mipmapped textures: orientation, odd widths,
// other colour spaces, and the way missing, broken and oversized files end the process.
#include "assets/jpeg.h"
#include "platform/gl.h"
#include "tests/assets/fixtures.h"
#include "tests/support/gltest.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>

namespace {

// Deleter that lets Image own a decoded picture and release it through freeRgbImage when it leaves
// scope, including when an ASSERT returns early.
struct FreeImage {
    void operator()(RgbImage* image) const { freeRgbImage(image); }
};
using Image = std::unique_ptr<RgbImage, FreeImage>;

// sharedTestData() can be null, so every caller checks it or skips first.
std::string shared(const std::string& name) { return std::string(sharedTestData()) + "/jpeg/" + name; }

// Mean absolute difference per byte of two equally sized pictures.
double meanDifference(const uint8_t* a, const uint8_t* b, size_t bytes)
{
    double sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / static_cast<double>(bytes);
}

// Top 16 rows red, bottom 16 rows blue, so orientation cannot be mistaken.
std::vector<uint8_t> redOverBlue(int width, int height)
{
    // Green stays 0 from the zero fill, so the picture holds only pure red and pure blue.
    std::vector<uint8_t> p(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* px = &p[(static_cast<size_t>(y) * width + x) * 3];
            px[0] = y < height / 2 ? 255 : 0;
            px[2] = y < height / 2 ? 0 : 255;
        }
    return p;
}

} // namespace

TEST(Jpeg, ColourFileDecodesTopRowFirstAndUploadsUpright)
{
    ASSERT_TRUE(testGlContext());
    std::string dir = freshFolder();
    writeJpeg(dir + "/rb.jpg", 64, 32, 3, redOverBlue(64, 32));

    Image image(decodeJpegFile((dir + "/rb.jpg").c_str()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 32);
    EXPECT_EQ(image->rowBytes, 3 * 64);
    // These are pixel x = 10 on row 0 and on row 31. The loose 240 and 15 bounds leave room for
    // JPEG's losses at quality 95.
    const uint8_t* top = image->pixels + 3 * 10;
    const uint8_t* bottom = image->pixels + 31 * image->rowBytes + 3 * 10;
    EXPECT_GT(top[0], 240);
    EXPECT_LT(top[2], 15);
    EXPECT_LT(bottom[0], 15);
    EXPECT_GT(bottom[2], 240);

    // Only slots[1] may change, and the zeros on either side show that nothing else in the array
    // is written.
    uint32_t slots[3] = {0, 0, 0};
    loadTexture(slots, (dir + "/rb.jpg").c_str(), 1);
    ASSERT_NE(slots[1], 0u);
    EXPECT_EQ(slots[0], 0u);
    EXPECT_EQ(slots[2], 0u);
    GLint bound, alignment, minFilter, magFilter;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(static_cast<uint32_t>(bound), slots[1]);
    EXPECT_EQ(alignment, 4);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(magFilter, GL_LINEAR);

    int w, h;
    std::vector<uint8_t> texels = textureRgb(slots[1], w, h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 32);
    // A power-of-two picture goes up unscaled: level 0 is the decoded picture itself.
    EXPECT_EQ(texels, std::vector<uint8_t>(image->pixels, image->pixels + 64 * 32 * 3));
    GLint levels = 0;
    // Level 5 of a 64 x 32 texture is 64 >> 5 = 2 texels wide and 32 >> 5 = 1 high, so a width of
    // 2 there shows the levels were built down that far.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 5, GL_TEXTURE_WIDTH, &levels);
    EXPECT_EQ(levels, 2) << "the mipmap chain reaches down to level 5";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(Jpeg, OddWidthUploadsWithoutShearing)
{
    ASSERT_TRUE(testGlContext());
    if (sharedTestData()) {
        Image reference(decodeJpegFile(shared("ljt_testorig.jpg").c_str()));
        ASSERT_TRUE(reference);
        // 227 pixels of 3 bytes give 681-byte rows. 681 is not a multiple of 4, the row stride an
        // unpack alignment of 4 assumes.
        EXPECT_EQ(reference->width, 227);
        EXPECT_EQ(reference->height, 149);
        EXPECT_EQ(reference->rowBytes, 681);
    }

    // Left half white, right half black: rows read with a 4-byte stride would drift one
    // pixel per row and put the edge far to the side at the bottom.
    std::string dir = freshFolder();
    std::vector<uint8_t> halves(227 * 149 * 3);
    for (int y = 0; y < 149; ++y)
        for (int x = 0; x < 227; ++x)
            for (int c = 0; c < 3; ++c)
                halves[(y * 227 + x) * 3 + c] = x < 113 ? 255 : 0;
    writeJpeg(dir + "/halves.jpg", 227, 149, 3, halves);
    uint32_t slot = 0;
    loadTexture(&slot, (dir + "/halves.jpg").c_str(), 0);
    int w, h;
    std::vector<uint8_t> texels = textureRgb(slot, w, h);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    // The texture size is only checked to be nonzero, since an odd-sized picture may be scaled on
    // upload. Sampling at a quarter and three quarters of the width stays clear of the edge at any
    // scale.
    for (int y : {0, h / 2, h - 1}) {
        EXPECT_GT(texels[(y * w + w / 4) * 3], 200) << "row " << y;
        EXPECT_LT(texels[(y * w + 3 * w / 4) * 3], 50) << "row " << y;
    }
    GLint alignment;
    // An alignment of 4 after loading shows the odd-width upload left no changed unpack setting
    // behind.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
}

TEST(Jpeg, OtherColourSpacesArriveAsRgb)
{
    SKIP_WITHOUT_SHARED_TESTDATA();
    Image colour(decodeJpegFile(shared("ljt_testorig.jpg").c_str()));
    ASSERT_TRUE(colour);
    // 681 * 149 bytes is the whole colour picture. The grey loop walks the same count, which
    // relies on the 227-pixel width and 3-byte pixels asserted just below.
    size_t bytes = 681 * 149;

    // Greyscale: three equal channels, close to the luminance of the colour original.
    Image grey(decodeJpegFile(shared("made_testorig_gray.jpg").c_str()));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->rowBytes, 3 * grey->width);
    ASSERT_EQ(grey->width, 227);
    for (size_t i = 0; i < bytes; i += 3) {
        ASSERT_EQ(grey->pixels[i], grey->pixels[i + 1]) << i;
        ASSERT_EQ(grey->pixels[i], grey->pixels[i + 2]) << i;
    }

    // CMYK of the same picture: close to the colour decode, not its negative.
    Image cmyk(decodeJpegFile(shared("made_testorig_cmyk.jpg").c_str()));
    ASSERT_TRUE(cmyk);
    ASSERT_EQ(cmyk->width, 227);
    ASSERT_EQ(cmyk->height, 149);
    EXPECT_EQ(cmyk->rowBytes, 681);
    // A mean error under 12 per byte allows for two lossy encodings, while a negative would be far
    // off on most bytes.
    EXPECT_LT(meanDifference(cmyk->pixels, colour->pixels, bytes), 12.0);

    Image ycck(decodeJpegFile(shared("jd_ycck.jpg").c_str()));
    ASSERT_TRUE(ycck);
    EXPECT_EQ(ycck->rowBytes, 3 * ycck->width);

    // Our own fixtures: grey and an Adobe (inverted) four-component file of known colours.
    std::string dir = freshFolder();
    writeJpeg(dir + "/grey.jpg", 16, 16, 1, std::vector<uint8_t>(256, 90));
    std::vector<uint8_t> inks(16 * 16 * 4);
    for (size_t i = 0; i < inks.size(); i += 4) {
        // writeJpeg stores four-component input inverted, so the decoder has to undo that for red
        // to come back.
        inks[i + 1] = 255;  // magenta and yellow ink, no cyan, no black: red
        inks[i + 2] = 255;
    }
    writeJpeg(dir + "/red-cmyk.jpg", 16, 16, 4, inks);
    struct Case {
        const char* file;
        int r, g, b;
    } cases[] = {{"grey.jpg", 90, 90, 90}, {"red-cmyk.jpg", 255, 0, 0}};
    for (const Case& c : cases) {
        Image image(decodeJpegFile((dir + "/" + c.file).c_str()));
        ASSERT_TRUE(image) << c.file;
        EXPECT_EQ(image->rowBytes, 48) << c.file;
        // This is pixel (8, 8) of the 16 x 16 picture: 8 rows of 48 bytes plus 8 pixels of 3 bytes
        // is byte 408.
        const uint8_t* p = image->pixels + 8 * 48 + 8 * 3;
        EXPECT_NEAR(p[0], c.r, 4) << c.file;
        EXPECT_NEAR(p[1], c.g, 4) << c.file;
        EXPECT_NEAR(p[2], c.b, 4) << c.file;
    }
}

TEST(Jpeg, CmykConversionTable)
{
    struct Case {
        uint8_t in[4];
        bool inverted;
        uint8_t out[3];
    } cases[] = {
        {{0, 0, 0, 0}, false, {255, 255, 255}},     // no ink: white
        {{0, 0, 0, 255}, false, {0, 0, 0}},         // full black
        {{255, 0, 0, 0}, false, {0, 255, 255}},     // cyan
        {{255, 255, 255, 255}, true, {255, 255, 255}},  // inverted: no ink
        {{255, 0, 0, 255}, true, {255, 0, 0}},      // inverted magenta + yellow: red
        {{128, 255, 255, 128}, true, {64, 128, 128}},
    };
    // For inverted input, the expected values fit each stored channel times the stored fourth one,
    // divided by 255. In the last row, 128 * 128 / 255 ≈ 64 and 255 * 128 / 255 = 128.
    for (const Case& c : cases) {
        uint8_t rgb[3];
        cmykToRgb(c.in, rgb, 1, c.inverted);
        EXPECT_EQ(rgb[0], c.out[0]);
        EXPECT_EQ(rgb[1], c.out[1]);
        EXPECT_EQ(rgb[2], c.out[2]);
    }
}

TEST(Jpeg, OneFileIntoTwoSlotsGivesTwoNamesWithEqualContents)
{
    ASSERT_TRUE(testGlContext());
    std::string dir = freshFolder();
    writeJpeg(dir + "/rb.jpg", 64, 32, 3, redOverBlue(64, 32));
    uint32_t slots[5] = {0, 0, 0, 0, 0};
    // These are five fresh names. Slot 4's name is then bound so it is a real texture object, and
    // glIsTexture can tell whether it survives loadTexture replacing it.
    glGenTextures(5, slots);
    uint32_t before = slots[4];
    glBindTexture(GL_TEXTURE_2D, before);  // a name becomes a texture object once bound
    loadTexture(slots, (dir + "/rb.jpg").c_str(), 1);
    loadTexture(slots, (dir + "/rb.jpg").c_str(), 4);
    EXPECT_NE(slots[1], slots[4]);
    EXPECT_NE(slots[4], before) << "a slot that held a name gets a new one";
    EXPECT_TRUE(glIsTexture(before)) << "the old name is not deleted";
    int w1, h1, w4, h4;
    std::vector<uint8_t> one = textureRgb(slots[1], w1, h1);
    std::vector<uint8_t> four = textureRgb(slots[4], w4, h4);
    EXPECT_EQ(w1, w4);
    EXPECT_EQ(h1, h4);
    EXPECT_EQ(one, four);
}

TEST(Jpeg, NullPathLeavesSlotAndBindingAlone)
{
    ASSERT_TRUE(testGlContext());
    GLuint other;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    uint32_t slots[2] = {7, 9};
    // A null path must return before touching the slot or the GL binding: slot 1 keeps 9, and
    // other stays bound.
    loadTexture(slots, nullptr, 1);
    EXPECT_EQ(slots[1], 9u);
    GLint bound;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), other);
}

TEST(Jpeg, MissingFileGivesNullWhenDecodingAlone)
{
    // Decoding alone reports a missing file by returning null, while loadTexture on a missing file
    // ends the process, as the death test below expects.
    EXPECT_EQ(decodeJpegFile("no/such/picture.jpg"), nullptr);
}

// The show cannot go on without a picture: each of these ends the process with status 1
// and one line on stderr that names the file.
TEST(JpegDeathTest, UnusableFilesEndTheProcessNamingTheFile)
{
    // The threadsafe style re-runs the test binary up to the death statement instead of forking
    // this process. Each child therefore makes its own GL context before calling loadTexture.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string dir = freshFolder();
    writeFile(dir + "/garbage.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
    std::string garbage = dir + "/garbage.jpg";

    EXPECT_EXIT(
        {
            testGlContext();
            uint32_t slot;
            loadTexture(&slot, "data/wis.jpg", 0);
        },
        testing::ExitedWithCode(1), "lasiko: cannot open data/wis.jpg: No such file or directory");
    EXPECT_EXIT(
        {
            testGlContext();
            uint32_t slot;
            loadTexture(&slot, garbage.c_str(), 0);
        },
        testing::ExitedWithCode(1), "lasiko: .*garbage.jpg: Not a JPEG file");
    // Unlike a missing file, a file that is not a JPEG ends the process even when only decoding.
    EXPECT_EXIT(decodeJpegFile(garbage.c_str()), testing::ExitedWithCode(1), "garbage.jpg: Not a JPEG file");
    if (sharedTestData()) {
        EXPECT_EXIT(decodeJpegFile(shared("jdcrash_max_size.jpg").c_str()), testing::ExitedWithCode(1),
                    "lasiko: .*jdcrash_max_size.jpg: ");
    }

    // A header claiming 10000 x 10000 pixels (300 MB of RGB) is refused before allocating.
    writeJpeg(dir + "/huge.jpg", 8, 8, 3, std::vector<uint8_t>(8 * 8 * 3, 50));
    std::vector<uint8_t> bytes;
    {
        FILE* f = std::fopen((dir + "/huge.jpg").c_str(), "rb");
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    size_t sof = 0;
    // This scans for the 0xFF 0xC0 baseline frame marker, and sof + 9 < size keeps bytes up to sof
    // + 8 in range. Two length bytes and one precision byte follow the marker, then height at sof
    // + 5 and width at sof + 7, both big-endian.
    while (sof + 9 < bytes.size() && !(bytes[sof] == 0xFF && bytes[sof + 1] == 0xC0))
        ++sof;
    ASSERT_LT(sof + 9, bytes.size());
    // 10000 >> 8 = 39 and 10000 & 255 = 16, and 39 * 256 + 16 = 10000.
    bytes[sof + 5] = 10000 >> 8;  // height
    bytes[sof + 6] = 10000 & 255;
    bytes[sof + 7] = 10000 >> 8;  // width
    bytes[sof + 8] = 10000 & 255;
    writeFile(dir + "/huge.jpg", bytes);
    EXPECT_EXIT(decodeJpegFile((dir + "/huge.jpg").c_str()), testing::ExitedWithCode(1),
                "huge.jpg: Picture of 10000 x 10000 pixels is too large to decode");
}

TEST(JpegDeathTest, PictureLargerThanTheLargestTextureIsRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(testGlContext());
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    ASSERT_GT(maxSide, 0);
    std::string dir = freshFolder();
    std::string tall = dir + "/tall.jpg";
    // This greyscale picture is one row taller than GL_MAX_TEXTURE_SIZE yet small enough to
    // decode, so the refusal tested is the texture side check. The height is matched as [0-9]+
    // because it depends on the driver.
    writeJpeg(tall, 8, maxSide + 1, 1, std::vector<uint8_t>(static_cast<size_t>(8) * (maxSide + 1), 128));
    EXPECT_EXIT(
        {
            testGlContext();
            uint32_t slot;
            loadTexture(&slot, tall.c_str(), 0);
        },
        testing::ExitedWithCode(1), "tall.jpg: Picture of 8 x [0-9]+ pixels exceeds the largest texture side");
}
