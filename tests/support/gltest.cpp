// gltest.cpp -- headless GL context for tests: SDL's offscreen driver and Mesa's llvmpipe.
#define GL_GLEXT_PROTOTYPES
#include "tests/support/gltest.h"
#include "app/png.h"
#include "platform/gl.h"
#include <GL/glext.h>
#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {
// Made once by the first successful testGlContext and kept for the process; a null context means
// none exists yet, so the next call tries again.
SDL_Window* window;
SDL_GLContext context;
GLuint framebuffer;
}

bool testGlContext()
{
    if (!context) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
            return false;
        }
        // A compatibility profile is needed for the fixed-function calls used here and in
        // drawTextureFullScreen, such as matrix stacks and glBegin.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        // The window stays hidden; drawing goes to the framebuffer built below, whose two
        // renderbuffers live as long as the context.
        window = SDL_CreateWindow("test", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window)
            context = SDL_GL_CreateContext(window);
        if (!context) {
            std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
            return false;
        }
        GLuint buffers[2];
        glGenRenderbuffers(2, buffers);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 640, 480);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 640, 480);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    }
    // The steps from here run on every call, so each test starts from the same state even if the
    // previous one rebound the framebuffer or changed matrices.
    SDL_GL_MakeCurrent(window, context);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A 90 degree vertical field at 4:3 aspect; the near plane is the float nearest 0.1, widened
    // to double.
    gluPerspective(90.0, 640.0 / 480.0, 0.10000000149011612, 10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glClearColor(0, 0, 0, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glColor4f(1, 1, 1, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Drains every pending error flag, so a test that checks glGetError sees only its own errors.
    while (glGetError() != GL_NO_ERROR) {
    }
    return true;
}

std::vector<uint8_t> readPixelsRgb(int x, int y, int width, int height)
{
    std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * height * 3);
    // Alignment 1 keeps rows packed at width*3 bytes: with width 5, each 15-byte row would
    // otherwise be padded to 16, more than the buffer holds.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    std::vector<uint8_t> topDown(bottomUp.size());
    size_t row = static_cast<size_t>(width) * 3;
    // glReadPixels delivers the bottom row first; row r of the result is source row height-1-r, so
    // for height 480 row 0 takes row 479.
    for (int r = 0; r < height; ++r)
        std::copy_n(bottomUp.data() + (height - 1 - r) * row, row, topDown.data() + r * row);
    return topDown;
}

Rgb pixelAt(int x, int y)
{
    uint8_t p[3];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return {p[0], p[1], p[2]};
}

std::vector<uint8_t> textureRgb(uint32_t texture, int& width, int& height)
{
    GLint bound;
    // The caller's binding is saved and restored, and the buffer is sized only after level 0's
    // size is read.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return texels;
}

uint32_t makeTextureRgb(int width, int height, const uint8_t* rgb)
{
    GLuint name;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // A linear minifying filter keeps the texture complete without mipmaps, which the default
    // filter would require; the new texture is left bound.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return name;
}

Rgb drawTextureFullScreen(uint32_t texture)
{
    // Identity matrices map the quad's corners at -1 and 1 onto the viewport's corners, and
    // texture coordinate (0,0) lands bottom left, so row t = 0 appears at the bottom.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, 640, 480);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    // The modelview stack is popped first, while it is current; the disabled tests, texture
    // binding and colour stay as set here.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    return pixelAt(320, 240);
}

std::string dumpBackBuffer(const std::string& name)
{
    // Made under the current working folder; a dump with the same name replaces the earlier one.
    std::filesystem::path folder = std::filesystem::current_path() / "test-pictures";
    std::filesystem::create_directories(folder);
    std::string path = (folder / (name + ".png")).string();
    std::vector<uint8_t> rgb = readPixelsRgb(0, 0, 640, 480);
    writePngRgb(path.c_str(), 640, 480, rgb.data());
    return path;
}

const char* testDataRoot() { return LASIKO_DATA_ROOT; }
// The shared files lie beside the checkout, not in it (../shared/testdata from the
// repository); a clone elsewhere finds them through LASIKO_TESTDATA, and without them
// their tests are skipped.
const char* sharedTestData()
{
    // Worked out once per process, so later changes to LASIKO_TESTDATA go unseen; the variable is
    // tried before the build's folder, and a candidate counts only if non-empty and holding a jpeg
    // subfolder.
    static const std::string folder = [] {
        const char* env = std::getenv("LASIKO_TESTDATA");
        for (const char* candidate : {env, LASIKO_SHARED_TESTDATA})
            if (candidate && *candidate && std::filesystem::is_directory(std::filesystem::path(candidate) / "jpeg"))
                return std::string(candidate);
        return std::string();
    }();
    return folder.empty() ? nullptr : folder.c_str();
}
