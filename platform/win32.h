// win32.h -- our own declarations of the small part of Win32, GDI, WGL and the
// multimedia timer that the shell calls. The names, records and constants are the
// ones the shell was written against; platform/win32_sdl.cpp implements them on SDL2.
#pragma once
#include <cstdint>

// BOOL is a plain int, not bool, so a test written as == TRUE holds only for 1, while != 0 holds
// for every nonzero value.
typedef int BOOL;
typedef unsigned int UINT;
// DWORD, WORD and BYTE are fixed at 32, 16 and 8 bits through <cstdint>, so the records below keep
// the same field widths everywhere; LONG is pinned to 32 bits too, while UINT follows the
// compiler's int.
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int32_t LONG;
// WPARAM and LPARAM are pointer-sized, so one message parameter can hold a pointer as well as a
// number; WPARAM is unsigned and LPARAM signed.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef const char* LPCSTR;
typedef char* LPSTR;

// Opaque handles. Each points at a record that only the platform layer knows.
typedef struct PlatformWindow* HWND;
// Each handle points at its own incomplete struct, so passing an HDC where an HWND is wanted does
// not compile, and callers can only hold, compare and pass these pointers, never look inside them.
typedef struct PlatformDc* HDC;
typedef struct PlatformGlContext* HGLRC;
typedef struct PlatformModule* HINSTANCE;
// The same type as HINSTANCE, so what GetModuleHandleA returns goes straight into WNDCLASSA's
// hInstance or CreateWindowExA's instance.
typedef HINSTANCE HMODULE;
typedef struct PlatformIcon* HICON;
typedef struct PlatformCursor* HCURSOR;
typedef struct PlatformBrush* HBRUSH;
typedef struct PlatformMenu* HMENU;

// Untyped, unlike the handles above; only MsgWaitForMultipleObjects' handle array uses it here.
typedef void* HANDLE;

// The procedure a WNDCLASSA names in lpfnWndProc; its four parameters are the hwnd, message,
// wParam and lParam a MSG carries, and its result has DefWindowProcA's type.
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct POINT { LONG x, y; };
struct RECT { LONG left, top, right, bottom; };

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    // Takes the PFD_ flags below, ORed together; iPixelType and iLayerType take the BYTE-typed
    // PFD_TYPE_RGBA and PFD_MAIN_PLANE.
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits, cRedShift, cGreenBits, cGreenShift, cBlueBits, cBlueShift;
    BYTE cAlphaBits, cAlphaShift;
    BYTE cAccumBits, cAccumRedBits, cAccumGreenBits, cAccumBlueBits, cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};

// Only the fields a display-mode request fills; dmSize says which layout the caller meant.
struct DEVMODEA {
    char dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    // The DM_ bits ORed together, one for each size field set: width and height alone give
    // 0x00080000 | 0x00100000 = 0x00180000.
    DWORD dmFields;
    // Raw bytes whose 16-byte size sets the offset of every field after it, none of which is read
    // through this array by name.
    char dmUnion[16];
    short dmColor, dmDuplex, dmYResolution, dmTTOption, dmCollate;
    char dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
};

// Messages.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_XBUTTONDOWN = 0x020B;
constexpr UINT WM_XBUTTONUP = 0x020C;

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM SC_SCREENSAVE = 0xF140;

// Virtual-key codes (the ones the shell and the SDL key mapping use).
constexpr WPARAM VK_BACK = 0x08;
// Only some keys are declared: from VK_F1 at 0x70 the function keys shown step to VK_F4 at 0x73
// (F1 + 3) and VK_F10 at 0x79 (F1 + 9).
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_CONTROL = 0x11;
constexpr WPARAM VK_MENU = 0x12;
constexpr WPARAM VK_PAUSE = 0x13;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21;
constexpr WPARAM VK_NEXT = 0x22;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_INSERT = 0x2D;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_F1 = 0x70;
constexpr WPARAM VK_F4 = 0x73;
constexpr WPARAM VK_F10 = 0x79;

// PeekMessage.
constexpr UINT PM_NOREMOVE = 0;
// Passed as PeekMessageA's removeMessage.
constexpr UINT PM_REMOVE = 1;

// Waiting for input.
constexpr DWORD QS_ALLINPUT = 0x04FF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;

// Window class and window styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_OWNDC = 0x0020;
// WS_ styles are DWORD for CreateWindowExA's style, WS_EX_ ones go to its exStyle, and the CS_
// values above are UINT for WNDCLASSA's style.
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000u;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100u;
// The int that ShowWindow's command takes.
constexpr int SW_SHOW = 5;

// Stock resources, as integer resource names.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))
// MAKEINTRESOURCEA cuts the number to 16 bits and puts it in the pointer itself, so this LPCSTR
// carries 32517 as its value and must be compared as a number, not read as text.
#define IDI_WINLOGO MAKEINTRESOURCEA(32517)
#define IDC_ARROW MAKEINTRESOURCEA(32512)

// Display modes.
constexpr DWORD DM_BITSPERPEL = 0x00040000u;
constexpr DWORD DM_PELSWIDTH = 0x00080000u;
constexpr DWORD DM_PELSHEIGHT = 0x00100000u;
constexpr DWORD CDS_FULLSCREEN = 0x00000004u;
// LONG, to compare with what ChangeDisplaySettingsA returns.
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_FAILED = -1;

// Pixel formats.
constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001u;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004u;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020u;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_MAIN_PLANE = 0;

// Message boxes.
constexpr UINT MB_OK = 0x00000000u;
// Button and icon flags combine by OR: MB_YESNO | MB_ICONEXCLAMATION is 0x04 | 0x30 = 0x34; the
// answers are compared with IDYES and IDNO below.
constexpr UINT MB_YESNO = 0x00000004u;
constexpr UINT MB_ICONSTOP = 0x00000010u;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030u;
constexpr UINT MB_ICONINFORMATION = 0x00000040u;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// User interface.
HMODULE GetModuleHandleA(LPCSTR moduleName);
HICON LoadIconA(HINSTANCE instance, LPCSTR iconName);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName);
WORD RegisterClassA(const WNDCLASSA* windowClass);  // an atom; 0 on failure
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
int ShowCursor(BOOL show);
// The rect is passed non-const, so the call can rewrite the caller's rectangle in place.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL SetForegroundWindow(HWND window);
HWND SetFocus(HWND window);
// filterMin and filterMax bound the message numbers asked for; removeMessage takes PM_REMOVE or
// PM_NOREMOVE.
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
void PostQuitMessage(int exitCode);
// Waits until a message is waiting or the time is up; with no objects to wait on, the result
// is WAIT_OBJECT_0 when input is waiting and WAIT_TIMEOUT otherwise.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// GDI.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// The int it returns is the format SetPixelFormat takes, on the same HDC that GetDC gave.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor);
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor);
BOOL SwapBuffers(HDC dc);

// WGL.
HGLRC wglCreateContext(HDC dc);
// Pairs one HDC with one HGLRC from wglCreateContext; wglDeleteContext takes that same HGLRC.
BOOL wglMakeCurrent(HDC dc, HGLRC context);
BOOL wglDeleteContext(HGLRC context);

// Multimedia timer: milliseconds, wrapping at 2^32.
DWORD timeGetTime();
