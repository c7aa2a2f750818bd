// test_main.cpp -- main of every test program: headless (no display, no sound card, so no
// real message boxes either) unless the caller chose drivers, so a test binary behaves the
// same under ctest and run by hand.
#include <cstdlib>
#include <gtest/gtest.h>

// Under the sanitizers the leak check at exit stays off: it stops every thread to scan
// them, and with llvmpipe's worker threads alive that scan crashes now and then, failing a
// test that passed. The parsers, where input decides what is allocated, are leak-checked
// by the fuzzers instead.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
