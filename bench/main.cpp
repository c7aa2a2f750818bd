// main.cpp -- lasiko-bench: without arguments every table; with names only those.
//   lasiko-bench [--data ROOT] [--profile PREFIX] [startup] [passes] [scenes] [profile] [quit]
#include "bench/bench.h"
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    BenchOptions options = {LASIKO_DATA_ROOT, nullptr};
    bool want[5] = {false, false, false, false, false};
    const char* names[5] = {"startup", "passes", "scenes", "profile", "quit"};
    bool any = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--data") && i + 1 < argc) {
            options.dataRoot = argv[++i];
            continue;
        }
        if (!std::strcmp(argv[i], "--profile") && i + 1 < argc) {
            options.profilePrefix = argv[++i];
            want[3] = any = true;
            continue;
        }
        bool known = false;
        for (int k = 0; k < 5; ++k)
            if (!std::strcmp(argv[i], names[k]))
                want[k] = any = known = true;
        if (!known) {
            std::fprintf(stderr,
                         "usage: lasiko-bench [--data ROOT] [--profile PREFIX] [startup] [passes] [scenes] [profile] [quit]\n");
            return 2;
        }
    }
    if (!any)
        for (bool& w : want)
            w = true;
    if (want[0]) benchStartup(options);
    if (want[1]) benchPasses(options);
    if (want[2]) benchScenes(options);
    if (want[3]) benchProfile(options);
    if (want[4]) benchQuit(options);
    return 0;
}
