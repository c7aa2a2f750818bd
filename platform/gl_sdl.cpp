// gl_sdl.cpp -- device contexts, pixel formats, GL contexts with their 640x480 back buffers,
// and the buffer swap, on SDL2's OpenGL support.
#define GL_GLEXT_PROTOTYPES
#include "platform/sdl_layer.h"
#include "platform/gl.h"
#include <GL/glext.h>
#include <algorithm>
#include <cstdio>

namespace sdlplatform {

std::vector<PlatformGlContext*> contexts;
int liveFramebuffers;
PlatformGlContext* currentContext;
PlatformDc* currentDc;
SDL_Window* rootWindow;
SDL_GLContext rootContext;

}  // namespace sdlplatform

using namespace sdlplatform;

namespace {

PlatformDc* liveDc(HDC dc)
{
    if (!dc)
        return nullptr;
    for (PlatformWindow* w : windows)
        if (w->dc == dc)
            return dc;
    return nullptr;
}

PlatformGlContext* liveContext(HGLRC context)
{
    auto it = std::find(contexts.begin(), contexts.end(), context);
    return it == contexts.end() ? nullptr : *it;
}

// Makes current again what the show had current (or nothing) after the layer borrowed GL.
void restoreCurrent()
{
    if (currentContext) {
        SDL_Window* surface = currentDc ? currentDc->window->sdl : rootWindow;
        SDL_GL_MakeCurrent(surface, currentContext->gl);
    } else {
        SDL_GL_MakeCurrent(nullptr, nullptr);
    }
}

bool ensureRoot()
{
    if (rootContext)
        return true;
    if (!ensureVideo())
        return false;
    rootWindow = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!rootWindow) {
        std::fprintf(stderr, "lasiko: no GL window: %s\n", SDL_GetError());
        return false;
    }
    rootContext = SDL_GL_CreateContext(rootWindow);
    if (!rootContext) {
        std::fprintf(stderr, "lasiko: no GL context: %s\n", SDL_GetError());
        SDL_DestroyWindow(rootWindow);
        rootWindow = nullptr;
        return false;
    }
    restoreCurrent();
    return true;
}

void deleteFramebuffer(PlatformGlContext* c)
{
    if (c->lastFrame) {
        glDeleteSync(c->lastFrame);
        c->lastFrame = nullptr;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &c->framebuffer);
    GLuint buffers[2] = {c->colourBuffer, c->depthBuffer};
    glDeleteRenderbuffers(2, buffers);
    c->framebuffer = 0;
}

// Scales the 640x480 back buffer into the window's drawable with black bars, shows it,
// and leaves every piece of the show's GL state as it was.
void present(PlatformWindow* w, PlatformGlContext* c)
{
    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    GLboolean colourMask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, c->framebuffer);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(w->sdl, &drawableWidth, &drawableHeight);
    PlatformRect r = platformLetterbox(drawableWidth, drawableHeight);
    if (r.width > 0 && r.height > 0)
        glBlitFramebuffer(0, 0, backBufferWidth, backBufferHeight, r.x, r.y, r.x + r.width, r.y + r.height,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(w->sdl);
    glBindFramebuffer(GL_FRAMEBUFFER, c->framebuffer);

    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

// Keeps the show at most one frame ahead of the renderer. Mesa's software renderer only
// records the drawing and rasterises it later on its own threads, and nothing else here
// waits for it: headless a swap shows nothing, and a display without vsync does not hold
// the loop either. The frame loop would then issue hundreds of frames a second of which
// the renderer draws ten, and the first call that needs the pixels (the copy of the corner
// into a texture, or the renderer running out of room for recorded frames) would wait for
// minutes of queued drawing. So every swap waits until the frame before it is drawn, then
// fences and hands over its own frame: this frame is rasterised while the next one is issued.
void paceFrames(PlatformGlContext* c)
{
    if (c->lastFrame) {
        // Flushing was done when the fence was set; a failed wait (a lost context) just
        // stops pacing for that frame.
        GLenum status;
        do
            status = glClientWaitSync(c->lastFrame, 0, 1000000000);
        while (status == GL_TIMEOUT_EXPIRED);
        glDeleteSync(c->lastFrame);
    }
    c->lastFrame = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
}

}  // namespace

// ---- GDI ----

HDC GetDC(HWND window)
{
    if (failing(StepGetDc))
        return nullptr;
    PlatformWindow* w = liveWindow(window);
    if (!w)
        return nullptr;
    if (!w->dc)
        w->dc = new PlatformDc{w, false};
    w->dc->taken = true;
    return w->dc;
}

int ReleaseDC(HWND window, HDC dc)
{
    if (failing(StepReleaseDc))
        return 0;
    PlatformWindow* w = liveWindow(window);
    if (!w || !dc || w->dc != dc || !dc->taken)
        return 0;
    dc->taken = false;  // the window's own DC stays usable, as a class-owned DC does
    return 1;
}

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor)
{
    if (failing(StepChoosePixelFormat))
        return 0;
    if (!liveDc(dc) || !descriptor || descriptor->nSize != sizeof(PIXELFORMATDESCRIPTOR))
        return 0;
    DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if ((descriptor->dwFlags & needed) != needed || descriptor->iPixelType != PFD_TYPE_RGBA)
        return 0;
    // One format: double-buffered RGBA with at least 8 bits a channel and 16-bit depth, the
    // nearest there is to any colour depth asked for.
    return 1;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor)
{
    if (failing(StepSetPixelFormat))
        return FALSE;
    if (!liveDc(dc) || format != 1)
        return FALSE;
    if (dc->window->pixelFormat != 0)
        return FALSE;  // a window's pixel format is set once
    dc->window->pixelFormat = format;
    return TRUE;
}

BOOL SwapBuffers(HDC dc)
{
    if (!liveDc(dc) || !currentContext || currentDc != dc)
        return FALSE;
    // Without a display there is nothing to show: the frame just stays in the back buffer.
    // A minimised window shows nothing either; scaling a desktop-sized picture into it ten
    // times a second would cost a software renderer a tenth of a core for nothing.
    bool minimised = dc->window->minimised || (SDL_GetWindowFlags(dc->window->sdl) & SDL_WINDOW_MINIMIZED);
    if (!noDisplay && !minimised)
        present(dc->window, currentContext);
    paceFrames(currentContext);
    ++swapCount;
    if (swapHook)
        swapHook(swapHookUser);
    return TRUE;
}

// ---- WGL ----

HGLRC wglCreateContext(HDC dc)
{
    if (failing(StepCreateContext))
        return nullptr;
    if (!liveDc(dc) || dc->window->pixelFormat == 0 || !ensureRoot())
        return nullptr;
    PlatformWindow* w = dc->window;
    SDL_GL_MakeCurrent(rootWindow, rootContext);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext gl = SDL_GL_CreateContext(w->sdl);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!gl) {
        std::fprintf(stderr, "lasiko: no GL context: %s\n", SDL_GetError());
        restoreCurrent();
        return nullptr;
    }
    // The new context is current on w now: give it its back buffer.
    PlatformGlContext* c = new PlatformGlContext{gl, w, 0, 0, 0, nullptr};
    GLuint buffers[2];
    glGenRenderbuffers(2, buffers);
    c->colourBuffer = buffers[0];
    c->depthBuffer = buffers[1];
    glBindRenderbuffer(GL_RENDERBUFFER, c->colourBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, backBufferWidth, backBufferHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, c->depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, backBufferWidth, backBufferHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &c->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, c->framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, c->colourBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, c->depthBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "lasiko: no 640x480 back buffer\n");
        deleteFramebuffer(c);
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(gl);
        delete c;
        restoreCurrent();
        return nullptr;
    }
    if (!noDisplay)
        SDL_GL_SetSwapInterval(1);  // vsync where the display offers it
    ++liveFramebuffers;
    contexts.push_back(c);
    restoreCurrent();  // making a context does not make it current
    return c;
}

BOOL wglMakeCurrent(HDC dc, HGLRC context)
{
    if (!context) {
        if (failing(StepReleaseCurrent))
            return FALSE;
        if (currentContext)
            SDL_GL_MakeCurrent(nullptr, nullptr);
        currentContext = nullptr;
        currentDc = nullptr;
        return TRUE;
    }
    if (failing(StepMakeCurrent))
        return FALSE;
    PlatformGlContext* c = liveContext(context);
    if (!c || !liveDc(dc) || dc->window->pixelFormat == 0)
        return FALSE;
    if (SDL_GL_MakeCurrent(dc->window->sdl, c->gl) != 0) {
        restoreCurrent();
        return FALSE;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, c->framebuffer);
    currentContext = c;
    currentDc = dc;
    return TRUE;
}

BOOL wglDeleteContext(HGLRC context)
{
    if (failing(StepDeleteContext))
        return FALSE;
    PlatformGlContext* c = liveContext(context);
    if (!c)
        return FALSE;
    // The framebuffer belongs to this context alone: release it from inside it.
    SDL_GL_MakeCurrent(c->window ? c->window->sdl : rootWindow, c->gl);
    deleteFramebuffer(c);
    --liveFramebuffers;
    if (currentContext == c) {
        currentContext = nullptr;
        currentDc = nullptr;
    }
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(c->gl);
    contexts.erase(std::find(contexts.begin(), contexts.end(), c));
    delete c;
    restoreCurrent();
    return TRUE;
}
