// keys_sdl.cpp -- SDL key codes as the virtual-key codes the shell's keyDown table is indexed by.
#include "platform/control.h"
#include <SDL.h>

WPARAM platformVirtualKey(int32_t sdlKey)
{
    // Letters come as their upper-case ASCII codes, digits as their own codes, whatever the
    // layout: that is how virtual keys name them.
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z)
        return static_cast<WPARAM>('A' + (sdlKey - SDLK_a));
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9)
        return static_cast<WPARAM>(sdlKey);
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12)
        return VK_F1 + static_cast<WPARAM>(sdlKey - SDLK_F1);
    if (sdlKey >= SDLK_F13 && sdlKey <= SDLK_F24)
        return VK_F1 + 12 + static_cast<WPARAM>(sdlKey - SDLK_F13);
    if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9)
        return 0x61 + static_cast<WPARAM>(sdlKey - SDLK_KP_1);

    switch (sdlKey) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PRINTSCREEN: return 0x2C;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LGUI: return 0x5B;
    case SDLK_RGUI: return 0x5C;
    case SDLK_APPLICATION: return 0x5D;
    case SDLK_KP_0: return 0x60;
    case SDLK_KP_MULTIPLY: return 0x6A;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_KP_PERIOD: return 0x6E;
    case SDLK_KP_DIVIDE: return 0x6F;
    case SDLK_NUMLOCKCLEAR: return 0x90;
    case SDLK_SCROLLLOCK: return 0x91;
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_BACKQUOTE: return 0xC0;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_QUOTE: return 0xDE;
    default: return 0;
    }
}

bool platformKeyMessage(bool down, bool repeat, int32_t sdlKey, uint16_t sdlMod, MSG* msg)
{
    WPARAM vk = platformVirtualKey(sdlKey);
    if (vk == 0)
        return false;
    bool alt = (sdlMod & KMOD_ALT) != 0;
    bool ctrl = (sdlMod & KMOD_CTRL) != 0;
    // Alt with Ctrl is AltGr on many layouts: those keys type characters, not system keys.
    bool system = vk == VK_MENU || vk == VK_F10 || (alt && !ctrl);
    *msg = MSG{};
    if (down)
        msg->message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
    else
        msg->message = system ? WM_SYSKEYUP : WM_KEYUP;
    msg->wParam = vk;
    uint32_t bits = 1;
    if (alt && vk != VK_MENU)
        bits |= 1u << 29;
    if (vk == VK_MENU && down)
        bits |= 1u << 29;
    // Alt or F10 pressed while another modifier is held (what a Ctrl+Alt or Super+Alt
    // shortcut leaves behind, or Alt+F10) is part of a combination: like a key already down,
    // it is no new press of the window-menu key.
    bool combined = false;
    if (down && (vk == VK_MENU || vk == VK_F10)) {
        uint16_t own = sdlKey == SDLK_LALT ? KMOD_LALT : sdlKey == SDLK_RALT ? KMOD_RALT : 0;
        uint16_t others = KMOD_CTRL | KMOD_SHIFT | KMOD_ALT | KMOD_GUI | KMOD_MODE;
        combined = (sdlMod & others & ~own) != 0;
    }
    if (repeat || combined || !down)
        bits |= 1u << 30;
    if (!down)
        bits |= 1u << 31;
    msg->lParam = static_cast<LPARAM>(static_cast<int32_t>(bits));
    return true;
}
