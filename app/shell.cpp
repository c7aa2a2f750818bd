// shell.cpp -- program entry: the GL window and its context, the window procedure, the
// message pump and the frame loop with its Escape and F1 handling.
#include "app/shell.h"
#include "assets/startup.h"
#include "platform/gl.h"
#include "timeline/timeline.h"
#include <cstring>

// The pixel-format request: the first four fields are fixed; the rest are filled by the first
// openGlWindow that makes a window, and later windows reuse the record exactly as completed.
static PIXELFORMATDESCRIPTOR initialPixelFormat()
{
    PIXELFORMATDESCRIPTOR p;
    std::memset(&p, 0, sizeof p);
    p.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    p.nVersion = 1;
    p.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    p.iPixelType = PFD_TYPE_RGBA;
    return p;
}

bool isActive = true;
bool isFullscreen = true;
bool keyDown[256];
HINSTANCE instanceHandle;
HWND windowHandle;
HDC deviceContext;
HGLRC renderingContext;

PIXELFORMATDESCRIPTOR pixelFormatDescriptor = initialPixelFormat();

namespace {

const char windowClassName[] = "OpenGL";
const char windowTitle[] = "Lasiko";
constexpr int windowWidth = 640;
constexpr int windowHeight = 480;
constexpr int windowBits = 16;
constexpr WORD devModeSize = 148;  // the size of the display-mode record the request names
constexpr DWORD inactiveWaitMillis = 100;  // longest wait of a minimised pass: ten passes a second

bool pixelFormatCompleted;

void completePixelFormat(int bits)
{
    PIXELFORMATDESCRIPTOR& p = pixelFormatDescriptor;
    p.cColorBits = static_cast<BYTE>(bits);
    p.cRedBits = p.cRedShift = p.cGreenBits = p.cGreenShift = p.cBlueBits = p.cBlueShift = 0;
    p.cAlphaBits = p.cAlphaShift = 0;
    p.cAccumBits = p.cAccumRedBits = p.cAccumGreenBits = p.cAccumBlueBits = p.cAccumAlphaBits = 0;
    p.cDepthBits = 16;
    p.cStencilBits = 0;
    p.cAuxBuffers = 0;
    p.iLayerType = PFD_MAIN_PLANE;
    p.bReserved = 0;
    p.dwLayerMask = p.dwVisibleMask = p.dwDamageMask = 0;
}

void creationError(const char* text)
{
    MessageBoxA(nullptr, text, "ERROR", MB_OK | MB_ICONEXCLAMATION);
}

// A creation step failed after the window was asked for: undo everything (display mode
// first, so the box shows on the desktop), then say what failed.
bool failCreation(const char* text)
{
    closeGlWindow();
    creationError(text);
    return false;
}

void shutdownError(const char* text)
{
    MessageBoxA(nullptr, text, "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

int runDemo(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand)
{
    MSG msg;
    std::memset(&msg, 0, sizeof msg);
    bool done = false;
    // Only a quit message decides the exit status; Escape and the end of the timeline are
    // normal endings and give 0, not the wParam of whatever message came last (a key code).
    int status = 0;

    if (!openGlWindow(windowTitle, windowWidth, windowHeight, windowBits, isFullscreen))
        return 0;
    startDemo();

    while (!done) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                status = static_cast<int>(msg.wParam);
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;  // drain everything waiting before the next frame
        }

        if (keyDown[VK_ESCAPE]) {
            // The frame of this pass would never be shown: drawing it first would only hold
            // the viewer's Escape up by one more frame (a tenth of a second without a GPU).
            done = true;
        } else if (isActive && !drawFrame()) {
            done = true;  // the timeline is over: the cleared frame is not shown
        } else if (!isActive && timelineEnded()) {
            // Minimised, nothing is drawn, so drawFrame cannot say that the show is over; ask
            // the timeline itself, or the soundtrack would loop on until the window came back.
            done = true;
        } else {
            SwapBuffers(deviceContext);
        }

        if (keyDown[VK_F1]) {
            keyDown[VK_F1] = false;
            closeGlWindow();
            isFullscreen = !isFullscreen;
            if (!openGlWindow(windowTitle, windowWidth, windowHeight, windowBits, isFullscreen))
                return 0;
        }

        // Minimised, a pass draws nothing: wait for the next message instead of going round
        // at full speed on a core, but not longer than it takes to notice the end in time.
        if (!isActive && !done)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, inactiveWaitMillis, QS_ALLINPUT);
    }

    closeGlWindow();
    return status;
}

bool openGlWindow(const char* title, int width, int height, int bits, bool fullscreen)
{
    RECT windowRect;
    windowRect.left = 0;
    windowRect.top = 0;
    windowRect.right = width;
    windowRect.bottom = height;
    isFullscreen = fullscreen;

    instanceHandle = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = windowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instanceHandle;
    windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = windowClassName;
    if (!RegisterClassA(&windowClass)) {
        creationError("Failed To Register The Window Class.");
        return false;
    }

    if (isFullscreen) {
        DEVMODEA screenSettings;
        std::memset(&screenSettings, 0, sizeof screenSettings);
        screenSettings.dmSize = devModeSize;
        screenSettings.dmPelsWidth = static_cast<DWORD>(width);
        screenSettings.dmPelsHeight = static_cast<DWORD>(height);
        screenSettings.dmBitsPerPel = static_cast<DWORD>(bits);
        screenSettings.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        if (ChangeDisplaySettingsA(&screenSettings, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
            if (MessageBoxA(nullptr,
                            "The Requested Fullscreen Mode Is Not Supported By\n"
                            "Your Video Card. Use Windowed Mode Instead?",
                            "Vorb GL", MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
                isFullscreen = false;
            } else {
                // The class stays registered: the program ends right after this.
                MessageBoxA(nullptr, "Program Will Now Close.", "ERROR", MB_OK | MB_ICONSTOP);
                return false;
            }
        }
    }

    DWORD style, exStyle;
    if (isFullscreen) {
        exStyle = WS_EX_APPWINDOW;
        style = WS_POPUP;
        ShowCursor(FALSE);
    } else {
        exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
        style = WS_OVERLAPPEDWINDOW;
    }
    AdjustWindowRectEx(&windowRect, style, FALSE, exStyle);

    windowHandle = CreateWindowExA(exStyle, windowClassName, title, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                   windowRect.right - windowRect.left, windowRect.bottom - windowRect.top, nullptr,
                                   nullptr, instanceHandle, nullptr);
    if (!windowHandle)
        return failCreation("Window Creation Error.");

    if (!pixelFormatCompleted) {
        completePixelFormat(bits);
        pixelFormatCompleted = true;
    }

    deviceContext = GetDC(windowHandle);
    if (!deviceContext)
        return failCreation("Can't Create A GL Device Context.");
    int pixelFormat = ChoosePixelFormat(deviceContext, &pixelFormatDescriptor);
    if (!pixelFormat)
        return failCreation("Can't Find A Suitable PixelFormat.");
    if (!SetPixelFormat(deviceContext, pixelFormat, &pixelFormatDescriptor))
        return failCreation("Can't Set The PixelFormat.");
    renderingContext = wglCreateContext(deviceContext);
    if (!renderingContext)
        return failCreation("Can't Create A GL Rendering Context.");
    if (!wglMakeCurrent(deviceContext, renderingContext))
        return failCreation("Can't Activate The GL Rendering Context.");

    ShowWindow(windowHandle, SW_SHOW);
    SetForegroundWindow(windowHandle);
    SetFocus(windowHandle);
    setProjection(width, height);
    if (!setupGlState())
        return failCreation("Initialization Failed.");
    return true;
}

void closeGlWindow()
{
    if (isFullscreen) {
        ChangeDisplaySettingsA(nullptr, 0);
        ShowCursor(TRUE);
    }
    if (renderingContext) {
        if (!wglMakeCurrent(nullptr, nullptr))
            shutdownError("Release Of DC And RC Failed.");
        if (!wglDeleteContext(renderingContext))
            shutdownError("Release Rendering Context Failed.");
        renderingContext = nullptr;
    }
    if (deviceContext) {
        if (!ReleaseDC(windowHandle, deviceContext))
            shutdownError("Release Device Context Failed.");
        deviceContext = nullptr;
    }
    if (windowHandle) {
        if (!DestroyWindow(windowHandle))
            shutdownError("Could Not Release hWnd.");
        windowHandle = nullptr;
    }
    if (!UnregisterClassA(windowClassName, instanceHandle))
        shutdownError("Could Not Unregister Class.");
    instanceHandle = nullptr;
}

void setProjection(int width, int height)
{
    if (height == 0)
        height = 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // 90 degrees vertically; the near plane is the single-precision 0.1 widened.
    gluPerspective(90.0, static_cast<double>(width) / static_cast<double>(height), static_cast<double>(0.1f),
                   10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool setupGlState()
{
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    return true;
}

LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ACTIVATE:
        // Only minimising (high word set) stops drawing; a window merely behind others draws on.
        isActive = ((wParam >> 16) & 0xFFFF) == 0;
        return 0;
    case WM_CLOSE:
        PostQuitMessage(0);
        return 0;
    case WM_SYSCOMMAND:
        // Moving, sizing, the window menu, Alt+F4, the screen saver: all end the show.
        PostQuitMessage(0);
        return 0;
    case WM_KEYDOWN:
        if (wParam < 256)  // a code beyond the table is not a key the show knows
            keyDown[wParam] = true;
        return 0;
    case WM_KEYUP:
        if (wParam < 256)
            keyDown[wParam] = false;
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
