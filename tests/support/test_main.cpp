// test_main.cpp -- main of every test program: headless (no display, no sound card) unless
// the caller chose drivers, so a test binary behaves the same under ctest and run by hand.
#include <cstdlib>
#include <gtest/gtest.h>

// Under the sanitizers leak checks stay on for our code; the system's graphics, windowing
// and audio libraries keep allocations of their own until exit, which the tests cannot mend.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libEGL_mesa.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libgallium\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n"
           "leak:libglapi.so\n"
           "leak:libX11.so\n"
           "leak:libdbus-1.so\n"
           "leak:libSDL2\n";
}

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
