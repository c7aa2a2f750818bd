// input_test.cpp -- pure decisions of the shell and the platform layer: key mapping, key
// messages, the window procedure's input state, the letterbox and headless frame times.
#include "app/headless.h"
#include "app/shell.h"
#include "platform/control.h"
#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

// Each row pairs an SDL keycode with the virtual-key code platformVirtualKey must return. Letters
// and digits map to their upper-case character, left and right modifiers share one code, and keys
// with no virtual key (SDLK_UNKNOWN, SDLK_AUDIOPLAY) map to 0.
TEST(VirtualKeys, SdlKeysMapToTheirVirtualKeyCodes)
{
    struct Case {
        SDL_Keycode sdl;
        WPARAM vk;
    };
    const Case cases[] = {
        {SDLK_ESCAPE, 27}, {SDLK_F1, 112},   {SDLK_F4, 115},    {SDLK_F10, 121},  {SDLK_F12, 123},
        {SDLK_a, 'A'},     {SDLK_z, 'Z'},    {SDLK_0, '0'},     {SDLK_9, '9'},    {SDLK_SPACE, 32},
        {SDLK_RETURN, 13}, {SDLK_LEFT, 37},  {SDLK_UP, 38},     {SDLK_RIGHT, 39}, {SDLK_DOWN, 40},
        {SDLK_LALT, 18},   {SDLK_RALT, 18},  {SDLK_LSHIFT, 16}, {SDLK_RCTRL, 17}, {SDLK_KP_0, 0x60},
        {SDLK_KP_9, 0x69}, {SDLK_F24, 0x87}, {SDLK_UNKNOWN, 0}, {SDLK_AUDIOPLAY, 0},
    };
    // The key's SDL name goes into any failure so that a wrong row can be told apart from the
    // others.
    for (const Case& c : cases)
        EXPECT_EQ(platformVirtualKey(c.sdl), c.vk) << SDL_GetKeyName(c.sdl);
}

TEST(VirtualKeys, KeyEventsBecomePlainOrSystemKeyMessages)
{
    struct Case {
        bool down, repeat;
        SDL_Keycode key;
        uint16_t mod;
        UINT message;
        uint32_t lParam;
    };
    // lParam follows the Win32 key-message layout: a repeat count of 1 in the low word, bit 29 for
    // Alt held, bit 30 for a key already down, bit 31 for a release. So 0xC0000001 is a key-up,
    // 0x20000001 a first press with Alt, and 0x60000001 a press with Alt that also counts as
    // already down. F10 gives system messages even without Alt, while Ctrl+right Alt with q stays
    // a plain key-down but keeps bit 29.
    const Case cases[] = {
        {true, false, SDLK_F1, 0, WM_KEYDOWN, 0x00000001},
        {true, true, SDLK_F1, 0, WM_KEYDOWN, 0x40000001},  // auto-repeat: a key-down again
        {false, false, SDLK_F1, 0, WM_KEYUP, 0xC0000001},
        {true, false, SDLK_ESCAPE, KMOD_LSHIFT, WM_KEYDOWN, 0x00000001},
        {true, false, SDLK_LALT, KMOD_LALT, WM_SYSKEYDOWN, 0x20000001},
        {false, false, SDLK_LALT, 0, WM_SYSKEYUP, 0xC0000001},
        {true, false, SDLK_F4, KMOD_LALT, WM_SYSKEYDOWN, 0x20000001},
        {true, false, SDLK_F10, 0, WM_SYSKEYDOWN, 0x00000001},
        {false, false, SDLK_F10, 0, WM_SYSKEYUP, 0xC0000001},
        {true, false, SDLK_q, KMOD_LCTRL | KMOD_RALT, WM_KEYDOWN, 0x20000001},  // AltGr types
        // Alt or F10 under another modifier: bit 30, as for a key already down, so that it
        // is no press of the window-menu key alone.
        {true, false, SDLK_LALT, KMOD_LCTRL | KMOD_LALT, WM_SYSKEYDOWN, 0x60000001},
        {true, false, SDLK_LALT, KMOD_RSHIFT | KMOD_LALT, WM_SYSKEYDOWN, 0x60000001},
        {true, false, SDLK_RALT, KMOD_LGUI | KMOD_RALT, WM_SYSKEYDOWN, 0x60000001},
        {true, false, SDLK_RALT, KMOD_LALT | KMOD_RALT, WM_SYSKEYDOWN, 0x60000001},  // the other Alt
        {true, false, SDLK_F10, KMOD_LALT, WM_SYSKEYDOWN, 0x60000001},
        {true, false, SDLK_F10, KMOD_LSHIFT, WM_SYSKEYDOWN, 0x40000001},
        {true, false, SDLK_LALT, KMOD_LALT | KMOD_NUM | KMOD_CAPS, WM_SYSKEYDOWN, 0x20000001},  // locks are no keys held
        {true, true, SDLK_LALT, KMOD_LALT, WM_SYSKEYDOWN, 0x60000001},  // held since before the focus came
    };
    for (const Case& c : cases) {
        MSG msg;
        ASSERT_TRUE(platformKeyMessage(c.down, c.repeat, c.key, c.mod, &msg)) << SDL_GetKeyName(c.key);
        EXPECT_EQ(msg.message, c.message) << SDL_GetKeyName(c.key);
        // wParam is checked against platformVirtualKey itself, so the message and the mapping must
        // agree on every row.
        EXPECT_EQ(msg.wParam, platformVirtualKey(c.key));
        EXPECT_EQ(static_cast<uint32_t>(msg.lParam), c.lParam) << SDL_GetKeyName(c.key);
    }
    // A key with no virtual key makes no message, and platformKeyMessage reports that by returning
    // false.
    MSG msg;
    EXPECT_FALSE(platformKeyMessage(true, false, SDLK_AUDIOPLAY, 0, &msg));
}

TEST(WindowProc, InputStateFollowsTheMessages)
{
    struct Case {
        UINT message;
        WPARAM wParam;
        bool activeAfter;
    };
    // Only a minimised window (non-zero high word) stops drawing; losing activation does not.
    const Case cases[] = {
        {WM_ACTIVATE, WA_ACTIVE, true},
        {WM_ACTIVATE, WA_INACTIVE | (1u << 16), false},
        {WM_ACTIVATE, WA_INACTIVE, true},
        {WM_ACTIVATE, WA_ACTIVE | (1u << 16), false},
        {WM_ACTIVATE, 2 /* click-activated */, true},
    };
    for (const Case& c : cases) {
        // isActive starts as the opposite of the expected value, so a pass proves that windowProc
        // wrote it rather than left it alone.
        isActive = !c.activeAfter;
        EXPECT_EQ(windowProc(nullptr, c.message, c.wParam, 0), 0);
        // Printed in hex so that the minimised high word in wParam is readable in a failure.
        EXPECT_EQ(isActive, c.activeAfter) << std::hex << c.wParam;
    }
    // Restored to active so that later tests start from the state a fresh window has.
    isActive = true;

    // keyDown is global and shared with other tests, so it is cleared before these checks and
    // again at the end.
    std::memset(keyDown, 0, sizeof keyDown);
    windowProc(nullptr, WM_KEYDOWN, VK_F1, 1);
    // 255 is the highest index the table takes; the calls below with 256 and beyond must leave it
    // untouched.
    windowProc(nullptr, WM_KEYDOWN, 255, 1);
    EXPECT_TRUE(keyDown[VK_F1]);
    EXPECT_TRUE(keyDown[255]);
    windowProc(nullptr, WM_KEYUP, VK_F1, 0xC0000001);
    EXPECT_FALSE(keyDown[VK_F1]);
    // Codes beyond the table are ignored instead of written past its end.
    EXPECT_EQ(windowProc(nullptr, WM_KEYDOWN, 256, 1), 0);
    // Out-of-range codes still return 0, as handled messages do, for key-down and key-up alike.
    EXPECT_EQ(windowProc(nullptr, WM_KEYDOWN, 0xFFFFFFFFu, 1), 0);
    EXPECT_EQ(windowProc(nullptr, WM_KEYUP, 1000, 1), 0);
    // Counting every set entry catches a stray write anywhere in the table. Only 255 remains,
    // because F1 was released.
    int set = 0;
    for (bool down : keyDown)
        set += down;
    EXPECT_EQ(set, 1);  // 255 only
    std::memset(keyDown, 0, sizeof keyDown);
}

TEST(WindowProc, CloseAndEverySystemCommandPostOneQuitMessage)
{
    const WPARAM commands[] = {SC_CLOSE, SC_KEYMENU, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_SCREENSAVE};
    // i starts at -1 so that one extra pass covers WM_CLOSE before the system commands.
    for (int i = -1; i < static_cast<int>(std::size(commands)); ++i) {
        // The queue is reset each pass, so finding a WM_QUIT proves that this one call posted it.
        platformResetControl();
        if (i < 0)
            EXPECT_EQ(windowProc(nullptr, WM_CLOSE, 0, 0), 0);
        else
            EXPECT_EQ(windowProc(nullptr, WM_SYSCOMMAND, commands[i], 0), 0);
        MSG msg;
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << i;
        EXPECT_EQ(msg.message, WM_QUIT);
        EXPECT_EQ(msg.wParam, 0u);
        // A second peek must find nothing: each close posts one quit message, never two.
        EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << i;
    }
    platformResetControl();
}

TEST(PlatformQueue, InjectedMessagesComeFirstAndTheQuitMessageLast)
{
    platformResetControl();
    // The quit is posted before both injected keys, yet it must be handed out after them, still
    // carrying its exit code 3.
    PostQuitMessage(3);
    platformInjectMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 1);
    platformInjectMessage(nullptr, WM_KEYUP, VK_ESCAPE, 0xC0000001);
    MSG msg;
    // PM_NOREMOVE shows the head without taking it, so the next peek, which removes, must see the
    // same key-down.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_KEYUP);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    platformResetControl();
}

// What PeekMessageA hands out, drain by drain: a key-up whose key-down was taken in the same
// drain waits until the queue has been seen empty once (the frame loop's look at its keys).
TEST(PlatformQueue, AKeyUpAfterItsKeyDownInOneDrainWaitsForTheLook)
{
    struct Msg {
        UINT message;
        WPARAM key;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<Msg>> sent;  // injected before each drain
        std::vector<std::vector<Msg>> taken;  // what each drain takes before the queue reads empty
    };
    const Msg escDown{WM_KEYDOWN, VK_ESCAPE}, escUp{WM_KEYUP, VK_ESCAPE};
    const Msg f1Down{WM_KEYDOWN, VK_F1}, f1Up{WM_KEYUP, VK_F1};
    const Msg altDown{WM_SYSKEYDOWN, VK_MENU}, altUp{WM_SYSKEYUP, VK_MENU};
    // Example, "two taps read as one press": f1Down, f1Up, f1Down pass in the first drain. The
    // last f1Up follows a key-down taken in that drain, so it waits for the second drain. A system
    // key-up passes at once.
    const Case cases[] = {
        {"tap", {{escDown, escUp}}, {{escDown}, {escUp}}},
        {"held over a look", {{escDown}, {escUp}}, {{escDown}, {escUp}}},
        {"other keys pass the held one", {{f1Down, f1Up, escDown}}, {{f1Down, escDown}, {f1Up}}},
        {"two taps read as one press", {{f1Down, f1Up, f1Down, f1Up}}, {{f1Down, f1Up, f1Down}, {f1Up}}},
        {"auto-repeat then release", {{f1Down, f1Down, f1Down, f1Up}}, {{f1Down, f1Down, f1Down}, {f1Up}}},
        {"release first, then a tap", {{f1Up, f1Down, f1Up}}, {{f1Up, f1Down}, {f1Up}}},
        {"system keys are not held", {{altDown, altUp}}, {{altDown, altUp}}},
        {"held key-up comes before later messages", {{escDown, escUp}, {f1Down}}, {{escDown}, {escUp, f1Down}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platformResetControl();
        // A case runs as many drains as either list needs. A drain with nothing sent still reads
        // the queue, and that is where a held key-up comes out.
        size_t drains = std::max(c.sent.size(), c.taken.size());
        for (size_t d = 0; d < drains; ++d) {
            if (d < c.sent.size())
                for (const Msg& m : c.sent[d])
                    platformInjectMessage(nullptr, m.message, m.key, m.message == WM_KEYUP ? 0xC0000001 : 1);
            std::vector<std::pair<UINT, WPARAM>> got, expected;
            MSG msg;
            // Draining until PeekMessageA returns false is the queue seen empty, the look that
            // lets a held key-up out in the next drain.
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                got.push_back({msg.message, msg.wParam});
            if (d < c.taken.size())
                for (const Msg& m : c.taken[d])
                    expected.push_back({m.message, m.key});
            EXPECT_EQ(got, expected) << "drain " << d;
        }
    }
    platformResetControl();
}

TEST(PlatformLetterbox, KeepsFourByThreeCentred)
{
    struct Case {
        int w, h;
        PlatformRect r;
    };
    // The rectangle is the largest 4:3 area, centred. For 1920x1080 the height stays 1080 and the
    // width is 1080*4/3 = 1440, so x = (1920-1440)/2 = 240. For 100x1000 the height is 75 and y =
    // (1000-75)/2 = 462, with the half dropped. 641x480 keeps x at 0 for the same reason, and a
    // zero width gives an empty rectangle.
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},     {1024, 768, {0, 0, 1024, 768}}, {1920, 1080, {240, 0, 1440, 1080}},
        {1280, 1024, {0, 32, 1280, 960}}, {641, 480, {0, 0, 640, 480}},   {100, 1000, {0, 462, 100, 75}},
        {0, 480, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        PlatformRect r = platformLetterbox(c.w, c.h);
        EXPECT_EQ(r.x, c.r.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.r.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.width, c.r.width) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.r.height) << c.w << "x" << c.h;
    }
}

TEST(PlatformDisplays, ANewWindowGoesToTheDisplayOfTheLastWindowElseThePointerElseThePrimary)
{
    const PlatformRect sideBySide[] = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
    const PlatformRect leftOfPrimary[] = {{0, 0, 1920, 1080}, {-1024, 200, 1024, 768}, {1920, 0, 800, 600}};
    struct Case {
        const char* name;
        const PlatformRect* displays;
        int count;
        std::optional<PlatformRect> window;
        std::optional<POINT> pointer;
        int display;
    };
    // The display that holds the largest part of the last window wins, and a tie goes to the lower
    // index. Window 960..1600 overlaps each side-by-side display by 320, so the answer is 0.
    // Window 1000..1640 overlaps the first by 280 and the second by 360, so the answer is 1. With
    // no overlap the pointer decides, and with neither the primary (0) is chosen. Point (-1, 199)
    // lies just above the left display's top edge at 200.
    const Case cases[] = {
        {"one display", sideBySide, 1, PlatformRect{1400, 100, 640, 480}, POINT{2000, 10}, 0},
        {"first window, nothing known", sideBySide, 2, {}, {}, 0},
        {"first window, pointer on the second", sideBySide, 2, {}, POINT{2000, 500}, 1},
        {"first window, pointer on the first", sideBySide, 2, {}, POINT{1279, 1023}, 0},
        {"first window, pointer off every display", sideBySide, 2, {}, POINT{2000, 1500}, 0},
        {"window on the second", sideBySide, 2, PlatformRect{1400, 100, 640, 480}, POINT{10, 10}, 1},
        {"fullscreen on the second", sideBySide, 2, PlatformRect{1280, 0, 1920, 1080}, {}, 1},
        {"straddling, mostly on the first", sideBySide, 2, PlatformRect{800, 0, 640, 480}, {}, 0},
        {"straddling, mostly on the second", sideBySide, 2, PlatformRect{1000, 0, 640, 480}, {}, 1},
        {"straddling evenly: the first", sideBySide, 2, PlatformRect{960, 0, 640, 480}, POINT{2000, 5}, 0},
        {"window off every display: the pointer decides", sideBySide, 2, PlatformRect{5000, 0, 640, 480},
         POINT{1300, 5}, 1},
        {"left of the primary, negative coordinates", leftOfPrimary, 3, PlatformRect{-900, 300, 640, 480}, {}, 1},
        {"third display", leftOfPrimary, 3, PlatformRect{1950, 10, 640, 480}, {}, 2},
        {"pointer left of the primary", leftOfPrimary, 3, {}, POINT{-1, 200}, 1},
        {"pointer in the gap above the left display", leftOfPrimary, 3, {}, POINT{-1, 199}, 0},
        {"no displays", sideBySide, 0, PlatformRect{0, 0, 640, 480}, POINT{0, 0}, 0},
    };
    // Absent optionals become null pointers, so the "nothing known" rows test the fallback chain.
    for (const Case& c : cases)
        EXPECT_EQ(platformChooseDisplay(c.displays, c.count, c.window ? &*c.window : nullptr,
                                        c.pointer ? &*c.pointer : nullptr),
                  c.display)
            << c.name;
}

TEST(HeadlessFrames, MillisecondsRoundToNearest)
{
    struct Case {
        int64_t frame, num, den;
        uint32_t millis;
    };
    // The result is frame*1000*den/num milliseconds, rounded half up. Frame 1 at 30/1 is 33.33,
    // giving 33. Frame 1 at 16/1 is 62.5, giving 63. Frame 100000000 at 30000/1001 multiplies out
    // to about 1.0e14 before the division, far past 32 bits, and yields 3336666667.
    const Case cases[] = {
        {0, 30, 1, 0},
        {1, 30, 1, 33},       // 33.33
        {2, 30, 1, 67},       // 66.67
        {3, 30, 1, 100},
        {6450, 30, 1, 215000},
        {1, 60000, 1001, 17},  // 16.683
        {3, 30000, 1001, 100},  // 100.1
        {1, 8, 1, 125},
        {1, 16, 1, 63},         // 62.5 rounds up
        {5, 2, 1, 2500},
        {100000000, 30000, 1001, 3336666667u},  // needs 64-bit intermediates
    };
    // Frame, rate numerator and denominator are streamed so that a failing row names its inputs.
    for (const Case& c : cases)
        EXPECT_EQ(headlessFrameMillis(c.frame, c.num, c.den), c.millis) << c.frame << " @ " << c.num << "/" << c.den;
}
