// shell.cpp -- placeholder until the shell lands.
#include "app/shell.h"

bool isActive = true;
bool isFullscreen = true;
bool keyDown[256];
HINSTANCE instanceHandle;
HWND windowHandle;
HDC deviceContext;
HGLRC renderingContext;
PIXELFORMATDESCRIPTOR pixelFormatDescriptor;

int runDemo(HINSTANCE, HINSTANCE, LPSTR, int) { return 1; }
bool openGlWindow(const char*, int, int, int, bool) { return false; }
void closeGlWindow() {}
void setProjection(int, int) {}
bool setupGlState() { return true; }
LRESULT windowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
