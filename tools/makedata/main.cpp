// main.cpp -- placeholder until the data generator lands.
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    std::filesystem::create_directories(std::filesystem::path(argc > 1 ? argv[1] : ".") / "data");
    std::fprintf(stderr, "lasiko-makedata: not written yet\n");
    return 0;
}
