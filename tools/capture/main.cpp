// main.cpp -- placeholder until the capture tool lands.
#include <cstdio>

int main()
{
    std::fprintf(stderr, "lasiko-capture: not written yet\n");
    return 1;
}
