// win32_sdl.cpp -- the window, message, display-mode, pixel-format, GL-context, swap and tick
// services of win32.h on SDL2, plus the test control of control.h.
//
// GL objects live in a hidden root context that every show context shares with, so textures
// survive the close and re-open of the window. Each show context draws into its own 640x480
// framebuffer object (RGBA8 colour, 16-bit depth), bound whenever the context is made current,
// so the show always sees exactly a 640x480 back buffer whatever the window's real size;
// SwapBuffers scales it into the window with the 4:3 aspect kept.
#define GL_GLEXT_PROTOTYPES
#include "platform/win32.h"
#include "platform/control.h"
#include "platform/gl.h"
#include <GL/glext.h>
#include <SDL.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

struct PlatformModule {
    int unused;
};
struct PlatformIcon {
    int unused;
};
struct PlatformCursor {
    int unused;
};

struct PlatformDc;

struct PlatformWindow {
    SDL_Window* sdl;
    Uint32 sdlId;
    WNDPROC proc;
    std::string classKey;
    bool visible;
    bool minimised;
    PlatformDc* dc;   // the window's own device context, made at the first GetDC
    int pixelFormat;  // 0 until SetPixelFormat
    int raised;       // times the windowing system was asked to raise it
    int focused;      // times it was asked to give it the keyboard
};

struct PlatformDc {
    PlatformWindow* window;
    bool taken;  // between GetDC and ReleaseDC
};

struct PlatformGlContext {
    SDL_GLContext gl;
    PlatformWindow* window;  // the window it was made on; null once that window is destroyed
    GLuint framebuffer;
    GLuint colourBuffer;
    GLuint depthBuffer;
};

namespace {

PlatformModule programModule;
PlatformIcon stockIcon;
PlatformCursor stockCursor;

struct RegisteredClass {
    WNDCLASSA record;
    std::string name;
};
std::map<std::string, RegisteredClass> classes;  // keyed by the lower-case name
WORD nextAtom = 0xC000;

std::vector<PlatformWindow*> windows;
std::vector<PlatformGlContext*> contexts;
int liveFramebuffers;

// The show context that is current, and the device context it was made current on (null
// when its window has gone; it is then current on the root surface).
PlatformGlContext* currentContext;
PlatformDc* currentDc;

SDL_Window* rootWindow;
SDL_GLContext rootContext;

int videoState;       // 0 not tried, 1 up, -1 failed
bool noDisplay;       // a video driver with nothing to show on (offscreen, dummy)
bool displayChanged;  // a fullscreen request is in force
int cursorCount;      // ShowCursor's display counter; the cursor shows while it is >= 0

PlatformWindow* activeWindow;
PlatformWindow* focusWindow;
// Alt or F10 pressed and nothing else done since: its release opens the window menu. Any
// other key or a mouse button pressed meanwhile, the window moved or sized, or the keyboard
// gone to another window, and the release is no command: Alt was used for something else
// (a shortcut, a window-manager drag, Alt+Tab).
WPARAM menuKeyPending;

std::deque<MSG> injected;
std::deque<MSG> translated;  // SDL events already turned into messages

// Quick taps. The frame loop drains every waiting message before it looks at its key table,
// so a key that went down and up since the last look would be gone by the time it is looked
// at: a 60 ms tap is shorter than a frame without a GPU. A key-up whose key-down was taken in
// the same drain is therefore held back until the queue has been seen empty once (the loop's
// look), and handed out first after it: the tap then reads exactly like a key held at the
// look. Nothing else changes: key-downs are never added or repeated.
std::deque<MSG> heldKeyUps;
bool keyTakenThisDrain[256];  // a WM_KEYDOWN was taken since the queue was last seen empty
bool lookSinceHold;           // the queue was seen empty since the first key-up was held
bool quitPending;
WPARAM quitCode;

bool failNext[StepCount];
std::deque<int> boxAnswers;
std::vector<ShownBox> shownBoxes;

bool manualTick;
DWORD tickValue;

int swapCount;
int waitCount;  // MsgWaitForMultipleObjects calls
void (*swapHook)(void*);
void* swapHookUser;

bool failing(PlatformStep step)
{
    if (!failNext[step])
        return false;
    failNext[step] = false;
    return true;
}

std::string classKey(LPCSTR name)
{
    std::string key = name ? name : "";
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

PlatformWindow* liveWindow(HWND window)
{
    auto it = std::find(windows.begin(), windows.end(), window);
    return it == windows.end() ? nullptr : *it;
}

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

PlatformWindow* windowBySdlId(Uint32 id)
{
    for (PlatformWindow* w : windows)
        if (w->sdlId == id)
            return w;
    return nullptr;
}

// The window that keyboard input and a quit request go to: the show has one at a time.
PlatformWindow* showWindow()
{
    if (focusWindow)
        return focusWindow;
    if (activeWindow)
        return activeWindow;
    return windows.empty() ? nullptr : windows.back();
}

bool ensureVideo()
{
    if (videoState != 0)
        return videoState > 0;
    // The shell ends through its own quit message; SDL must not add one when a window closes.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "lasiko: no video: %s\n", SDL_GetError());
        videoState = -1;
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    noDisplay = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    // Fixed-function GL throughout: every context is a compatibility one, double-buffered.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SDL_StopTextInput();
    videoState = 1;
    return true;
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

LRESULT sendMessage(PlatformWindow* w, UINT message, WPARAM wParam, LPARAM lParam)
{
    return w->proc ? w->proc(w, message, wParam, lParam) : 0;
}

// Forgets a pending menu key when the message taken (or sent) shows that Alt or F10 was
// used with something else, or that the keyboard has gone elsewhere.
void noteForMenuKey(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (menuKeyPending == 0)
        return;
    bool repeat = (lParam & (LPARAM(1) << 30)) != 0;
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (wParam != menuKeyPending || !repeat)
            menuKeyPending = 0;  // another key, or the menu key pressed afresh
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_MOVE:
    case WM_SIZE:
        menuKeyPending = 0;
        break;
    case WM_ACTIVATE:
        if ((wParam & 0xFFFF) == WA_INACTIVE)
            menuKeyPending = 0;
        break;
    default:
        break;
    }
}

WPARAM activateParam(WPARAM state, bool minimised)
{
    return state | (minimised ? WPARAM(1) << 16 : 0);
}

// Makes w the active window, telling the one that loses activation and w itself, at once.
void activate(PlatformWindow* w)
{
    if (activeWindow == w)
        return;
    PlatformWindow* previous = activeWindow;
    activeWindow = w;
    if (previous) {
        noteForMenuKey(WM_ACTIVATE, WA_INACTIVE, 0);
        sendMessage(previous, WM_ACTIVATE, activateParam(WA_INACTIVE, previous->minimised), 0);
    }
    sendMessage(w, WM_ACTIVATE, activateParam(WA_ACTIVE, w->minimised), 0);
}

void queueMessage(PlatformWindow* w, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{};
    msg.hwnd = w;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = timeGetTime();
    translated.push_back(msg);
}

// Two 16-bit values in one lParam, low word first, as Windows packs a point or a size.
LPARAM packPoint(int x, int y)
{
    return static_cast<LPARAM>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

void translateWindowEvent(const SDL_WindowEvent& e)
{
    PlatformWindow* w = windowBySdlId(e.windowID);
    if (!w)
        return;  // the root window, or a window already destroyed
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
        queueMessage(w, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        if (!w->minimised) {
            w->minimised = true;
            queueMessage(w, WM_ACTIVATE, activateParam(WA_INACTIVE, true), 0);
        }
        break;
    case SDL_WINDOWEVENT_RESTORED:
        if (w->minimised) {
            w->minimised = false;
            queueMessage(w, WM_ACTIVATE, activateParam(WA_ACTIVE, false), 0);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        queueMessage(w, WM_ACTIVATE, activateParam(WA_ACTIVE, w->minimised), 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        queueMessage(w, WM_ACTIVATE, activateParam(WA_INACTIVE, w->minimised), 0);
        break;
    case SDL_WINDOWEVENT_MOVED:
        queueMessage(w, WM_MOVE, 0, packPoint(e.data1, e.data2));
        break;
    case SDL_WINDOWEVENT_RESIZED:
        queueMessage(w, WM_SIZE, 0, packPoint(e.data1, e.data2));
        break;
    default:
        break;
    }
}

// Turns every waiting SDL event into the message Windows would have queued for it.
//
// When the keyboard goes to another window, SDL first releases every key still down and only
// then reports the focus lost. On Windows those releases would reach the show after it had
// lost the keyboard (if at all), so a run of key-ups directly followed by a focus loss is
// queued after the deactivation: an Alt held across Alt+Tab is then no window-menu command.
void pumpEvents()
{
    if (videoState <= 0)
        return;
    std::vector<MSG> keyUps;  // key-ups not yet queued, in case a focus loss follows
    auto flushKeyUps = [&] {
        for (const MSG& m : keyUps)
            translated.push_back(m);
        keyUps.clear();
    };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_KEYUP) {
            PlatformWindow* w = windowBySdlId(e.key.windowID);
            if (!w)
                w = showWindow();
            MSG msg;
            if (w && platformKeyMessage(false, false, e.key.keysym.sym, e.key.keysym.mod, &msg)) {
                msg.hwnd = w;
                msg.time = timeGetTime();
                keyUps.push_back(msg);
            }
            continue;
        }
        bool focusLost = e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
        if (!focusLost)
            flushKeyUps();
        switch (e.type) {
        case SDL_QUIT:  // the session ends, Ctrl+C, SIGTERM: like the close box
            if (PlatformWindow* w = showWindow())
                queueMessage(w, WM_CLOSE, 0, 0);
            else
                PostQuitMessage(0);  // no window to close: the show ends all the same
            break;
        case SDL_WINDOWEVENT:
            translateWindowEvent(e.window);
            break;
        case SDL_KEYDOWN: {
            PlatformWindow* w = windowBySdlId(e.key.windowID);
            if (!w)
                w = showWindow();
            MSG msg;
            if (w && platformKeyMessage(true, e.key.repeat != 0, e.key.keysym.sym, e.key.keysym.mod, &msg))
                queueMessage(w, msg.message, msg.wParam, msg.lParam);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            PlatformWindow* w = windowBySdlId(e.button.windowID);
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            UINT message = 0;
            if (e.button.button == SDL_BUTTON_LEFT)
                message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            else if (e.button.button == SDL_BUTTON_RIGHT)
                message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            else if (e.button.button == SDL_BUTTON_MIDDLE)
                message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            if (w && message)
                queueMessage(w, message, 0, packPoint(e.button.x, e.button.y));
            break;
        }
        default:
            break;
        }
        flushKeyUps();  // after the deactivation, when that is what came
    }
    flushKeyUps();
}

int dismissedAnswer(UINT type)
{
    return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
}

int showRealBox(LPCSTR text, LPCSTR caption, UINT type)
{
    if (!ensureVideo() || noDisplay)
        return dismissedAnswer(type);
    SDL_MessageBoxData data{};
    UINT icon = type & 0xF0;
    data.flags = icon == MB_ICONSTOP ? SDL_MESSAGEBOX_ERROR
               : icon == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                            : SDL_MESSAGEBOX_INFORMATION;
    data.title = caption ? caption : "";
    data.message = text ? text : "";
    SDL_MessageBoxButtonData yesNo[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"},
    };
    SDL_MessageBoxButtonData ok[1] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"},
    };
    if ((type & 0xF) == MB_YESNO) {
        data.numbuttons = 2;
        data.buttons = yesNo;
    } else {
        data.numbuttons = 1;
        data.buttons = ok;
    }
    int button = -1;
    if (SDL_ShowMessageBox(&data, &button) != 0 || button < 0)
        return dismissedAnswer(type);
    return button;
}

void deleteFramebuffer(PlatformGlContext* c)
{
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

}  // namespace

PlatformRect platformLetterbox(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {0, 0, 0, 0};
    // The largest 4:3 rectangle that fits, centred; integer arithmetic keeps it exact.
    int64_t w = width, h = height;
    int64_t outW, outH;
    if (w * backBufferHeight >= h * backBufferWidth) {
        outH = h;
        outW = (h * backBufferWidth + backBufferHeight / 2) / backBufferHeight;
    } else {
        outW = w;
        outH = (w * backBufferHeight + backBufferWidth / 2) / backBufferWidth;
    }
    return {static_cast<int>((w - outW) / 2), static_cast<int>((h - outH) / 2), static_cast<int>(outW),
            static_cast<int>(outH)};
}

// ---- User interface ----

HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    // Only the program itself is a module here.
    return moduleName ? nullptr : &programModule;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR iconName)
{
    // Stock icons only: from no module, by integer name.
    if (instance || reinterpret_cast<uintptr_t>(iconName) > 0xFFFF)
        return nullptr;
    return &stockIcon;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName)
{
    if (instance || reinterpret_cast<uintptr_t>(cursorName) > 0xFFFF)
        return nullptr;
    return &stockCursor;
}

WORD RegisterClassA(const WNDCLASSA* windowClass)
{
    if (failing(StepRegisterClass))
        return 0;
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc)
        return 0;
    std::string key = classKey(windowClass->lpszClassName);
    if (key.empty() || classes.count(key))
        return 0;
    RegisteredClass& c = classes[key];
    c.name = windowClass->lpszClassName;
    c.record = *windowClass;
    c.record.lpszClassName = c.name.c_str();
    c.record.lpszMenuName = nullptr;
    return nextAtom++;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance)
{
    if (failing(StepUnregisterClass))
        return FALSE;
    std::string key = classKey(className);
    auto it = classes.find(key);
    if (it == classes.end())
        return FALSE;
    // A class cannot go while windows of it remain.
    for (PlatformWindow* w : windows)
        if (w->classKey == key)
            return FALSE;
    classes.erase(it);
    return TRUE;
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags)
{
    if (!mode) {
        displayChanged = false;  // back to the desktop mode, which never changed
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (failing(StepChangeDisplay))
        return DISP_CHANGE_FAILED;
    // The monitor's mode is left alone: a fullscreen request is served by a desktop-sized
    // window showing the picture scaled, so any display can do it.
    if (!ensureVideo() || SDL_GetNumVideoDisplays() < 1)
        return DISP_CHANGE_FAILED;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0)
        return DISP_CHANGE_FAILED;
    if (((mode->dmFields & DM_PELSWIDTH) && mode->dmPelsWidth == 0) ||
        ((mode->dmFields & DM_PELSHEIGHT) && mode->dmPelsHeight == 0))
        return DISP_CHANGE_FAILED;
    displayChanged = true;
    return DISP_CHANGE_SUCCESSFUL;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    int answer;
    if (!boxAnswers.empty()) {
        answer = boxAnswers.front();
        boxAnswers.pop_front();
    } else {
        answer = showRealBox(text, caption, type);
    }
    shownBoxes.push_back({text ? text : "", caption ? caption : "", type, answer});
    return answer;
}

int ShowCursor(BOOL show)
{
    cursorCount += show ? 1 : -1;
    if (videoState > 0)
        SDL_ShowCursor(cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return cursorCount;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle)
{
    // The window manager draws any frame outside the client area, so the window rectangle
    // asked of CreateWindowExA is the client rectangle itself.
    return rect ? TRUE : FALSE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param)
{
    if (failing(StepCreateWindow))
        return nullptr;
    auto c = classes.find(classKey(className));
    if (c == classes.end() || width <= 0 || height <= 0 || !ensureVideo())
        return nullptr;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (style & WS_POPUP)
        flags |= SDL_WINDOW_BORDERLESS;
    if ((style & WS_POPUP) && displayChanged) {
        // A fullscreen popup covers the whole desktop and shows the picture scaled. The window
        // gets the desktop's size from the start, so it fills the screen even where no window
        // manager carries out the fullscreen request.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
            x = bounds.x;
            y = bounds.y;
            width = bounds.w;
            height = bounds.h;
        }
    }
    SDL_Window* sdl = SDL_CreateWindow(windowName ? windowName : "", x, y, width, height, flags);
    if (!sdl) {
        std::fprintf(stderr, "lasiko: no window: %s\n", SDL_GetError());
        return nullptr;
    }
    PlatformWindow* w = new PlatformWindow{};
    w->sdl = sdl;
    w->sdlId = SDL_GetWindowID(sdl);
    w->proc = c->second.record.lpfnWndProc;
    w->classKey = c->first;
    windows.push_back(w);
    return w;
}

BOOL DestroyWindow(HWND window)
{
    if (failing(StepDestroyWindow))
        return FALSE;
    PlatformWindow* w = liveWindow(window);
    if (!w)
        return FALSE;
    if (activeWindow == w) {
        activeWindow = nullptr;
        noteForMenuKey(WM_ACTIVATE, WA_INACTIVE, 0);
        sendMessage(w, WM_ACTIVATE, activateParam(WA_INACTIVE, w->minimised), 0);
    }
    if (focusWindow == w)
        focusWindow = nullptr;
    sendMessage(w, WM_DESTROY, 0, 0);

    // A context current on this window stays current, on the root surface.
    if (currentDc && currentDc->window == w) {
        currentDc = nullptr;
        if (currentContext)
            SDL_GL_MakeCurrent(rootWindow, currentContext->gl);
    }
    for (PlatformGlContext* c : contexts)
        if (c->window == w)
            c->window = nullptr;
    delete w->dc;
    SDL_DestroyWindow(w->sdl);
    windows.erase(std::find(windows.begin(), windows.end(), w));
    // Messages still waiting for it would reach a dead handle (or, once the address is reused,
    // the next window); Windows drops them too.
    std::erase_if(translated, [w](const MSG& m) { return m.hwnd == w; });
    std::erase_if(injected, [w](const MSG& m) { return m.hwnd == w; });
    delete w;
    return TRUE;
}

BOOL ShowWindow(HWND window, int command)
{
    PlatformWindow* w = liveWindow(window);
    if (!w)
        return FALSE;
    BOOL wasVisible = w->visible ? TRUE : FALSE;
    SDL_ShowWindow(w->sdl);
    w->visible = true;
    activate(w);
    return wasVisible;
}

BOOL SetForegroundWindow(HWND window)
{
    PlatformWindow* w = liveWindow(window);
    if (!w)
        return FALSE;
    // Raised above the others; where a window manager runs it may also activate the window.
    SDL_RaiseWindow(w->sdl);
    ++w->raised;
    activate(w);
    return TRUE;
}

HWND SetFocus(HWND window)
{
    PlatformWindow* w = liveWindow(window);
    if (!w)
        return nullptr;
    PlatformWindow* previous = focusWindow;
    focusWindow = w;
    // Take the keyboard for real: without a window manager nothing else would give it to a
    // new window, and the show's keys would go to whatever had them before. X11 allows a
    // client to do this for its own mapped window; where a driver cannot, SDL says so and
    // the window manager decides, as it would anyway.
    if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN)
        SDL_SetWindowInputFocus(w->sdl);
    ++w->focused;
    activate(w);
    return previous;
}

namespace {

// The next message of the injected or translated queues, without the held key-ups: false
// when both are empty (after pumping SDL once).
std::deque<MSG>* nextQueue()
{
    if (!injected.empty())
        return &injected;
    if (translated.empty())
        pumpEvents();
    return translated.empty() ? nullptr : &translated;
}

bool holdsKeyUp(const MSG& m)
{
    return m.message == WM_KEYUP && m.wParam < 256 && keyTakenThisDrain[m.wParam];
}

}  // namespace

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage)
{
    // Filters are not offered: the show always takes the next message of any window.
    bool remove = (removeMessage & PM_REMOVE) != 0;

    // Key-ups held over the last look come first, in the order they arrived. Their window
    // may have gone since (an F1 re-creation): the key-up goes to the window there is now,
    // as a release after the look would have.
    // A pending quit ends the loop before any look, so nothing waits for one then.
    bool handOutHeld = lookSinceHold || (quitPending && injected.empty() && translated.empty());
    if (handOutHeld && !heldKeyUps.empty()) {
        *msg = heldKeyUps.front();
        if (remove) {
            heldKeyUps.pop_front();
            if (heldKeyUps.empty())
                lookSinceHold = false;
        }
        if (!liveWindow(msg->hwnd))
            msg->hwnd = showWindow();
        return TRUE;
    }

    while (std::deque<MSG>* queue = nextQueue()) {
        *msg = queue->front();
        if (holdsKeyUp(*msg)) {
            heldKeyUps.push_back(*msg);  // taken out of the queue in either mode: it only waits longer
            queue->pop_front();
            continue;
        }
        if (msg->message == WM_KEYDOWN) {
            // Pressed again within the same drain: the held release goes first, so the key
            // reads as down from here on, as it is.
            auto held = std::find_if(heldKeyUps.begin(), heldKeyUps.end(),
                                     [&](const MSG& m) { return m.wParam == msg->wParam; });
            if (held != heldKeyUps.end()) {
                *msg = *held;
                if (remove)
                    heldKeyUps.erase(held);
                if (!liveWindow(msg->hwnd))
                    msg->hwnd = showWindow();
                return TRUE;
            }
        }
        if (remove)
            queue->pop_front();
        if (queue == &injected && !msg->hwnd && msg->message != WM_QUIT)
            msg->hwnd = showWindow();
        if (remove && msg->message == WM_KEYDOWN && msg->wParam < 256)
            keyTakenThisDrain[msg->wParam] = true;
        if (remove)
            noteForMenuKey(msg->message, msg->wParam, msg->lParam);
        return TRUE;
    }

    // The quit message comes only once nothing else is waiting, as on Windows.
    if (quitPending && !heldKeyUps.empty())
        return PeekMessageA(msg, window, filterMin, filterMax, removeMessage);  // held key-ups first
    if (quitPending) {
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = quitCode;
        msg->time = timeGetTime();
        if (remove)
            quitPending = false;
        return TRUE;
    }

    // Nothing is waiting: the caller looks at its key state now. A new drain begins.
    if (remove) {
        std::fill(std::begin(keyTakenThisDrain), std::end(keyTakenThisDrain), false);
        if (!heldKeyUps.empty())
            lookSinceHold = true;
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG* msg)
{
    // Nothing here reads typed characters, so no WM_CHAR is made; key messages count as
    // translated all the same.
    if (!msg)
        return FALSE;
    UINT m = msg->message;
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg)
        return 0;
    PlatformWindow* w = liveWindow(msg->hwnd);
    if (!w)
        return 0;  // thread messages and dead windows reach no window procedure
    return sendMessage(w, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode)
{
    quitPending = true;
    quitCode = static_cast<WPARAM>(exitCode);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask)
{
    // Only input is waited for here; the show passes no objects.
    ++waitCount;
    auto waiting = [] { return !injected.empty() || !translated.empty() || !heldKeyUps.empty() || quitPending; };
    if (waiting())
        return WAIT_OBJECT_0 + count;
    if (videoState <= 0) {
        if (!manualTick)
            SDL_Delay(milliseconds);
    } else if (manualTick) {
        pumpEvents();  // input already sent counts; nothing else can arrive without real time
    } else if (SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<DWORD>(milliseconds, INT32_MAX))) == 1) {
        return WAIT_OBJECT_0 + count;  // the event stays in SDL's queue for the next PeekMessageA
    }
    if (waiting())
        return WAIT_OBJECT_0 + count;
    // With the tick set by hand, the time waited passes on it, as it would have in real time.
    if (manualTick)
        tickValue += milliseconds;
    return WAIT_TIMEOUT;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PlatformWindow* w = liveWindow(window);
    if (!w)
        return 0;
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSKEYDOWN: {
        bool repeat = (lParam & (LPARAM(1) << 30)) != 0;
        bool alt = (lParam & (LPARAM(1) << 29)) != 0;
        if (wParam == VK_F4 && alt) {
            menuKeyPending = 0;
            sendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else if (wParam == VK_MENU || wParam == VK_F10) {
            if (!repeat)
                menuKeyPending = wParam;
        } else {
            menuKeyPending = 0;
        }
        return 0;
    }
    case WM_SYSKEYUP:
        // Alt or F10 pressed and released alone opens the window menu.
        if (menuKeyPending != 0 && wParam == menuKeyPending) {
            menuKeyPending = 0;
            sendMessage(w, WM_SYSCOMMAND, SC_KEYMENU, 0);
        }
        return 0;
    default:
        return 0;
    }
}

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
    PlatformGlContext* c = new PlatformGlContext{gl, w, 0, 0, 0};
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

// ---- Multimedia timer ----

DWORD timeGetTime()
{
    if (manualTick)
        return tickValue;
    return static_cast<DWORD>(SDL_GetTicks64());  // wraps at 2^32 like the real timer
}

// ---- Test control ----

void platformResetControl()
{
    injected.clear();
    translated.clear();
    heldKeyUps.clear();
    std::fill(std::begin(keyTakenThisDrain), std::end(keyTakenThisDrain), false);
    lookSinceHold = false;
    if (videoState > 0) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    quitPending = false;
    quitCode = 0;
    std::fill(std::begin(failNext), std::end(failNext), false);
    boxAnswers.clear();
    shownBoxes.clear();
    manualTick = false;
    swapCount = 0;
    waitCount = 0;
    swapHook = nullptr;
    swapHookUser = nullptr;
    menuKeyPending = 0;
}

void platformFailNext(PlatformStep step)
{
    if (step >= 0 && step < StepCount)
        failNext[step] = true;
}

void platformQueueBoxAnswer(int answer) { boxAnswers.push_back(answer); }

const std::vector<ShownBox>& platformShownBoxes() { return shownBoxes; }

void platformInjectMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = timeGetTime();
    injected.push_back(msg);
}

void platformUseManualTick(bool manual)
{
    manualTick = manual;  // the manual tick keeps the last value set (0 at first)
}

void platformSetTick(DWORD tick) { tickValue = tick; }

int platformSwapCount() { return swapCount; }

int platformWaitCount() { return waitCount; }

void platformSetSwapHook(void (*hook)(void* user), void* user)
{
    swapHook = hook;
    swapHookUser = user;
}

bool platformReadBackBuffer(uint8_t* rgb)
{
    if (!currentContext)
        return false;
    const size_t row = static_cast<size_t>(backBufferWidth) * 3;
    GLint alignment;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, currentContext->framebuffer);
    glReadPixels(0, 0, backBufferWidth, backBufferHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    // GL gives the bottom row first; the caller wants the top row first.
    for (int y = 0; y < backBufferHeight / 2; ++y)
        std::swap_ranges(rgb + y * row, rgb + (y + 1) * row, rgb + (backBufferHeight - 1 - y) * row);
    return true;
}

PlatformCounts platformCounts()
{
    return {static_cast<int>(classes.size()), static_cast<int>(windows.size()), static_cast<int>(contexts.size()),
            liveFramebuffers};
}

PlatformWindowInfo platformWindowInfo(HWND window)
{
    PlatformWindow* w = liveWindow(window);
    if (!w)
        return {false, 0, 0, false, false, 0, 0};
    PlatformWindowInfo info{true, 0, 0, false, w->visible, w->raised, w->focused};
    SDL_GetWindowSize(w->sdl, &info.width, &info.height);
    info.fullscreen = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    return info;
}

int platformCursorCount() { return cursorCount; }

bool platformDisplayChanged() { return displayChanged; }
