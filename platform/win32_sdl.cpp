// win32_sdl.cpp -- placeholder until the SDL2 implementation lands; every call fails.
#include "platform/win32.h"
#include "platform/control.h"

HMODULE GetModuleHandleA(LPCSTR) { return nullptr; }
HICON LoadIconA(HINSTANCE, LPCSTR) { return nullptr; }
HCURSOR LoadCursorA(HINSTANCE, LPCSTR) { return nullptr; }
WORD RegisterClassA(const WNDCLASSA*) { return 0; }
BOOL UnregisterClassA(LPCSTR, HINSTANCE) { return FALSE; }
LONG ChangeDisplaySettingsA(DEVMODEA*, DWORD) { return DISP_CHANGE_FAILED; }
int MessageBoxA(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }
int ShowCursor(BOOL) { return 0; }
BOOL AdjustWindowRectEx(RECT*, DWORD, BOOL, DWORD) { return TRUE; }
HWND CreateWindowExA(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, void*) { return nullptr; }
BOOL DestroyWindow(HWND) { return FALSE; }
BOOL ShowWindow(HWND, int) { return FALSE; }
BOOL SetForegroundWindow(HWND) { return FALSE; }
HWND SetFocus(HWND) { return nullptr; }
BOOL PeekMessageA(MSG*, HWND, UINT, UINT, UINT) { return FALSE; }
BOOL TranslateMessage(const MSG*) { return FALSE; }
LRESULT DispatchMessageA(const MSG*) { return 0; }
void PostQuitMessage(int) {}
LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }
HDC GetDC(HWND) { return nullptr; }
int ReleaseDC(HWND, HDC) { return 0; }
int ChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR*) { return 0; }
BOOL SetPixelFormat(HDC, int, const PIXELFORMATDESCRIPTOR*) { return FALSE; }
BOOL SwapBuffers(HDC) { return FALSE; }
HGLRC wglCreateContext(HDC) { return nullptr; }
BOOL wglMakeCurrent(HDC, HGLRC) { return FALSE; }
BOOL wglDeleteContext(HGLRC) { return FALSE; }
DWORD timeGetTime() { return 0; }

void platformResetControl() {}
void platformFailNext(PlatformStep) {}
void platformQueueBoxAnswer(int) {}
const std::vector<ShownBox>& platformShownBoxes() { static std::vector<ShownBox> none; return none; }
void platformInjectMessage(HWND, UINT, WPARAM, LPARAM) {}
void platformUseManualTick(bool) {}
void platformSetTick(DWORD) {}
int platformSwapCount() { return 0; }
void platformSetSwapHook(void (*)(void*), void*) {}
bool platformReadBackBuffer(uint8_t*) { return false; }
PlatformCounts platformCounts() { return {}; }
