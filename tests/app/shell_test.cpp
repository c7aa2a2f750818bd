// shell_test.cpp -- the real shell (runDemo, openGlWindow, closeGlWindow) on real GL, driven
// through the platform's test control: endings, F1, inactivity, and every failure path.
#define GL_GLEXT_PROTOTYPES
#include "app/shell.h"
#include "assets/startup.h"
#include "platform/control.h"
#include "platform/gl.h"
#include "tests/support/gltest.h"
#include "timeline/clock.h"
#include "timeline/timeline.h"
#include <GL/glext.h>
#include <SDL.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
// Last: Xlib's headers come with it, and their macros (None, Bool, Status, ...).
#include <SDL_syswm.h>

namespace {

constexpr UINT boxError = MB_OK | MB_ICONEXCLAMATION;
constexpr UINT boxShutdown = MB_OK | MB_ICONINFORMATION;

// Starts every run as a process would start: nothing held, input state fresh, windowed (no
// display headless), the tick by hand and standing still unless a test moves it.
class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(chdir(testDataRoot()), 0) << testDataRoot();
        platformResetControl();
        platformUseManualTick(true);
        platformSetTick(100000);
        isActive = true;
        isFullscreen = false;
        std::memset(keyDown, 0, sizeof keyDown);
        before = platformCounts();
        cursorBefore = platformCursorCount();
    }

    void TearDown() override
    {
        platformResetControl();
        std::memset(keyDown, 0, sizeof keyDown);
    }

    // Runs the show; onSwap(k) runs inside the k-th SwapBuffers (0-based).
    int run(std::function<void(int)> onSwap)
    {
        swapAction = std::move(onSwap);
        platformSetSwapHook(
            [](void* self) {
                Shell* shell = static_cast<Shell*>(self);
                if (platformSwapCount() == 1)
                    releaseEarlierTextures();
                shell->swapAction(platformSwapCount() - 1);
            },
            this);
        int status = runDemo(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOW);
        // Every run loads the whole texture bank again and nothing ever deletes it (the process
        // would end here); the next run frees it, so many runs in one process stay small.
        staleTextures.insert(staleTextures.end(), std::begin(textureSlots), std::end(textureSlots));
        staleTextures.insert(staleTextures.end(), std::begin(flipbookFrames), std::end(flipbookFrames));
        return status;
    }

    static void releaseEarlierTextures()
    {
        if (!staleTextures.empty())
            glDeleteTextures(static_cast<GLsizei>(staleTextures.size()), staleTextures.data());
        staleTextures.clear();
    }

    static inline std::vector<GLuint> staleTextures;

    void expectNothingHeld()
    {
        PlatformCounts now = platformCounts();
        EXPECT_EQ(now.classes, before.classes);
        EXPECT_EQ(now.windows, before.windows);
        EXPECT_EQ(now.contexts, before.contexts);
        EXPECT_EQ(now.framebuffers, before.framebuffers);
        EXPECT_EQ(windowHandle, nullptr);
        EXPECT_EQ(deviceContext, nullptr);
        EXPECT_EQ(renderingContext, nullptr);
        EXPECT_EQ(platformCursorCount(), cursorBefore);
        EXPECT_FALSE(platformDisplayChanged());
    }

    static void expectBoxes(const std::vector<ShownBox>& expected)
    {
        const std::vector<ShownBox>& shown = platformShownBoxes();
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(shown[i].text, expected[i].text) << i;
            EXPECT_EQ(shown[i].caption, expected[i].caption) << i;
            EXPECT_EQ(shown[i].flags, expected[i].flags) << shown[i].text;
            if (expected[i].answer != 0) {
                EXPECT_EQ(shown[i].answer, expected[i].answer) << shown[i].text;
            }
        }
    }

    static void moveTick(DWORD millis) { platformSetTick(demoClock.startTick + millis); }

    std::function<void(int)> swapAction;
    PlatformCounts before{};
    int cursorBefore = 0;
};

// A 2x2 texture of one colour, made in whatever context is current.
GLuint makeSolidTexture(uint8_t r, uint8_t g, uint8_t b)
{
    uint8_t texels[12];
    for (int i = 0; i < 4; ++i) {
        texels[i * 3] = r;
        texels[i * 3 + 1] = g;
        texels[i * 3 + 2] = b;
    }
    return makeTextureRgb(2, 2, texels);
}

// SDL's id of the show's window as it is now (0 if there is none).
Uint32 showWindowId()
{
    for (Uint32 id = 1; id < 10000; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (w && std::string(SDL_GetWindowTitle(w)) == "Lasiko")
            return id;
    }
    return 0;
}

void pushWindowEvent(SDL_WindowEventID event)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(event);
    e.window.windowID = showWindowId();
    SDL_PushEvent(&e);
}

}  // namespace

TEST_F(Shell, EscapeEndsWithoutShowingThatFrameAndExitsWithZero)
{
    float unshown = -1;
    int status = run([&](int swap) {
        moveTick(100 * (swap + 1));
        if (swap == 2)
            platformInjectMessage(windowHandle, WM_KEYDOWN, VK_ESCAPE, 1);
    });
    unshown = sceneTime;
    EXPECT_EQ(status, 0);  // not the Escape key's code
    EXPECT_EQ(platformSwapCount(), 3);
    // The pass that saw Escape drew nothing (its frame would not be shown): the last frame
    // drawn is the one swapped at 200 ms.
    EXPECT_EQ(unshown, static_cast<float>(clockSecondsFromMillis(200)));
    EXPECT_TRUE(keyDown[VK_ESCAPE]);
    EXPECT_TRUE(platformShownBoxes().empty());
    expectNothingHeld();
}

TEST_F(Shell, EveryWayOfClosingEndsTheLoopBeforeTheNextFrame)
{
    struct Way {
        const char* name;
        std::function<void()> act;
        int status;
    };
    auto push = [](SDL_EventType type, SDL_Keycode key, uint16_t mod) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    };
    const Way ways[] = {
        {"close message", [] { platformInjectMessage(windowHandle, WM_CLOSE, 0, 0); }, 0},
        {"close box", [] { pushWindowEvent(SDL_WINDOWEVENT_CLOSE); }, 0},
        {"system command", [] { platformInjectMessage(windowHandle, WM_SYSCOMMAND, SC_MOVE, 0); }, 0},
        {"quit message keeps its code", [] { platformInjectMessage(nullptr, WM_QUIT, 7, 0); }, 7},
        {"session quit (SIGTERM, Ctrl+C)",
         [] {
             SDL_Event e{};
             e.type = SDL_QUIT;
             SDL_PushEvent(&e);
         },
         0},
        // Real signals: SDL turns them into its quit event, which arrives like the close box.
        {"SIGTERM", [] { raise(SIGTERM); }, 0},
        {"SIGINT (Ctrl+C)", [] { raise(SIGINT); }, 0},
        {"Alt+F4",
         [&] {
             push(SDL_KEYDOWN, SDLK_LALT, KMOD_LALT);
             push(SDL_KEYDOWN, SDLK_F4, KMOD_LALT);
         },
         0},
        {"Alt alone opens the window menu",
         [&] {
             push(SDL_KEYDOWN, SDLK_LALT, KMOD_LALT);
             push(SDL_KEYUP, SDLK_LALT, 0);
         },
         0},
        {"F10 alone opens the window menu",
         [&] {
             push(SDL_KEYDOWN, SDLK_F10, 0);
             push(SDL_KEYUP, SDLK_F10, 0);
         },
         0},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        SetUp();
        float drawnAtSwap1 = -1;
        int status = run([&](int swap) {
            moveTick(100 * (swap + 1));
            if (swap == 1) {
                drawnAtSwap1 = sceneTime;
                way.act();
            }
        });
        EXPECT_EQ(status, way.status);
        EXPECT_EQ(platformSwapCount(), 2);
        EXPECT_EQ(sceneTime, drawnAtSwap1);  // no frame after the quit message
        expectNothingHeld();
    }
}

TEST_F(Shell, F1TogglesOncePerKeyDownAndTexturesSurvive)
{
    GLuint texture = 0;
    std::vector<bool> fullscreenAtSwap;
    std::vector<int> cursorAtSwap;
    Rgb afterToggles{-1, -1, -1};
    int status = run([&](int swap) {
        fullscreenAtSwap.push_back(platformWindowInfo(windowHandle).fullscreen);
        cursorAtSwap.push_back(platformCursorCount());
        if (swap == 0)
            texture = makeSolidTexture(200, 40, 90);
        // A press and two auto-repeats, each in a pass of its own, then a real SDL auto-repeat.
        // They go to whichever window is there when they are taken (no window handle): the
        // window of this swap is about to be replaced, and messages for a destroyed window
        // are dropped.
        if (swap == 1)
            platformInjectMessage(nullptr, WM_KEYDOWN, VK_F1, 0x00000001);
        if (swap == 2 || swap == 3)
            platformInjectMessage(nullptr, WM_KEYDOWN, VK_F1, 0x40000001);
        if (swap == 4) {
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.state = SDL_PRESSED;
            e.key.repeat = 1;
            e.key.keysym.sym = SDLK_F1;
            SDL_PushEvent(&e);
        }
        if (swap == 7)
            afterToggles = drawTextureFullScreen(texture);
        if (swap == 8)
            platformInjectMessage(windowHandle, WM_KEYDOWN, VK_ESCAPE, 1);
    });
    EXPECT_EQ(status, 0);
    // Each key-down is seen in the pass after it was sent; the toggle ends that pass, so the
    // swap after it shows the new window.
    const std::vector<bool> expectedModes = {false, false, false, true, false, true, false, false, false};
    EXPECT_EQ(fullscreenAtSwap, expectedModes);
    for (size_t i = 0; i < cursorAtSwap.size(); ++i)
        EXPECT_EQ(cursorAtSwap[i], cursorBefore - (expectedModes[i] ? 1 : 0)) << i;
    EXPECT_FALSE(isFullscreen);
    EXPECT_EQ(afterToggles.r, 200);
    EXPECT_EQ(afterToggles.g, 40);
    EXPECT_EQ(afterToggles.b, 90);
    EXPECT_TRUE(platformShownBoxes().empty());
    expectNothingHeld();
}

// A key that goes down and up between two looks of the loop (a tap shorter than a frame)
// counts once, as if it had been held at the look; messages and real SDL key events alike.
TEST_F(Shell, QuickTapsBetweenTwoLooksCountOnce)
{
    auto message = [](UINT m, WPARAM key) {
        return [=] { platformInjectMessage(nullptr, m, key, m == WM_KEYUP ? 0xC0000001 : 1); };
    };
    auto event = [](SDL_EventType type, SDL_Keycode key, bool repeat) {
        return [=] {
            SDL_Event e{};
            e.type = type;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.repeat = repeat;
            e.key.keysym.sym = key;
            SDL_PushEvent(&e);
        };
    };
    struct Step {
        int swap;
        std::function<void()> act;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<bool> fullscreenAtSwap;  // also the number of swaps
        bool fullscreenAtEnd;
    };
    const auto escDown = message(WM_KEYDOWN, VK_ESCAPE), escUp = message(WM_KEYUP, VK_ESCAPE);
    const auto f1Down = message(WM_KEYDOWN, VK_F1), f1Up = message(WM_KEYUP, VK_F1);
    const auto f1Repeat = [] { platformInjectMessage(nullptr, WM_KEYDOWN, VK_F1, 0x40000001); };
    const Case cases[] = {
        {"Escape tap", {{1, escDown}, {1, escUp}}, {false, false}, false},
        {"Escape tap, SDL events",
         {{1, event(SDL_KEYDOWN, SDLK_ESCAPE, false)}, {1, event(SDL_KEYUP, SDLK_ESCAPE, false)}},
         {false, false},
         false},
        // A key-down is seen in the pass after it was sent; the toggle ends that pass.
        {"F1 tap", {{1, f1Down}, {1, f1Up}, {3, escDown}}, {false, false, false, true}, true},
        {"F1 tap, SDL events",
         {{1, event(SDL_KEYDOWN, SDLK_F1, false)}, {1, event(SDL_KEYUP, SDLK_F1, false)}, {3, escDown}},
         {false, false, false, true},
         true},
        {"two F1 taps in one drain", {{1, f1Down}, {1, f1Up}, {1, f1Down}, {1, f1Up}, {3, escDown}},
         {false, false, false, true},
         true},
        {"F1 press, auto-repeats and release in one drain",
         {{1, f1Down}, {1, f1Repeat}, {1, f1Repeat}, {1, f1Up}, {3, escDown}},
         {false, false, false, true},
         true},
        {"F1 held over one look", {{1, f1Down}, {2, f1Up}, {3, escDown}}, {false, false, false, true}, true},
        {"F1 tap, then one auto-repeat a pass later",
         {{1, f1Down}, {1, f1Up}, {2, f1Repeat}, {3, escDown}},
         {false, false, false, true},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::vector<bool> fullscreenAtSwap;
        int status = run([&](int swap) {
            fullscreenAtSwap.push_back(platformWindowInfo(windowHandle).fullscreen);
            for (const Step& step : c.steps)
                if (step.swap == swap)
                    step.act();
            if (swap == 20)
                platformInjectMessage(nullptr, WM_QUIT, 9, 0);  // the tap was lost: end anyway
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(fullscreenAtSwap, c.fullscreenAtSwap);
        EXPECT_EQ(isFullscreen, c.fullscreenAtEnd);
        EXPECT_FALSE(keyDown[VK_F1]);
        expectNothingHeld();
    }
}

// Every window the show makes, the first and each one after F1, is raised and asks for the
// keyboard itself: with no window manager nothing else would give it the keys.
TEST_F(Shell, EveryNewWindowIsRaisedAndTakesTheKeyboard)
{
    std::vector<bool> modes;
    int status = run([&](int swap) {
        // Whichever window is there, first or re-made by F1, was raised and took the keyboard once.
        PlatformWindowInfo info = platformWindowInfo(windowHandle);
        modes.push_back(info.fullscreen);
        EXPECT_TRUE(info.visible) << swap;
        EXPECT_EQ(info.raised, 1) << swap;
        EXPECT_EQ(info.focused, 1) << swap;
        if (swap < 3)
            platformInjectMessage(nullptr, WM_KEYDOWN, VK_F1, 1);
        if (swap == 3)
            platformInjectMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 1);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(modes, (std::vector<bool>{false, false, true, false}));  // F1 is seen a pass later
    expectNothingHeld();
}

// Alt pressed and released alone is the window-menu command, which ends the show; Alt used
// with another key, with a mouse button, to drag the window, or whose release comes after the
// keyboard went to another window (SDL releases held keys on a focus loss) is not; nor is Alt
// held when the window got the keyboard, Alt under another modifier, or Alt during another
// program's grab of the keyboard or pointer.
TEST_F(Shell, AltIsACommandOnlyWhenPressedAndReleasedAlone)
{
    auto message = [](UINT m, WPARAM wParam, uint32_t lParam) {
        return [=] { platformInjectMessage(nullptr, m, wParam, static_cast<LPARAM>(static_cast<int32_t>(lParam))); };
    };
    auto key = [](SDL_EventType type, SDL_Keycode sym, uint16_t mod) {
        return [=] {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = showWindowId();
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = sym;
            e.key.keysym.mod = mod;
            SDL_PushEvent(&e);
        };
    };
    auto button = [](SDL_EventType type) {
        return [=] {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = showWindowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            SDL_PushEvent(&e);
        };
    };
    auto window = [](SDL_WindowEventID id) { return [=] { pushWindowEvent(id); }; };
    auto wheel = [] {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = showWindowId();
        e.wheel.y = 1;
        SDL_PushEvent(&e);
    };
    // An X11 event as SDL passes it on (it copies the record when queued): a key press, or a
    // focus or crossing event in the given mode.
    auto x11 = [](int type, int mode) {
        return [=] {
            SDL_SysWMmsg m{};
            SDL_VERSION(&m.version);
            m.subsystem = SDL_SYSWM_X11;
#ifdef SDL_VIDEO_DRIVER_X11
            m.msg.x11.event.type = type;
            if (type == FocusIn || type == FocusOut)
                m.msg.x11.event.xfocus.mode = mode;
            else if (type == EnterNotify || type == LeaveNotify)
                m.msg.x11.event.xcrossing.mode = mode;
#endif
            SDL_Event e{};
            e.type = SDL_SYSWMEVENT;
            e.syswm.msg = &m;
            SDL_PushEvent(&e);
        };
    };
    std::vector<std::thread> later;  // events that come a moment after the others
    const auto altDown = message(WM_SYSKEYDOWN, VK_MENU, 0x20000001);
    const auto altUp = message(WM_SYSKEYUP, VK_MENU, 0xC0000001);
    const auto sdlAltDown = key(SDL_KEYDOWN, SDLK_LALT, KMOD_LALT);
    const auto sdlAltUp = key(SDL_KEYUP, SDLK_LALT, 0);
    struct Case {
        const char* name;
        std::vector<std::function<void()>> sent;  // all in one pass
        bool ends;
    };
    const Case cases[] = {
        {"Alt alone", {altDown, altUp}, true},
        {"Alt alone, SDL events", {sdlAltDown, sdlAltUp}, true},
        {"Alt alone with auto-repeat", {altDown, message(WM_SYSKEYDOWN, VK_MENU, 0x60000001), altUp}, true},
        {"Alt, focus lost, Alt released", {altDown, message(WM_ACTIVATE, WA_INACTIVE, 0), altUp}, false},
        // SDL's own order on a focus loss: the held keys released first, then the focus lost.
        {"Alt, then SDL's release on a focus loss",
         {sdlAltDown, sdlAltUp, window(SDL_WINDOWEVENT_FOCUS_LOST)},
         false},
        // A window manager's Alt+Tab: the real release of Alt, and the focus moving a moment
        // later (1 ms on Xvfb under openbox), after the release has been taken from SDL.
        {"Alt+Tab, the focus lost just after the release",
         {sdlAltDown, sdlAltUp,
          [&] {
              Uint32 id = showWindowId();
              later.emplace_back([id] {
                  SDL_Delay(10);
                  SDL_Event e{};
                  e.type = SDL_WINDOWEVENT;
                  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
                  e.window.windowID = id;
                  SDL_PushEvent(&e);
              });
          }},
         false},
        {"Alt+Tab", {sdlAltDown, key(SDL_KEYDOWN, SDLK_TAB, KMOD_LALT), key(SDL_KEYUP, SDLK_TAB, KMOD_LALT),
                     window(SDL_WINDOWEVENT_FOCUS_LOST), sdlAltUp},
         false},
        {"Alt with a mouse button",
         {altDown, message(WM_LBUTTONDOWN, 0, 0), message(WM_LBUTTONUP, 0, 0), altUp},
         false},
        {"Alt with a mouse button, SDL events",
         {sdlAltDown, button(SDL_MOUSEBUTTONDOWN), button(SDL_MOUSEBUTTONUP), sdlAltUp},
         false},
        {"Alt-drag of the window", {sdlAltDown, window(SDL_WINDOWEVENT_MOVED), sdlAltUp}, false},
        {"Alt with Ctrl (AltGr)",
         {sdlAltDown, key(SDL_KEYDOWN, SDLK_LCTRL, KMOD_LALT | KMOD_LCTRL), key(SDL_KEYUP, SDLK_LCTRL, KMOD_LALT),
          sdlAltUp},
         false},
        // SDL's key-down for a key held when the keyboard came (Alt+F4 on the window in front,
        // Alt+Tab back, focus following the mouse) comes with the focus gain.
        {"Alt held when the window got the keyboard", {window(SDL_WINDOWEVENT_FOCUS_GAINED), sdlAltDown, sdlAltUp},
         false},
        {"Ctrl held before Alt, released during it",
         {key(SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL), key(SDL_KEYDOWN, SDLK_LALT, KMOD_LCTRL | KMOD_LALT),
          key(SDL_KEYUP, SDLK_LCTRL, KMOD_LALT), sdlAltUp},
         false},
        {"Super held before Alt, released during it",
         {key(SDL_KEYDOWN, SDLK_LGUI, KMOD_LGUI), key(SDL_KEYDOWN, SDLK_LALT, KMOD_LGUI | KMOD_LALT),
          key(SDL_KEYUP, SDLK_LGUI, KMOD_LALT), sdlAltUp},
         false},
        {"a key pressed before Alt, released during it",
         {key(SDL_KEYDOWN, SDLK_a, 0), sdlAltDown, key(SDL_KEYUP, SDLK_a, KMOD_LALT), sdlAltUp},
         false},
        {"Alt with a mouse button's release only", {sdlAltDown, button(SDL_MOUSEBUTTONUP), sdlAltUp}, false},
        {"Alt with the wheel", {sdlAltDown, wheel, sdlAltUp}, false},
#ifdef SDL_VIDEO_DRIVER_X11
        // Another program's key binding (a screenshot tool's Alt+Print) grabs the keyboard
        // while it runs; a window manager's Alt+button grabs the pointer.
        {"Alt, another program grabs the keyboard",
         {sdlAltDown, x11(FocusOut, NotifyGrab), x11(FocusIn, NotifyUngrab), sdlAltUp},
         false},
        {"Alt, the window manager grabs the pointer",
         {sdlAltDown, x11(LeaveNotify, NotifyGrab), x11(EnterNotify, NotifyUngrab), sdlAltUp},
         false},
        {"Alt alone, the pointer leaving the window meanwhile",
         {sdlAltDown, x11(LeaveNotify, NotifyNormal), sdlAltUp},
         true},
        // On X11 SDL's catch-up key-down comes right after the server's FocusIn; a real press
        // right after it is announced by the server's KeyPress.
        {"Alt held when the window got the keyboard, X11",
         {x11(FocusIn, NotifyNormal), window(SDL_WINDOWEVENT_FOCUS_GAINED), sdlAltDown, sdlAltUp},
         false},
        {"Alt pressed just after the window got the keyboard, X11",
         {x11(FocusIn, NotifyNormal), window(SDL_WINDOWEVENT_FOCUS_GAINED), x11(KeyPress, 0), sdlAltDown,
          sdlAltUp},
         true},
#endif
        // Unannounced (an input method passes the press on), but long after the focus gain.
        {"Alt alone, the focus gained well before",
         {window(SDL_WINDOWEVENT_FOCUS_GAINED),
          [=] {
              SDL_Delay(300);
              key(SDL_KEYDOWN, SDLK_LALT, KMOD_LALT)();
          },
          sdlAltUp},
         true},
        {"Alt alone, then a key pressed and released after it",
         {sdlAltDown, sdlAltUp, key(SDL_KEYDOWN, SDLK_a, 0), key(SDL_KEYUP, SDLK_a, 0)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        int status = run([&](int swap) {
            if (swap == 1)
                for (const auto& act : c.sent)
                    act();
            if (swap == 3)
                platformInjectMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 1);
        });
        for (std::thread& t : later)
            t.join();
        later.clear();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(platformSwapCount(), c.ends ? 2 : 4);
        expectNothingHeld();
    }
}

TEST_F(Shell, F1InTheSamePassAsEscapeTogglesThenEnds)
{
    int status = run([&](int swap) {
        if (swap == 1) {
            platformInjectMessage(windowHandle, WM_KEYDOWN, VK_F1, 1);
            platformInjectMessage(windowHandle, WM_KEYDOWN, VK_ESCAPE, 1);
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(platformSwapCount(), 2);
    EXPECT_TRUE(isFullscreen);  // the toggle happened before the loop ended
    EXPECT_FALSE(keyDown[VK_F1]);
    expectNothingHeld();
}

TEST_F(Shell, InactiveWindowSwapsWithoutDrawingAndStillSeesTheEnd)
{
    std::vector<float> timeAtSwap;
    int status = run([&](int swap) {
        timeAtSwap.push_back(sceneTime);
        if (swap < 3)
            moveTick(1000 * (swap + 1));
        else
            moveTick(300000);  // far past the end while minimised
        if (swap == 1)
            platformInjectMessage(windowHandle, WM_ACTIVATE, WA_INACTIVE | (1u << 16), 0);  // minimised
        if (swap == 5)
            platformInjectMessage(windowHandle, WM_ACTIVATE, WA_ACTIVE, 0);  // too late: over by then
    });
    EXPECT_EQ(status, 0);
    // The pass after the clock went past the end ends without a swap, minimised as it is.
    ASSERT_EQ(timeAtSwap.size(), 4u);
    const float second = static_cast<float>(clockSecondsFromMillis(1000));
    EXPECT_EQ(timeAtSwap[0], 0.0f);
    EXPECT_EQ(timeAtSwap[1], second);
    for (int swap = 2; swap < 4; ++swap)
        EXPECT_EQ(timeAtSwap[swap], second) << swap;  // nothing drawn while minimised
    EXPECT_EQ(sceneTime, second);                     // nor at the end
    expectNothingHeld();
}

// A minimised show waits for messages (at most a tenth of a second a pass) instead of going
// round the loop at full speed, and still ends when the timeline does. With the tick set by
// hand a wait that times out moves the tick on, so the show's time passes only by waiting.
TEST_F(Shell, AMinimisedShowWaitsInsteadOfSpinningAndEndsOnTime)
{
    struct Case {
        const char* name;
        std::function<void()> minimise;
    };
    const Case cases[] = {
        {"WM_ACTIVATE", [] { platformInjectMessage(nullptr, WM_ACTIVATE, WA_INACTIVE | (1u << 16), 0); }},
        {"SDL minimised", [] { pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        int swapsWhileMinimised = 0;
        int waitsAtMinimise = 0;
        DWORD endTick = 0;
        int status = run([&](int swap) {
            if (swap == 0)
                moveTick(200000);  // 15 s before the end
            if (swap == 1) {
                c.minimise();
                waitsAtMinimise = platformWaitCount();
            }
            if (swap >= 2)
                ++swapsWhileMinimised;
            if (swap == 5000)
                platformInjectMessage(nullptr, WM_QUIT, 9, 0);  // spinning: the time never moves on
            endTick = timeGetTime();
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(waitsAtMinimise, 0);  // an active show never waits
        // 15 s of show time at one pass a tenth of a second, each pass waited for.
        EXPECT_GE(swapsWhileMinimised, 140);
        EXPECT_LE(swapsWhileMinimised, 151);
        EXPECT_EQ(platformWaitCount(), swapsWhileMinimised);
        DWORD shown = endTick - demoClock.startTick;
        EXPECT_GE(shown, 214900u);
        EXPECT_LT(shown, 215000u);
        EXPECT_EQ(sceneTime, static_cast<float>(clockSecondsFromMillis(200000)));  // the last frame drawn
        expectNothingHeld();
    }
}

TEST_F(Shell, MinimisingTheWindowStopsDrawingUntilItIsRestored)
{
    std::vector<float> timeAtSwap;
    int status = run([&](int swap) {
        timeAtSwap.push_back(sceneTime);
        moveTick(1000 * (swap + 1));
        if (swap == 1)
            pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
        if (swap == 2)
            pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);  // stays minimised
        if (swap == 3)
            pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
        if (swap == 4)
            pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);  // behind another window: still drawn
        if (swap == 5)
            platformInjectMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 1);
    });
    EXPECT_EQ(status, 0);
    const std::vector<float> expected = {0.0f,
                                         static_cast<float>(clockSecondsFromMillis(1000)),
                                         static_cast<float>(clockSecondsFromMillis(1000)),
                                         static_cast<float>(clockSecondsFromMillis(1000)),
                                         static_cast<float>(clockSecondsFromMillis(4000)),
                                         static_cast<float>(clockSecondsFromMillis(5000))};
    EXPECT_EQ(timeAtSwap, expected);
    expectNothingHeld();
}

TEST_F(Shell, EachCreationFailureShowsItsBoxReleasesAllAndExitsWithZero)
{
    struct Case {
        PlatformStep step;
        const char* text;
    };
    const Case cases[] = {
        {StepRegisterClass, "Failed To Register The Window Class."},
        {StepCreateWindow, "Window Creation Error."},
        {StepGetDc, "Can't Create A GL Device Context."},
        {StepChoosePixelFormat, "Can't Find A Suitable PixelFormat."},
        {StepSetPixelFormat, "Can't Set The PixelFormat."},
        {StepCreateContext, "Can't Create A GL Rendering Context."},
        {StepMakeCurrent, "Can't Activate The GL Rendering Context."},
    };
    for (bool fullscreen : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            SetUp();
            isFullscreen = fullscreen;
            platformFailNext(c.step);
            int status = run([](int) {});
            EXPECT_EQ(status, 0);
            EXPECT_EQ(platformSwapCount(), 0);
            // Only the failure itself: no release box for handles that were never taken.
            expectBoxes({{c.text, "ERROR", boxError, 0}});
            expectNothingHeld();
        }
    }
}

TEST_F(Shell, CreationFailureAtAToggleEndsWithZeroAndHoldsNothing)
{
    int status = run([&](int swap) {
        if (swap == 1) {
            platformInjectMessage(windowHandle, WM_KEYDOWN, VK_F1, 1);
            platformFailNext(StepSetPixelFormat);
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(platformSwapCount(), 3);  // the pass that toggles still swaps first
    expectBoxes({{"Can't Set The PixelFormat.", "ERROR", boxError, 0}});
    expectNothingHeld();
}

TEST_F(Shell, RefusedFullscreenAsksAndFallsBackToWindowedEachTime)
{
    const char* question = "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?";
    isFullscreen = true;
    platformFailNext(StepChangeDisplay);
    platformQueueBoxAnswer(IDYES);
    PlatformWindowInfo firstWindow{};
    bool fullscreenFlag = true;
    int status = run([&](int swap) {
        if (swap == 0) {
            firstWindow = platformWindowInfo(windowHandle);
            fullscreenFlag = isFullscreen;
            // F1 asks for fullscreen again; this time the viewer declines windowed mode.
            platformInjectMessage(windowHandle, WM_KEYDOWN, VK_F1, 1);
            platformFailNext(StepChangeDisplay);
            platformQueueBoxAnswer(IDNO);
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(firstWindow.live);
    EXPECT_FALSE(firstWindow.fullscreen);
    EXPECT_EQ(firstWindow.width, 640);
    EXPECT_EQ(firstWindow.height, 480);
    EXPECT_FALSE(fullscreenFlag);
    EXPECT_EQ(platformSwapCount(), 2);
    expectBoxes({{question, "Vorb GL", MB_YESNO | MB_ICONEXCLAMATION, IDYES},
                 {question, "Vorb GL", MB_YESNO | MB_ICONEXCLAMATION, IDNO},
                 {"Program Will Now Close.", "ERROR", MB_OK | MB_ICONSTOP, IDOK}});
    // Only the class is left: the program ends right away.
    EXPECT_EQ(platformCounts().classes, before.classes + 1);
    EXPECT_EQ(platformCounts().windows, before.windows);
    EXPECT_EQ(platformCounts().contexts, before.contexts);
    EXPECT_TRUE(UnregisterClassA("OpenGL", GetModuleHandleA(nullptr)));
    expectNothingHeld();
}

TEST_F(Shell, ReleaseFailuresEachShowABoxAndTheLaterReleasesStillHappen)
{
    struct Case {
        PlatformStep step;
        std::vector<std::string> texts;
        PlatformCounts leftOver;  // beyond what was held before
    };
    const Case cases[] = {
        {StepReleaseCurrent, {"Release Of DC And RC Failed."}, {0, 0, 0, 0}},
        {StepDeleteContext, {"Release Rendering Context Failed."}, {0, 0, 1, 1}},
        {StepReleaseDc, {"Release Device Context Failed."}, {0, 0, 0, 0}},
        // A window that could not go keeps its class registered as well.
        {StepDestroyWindow, {"Could Not Release hWnd.", "Could Not Unregister Class."}, {1, 1, 0, 0}},
        {StepUnregisterClass, {"Could Not Unregister Class."}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts[0]);
        SetUp();
        ASSERT_TRUE(openGlWindow("Lasiko", 640, 480, 16, false));
        HWND window = windowHandle;
        HGLRC context = renderingContext;
        platformFailNext(c.step);
        closeGlWindow();
        std::vector<ShownBox> expected;
        for (const std::string& text : c.texts)
            expected.push_back({text, "SHUTDOWN ERROR", boxShutdown, 0});
        expectBoxes(expected);
        EXPECT_EQ(windowHandle, nullptr);
        EXPECT_EQ(deviceContext, nullptr);
        EXPECT_EQ(renderingContext, nullptr);
        EXPECT_EQ(instanceHandle, nullptr);
        PlatformCounts now = platformCounts();
        EXPECT_EQ(now.classes - before.classes, c.leftOver.classes);
        EXPECT_EQ(now.windows - before.windows, c.leftOver.windows);
        EXPECT_EQ(now.contexts - before.contexts, c.leftOver.contexts);
        EXPECT_EQ(now.framebuffers - before.framebuffers, c.leftOver.framebuffers);
        // Clear up what the failure left, so the next case starts clean.
        if (c.leftOver.contexts) {
            EXPECT_TRUE(wglDeleteContext(context));
        }
        if (c.leftOver.windows) {
            EXPECT_TRUE(DestroyWindow(window));
        }
        if (c.leftOver.classes) {
            EXPECT_TRUE(UnregisterClassA("OpenGL", GetModuleHandleA(nullptr)));
        }
        expectNothingHeld();
    }
}

TEST_F(Shell, OpenWindowMatchesTheRequest)
{
    ASSERT_TRUE(openGlWindow("Lasiko", 640, 480, 16, false));
    PlatformWindowInfo info = platformWindowInfo(windowHandle);
    EXPECT_TRUE(info.live);
    EXPECT_TRUE(info.visible);
    EXPECT_FALSE(info.fullscreen);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_TRUE(isActive);

    // The pixel-format request as the first window completed it.
    EXPECT_EQ(pixelFormatDescriptor.nSize, 40);
    EXPECT_EQ(pixelFormatDescriptor.nVersion, 1);
    EXPECT_EQ(pixelFormatDescriptor.dwFlags, 0x25u);
    EXPECT_EQ(pixelFormatDescriptor.cColorBits, 16);
    EXPECT_EQ(pixelFormatDescriptor.cDepthBits, 16);
    EXPECT_EQ(pixelFormatDescriptor.cStencilBits, 0);

    // Projection, viewport and fixed state as set up, drawn into a 640x480 back buffer.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    GLdouble projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    EXPECT_NEAR(projection[0], 0.75, 1e-6);  // cot(45 degrees) / (4/3)
    EXPECT_NEAR(projection[5], 1.0, 1e-6);
    GLint depthFunc;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[3], 0.5f);
    GLint depthBits = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                          &depthBits);
    EXPECT_EQ(depthBits, 16);
    closeGlWindow();

    // A later window asks with the record exactly as the first completed it.
    ASSERT_TRUE(openGlWindow("Lasiko", 640, 480, 32, false));
    EXPECT_EQ(pixelFormatDescriptor.cColorBits, 16);
    closeGlWindow();
    EXPECT_TRUE(platformShownBoxes().empty());
    expectNothingHeld();
}

TEST(PlatformHandles, ReleasingWhatWasNeverMadeOrAlreadyReleasedFails)
{
    platformResetControl();
    PlatformCounts before = platformCounts();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
    windowClass.lpszClassName = "Probe";
    EXPECT_FALSE(UnregisterClassA("Probe", nullptr));
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    EXPECT_EQ(RegisterClassA(&windowClass), 0);  // the same name twice

    HWND window = CreateWindowExA(0, "Probe", "probe", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(UnregisterClassA("Probe", nullptr));  // a window of it still lives
    EXPECT_EQ(ReleaseDC(window, nullptr), 0);
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    EXPECT_EQ(wglCreateContext(dc), nullptr);  // no pixel format yet
    int format = ChoosePixelFormat(dc, &pfd);
    ASSERT_NE(format, 0);
    EXPECT_TRUE(SetPixelFormat(dc, format, &pfd));
    EXPECT_FALSE(SetPixelFormat(dc, format, &pfd));  // once per window
    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(platformCounts().framebuffers, before.framebuffers + 1);
    EXPECT_TRUE(wglMakeCurrent(dc, context));
    EXPECT_TRUE(wglDeleteContext(context));
    EXPECT_FALSE(wglDeleteContext(context));
    EXPECT_FALSE(SwapBuffers(dc));  // nothing current to show
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    EXPECT_EQ(ReleaseDC(window, dc), 0);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterClassA("probe", nullptr));  // class names ignore case
    EXPECT_FALSE(UnregisterClassA("Probe", nullptr));

    // Destroying a window posts no quit message.
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    PlatformCounts after = platformCounts();
    EXPECT_EQ(after.classes, before.classes);
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.contexts, before.contexts);
    EXPECT_EQ(after.framebuffers, before.framebuffers);
}

// Nothing shows a frame headless, so only the swap itself can keep the frame loop from
// running ahead of Mesa's renderer, which records drawing and rasterises it later: unpaced,
// the loop queued hundreds of frames a second and the first read of the pixels waited
// minutes for them. After a swap, the frame before it must be drawn. The query below does
// not wait or flush, so it sees only what the swaps themselves brought about.
TEST(PlatformHandles, ASwapReturnsOnlyOnceTheFrameBeforeItIsDrawn)
{
    platformResetControl();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
    windowClass.lpszClassName = "Pacing";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    HWND window = CreateWindowExA(0, "Pacing", "pacing", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd));
    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));

    // A frame with real work in it: 100 blended quads over the whole back buffer.
    auto drawFrameOfQuads = [] {
        glViewport(0, 0, 640, 480);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glColor4f(1.0f, 1.0f, 1.0f, 0.01f);
        glBegin(GL_QUADS);
        for (int i = 0; i < 100; ++i) {
            glVertex2f(-1.0f, -1.0f);
            glVertex2f(1.0f, -1.0f);
            glVertex2f(1.0f, 1.0f);
            glVertex2f(-1.0f, 1.0f);
        }
        glEnd();
        glDisable(GL_BLEND);
    };
    drawFrameOfQuads();
    GLsync firstFrame = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ASSERT_NE(firstFrame, nullptr);
    EXPECT_TRUE(SwapBuffers(dc));
    drawFrameOfQuads();
    EXPECT_TRUE(SwapBuffers(dc));
    GLint status = 0;
    glGetSynciv(firstFrame, GL_SYNC_STATUS, 1, nullptr, &status);
    EXPECT_EQ(status, GL_SIGNALED);
    glDeleteSync(firstFrame);

    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(context));  // with the last frame's fence still held
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterClassA("Pacing", nullptr));
}
