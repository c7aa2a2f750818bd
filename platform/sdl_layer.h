// sdl_layer.h -- what the SDL files of the platform layer share: the records behind the
// handles and the layer's state. Only platform/*_sdl.cpp include it.
//
// GL objects live in a hidden root context that every show context shares with, so textures
// survive the close and re-open of the window. Each show context draws into its own 640x480
// framebuffer object (RGBA8 colour, 16-bit depth), bound whenever the context is made current,
// so the show always sees exactly a 640x480 back buffer whatever the window's real size;
// SwapBuffers scales it into the window with the 4:3 aspect kept.
#pragma once
#include "platform/control.h"
#include "platform/gl.h"
#include "platform/win32.h"
#include <SDL.h>
#include <deque>
#include <map>
#include <string>
#include <vector>

struct PlatformModule {
    int unused;
};
struct PlatformIcon {
    int unused;
};
struct PlatformCursor {
    int unused;
};

struct PlatformDc;

struct PlatformWindow {
    SDL_Window* sdl;
    Uint32 sdlId;
    WNDPROC proc;
    std::string classKey;
    bool visible;
    bool minimised;
    PlatformDc* dc;   // the window's own device context, made at the first GetDC
    int pixelFormat;  // 0 until SetPixelFormat
    int raised;       // times the windowing system was asked to raise it
    int focused;      // times it was asked to give it the keyboard
};

struct PlatformDc {
    PlatformWindow* window;
    bool taken;  // between GetDC and ReleaseDC
};

struct PlatformGlContext {
    SDL_GLContext gl;
    PlatformWindow* window;  // the window it was made on; null once that window is destroyed
    GLuint framebuffer;
    GLuint colourBuffer;
    GLuint depthBuffer;
    GLsync lastFrame;  // fence after the last frame swapped, until the next swap waits on it
};

namespace sdlplatform {

// ---- Windows and messages (window_sdl.cpp) ----

extern PlatformModule programModule;
extern PlatformIcon stockIcon;
extern PlatformCursor stockCursor;

struct RegisteredClass {
    WNDCLASSA record;
    std::string name;
};
extern std::map<std::string, RegisteredClass> classes;  // keyed by the lower-case name
extern WORD nextAtom;

extern std::vector<PlatformWindow*> windows;
extern PlatformWindow* activeWindow;
extern PlatformWindow* focusWindow;

// Where the show's last window was, in desktop coordinates, so that the next one (F1 makes a
// new window each time) opens on the same display.
extern bool lastWindowKnown;
extern PlatformRect lastWindowRect;

extern int videoState;  // 0 not tried, 1 up, -1 failed
extern bool noDisplay;  // a video driver with nothing to show on (offscreen, dummy)

// Alt or F10 pressed alone (no other modifier held, the key not already down when the window
// got the keyboard) and nothing else done since: its release opens the window menu. Any other
// key pressed or released meanwhile, a mouse button or the wheel, the window moved or sized,
// another program's grab of the keyboard or pointer, or the keyboard gone to another window,
// and the release is no command: Alt was used for something else (a shortcut, a window
// manager's drag, Alt+Tab, a screenshot tool's Alt+Print).
extern WPARAM menuKeyPending;

extern std::deque<MSG> injected;
extern std::deque<MSG> translated;  // SDL events already turned into messages

// A message as the queue holds it, stamped with the tick it was made at.
MSG timedMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Quick taps. The frame loop drains every waiting message before it looks at its key table,
// so a key that went down and up since the last look would be gone by the time it is looked
// at: a 60 ms tap is shorter than a frame without a GPU. A key-up whose key-down was taken in
// the same drain is therefore held back until the queue has been seen empty once (the loop's
// look), and handed out first after it: the tap then reads exactly like a key held at the
// look. Nothing else changes: key-downs are never added or repeated.
extern std::deque<MSG> heldKeyUps;
extern bool keyTakenThisDrain[256];  // a WM_KEYDOWN was taken since the queue was last seen empty
extern bool lookSinceHold;           // the queue was seen empty since the first key-up was held
extern bool quitPending;
extern WPARAM quitCode;

extern bool manualTick;
extern DWORD tickValue;

PlatformWindow* liveWindow(HWND window);
// The window that keyboard input and a quit request go to: the show has one at a time.
PlatformWindow* showWindow();
bool ensureVideo();

// ---- Device contexts and GL contexts (gl_sdl.cpp) ----

extern std::vector<PlatformGlContext*> contexts;
extern int liveFramebuffers;

// The show context that is current, and the device context it was made current on (null
// when its window has gone; it is then current on the root surface).
extern PlatformGlContext* currentContext;
extern PlatformDc* currentDc;

extern SDL_Window* rootWindow;
extern SDL_GLContext rootContext;

// ---- Boxes and display mode (display_sdl.cpp) ----

extern bool displayChanged;  // a fullscreen request is in force
extern int cursorCount;      // ShowCursor's display counter; the cursor shows while it is >= 0

int chosenDisplay();

// ---- Test control (control_sdl.cpp) ----

extern bool failNext[StepCount];
extern std::deque<int> boxAnswers;
extern std::vector<ShownBox> shownBoxes;

extern int swapCount;
extern int waitCount;  // MsgWaitForMultipleObjects calls
extern void (*swapHook)(void*);
extern void* swapHookUser;

bool failing(PlatformStep step);

}  // namespace sdlplatform
