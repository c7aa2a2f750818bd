// jpeg.cpp -- decodes JPEG files with libjpeg (6b interface) and turns them into
// mipmapped GL textures with GLU.
#include "assets/jpeg.h"
#include "platform/gl.h"
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

// The decompression record's layout and the calls below are those of the 6b interface.
static_assert(JPEG_LIB_VERSION == 62, "libjpeg with the version 62 interface expected");

namespace {

// Our own fatal messages, numbered after the library's so they go through its error path.
enum {
    msgTooLargeForTexture = 1000,
    msgTooManyBytes,
    msgUnsupportedComponents,
};
const char* const addonMessages[] = {
    "Picture of %d x %d pixels exceeds the largest texture side of %d",
    "Picture of %d x %d pixels is too large to decode (over %d MiB)",
    "Unsupported picture with %d colour components",
};

// The library's standard error manager with the file's name beside it, so every message
// says which picture it is about. What a recovery needs to free sits here as well: the
// pixel buffer is ours, not the library's pool.
struct NamedErrorManager {
    jpeg_error_mgr standard;
    const char* name;
    RgbImage* image;
#ifdef LASIKO_JPEG_RECOVER
    jmp_buf recovery;
#endif
};

void outputNamedMessage(j_common_ptr cinfo)
{
#ifdef LASIKO_JPEG_RECOVER
    (void)cinfo;  // the fuzzer feeds garbage by the million: keep its output readable
#else
    auto* manager = reinterpret_cast<NamedErrorManager*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::fprintf(stderr, "lasiko: %s: %s\n", manager->name, text);
#endif
}

#ifdef LASIKO_JPEG_RECOVER
// Fuzz builds come back to decodeJpegStream instead of ending the process.
void recoverFromError(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<NamedErrorManager*>(cinfo->err)->recovery, 1);
}
#endif

[[noreturn]] void failWith(j_decompress_ptr cinfo, int code, int a, int b, int c)
{
    cinfo->err->msg_code = code;
    cinfo->err->msg_parm.i[0] = a;
    cinfo->err->msg_parm.i[1] = b;
    cinfo->err->msg_parm.i[2] = c;
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    std::exit(1);  // error_exit does not return; this keeps the compiler sure of it
}

} // namespace

void cmykToRgb(const unsigned char* cmyk, unsigned char* rgb, int pixels, bool inverted)
{
    for (int i = 0; i < pixels; ++i, cmyk += 4, rgb += 3) {
        // Inverted data holds 255 - ink, so the amount of light left is simply the product.
        unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            unsigned v = inverted ? cmyk[c] : 255u - cmyk[c];
            rgb[c] = static_cast<unsigned char>((v * k + 127) / 255);
        }
    }
}

void freeRgbImage(RgbImage* image)
{
    if (!image)
        return;
    std::free(image->pixels);
    std::free(image);
}

RgbImage* decodeJpegStream(FILE* file, const char* name, int32_t maxSide)
{
    jpeg_decompress_struct cinfo;
    NamedErrorManager errors;
    cinfo.err = jpeg_std_error(&errors.standard);
    errors.standard.output_message = outputNamedMessage;
    errors.standard.addon_message_table = addonMessages;
    errors.standard.first_addon_message = msgTooLargeForTexture;
    errors.standard.last_addon_message = msgUnsupportedComponents;
    errors.name = name;
    // Made before the recovery point: nothing that the recovery path reads changes after it.
    auto* image = static_cast<RgbImage*>(std::calloc(1, sizeof(RgbImage)));
    errors.image = image;
#ifdef LASIKO_JPEG_RECOVER
    errors.standard.error_exit = recoverFromError;
    if (setjmp(errors.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        freeRgbImage(errors.image);
        return nullptr;
    }
#endif
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);

    // Every picture leaves here as RGB. Greyscale the library expands itself; CMYK and
    // YCCK it will only deliver as CMYK, which we convert row by row below.
    bool fromCmyk = false;
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo.out_color_space = JCS_RGB;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo.out_color_space = JCS_CMYK;
        fromCmyk = true;
        break;
    default:
        failWith(&cinfo, msgUnsupportedComponents, cinfo.num_components, 0, 0);
    }

    // Refuse absurd sizes before the library or we allocate anything for them.
    uint32_t width = cinfo.image_width;
    uint32_t height = cinfo.image_height;
    if (maxSide > 0 && (width > static_cast<uint32_t>(maxSide) || height > static_cast<uint32_t>(maxSide)))
        failWith(&cinfo, msgTooLargeForTexture, static_cast<int>(width), static_cast<int>(height), maxSide);
    if (uint64_t{width} * height * 3 > jpegMaxDecodedBytes)
        failWith(&cinfo, msgTooManyBytes, static_cast<int>(width), static_cast<int>(height),
                 static_cast<int>(jpegMaxDecodedBytes >> 20));

    jpeg_start_decompress(&cinfo);

    image->width = static_cast<int32_t>(cinfo.image_width);
    image->height = static_cast<int32_t>(cinfo.image_height);
    image->rowBytes = 3 * image->width;
    image->pixels = static_cast<unsigned char*>(
        std::malloc(static_cast<size_t>(image->rowBytes) * static_cast<size_t>(image->height)));

    if (!fromCmyk) {
        // One contiguous buffer behind a row-pointer array, so the library may hand over
        // several rows per call. The array comes from the library's pool (freed with it).
        auto** rows = reinterpret_cast<JSAMPROW*>((*cinfo.mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, sizeof(JSAMPROW) * cinfo.output_height));
        for (JDIMENSION i = 0; i < cinfo.output_height; ++i)
            rows[i] = image->pixels + static_cast<size_t>(i) * image->rowBytes;
        JDIMENSION count = 0;
        while (cinfo.output_scanline < cinfo.output_height)
            count += jpeg_read_scanlines(&cinfo, rows + count, cinfo.output_height - count);
    } else {
        // Adobe's APP14 marker means Photoshop's convention: the inks are stored inverted.
        bool inverted = cinfo.saw_Adobe_marker;
        JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                    cinfo.output_width * 4, 1);
        while (cinfo.output_scanline < cinfo.output_height) {
            JDIMENSION at = cinfo.output_scanline;
            if (jpeg_read_scanlines(&cinfo, row, 1) == 1)
                cmykToRgb(row[0], image->pixels + static_cast<size_t>(at) * image->rowBytes,
                          image->width, inverted);
        }
    }

    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

RgbImage* decodeJpegFile(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    RgbImage* image = decodeJpegStream(file, path, 0);
    std::fclose(file);
    return image;
}

void loadTexture(uint32_t* slots, const char* path, int32_t index)
{
    if (!path)
        return;
    // Same as decodeJpegFile, but a picture GL cannot hold is refused before decoding.
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        // The show cannot go on without any of its pictures: stop before the next one.
        std::fprintf(stderr, "lasiko: cannot open %s: %s\n", path, std::strerror(errno));
        std::exit(1);
    }
    RgbImage* image = decodeJpegStream(file, path, maxSide);
    std::fclose(file);
    if (!image)
        std::exit(1);  // only a recovering (fuzz) build gets here

    glGenTextures(1, &slots[index]);
    glBindTexture(GL_TEXTURE_2D, slots[index]);
    uploadMipmappedRgb(*image);
    freeRgbImage(image);
}

void uploadMipmappedRgb(const RgbImage& image)
{
    // Rows are packed without padding; 3 * width is rarely a multiple of the default 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, image.width, image.height, GL_RGB, GL_UNSIGNED_BYTE, image.pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}
