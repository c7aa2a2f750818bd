// makeicon.cpp -- lasiko-makeicon LOGO.jpg SIDE OUT.png: the menu icon, made at build time
// from the generated logo picture, so the icon always shows the show's own logo.
#include "app/png.h"
#include "assets/jpeg.h"
#include "packaging/iconscale.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: lasiko-makeicon LOGO.jpg SIDE OUT.png\n");
        return 2;
    }
    char* end = nullptr;
    long side = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || side < 1 || side > 1024) {
        std::fprintf(stderr, "lasiko-makeicon: '%s' is not an icon size from 1 to 1024\n", argv[2]);
        return 2;
    }
    RgbImage* logo = decodeJpegFile(argv[1]);
    if (!logo) {
        std::fprintf(stderr, "lasiko-makeicon: cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::vector<uint8_t> icon = squareIcon(logo->pixels, logo->width, logo->height, int(side));
    freeRgbImage(logo);
    if (!writePngRgb(argv[3], int(side), int(side), icon.data())) {
        std::fprintf(stderr, "lasiko-makeicon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
