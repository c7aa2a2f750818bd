// png.cpp -- 8-bit RGB pictures to and from PNG files through libpng's simplified API.
#include "app/png.h"
#include <png.h>
#include <cstring>

bool writePngRgb(const char* path, int width, int height, const uint8_t* rgb)
{
    png_image image;
    // The record is zeroed because libpng's simplified API needs a cleared record with only the
    // version set before its first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // A stride of width * 3 means tightly packed rows.
    int ok = png_image_write_to_file(&image, path, 0, rgb, width * 3, nullptr);
    png_image_free(&image);
    return ok != 0;
}

bool readPngRgb(const char* path, int& width, int& height, std::vector<uint8_t>& rgb)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    image.format = PNG_FORMAT_RGB;
    // The size follows the format set just above, so it must come after it: 4 x 2 pixels gives 24
    // bytes.
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // The sizes are written only after a successful read.
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}
