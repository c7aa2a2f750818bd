// display_sdl.cpp -- message boxes, the display mode, the cursor and the window rectangle on
// SDL2, with the arithmetic of where the picture and the window go.
#include "platform/sdl_layer.h"
#include <algorithm>
#include <cstdio>

namespace sdlplatform {

bool displayChanged;
int cursorCount;

// The display the next window goes to: the one the last window was on (F1 from a window on a
// second monitor stays there), else the one under the pointer (the first window), else the
// primary.
int chosenDisplay()
{
    int count = SDL_GetNumVideoDisplays();
    if (count <= 1)
        return 0;
    std::vector<PlatformRect> displays;
    for (int i = 0; i < count; ++i) {
        SDL_Rect b{0, 0, 0, 0};
        SDL_GetDisplayBounds(i, &b);
        displays.push_back({b.x, b.y, b.w, b.h});
    }
    POINT pointer{0, 0};
    bool pointerKnown = false;
    if (!lastWindowKnown) {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        pointer = {x, y};
        pointerKnown = !noDisplay;
    }
    return platformChooseDisplay(displays.data(), count, lastWindowKnown ? &lastWindowRect : nullptr,
                                 pointerKnown ? &pointer : nullptr);
}

}  // namespace sdlplatform

using namespace sdlplatform;

namespace {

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

}  // namespace

int platformChooseDisplay(const PlatformRect* displays, int count, const PlatformRect* window,
                          const POINT* pointer)
{
    if (!displays || count <= 0)
        return 0;
    if (window) {
        // The display holding most of the window; on a tie the first such.
        int best = -1;
        int64_t bestArea = 0;
        for (int i = 0; i < count; ++i) {
            const PlatformRect& d = displays[i];
            int64_t w = std::min<int64_t>(int64_t(d.x) + d.width, int64_t(window->x) + window->width) -
                        std::max<int64_t>(d.x, window->x);
            int64_t h = std::min<int64_t>(int64_t(d.y) + d.height, int64_t(window->y) + window->height) -
                        std::max<int64_t>(d.y, window->y);
            if (w > 0 && h > 0 && w * h > bestArea) {
                best = i;
                bestArea = w * h;
            }
        }
        if (best >= 0)
            return best;
    }
    if (pointer)
        for (int i = 0; i < count; ++i) {
            const PlatformRect& d = displays[i];
            if (pointer->x >= d.x && pointer->x - d.x < d.width && pointer->y >= d.y && pointer->y - d.y < d.height)
                return i;
        }
    return 0;
}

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
    if (SDL_GetDesktopDisplayMode(chosenDisplay(), &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0)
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
