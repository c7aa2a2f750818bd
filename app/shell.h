// shell.h -- program entry, the GL window and its context, the message pump and frame loop.
#pragma once
#include "platform/win32.h"

extern bool isActive;
extern bool isFullscreen;
extern bool keyDown[256];
extern HINSTANCE instanceHandle;
extern HWND windowHandle;
extern HDC deviceContext;
extern HGLRC renderingContext;
extern PIXELFORMATDESCRIPTOR pixelFormatDescriptor;

int runDemo(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);
bool openGlWindow(const char* title, int width, int height, int bits, bool fullscreen);
void closeGlWindow();
void setProjection(int width, int height);
bool setupGlState();
LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
