// window_sdl.cpp -- windows, window classes, the message queue and the window procedure's
// defaults on SDL2 (with the quick-tap and Alt rules), and the multimedia tick. The only file
// of the layer that reads X11's own events (which SDL passes on as SDL_SYSWMEVENT).
#include "platform/sdl_layer.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
// Last: it brings Xlib's headers and their macros (None, Bool, KeyPress, ...) with it.
#include <SDL_syswm.h>

namespace sdlplatform {

PlatformModule programModule;
PlatformIcon stockIcon;
PlatformCursor stockCursor;
std::map<std::string, RegisteredClass> classes;
WORD nextAtom = 0xC000;
std::vector<PlatformWindow*> windows;
PlatformWindow* activeWindow;
PlatformWindow* focusWindow;
bool lastWindowKnown;
PlatformRect lastWindowRect;
int videoState;
bool noDisplay;
WPARAM menuKeyPending;
std::deque<MSG> injected;
std::deque<MSG> translated;
std::deque<MSG> heldKeyUps;
bool keyTakenThisDrain[256];
bool lookSinceHold;
bool quitPending;
WPARAM quitCode;
bool manualTick;
DWORD tickValue;

PlatformWindow* liveWindow(HWND window)
{
    auto it = std::find(windows.begin(), windows.end(), window);
    return it == windows.end() ? nullptr : *it;
}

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
    // The windowing system's own events, for what SDL does not say: which key-downs are
    // presses and which only catch up with keys held when the keyboard came, and grabs of the
    // keyboard or pointer by other programs. Only X11 is read.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // Fixed-function GL throughout: every context is a compatibility one, double-buffered.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SDL_StopTextInput();
    videoState = 1;
    return true;
}

MSG timedMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = timeGetTime();
    return msg;
}

}  // namespace sdlplatform

using namespace sdlplatform;

namespace {

std::string classKey(LPCSTR name)
{
    std::string key = name ? name : "";
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

PlatformWindow* windowBySdlId(Uint32 id)
{
    for (PlatformWindow* w : windows)
        if (w->sdlId == id)
            return w;
    return nullptr;
}

// The window a key event goes to: the one SDL names, else the show's (a key may arrive
// with no window of ours named, e.g. just after the window it was pressed in is gone).
PlatformWindow* keyboardWindow(Uint32 sdlId)
{
    PlatformWindow* w = windowBySdlId(sdlId);
    return w ? w : showWindow();
}

LRESULT sendMessage(PlatformWindow* w, UINT message, WPARAM wParam, LPARAM lParam)
{
    return w->proc ? w->proc(w, message, wParam, lParam) : 0;
}

// Forgets a pending menu key when the message taken (or sent) shows that Alt or F10 was
// used with something else, that another program took the keyboard or the pointer, or that
// the keyboard has gone elsewhere.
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
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (wParam != menuKeyPending)
            menuKeyPending = 0;  // another key released, even one pressed before the menu key
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_CANCELMODE:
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

// Tells w, at once, that it has lost activation; a pending menu key goes with it.
void sendDeactivated(PlatformWindow* w)
{
    noteForMenuKey(WM_ACTIVATE, WA_INACTIVE, 0);
    sendMessage(w, WM_ACTIVATE, activateParam(WA_INACTIVE, w->minimised), 0);
}

// Makes w the active window, telling the one that loses activation and w itself, at once.
void activate(PlatformWindow* w)
{
    if (activeWindow == w)
        return;
    PlatformWindow* previous = activeWindow;
    activeWindow = w;
    if (previous)
        sendDeactivated(previous);
    sendMessage(w, WM_ACTIVATE, activateParam(WA_ACTIVE, w->minimised), 0);
}

void queueMessage(PlatformWindow* w, UINT message, WPARAM wParam, LPARAM lParam)
{
    translated.push_back(timedMessage(w, message, wParam, lParam));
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

// How long a release of Alt or F10 waits for a focus loss that may follow it. A window
// manager's Alt+Tab lets the release through and moves the focus a moment later (1 ms on
// Xvfb under openbox): long enough to miss it, far too short for a viewer to notice.
constexpr Uint64 menuKeyGraceMillis = 50;

// What an event of the windowing system, passed on by SDL, says about the keyboard.
struct SystemNote {
    bool press;      // a real key press: SDL's key-down for it comes next
    bool keyboardIn; // the keyboard came (or its state was sent): SDL's catch-up key-downs may follow
    bool grab;       // another program took (or gave back) the keyboard or the pointer
};

SystemNote readSystemEvent(const SDL_SysWMmsg* m)
{
    SystemNote note{};
#ifdef SDL_VIDEO_DRIVER_X11
    if (!m || m->subsystem != SDL_SYSWM_X11)
        return note;
    const XEvent& x = m->msg.x11.event;
    switch (x.type) {
    case KeyPress:
        note.press = true;
        break;
    case KeymapNotify:
        note.keyboardIn = true;
        break;
    // A focus or crossing event in a grab mode: a window manager's or another program's key
    // or button binding took the input (Alt+Tab, Alt+button, a screenshot tool's Alt+Print),
    // or gave it back. The keys and buttons that did it never reach the show.
    case FocusIn:
        note.keyboardIn = true;
        note.grab = x.xfocus.mode != NotifyNormal;
        break;
    case FocusOut:
        note.grab = x.xfocus.mode != NotifyNormal;
        break;
    case EnterNotify:
    case LeaveNotify:
        note.grab = x.xcrossing.mode != NotifyNormal;
        break;
    default:
        break;
    }
#else
    (void)m;
#endif
    return note;
}

// Key-downs that only catch up. When a window gets the keyboard, SDL reports the modifiers
// held at that moment as key-downs of its own, at once, and does not tell them from presses;
// Alt held over Alt+F4 on another window, or Alt+Tab back, would then read as a new press.
// On X11 the server announces every real press (its KeyPress comes just before SDL's
// key-down), except where an input method filters the keys (ibus over XIM), whose presses
// come unannounced. So a key-down is a catch-up when it is unannounced and follows the
// keyboard's arrival within focusCatchUpMillis, with no other event of the windowing system
// between (elsewhere than X11, with nothing between but key-downs and window events).
bool keyPressAnnounced;
bool keyboardJustCame;
Uint32 keyboardCameAt;  // SDL's milliseconds
constexpr Uint32 focusCatchUpMillis = 250;

// SDL events that never become messages: they do not separate a key-up from a focus loss.
bool ignoredEvent(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_MOUSEMOTION:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_KEYMAPCHANGED:
        return true;
    case SDL_WINDOWEVENT:
        return e.window.event == SDL_WINDOWEVENT_ENTER || e.window.event == SDL_WINDOWEVENT_LEAVE ||
               e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_TAKE_FOCUS;
    default:
        return e.type >= SDL_USEREVENT;
    }
}

// Turns every waiting SDL event into the message Windows would have queued for it.
//
// When the keyboard goes to another window, SDL first releases every key still down and only
// then reports the focus lost; with a window manager's Alt+Tab the real release of Alt may
// also come just before the focus moves. On Windows those releases would reach the show after
// it had lost the keyboard (if at all), so a run of key-ups followed by a focus loss is queued
// after the deactivation: an Alt held across Alt+Tab is then no window-menu command. A release
// of Alt or F10 waits briefly for such a focus loss before it is queued.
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
    Uint64 awaitFocusLossUntil = 0;
    SDL_Event e;
    for (;;) {
        if (!SDL_PollEvent(&e)) {
            Uint64 now = SDL_GetTicks64();
            if (keyUps.empty() || now >= awaitFocusLossUntil)
                break;
            SDL_WaitEventTimeout(nullptr, static_cast<int>(awaitFocusLossUntil - now));
            continue;
        }
        if (e.type == SDL_KEYUP) {
            PlatformWindow* w = keyboardWindow(e.key.windowID);
            MSG msg;
            if (w && platformKeyMessage(false, false, e.key.keysym.sym, e.key.keysym.mod, &msg)) {
                keyUps.push_back(timedMessage(w, msg.message, msg.wParam, msg.lParam));
                if (msg.wParam == VK_MENU || msg.wParam == VK_F10)
                    awaitFocusLossUntil = SDL_GetTicks64() + menuKeyGraceMillis;
            }
            continue;
        }
        bool announced = keyPressAnnounced;
        keyPressAnnounced = false;
        bool catchUpPossible = keyboardJustCame;
        if (e.type == SDL_SYSWMEVENT) {
            SystemNote note = readSystemEvent(e.syswm.msg);
            keyPressAnnounced = note.press;
            keyboardJustCame = note.keyboardIn;
            if (note.keyboardIn)
                keyboardCameAt = e.syswm.timestamp;
            if (!note.grab)
                continue;
        } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            keyboardJustCame = true;
            keyboardCameAt = e.window.timestamp;
        } else if (e.type != SDL_KEYDOWN && e.type != SDL_WINDOWEVENT) {
            keyboardJustCame = false;
        }
        if (ignoredEvent(e))
            continue;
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
        case SDL_SYSWMEVENT:  // only grabs come this far
            if (PlatformWindow* w = showWindow())
                queueMessage(w, WM_CANCELMODE, 0, 0);
            break;
        case SDL_WINDOWEVENT:
            translateWindowEvent(e.window);
            break;
        case SDL_KEYDOWN: {
            PlatformWindow* w = keyboardWindow(e.key.windowID);
            bool catchUp = !announced && catchUpPossible && e.key.timestamp - keyboardCameAt <= focusCatchUpMillis;
            bool alreadyDown = e.key.repeat != 0 || catchUp;
            MSG msg;
            if (w && platformKeyMessage(true, alreadyDown, e.key.keysym.sym, e.key.keysym.mod, &msg))
                queueMessage(w, msg.message, msg.wParam, msg.lParam);
            break;
        }
        case SDL_MOUSEWHEEL:
            if (PlatformWindow* w = windowBySdlId(e.wheel.windowID)) {
                // One notch is 120 in the high word of wParam; lParam is the pointer on the
                // desktop.
                int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                int x = 0, y = 0;
                SDL_GetGlobalMouseState(&x, &y);
                WPARAM delta = static_cast<WPARAM>(static_cast<uint16_t>(notches * 120)) << 16;
                queueMessage(w, WM_MOUSEWHEEL, delta, packPoint(x, y));
            }
            break;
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
            else if (e.button.button == SDL_BUTTON_X1 || e.button.button == SDL_BUTTON_X2)
                message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
            WPARAM which = e.button.button == SDL_BUTTON_X1 ? 1 : e.button.button == SDL_BUTTON_X2 ? 2 : 0;
            if (w && message)
                queueMessage(w, message, which << 16, packPoint(e.button.x, e.button.y));
            break;
        }
        default:
            break;
        }
        flushKeyUps();  // after the deactivation, when that is what came
    }
    flushKeyUps();
}

}  // namespace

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
    // Positions count from the top left of the display the show is on, which is the desktop's
    // origin on the primary display.
    SDL_Rect bounds{0, 0, 0, 0};
    bool haveBounds = SDL_GetDisplayBounds(chosenDisplay(), &bounds) == 0 && bounds.w > 0 && bounds.h > 0;
    if ((style & WS_POPUP) && displayChanged) {
        // A fullscreen popup covers the whole display and shows the picture scaled. The window
        // gets the display's size from the start, so it fills the screen even where no window
        // manager carries out the fullscreen request.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (haveBounds) {
            x = bounds.x;
            y = bounds.y;
            width = bounds.w;
            height = bounds.h;
        }
    } else if (haveBounds) {
        x += bounds.x;
        y += bounds.y;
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
        sendDeactivated(w);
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
    // Remembered for the next window (F1): it opens on the display this one was on.
    SDL_Rect r{0, 0, 0, 0};
    SDL_GetWindowPosition(w->sdl, &r.x, &r.y);
    SDL_GetWindowSize(w->sdl, &r.w, &r.h);
    if (r.w > 0 && r.h > 0) {
        lastWindowRect = {r.x, r.y, r.w, r.h};
        lastWindowKnown = true;
    }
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
        *msg = timedMessage(nullptr, WM_QUIT, quitCode, 0);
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
    case WM_CANCELMODE:
        menuKeyPending = 0;
        return 0;
    default:
        return 0;
    }
}

// ---- Multimedia timer ----

DWORD timeGetTime()
{
    if (manualTick)
        return tickValue;
    return static_cast<DWORD>(SDL_GetTicks64());  // wraps at 2^32 like the real timer
}
