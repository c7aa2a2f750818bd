// desktop_test.cpp -- runs the real lasiko on its own Xvfb server, with or without a window
// manager, drives it through XTEST like a viewer at the keyboard and mouse, and checks what
// the X server shows: window geometry, the letterboxed picture, focus, minimising, endings.
//
//   lasiko-desktop-test --case NAME --wm none|openbox --show PATH --data ROOT --out DIR
//
// Exit status 0 when every check of the case held, 1 when one failed (each failure is
// printed with what was seen, and a failing picture check leaves its screenshot as a PNG in
// DIR), 77 when the case cannot run here (no Xvfb, no window manager): ctest counts that as
// skipped, never as passed.
#include "app/png.h"
#include "tests/support/child.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int exitSkip = 77;
constexpr int screenWidth = 1280;
constexpr int screenHeight = 1024;

// The 640x480 picture scaled to fit 1280x1024 with its 4:3 aspect: full width, 960 rows,
// black bars of 32 rows above and below.
constexpr int pictureTop = 32;
constexpr int pictureBottom = 992;  // exclusive

// The image stream, the heaviest scene, runs from 15.742 s to 47.225 s of the show's clock.
constexpr double streamStart = 15.742;
// The timeline ends at 215 s.
constexpr double showLength = 215.0;

struct Options {
    std::string caseName;
    std::string wm = "none";
    std::string show;
    std::string data;
    std::string out;
};
Options options;

int failures;

using Clock = std::chrono::steady_clock;
Clock::time_point programStart = Clock::now();

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

void note(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::printf("[%7.3f] ", since(programStart));
    std::vprintf(format, args);
    std::printf("\n");
    std::fflush(stdout);
    va_end(args);
}

// A failed check: says what was expected and what was seen, and the case goes on where it
// still can, so one run reports every fault it meets.
void fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::printf("[%7.3f] FAIL: ", since(programStart));
    std::vprintf(format, args);
    std::printf("\n");
    std::fflush(stdout);
    va_end(args);
    ++failures;
}

bool check(bool ok, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::printf("[%7.3f] %s: ", since(programStart), ok ? "ok" : "FAIL");
    std::vprintf(format, args);
    std::printf("\n");
    std::fflush(stdout);
    va_end(args);
    if (!ok)
        ++failures;
    return ok;
}

// ---- Child processes ----

// Ends a child we started (SIGTERM, then SIGKILL after two seconds), reaps it and forgets it.
void stopChild(pid_t& pid)
{
    endChild(pid, 2);
    pid = 0;
}

// ---- The X server and the window manager ----

pid_t serverPid;
pid_t wmPid;
std::string displayName;
Display* dpy;
Window root;

int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;  // windows come and go under us (every F1 re-creates the show's window)
}

// Starts Xvfb on a display it picks itself (-displayfd), 1280x1024 at 24 bits. False when
// there is no Xvfb or it does not come up.
bool startServer()
{
    std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty()) {
        note("SKIP: no Xvfb on the PATH (Debian package xvfb)");
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    serverPid = spawnChild({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0",
                       std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24", "-nolisten", "tcp",
                       "-noreset"},
                      {}, "", "", options.out + "/xvfb.log", fds[1]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    auto start = Clock::now();
    while (since(start) < 15 && number.find('\n') == std::string::npos) {
        if (poll(&p, 1, 200) > 0) {
            char buffer[32];
            ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
        note("SKIP: Xvfb did not start (its log: %s/xvfb.log)", options.out.c_str());
        stopChild(serverPid);
        return false;
    }
    displayName = ":" + number.substr(0, number.find('\n'));
    dpy = XOpenDisplay(displayName.c_str());
    if (!dpy) {
        note("SKIP: Xvfb started on %s but does not answer", displayName.c_str());
        stopChild(serverPid);
        return false;
    }
    XSetErrorHandler(ignoreXErrors);
    root = DefaultRootWindow(dpy);
    int eventBase, errorBase, major, minor;
    if (!XTestQueryExtension(dpy, &eventBase, &errorBase, &major, &minor)) {
        note("SKIP: the X server has no XTEST extension");
        return false;
    }
    note("Xvfb on %s", displayName.c_str());
    return true;
}

Atom atom(const char* name) { return XInternAtom(dpy, name, False); }

// One 32-bit-format property value (a window, a cardinal), or 0.
unsigned long property(Window w, const char* name, Atom type)
{
    Atom actualType;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(dpy, w, atom(name), 0, 1, False, type, &actualType, &format, &count, &after, &data) ==
            Success &&
        data && count >= 1 && format == 32)
        value = reinterpret_cast<unsigned long*>(data)[0];
    if (data)
        XFree(data);
    return value;
}

// True when the window's _NET_WM_STATE (kept by the window manager) holds the named state.
bool hasWmState(Window w, const char* state)
{
    Atom actualType;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(dpy, w, atom("_NET_WM_STATE"), 0, 32, False, XA_ATOM, &actualType, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
        Atom wanted = atom(state);
        for (unsigned long i = 0; i < count; ++i)
            found |= reinterpret_cast<Atom*>(data)[i] == wanted;
    }
    if (data)
        XFree(data);
    return found;
}

bool wmRunning()
{
    Window check = property(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return check != 0 && property(check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check;
}

bool startWindowManager()
{
    if (options.wm == "none")
        return true;
    std::string wm = findProgram(options.wm);
    if (wm.empty()) {
        note("SKIP: no %s on the PATH", options.wm.c_str());
        return false;
    }
    std::vector<std::string> argv = {wm};
    if (options.wm == "openbox")
        argv.push_back("--sm-disable");
    wmPid = spawnChild(argv, {"DISPLAY=" + displayName}, "", options.out + "/wm.log", options.out + "/wm.log");
    // The manager announces itself before it is done starting, and a window mapped in
    // between can be lost (openbox drops events queued while it starts). Ready means: a
    // probe window, mapped again every half second, has been taken in and shown.
    Window probe = XCreateSimpleWindow(dpy, root, 0, 0, 10, 10, 0, 0, 0);
    auto start = Clock::now();
    auto mapped = start - std::chrono::seconds(1);
    while (since(start) < 15) {
        if (waitpid(wmPid, nullptr, WNOHANG) == wmPid)
            break;
        XWindowAttributes a{};
        if (wmRunning() && XGetWindowAttributes(dpy, probe, &a) && a.map_state == IsViewable &&
            property(probe, "WM_STATE", atom("WM_STATE")) == NormalState) {
            XDestroyWindow(dpy, probe);
            XSync(dpy, False);
            note("%s manages the screen (ready after %.2f s)", options.wm.c_str(), since(start));
            return true;
        }
        if (wmRunning() && since(mapped) > 0.5) {
            XMapWindow(dpy, probe);
            XSync(dpy, False);
            mapped = Clock::now();
        }
        sleepSeconds(0.05);
    }
    XDestroyWindow(dpy, probe);
    note("SKIP: %s did not start (its log: %s/wm.log)", options.wm.c_str(), options.out.c_str());
    wmPid = 0;
    return false;
}

// ---- The show ----

pid_t showPid;
Clock::time_point showLaunched;
bool showEnded;
int showStatus;  // exit status, or 128 + signal
double showEndedAt;

void launchShow()
{
    showPid = spawnChild({options.show}, {"DISPLAY=" + displayName, "SDL_AUDIODRIVER=dummy"}, options.data,
                    options.out + "/lasiko.out", options.out + "/lasiko.err");
    showLaunched = Clock::now();
    note("lasiko started, pid %d", static_cast<int>(showPid));
}

// Reaps the show if it has ended; true while it runs.
bool showRunning()
{
    if (showEnded)
        return false;
    int status;
    if (waitpid(showPid, &status, WNOHANG) != showPid)
        return true;
    showEnded = true;
    showEndedAt = since(showLaunched);
    showStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

// Waits up to limit seconds for the show to end; true when it did.
bool waitForEnd(double limit)
{
    auto start = Clock::now();
    while (showRunning()) {
        if (since(start) > limit)
            return false;
        sleepSeconds(0.01);
    }
    return true;
}

void stopShow()
{
    if (showRunning()) {
        kill(showPid, SIGKILL);
        waitpid(showPid, nullptr, 0);
        showEnded = true;
    }
}

// Processor time the show has used so far (all its threads), in seconds.
double showCpuSeconds()
{
    std::string path = "/proc/" + std::to_string(showPid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char buffer[1024];
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    // The command name may hold spaces: fields are counted after its closing parenthesis.
    const char* p = std::strrchr(buffer, ')');
    if (!p)
        return -1;
    unsigned long long utime = 0, stime = 0;
    // After ')': state (3), then fields 4..13, utime is field 14 and stime 15.
    if (std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return -1;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string windowName(Window w)
{
    char* name = nullptr;
    std::string result;
    if (XFetchName(dpy, w, &name) && name)
        result = name;
    if (name)
        XFree(name);
    return result;
}

// The show's visible window (title "Lasiko", owned by the show's process), or 0. With a
// window manager it is a client window inside the manager's frame.
Window findShowWindow(Window w, bool wantViewable)
{
    XWindowAttributes a;
    if (w != root && windowName(w) == "Lasiko" &&
        property(w, "_NET_WM_PID", XA_CARDINAL) == static_cast<unsigned long>(showPid) &&
        XGetWindowAttributes(dpy, w, &a) && (!wantViewable || a.map_state == IsViewable) && a.width > 1)
        return w;
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, w, &rootReturn, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = findShowWindow(children[i], wantViewable);
    if (children)
        XFree(children);
    return found;
}

Window showWindow(bool wantViewable = true) { return findShowWindow(root, wantViewable); }

struct Geometry {
    Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry showGeometry()
{
    Geometry g;
    g.window = showWindow();
    XWindowAttributes a;
    if (!g.window || !XGetWindowAttributes(dpy, g.window, &a))
        return Geometry{};
    Window child;
    XTranslateCoordinates(dpy, g.window, root, 0, 0, &g.x, &g.y, &child);
    g.width = a.width;
    g.height = a.height;
    return g;
}

bool isFullscreen(const Geometry& g)
{
    return g.window && g.x == 0 && g.y == 0 && g.width == screenWidth && g.height == screenHeight;
}

bool isWindowed(const Geometry& g) { return g.window && g.width == 640 && g.height == 480; }

std::string describe(const Geometry& g)
{
    if (!g.window)
        return "no visible show window";
    char text[96];
    std::snprintf(text, sizeof text, "window 0x%lx, client %dx%d at %d,%d", g.window, g.width, g.height, g.x, g.y);
    return text;
}

// Polls the show's window until the predicate holds or the time runs out.
Geometry waitForGeometry(bool (*wanted)(const Geometry&), double limit)
{
    auto start = Clock::now();
    Geometry g = showGeometry();
    while (!wanted(g) && since(start) < limit && showRunning()) {
        sleepSeconds(0.02);
        g = showGeometry();
    }
    return g;
}

// ---- Screenshots ----

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // top row first
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The whole screen as the X server holds it (what a viewer would see).
Picture screenshot()
{
    Picture p;
    XImage* image = XGetImage(dpy, root, 0, 0, screenWidth, screenHeight, AllPlanes, ZPixmap);
    if (!image)
        return p;
    p.width = image->width;
    p.height = image->height;
    p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* out = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
            out[0] = static_cast<uint8_t>((pixel >> 16) & 0xFF);
            out[1] = static_cast<uint8_t>((pixel >> 8) & 0xFF);
            out[2] = static_cast<uint8_t>(pixel & 0xFF);
        }
    XDestroyImage(image);
    return p;
}

void keepPicture(const Picture& p, const std::string& name)
{
    std::string path = options.out + "/" + name + ".png";
    if (p.width > 0 && writePngRgb(path.c_str(), p.width, p.height, p.rgb.data()))
        note("screenshot kept: %s", path.c_str());
}

bool dark(const uint8_t* px, int level) { return px[0] <= level && px[1] <= level && px[2] <= level; }

struct AreaStats {
    long pixels = 0;
    long lit = 0;      // any channel above 24
    long white = 0;    // every channel above 235
    int colours = 0;   // distinct colours at 4 bits a channel
    int brightest = 0; // highest channel value seen
};

AreaStats stats(const Picture& p, int x0, int y0, int x1, int y1)
{
    AreaStats s;
    std::vector<bool> seen(4096, false);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* px = p.at(x, y);
            ++s.pixels;
            if (!dark(px, 24))
                ++s.lit;
            if (px[0] > 235 && px[1] > 235 && px[2] > 235)
                ++s.white;
            s.brightest = std::max({s.brightest, int(px[0]), int(px[1]), int(px[2])});
            int bin = (px[0] >> 4) << 8 | (px[1] >> 4) << 4 | (px[2] >> 4);
            if (!seen[bin]) {
                seen[bin] = true;
                ++s.colours;
            }
        }
    return s;
}

// The picture of a playing show: mostly lit, many colours, not washed out. Textures lost
// in a context switch show as flat white (untextured quads) or black quads instead.
bool looksLikeShow(const AreaStats& s, std::string& why)
{
    char text[160];
    std::snprintf(text, sizeof text, "%.1f %% lit, %.1f %% white, %d colours", 100.0 * s.lit / std::max(1L, s.pixels),
                  100.0 * s.white / std::max(1L, s.pixels), s.colours);
    why = text;
    return s.lit * 100 >= s.pixels * 30 && s.white * 100 <= s.pixels * 40 && s.colours >= 48;
}

// Fraction of pixels that differ by more than a few levels between two pictures, in an area.
double changed(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1)
{
    if (a.width != b.width || a.height != b.height || a.width == 0)
        return 0;
    long differing = 0, total = 0;
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2) {
            const uint8_t* p = a.at(x, y);
            const uint8_t* q = b.at(x, y);
            ++total;
            if (std::abs(p[0] - q[0]) > 6 || std::abs(p[1] - q[1]) > 6 || std::abs(p[2] - q[2]) > 6)
                ++differing;
        }
    return total ? static_cast<double>(differing) / total : 0;
}

// ---- Input through XTEST ----

void key(KeySym sym, bool down)
{
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down ? True : False, CurrentTime);
    XSync(dpy, False);
}

// A quick tap: down and up 12 ms apart, shorter than any frame of the show without a GPU.
void tap(KeySym sym, double heldSeconds = 0.012)
{
    key(sym, true);
    sleepSeconds(heldSeconds);
    key(sym, false);
}

void pointerTo(int x, int y)
{
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
    XSync(dpy, False);
}

void button(unsigned int number, bool down)
{
    XTestFakeButtonEvent(dpy, number, down ? True : False, CurrentTime);
    XSync(dpy, False);
}

void clientMessage(Window target, Window about, const char* type, long l0, long l1, long l2)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = about;
    e.xclient.message_type = atom(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    long mask = target == root ? SubstructureRedirectMask | SubstructureNotifyMask : NoEventMask;
    XSendEvent(dpy, target, False, mask, &e);
    XSync(dpy, False);
}

// Asks the show's window to close as a close box would: through the window manager
// (_NET_CLOSE_WINDOW, which it turns into WM_DELETE_WINDOW) where there is one, otherwise
// with WM_DELETE_WINDOW straight to the window, as a manager sends it.
void requestClose(Window w)
{
    if (wmRunning())
        clientMessage(root, w, "_NET_CLOSE_WINDOW", CurrentTime, 2, 0);
    else
        clientMessage(w, w, "WM_PROTOCOLS", static_cast<long>(atom("WM_DELETE_WINDOW")), CurrentTime, 0);
}

// A window of another program, to move the keyboard to. Made before the show starts, so a
// window manager's focus-on-map gives the keyboard to the show, not to this one.
Window makeOtherWindow()
{
    XSetWindowAttributes a{};
    a.background_pixel = 0x336699;
    a.event_mask = StructureNotifyMask | FocusChangeMask;
    Window w = XCreateWindow(dpy, root, 1000, 800, 200, 150, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel | CWEventMask, &a);
    XStoreName(dpy, w, "other program");
    // Closed politely: a window manager's close of a window without WM_DELETE_WINDOW would
    // end this program's connection instead.
    Atom deleteWindow = atom("WM_DELETE_WINDOW");
    XSetWMProtocols(dpy, w, &deleteWindow, 1);
    XMapWindow(dpy, w);
    XSync(dpy, False);
    auto start = Clock::now();
    XWindowAttributes wa{};
    while (since(start) < 10) {
        if (XGetWindowAttributes(dpy, w, &wa) && wa.map_state == IsViewable)
            break;
        sleepSeconds(0.02);
    }
    note("other window 0x%lx, map state %d after %.2f s", w, wa.map_state, since(start));
    return w;
}

// Waits for a close request for w (WM_DELETE_WINDOW, as a window manager sends it) and
// grants it by destroying the window. False when none came in time.
bool closeWhenAsked(Window w, double limit)
{
    auto start = Clock::now();
    while (since(start) < limit) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == ClientMessage && e.xclient.window == w && e.xclient.message_type == atom("WM_PROTOCOLS") &&
                static_cast<Atom>(e.xclient.data.l[0]) == atom("WM_DELETE_WINDOW")) {
                XDestroyWindow(dpy, w);
                XSync(dpy, False);
                return true;
            }
        }
        sleepSeconds(0.01);
    }
    return false;
}

Window focusedWindow()
{
    Window w;
    int revert;
    XGetInputFocus(dpy, &w, &revert);
    return w;
}

// True when `outer` is w or holds it (a window manager's frame holds its client).
bool holds(Window outer, Window w)
{
    for (Window c = w; c && c != root && c != PointerRoot;) {
        if (c == outer)
            return true;
        Window rootReturn, parent;
        Window* children = nullptr;
        unsigned int count;
        if (!XQueryTree(dpy, c, &rootReturn, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        c = parent;
    }
    return false;
}

bool focusOnShow()
{
    Window show = showWindow();
    Window f = focusedWindow();
    if (!show)
        return false;
    if (f == PointerRoot) {
        // The keyboard follows the pointer: the show has it when the pointer is over it.
        Window rootReturn, child;
        int rx, ry, wx, wy;
        unsigned int mask;
        XQueryPointer(dpy, show, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
        Geometry g = showGeometry();
        return rx >= g.x && ry >= g.y && rx < g.x + g.width && ry < g.y + g.height;
    }
    // Focus on the show's frame, on the show, or on a window inside it counts.
    return holds(f, show) || holds(show, f);
}

// ---- Common steps ----

// Waits for the show's first drawn picture; t0 is when it was seen (the show's clock
// started at most this long after launch).
Clock::time_point firstPicture;

bool waitForPicture(double limit)
{
    auto start = Clock::now();
    while (since(start) < limit) {
        if (!showRunning()) {
            fail("the show ended before its first picture (status %d; see lasiko.err)", showStatus);
            return false;
        }
        Geometry g = showGeometry();
        if (g.window) {
            Picture p = screenshot();
            int x0 = std::max(0, g.x), y0 = std::max(0, g.y);
            int x1 = std::min(screenWidth, g.x + g.width), y1 = std::min(screenHeight, g.y + g.height);
            if (x1 > x0 && y1 > y0 && stats(p, x0, y0, x1, y1).lit > 0) {
                firstPicture = Clock::now();
                note("first picture %.2f s after launch, %s", since(showLaunched), describe(g).c_str());
                return true;
            }
        }
        sleepSeconds(0.05);
    }
    fail("no picture within %.0f s of launch (%s)", limit, describe(showGeometry()).c_str());
    keepPicture(screenshot(), "no-picture");
    return false;
}

// Seconds of the show's clock: at least the time since the first picture.
double showClockLowerBound() { return since(firstPicture); }

// Every case begins here: the show launched and its first picture seen (false, already
// reported, when it never came).
bool startShow()
{
    launchShow();
    return waitForPicture(20);
}

// Checks a fullscreen screenshot: bars black, picture lit; and adds the lit pixels near the
// picture's edges to the counts, so that over several screenshots the edges are found
// exactly where letterboxing puts them.
struct EdgeCounts {
    long top = 0, bottom = 0, left = 0, right = 0;
};

bool checkLetterbox(const Picture& p, EdgeCounts& edges, const char* when)
{
    long barPixels = 0, barLit = 0;
    int barBrightest = 0;
    for (int y = 0; y < screenHeight; ++y) {
        if (y >= pictureTop && y < pictureBottom)
            continue;
        for (int x = 0; x < screenWidth; ++x) {
            const uint8_t* px = p.at(x, y);
            ++barPixels;
            if (!dark(px, 2)) {
                ++barLit;
                barBrightest = std::max({barBrightest, int(px[0]), int(px[1]), int(px[2])});
            }
        }
    }
    AreaStats picture = stats(p, 0, pictureTop, screenWidth, pictureBottom);
    std::string why;
    bool looks = looksLikeShow(picture, why);
    bool ok = check(barLit == 0, "%s: the bars (rows 0-%d and %d-%d) are black: %ld of %ld pixels lit, brightest %d",
                    when, pictureTop - 1, pictureBottom, screenHeight - 1, barLit, barPixels, barBrightest);
    ok &= check(looks, "%s: the 1280x960 picture shows the show: %s", when, why.c_str());
    // Four rows or columns inside each edge.
    for (int x = 0; x < screenWidth; ++x) {
        for (int d = 0; d < 4; ++d) {
            edges.top += !dark(p.at(x, pictureTop + d), 24);
            edges.bottom += !dark(p.at(x, pictureBottom - 1 - d), 24);
        }
    }
    for (int y = pictureTop; y < pictureBottom; ++y) {
        for (int d = 0; d < 4; ++d) {
            edges.left += !dark(p.at(d, y), 24);
            edges.right += !dark(p.at(screenWidth - 1 - d, y), 24);
        }
    }
    if (!ok)
        keepPicture(p, std::string("letterbox-") + when);
    return ok;
}

// The show is alive and its picture changes over a second.
bool checkPlaying(const char* when)
{
    if (!check(showRunning(), "%s: the show still runs", when)) {
        note("it ended with status %d, %.2f s after launch", showStatus, showEndedAt);
        return false;
    }
    Geometry g = showGeometry();
    if (!check(g.window != 0, "%s: the show's window is visible (%s)", when, describe(g).c_str()))
        return false;
    int x0 = std::max(0, g.x), y0 = std::max(0, g.y);
    int x1 = std::min(screenWidth, g.x + g.width), y1 = std::min(screenHeight, g.y + g.height);
    Picture a = screenshot();
    double change = 0;
    Picture b;
    for (int i = 0; i < 10 && change < 0.01; ++i) {
        sleepSeconds(0.2);
        b = screenshot();
        change = changed(a, b, x0, y0, x1, y1);
    }
    bool ok = check(change >= 0.01, "%s: the picture moves (%.1f %% of the window changed within 2 s)", when,
                    100 * change);
    if (!ok)
        keepPicture(b, std::string("still-") + when);
    return ok;
}

// ---- Cases ----

// A screenshot taken while the same fullscreen window stood before and after it, once the
// window shows a picture (or after 2 s without one).
bool fullscreenShot(Picture& p)
{
    // A new window is black until the show's first frame in it: allow it a moment.
    auto start = Clock::now();
    do {
        Geometry before = showGeometry();
        if (!isFullscreen(before))
            return false;
        p = screenshot();
        Geometry after = showGeometry();
        if (!isFullscreen(after) || after.window != before.window)
            return false;
        if (stats(p, 0, pictureTop, screenWidth, pictureBottom).lit > 0)
            return true;
        sleepSeconds(0.05);
    } while (since(start) < 2);
    return true;
}

// A quick F1 tap must switch modes once; the new window must have the keyboard, or the
// next key would be lost. Reported when loud; the result says whether it toggled.
bool tapF1Toggles(bool loud)
{
    Geometry before = showGeometry();
    bool wasFull = isFullscreen(before);
    tap(XK_F1);
    Geometry g = waitForGeometry(wasFull ? isWindowed : isFullscreen, 3);
    bool toggled = wasFull ? isWindowed(g) : isFullscreen(g);
    if (loud || !toggled)
        check(toggled, "a quick F1 tap from %s gives %s: %s", wasFull ? "fullscreen" : "the window",
              wasFull ? "a 640x480 client area" : "fullscreen", describe(g).c_str());
    if (!toggled)
        return false;
    bool focused = false;
    auto start = Clock::now();
    while (!(focused = focusOnShow()) && since(start) < 1)
        sleepSeconds(0.02);
    if (loud || !focused)
        check(focused, "the new %s window has the keyboard (focus on 0x%lx)", wasFull ? "640x480" : "fullscreen",
              focusedWindow());
    return focused;
}

// Later checks need the fullscreen picture: where quick taps were lost, F1 held as long as
// a slow frame may take still toggles.
void returnToFullscreen()
{
    if (!showRunning() || isFullscreen(showGeometry()))
        return;
    note("back to fullscreen with F1 held 400 ms, for the checks that follow");
    tap(XK_F1, 0.4);
    waitForGeometry(isFullscreen, 3);
}

// The request made at `asked` ends the show (a 10 s guard against a hang) with status 0.
void expectEndWithZero(const char* what, const char* request, Clock::time_point asked)
{
    if (check(waitForEnd(10), "%s (within a 10 s guard)", what)) {
        note("the show ended %.3f s after %s", since(asked), request);
        check(showStatus == 0, "exit status after %s is 0: %d", request, showStatus);
    }
}

// One launch: the fullscreen picture, a quick F1 tap to a 640x480 window and back, fifty
// taps in a row, then a quick Escape tap in the image stream.
void caseSession()
{
    if (!startShow())
        return;
    EdgeCounts edges;
    Geometry g = waitForGeometry(isFullscreen, 3);
    check(isFullscreen(g), "the show starts fullscreen: %s", describe(g).c_str());
    if (isFullscreen(g) && wmRunning())
        check(hasWmState(g.window, "_NET_WM_STATE_FULLSCREEN"),
              "the window manager keeps it fullscreen (_NET_WM_STATE_FULLSCREEN set)");
    Picture p;
    if (fullscreenShot(p))
        checkLetterbox(p, edges, "start");

    note("quick F1 tap (down, 12 ms, up)");
    tapF1Toggles(true);
    note("second quick F1 tap");
    tapF1Toggles(true);
    returnToFullscreen();
    if (fullscreenShot(p))
        checkLetterbox(p, edges, "after-two-taps");

    // Pictures of the mystic zoom (7.86 s to 15.742 s), which fills the frame to its edges.
    while (showRunning() && showClockLowerBound() < 9)
        sleepSeconds(0.1);
    returnToFullscreen();
    // The show's clock started just before its first picture: it is at most a frame and a
    // poll ahead of the time since then.
    for (int i = 0; i < 4 && showRunning() && showClockLowerBound() < streamStart - 0.7; ++i) {
        if (fullscreenShot(p))
            checkLetterbox(p, edges, "mystic-zoom");
        sleepSeconds(1.0);
    }
    check(edges.top > 0 && edges.bottom > 0 && edges.left > 0 && edges.right > 0,
          "the picture reaches the edges letterboxing gives it (lit pixels in rows %d-%d: %ld, rows %d-%d: %ld, "
          "columns 0-3: %ld, columns %d-%d: %ld)",
          pictureTop, pictureTop + 3, edges.top, pictureBottom - 4, pictureBottom - 1, edges.bottom, edges.left,
          screenWidth - 4, screenWidth - 1, edges.right);

    // Each tap waits until the toggle shows, so every one of them must count.
    note("fifty quick F1 taps in a row");
    int toggles = 0;
    auto tapsStart = Clock::now();
    for (int i = 0; i < 50 && showRunning() && tapF1Toggles(false); ++i)
        ++toggles;
    note("fifty taps took %.1f s", since(tapsStart));
    check(toggles == 50, "fifty taps toggle fifty times: %d toggles before one was missed (%s)", toggles,
          describe(showGeometry()).c_str());
    g = waitForGeometry(isFullscreen, 3);
    if (check(isFullscreen(g), "fullscreen after the fifty taps: %s", describe(g).c_str())) {
        sleepSeconds(0.5);
        if (fullscreenShot(p))
            checkLetterbox(p, edges, "after-fifty-taps");
        checkPlaying("after fifty taps");
    }

    while (showRunning() && showClockLowerBound() < streamStart + 1.5)
        sleepSeconds(0.1);
    if (!showRunning()) {
        fail("the show ended before the image stream (status %d)", showStatus);
        return;
    }
    note("quick Escape tap in the image stream, %.1f s after the first picture", showClockLowerBound());
    auto tapped = Clock::now();
    tap(XK_Escape);
    expectEndWithZero("a quick Escape tap in the image stream ends the show", "Escape", tapped);
}

void caseClose()
{
    if (!startShow())
        return;
    Window w = showWindow();
    sleepSeconds(0.5);
    note(wmRunning() ? "close through the window manager (_NET_CLOSE_WINDOW)" : "WM_DELETE_WINDOW to the window");
    auto asked = Clock::now();
    requestClose(w);
    expectEndWithZero("the close request ends the show", "the close request", asked);
}

void caseSigterm()
{
    if (!startShow())
        return;
    sleepSeconds(0.5);
    auto asked = Clock::now();
    kill(showPid, SIGTERM);
    expectEndWithZero("SIGTERM ends the show", "SIGTERM", asked);
}

bool isIconic(Window w) { return w && property(w, "WM_STATE", atom("WM_STATE")) == IconicState; }

// Minimises through the window manager as a title-bar button would (WM_CHANGE_STATE).
bool minimise(Window w)
{
    XIconifyWindow(dpy, w, DefaultScreen(dpy));
    XSync(dpy, False);
    auto start = Clock::now();
    while (since(start) < 5 && !isIconic(w))
        sleepSeconds(0.05);
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, w, &a);
    return check(isIconic(w) && a.map_state != IsViewable, "the window is minimised (WM_STATE %lu, map state %d)",
                 property(w, "WM_STATE", atom("WM_STATE")), a.map_state);
}

// Processor use of the show over a few seconds, in per cent of one core.
double cpuPercent(double seconds)
{
    double before = showCpuSeconds();
    auto start = Clock::now();
    sleepSeconds(seconds);
    double after = showCpuSeconds();
    if (before < 0 || after < 0)
        return -1;
    return 100.0 * (after - before) / since(start);
}

// A minimised show uses (almost) no processor: it cannot draw, so it must not spin. The
// audio thread still decodes the soundtrack, a few per cent of a core at most.
constexpr double minimisedCpuLimit = 10.0;

void caseMinimise()
{
    if (!startShow())
        return;
    Window w = showWindow();
    double playingCpu = cpuPercent(2);
    note("processor use while playing: %.0f %% of a core", playingCpu);
    if (!minimise(w))
        return;
    sleepSeconds(0.5);
    double cpu = cpuPercent(3);
    check(showRunning(), "the minimised show still runs");
    check(cpu >= 0 && cpu < minimisedCpuLimit, "minimised, the show uses under %.0f %% of a core: %.1f %%",
          minimisedCpuLimit, cpu);
    note("restore through the window manager (_NET_ACTIVE_WINDOW)");
    clientMessage(root, w, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0);
    auto start = Clock::now();
    while (since(start) < 5 && !showWindow())
        sleepSeconds(0.05);
    Geometry g = showGeometry();
    check(g.window != 0 && !isIconic(g.window), "the window is shown again: %s", describe(g).c_str());
    sleepSeconds(0.5);
    checkPlaying("restored");
    if (g.window && isFullscreen(g)) {
        EdgeCounts edges;
        checkLetterbox(screenshot(), edges, "restored");
    }
    if (showRunning()) {
        requestClose(showWindow() ? showWindow() : w);
        if (check(waitForEnd(10), "the restored show ends on a close request"))
            check(showStatus == 0, "exit status 0: %d", showStatus);
    }
}

// Minimised from its first seconds to its end: no spinning, and the show still ends when
// its timeline does, not whenever the viewer next restores it.
void caseMinimisedEnd()
{
    if (!startShow())
        return;
    Window w = showWindow();
    if (!minimise(w))
        return;
    sleepSeconds(1);
    double cpu = cpuPercent(5);
    check(cpu >= 0 && cpu < minimisedCpuLimit, "minimised, the show uses under %.0f %% of a core: %.1f %%",
          minimisedCpuLimit, cpu);
    double deadline = showLength + 25;  // after launch: start-up and a loaded machine
    note("waiting for the end of the timeline (up to %.0f s after launch)", deadline);
    bool ended = waitForEnd(deadline - since(showLaunched));
    if (check(ended, "the minimised show ends by itself at the end of its timeline")) {
        note("ended %.1f s after launch, %.1f s after the first picture", showEndedAt,
             showEndedAt - std::chrono::duration<double>(firstPicture - showLaunched).count());
        check(showEndedAt >= showLength - 0.5, "it did not end early: %.1f s after launch", showEndedAt);
        check(showStatus == 0, "exit status at the end of the timeline is 0: %d", showStatus);
    } else {
        note("still running %.0f s after launch, minimised: %s", since(showLaunched),
             isIconic(w) ? "yes" : "no");
    }
}

// Alt held while the keyboard moves to another window, then released there: Alt+Tab.
void caseAltFocus()
{
    Window other = makeOtherWindow();
    XWindowAttributes wa{};
    bool shown = XGetWindowAttributes(dpy, other, &wa) && wa.map_state == IsViewable;
    if (!check(shown, "the other program's window is shown (map state %d)", wa.map_state))
        return;
    if (!startShow())
        return;
    sleepSeconds(0.5);
    check(focusOnShow(), "the show has the keyboard before Alt (focus on 0x%lx)", focusedWindow());
    // The window manager may not take the key combination while it is still busy with the
    // show's new window; then the keyboard stays put and the try is repeated.
    Window f = 0;
    for (int attempt = 1; attempt <= 3 && f != other && showRunning(); ++attempt) {
        key(XK_Alt_L, true);
        sleepSeconds(0.1);
        if (wmRunning()) {
            note("Alt+Tab: the window manager moves the keyboard to the other window");
            tap(XK_Tab, 0.05);
            sleepSeconds(0.3);
        } else {
            note("Alt down, keyboard to the other window, Alt up");
            XSetInputFocus(dpy, other, RevertToPointerRoot, CurrentTime);
            XSync(dpy, False);
            sleepSeconds(0.3);
        }
        key(XK_Alt_L, false);
        f = focusedWindow();
        auto start = Clock::now();
        while (f != other && since(start) < 2) {
            sleepSeconds(0.02);
            f = focusedWindow();
        }
        if (f != other)
            note("the keyboard stayed on 0x%lx; the show %s", f, showRunning() ? "plays on" : "has ended");
    }
    check(f == other, "the keyboard moved to the other window (0x%lx): focus on 0x%lx", other, f);
    sleepSeconds(1.0);
    checkPlaying("after Alt released elsewhere");
}

// Alt held with a mouse drag over the show: on X11 the usual way to move a window.
void caseAltDrag()
{
    if (!startShow())
        return;
    sleepSeconds(0.5);
    if (wmRunning()) {
        // The window manager moves windows, not fullscreen ones: go windowed first, with
        // F1 held as long as a slow frame may take.
        tap(XK_F1, 0.4);
        Geometry w = waitForGeometry(isWindowed, 3);
        if (!check(isWindowed(w), "F1 held 400 ms gives a window to drag: %s", describe(w).c_str()))
            return;
        sleepSeconds(0.5);
    }
    Geometry g = showGeometry();
    int x = g.x + g.width / 2, y = g.y + g.height / 2;
    pointerTo(x, y);
    sleepSeconds(0.1);
    note("Alt down, button 1 drag by 200 px, button up, Alt up");
    key(XK_Alt_L, true);
    sleepSeconds(0.05);
    button(1, true);
    for (int i = 1; i <= 10; ++i) {
        pointerTo(x + 20 * i, y + 10 * i);
        sleepSeconds(0.02);
    }
    button(1, false);
    sleepSeconds(0.05);
    key(XK_Alt_L, false);
    sleepSeconds(0.3);
    Geometry after = showGeometry();
    note("before the drag: %s; after: %s", describe(g).c_str(), describe(after).c_str());
    sleepSeconds(0.7);
    checkPlaying("after the Alt drag");
}

// Alt pressed and released alone is the window menu's key: it ends the show.
void caseAltAlone()
{
    if (!startShow())
        return;
    sleepSeconds(0.5);
    check(focusOnShow(), "the show has the keyboard before Alt (focus on 0x%lx)", focusedWindow());
    note("Alt down, 50 ms, Alt up");
    auto tapped = Clock::now();
    tap(XK_Alt_L, 0.05);
    expectEndWithZero("Alt alone ends the show", "Alt alone", tapped);
}

// The keyboard on w, with a window manager's activation where there is one; true once it is.
bool focusOn(Window w)
{
    if (wmRunning())
        clientMessage(root, w, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0);
    else
        XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
    XSync(dpy, False);
    auto start = Clock::now();
    while (since(start) < 3 && focusedWindow() != w)
        sleepSeconds(0.02);
    return focusedWindow() == w;
}

// The show plays on after Alt was used for something else, and Alt pressed and released
// alone still ends it then: nothing was left half-done.
void expectPlayingThenAltAloneEnds(const char* after)
{
    sleepSeconds(1.0);
    if (!checkPlaying(after))
        return;
    if (!check(focusOnShow(), "the show has the keyboard for Alt alone (focus on 0x%lx)", focusedWindow()))
        return;
    note("Alt alone (down, 50 ms, up)");
    auto tapped = Clock::now();
    tap(XK_Alt_L, 0.05);
    expectEndWithZero("Alt alone still ends the show", "Alt alone", tapped);
}

// Alt held while the keyboard comes back to the show, released there. Under the window
// manager: Alt+F4 closes the other program's window in front, and the manager gives the
// keyboard to the show. Without one: the keyboard moves to the show during Alt, as a
// focus-follows-mouse manager, or one that moves the focus on Alt+Tab's Tab press, does it.
void caseAltRefocus()
{
    Window other = makeOtherWindow();
    if (!startShow())
        return;
    sleepSeconds(0.5);
    bool moved = focusOn(other);
    if (!check(moved, "the other program's window 0x%lx has the keyboard (focus on 0x%lx)", other, focusedWindow()))
        return;
    sleepSeconds(0.3);
    key(XK_Alt_L, true);
    sleepSeconds(0.1);
    if (wmRunning()) {
        note("Alt+F4 on the other window: the window manager closes it");
        tap(XK_F4, 0.05);
        check(closeWhenAsked(other, 3), "the window manager asked the other window to close");
    } else {
        note("Alt down, the pointer and the keyboard move to the show");
        Geometry g = showGeometry();
        pointerTo(g.x + g.width / 2, g.y + g.height / 2);
        XSetInputFocus(dpy, showWindow(), RevertToPointerRoot, CurrentTime);
        XSync(dpy, False);
    }
    auto start = Clock::now();
    while (since(start) < 3 && !focusOnShow())
        sleepSeconds(0.02);
    check(focusOnShow(), "the keyboard came back to the show while Alt was held (focus on 0x%lx)", focusedWindow());
    sleepSeconds(0.5);  // the show takes the focus gain and SDL's key-down for the held Alt
    note("Alt up");
    key(XK_Alt_L, false);
    expectPlayingThenAltAloneEnds("after Alt released in the show that got the keyboard during Alt");
}

// Alt+click on the fullscreen show, as a viewer trying to drag it would. A window manager
// takes Alt+button for itself, so the show never sees the button.
void caseAltClick()
{
    if (!startShow())
        return;
    Geometry g = waitForGeometry(isFullscreen, 3);
    check(isFullscreen(g), "the show is fullscreen: %s", describe(g).c_str());
    sleepSeconds(0.5);
    pointerTo(400, 300);
    sleepSeconds(0.1);
    note("Alt down, click of button 1 at 400,300, Alt up");
    key(XK_Alt_L, true);
    sleepSeconds(0.05);
    button(1, true);
    sleepSeconds(0.05);
    button(1, false);
    sleepSeconds(0.05);
    key(XK_Alt_L, false);
    expectPlayingThenAltAloneEnds("after Alt+click");
}

// Alt with a key another program has grabbed, as a screenshot tool grabs Alt+Print: the show
// sees Alt go down and up and nothing between. This program plays the tool. Openbox binds
// Alt+Print itself (to a screenshot tool not installed here, whose failure opens a dialog),
// so under it the grabbed key is Alt+F12.
void caseAltGrabbedKey()
{
    KeySym grabbed = wmRunning() ? XK_F12 : XK_Print;
    XGrabKey(dpy, XKeysymToKeycode(dpy, grabbed), Mod1Mask, root, True, GrabModeAsync, GrabModeAsync);
    XSync(dpy, False);
    if (!startShow())
        return;
    sleepSeconds(0.5);
    check(focusOnShow(), "the show has the keyboard before Alt (focus on 0x%lx)", focusedWindow());
    note("Alt down, %s tapped (grabbed by another program), Alt up", XKeysymToString(grabbed));
    key(XK_Alt_L, true);
    sleepSeconds(0.05);
    tap(grabbed, 0.05);
    sleepSeconds(0.05);
    key(XK_Alt_L, false);
    expectPlayingThenAltAloneEnds("after Alt with a key grabbed elsewhere");
}

// A modifier pressed before Alt and released while Alt is held, as a Ctrl+Alt or Super+Alt
// desktop shortcut leaves it: no press of Alt alone.
void caseAltModifier()
{
    if (!startShow())
        return;
    sleepSeconds(0.5);
    check(focusOnShow(), "the show has the keyboard before Alt (focus on 0x%lx)", focusedWindow());
    const struct {
        const char* name;
        KeySym sym;
    } modifiers[] = {{"Ctrl", XK_Control_L}, {"Shift", XK_Shift_L}, {"Super", XK_Super_L}};
    for (const auto& m : modifiers) {
        note("%s down, Alt down, %s up, Alt up", m.name, m.name);
        key(m.sym, true);
        sleepSeconds(0.05);
        key(XK_Alt_L, true);
        sleepSeconds(0.05);
        key(m.sym, false);
        sleepSeconds(0.05);
        key(XK_Alt_L, false);
        sleepSeconds(1.0);  // a show that took it for Alt alone has ended by then, even when busy
        std::string when = std::string("after ") + m.name + " then Alt";
        if (!check(showRunning(), "%s: the show still runs", when.c_str()))
            return;
    }
    expectPlayingThenAltAloneEnds("after the modifiers held before Alt");
}

struct Case {
    const char* name;
    void (*run)();
    bool needsWm;  // minimising is a window manager's service
};

const Case cases[] = {
    {"session", caseSession, false},        {"close", caseClose, false},
    {"sigterm", caseSigterm, false},        {"minimise", caseMinimise, true},
    {"minimised-end", caseMinimisedEnd, true}, {"alt-focus", caseAltFocus, false},
    {"alt-drag", caseAltDrag, false},       {"alt-alone", caseAltAlone, false},
    {"alt-refocus", caseAltRefocus, false}, {"alt-click", caseAltClick, false},
    {"alt-grabbed-key", caseAltGrabbedKey, false}, {"alt-modifier", caseAltModifier, false},
};

void cleanUp()
{
    if (showPid > 0)
        stopShow();
    if (dpy) {
        XCloseDisplay(dpy);
        dpy = nullptr;
    }
    stopChild(wmPid);
    stopChild(serverPid);
}

int usage()
{
    std::fprintf(stderr,
                 "usage: lasiko-desktop-test --case NAME --wm none|openbox --show PATH --data ROOT --out DIR\n"
                 "cases:");
    for (const Case& c : cases)
        std::fprintf(stderr, " %s", c.name);
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--case")
            options.caseName = value;
        else if (flag == "--wm")
            options.wm = value;
        else if (flag == "--show")
            options.show = value;
        else if (flag == "--data")
            options.data = value;
        else if (flag == "--out")
            options.out = value;
        else
            return usage();
    }
    const Case* chosen = nullptr;
    for (const Case& c : cases)
        if (options.caseName == c.name)
            chosen = &c;
    if (!chosen || options.show.empty() || options.data.empty() || options.out.empty())
        return usage();
    if (chosen->needsWm && options.wm == "none") {
        std::printf("SKIP: %s needs a window manager\n", chosen->name);
        return exitSkip;
    }
    for (size_t slash = 1; slash != std::string::npos; slash = options.out.find('/', slash + 1))
        mkdir(options.out.substr(0, slash).c_str(), 0755);
    mkdir(options.out.c_str(), 0755);
    if (access(options.out.c_str(), W_OK) != 0) {
        std::printf("FAIL: cannot write to %s\n", options.out.c_str());
        return 1;
    }
    // The show runs in the data folder: its own path must not depend on where we are.
    if (char* full = realpath(options.show.c_str(), nullptr)) {
        options.show = full;
        std::free(full);
    }
    if (access(options.show.c_str(), X_OK) != 0) {
        std::printf("FAIL: no show program at %s\n", options.show.c_str());
        return 1;
    }
    std::string probe = options.data + "/data/driftsong.ogg";
    if (access(probe.c_str(), R_OK) != 0) {
        std::printf("FAIL: no generated data in %s/data (build the showdata target)\n", options.data.c_str());
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    // A developer's shell may name SDL drivers for headless work (offscreen video, dummy or
    // disk sound), or a Wayland session: the shows here must find this X server instead.
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    if (!startServer()) {
        cleanUp();
        return exitSkip;
    }
    if (!startWindowManager()) {
        cleanUp();
        return exitSkip;
    }
    note("case %s, window manager: %s", chosen->name, options.wm.c_str());
    chosen->run();
    cleanUp();
    std::printf("%s: %s, %d failed check%s (output in %s)\n", chosen->name, failures ? "FAILED" : "passed", failures,
                failures == 1 ? "" : "s", options.out.c_str());
    return failures ? 1 : 0;
}
