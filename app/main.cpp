// main.cpp -- the show's executable: the GUI entry arguments, then runDemo. data/ is read
// relative to the current directory.
#include "app/shell.h"
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main()
{
    // The mesh reader traces every chunk on standard output: some 75,000 lines that a
    // windowed program's viewer never saw. Redirected, the trace is written as it always was;
    // a person at a terminal gets one line saying how to have it instead.
    if (isatty(STDOUT_FILENO)) {
        int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0 && dup2(quiet, STDOUT_FILENO) >= 0)
            std::fprintf(stderr, "lasiko: the mesh reader's trace is written when standard output is "
                                 "redirected (lasiko >trace.log)\n");
        if (quiet > STDOUT_FILENO)
            close(quiet);
    }
    char commandLine[] = "";
    return runDemo(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOW);
}
