// datadir.cpp -- finds the installed data folder from the running program's own location,
// so an installed tree works wherever it was unpacked.
#include "tools/common/datadir.h"
#include <cstdio>
#include <filesystem>
#include <system_error>

// LASIKO_BIN_TO_DATA: the installed data folder relative to the programs' folder, from the
// build's install layout.

namespace fs = std::filesystem;

std::string installedDataRootFor(const std::string& programPath)
{
    if (programPath.empty())
        return std::string();
    fs::path folder = fs::path(programPath).parent_path();
    if (folder.empty())
        return std::string();
    return (folder / LASIKO_BIN_TO_DATA).lexically_normal().string();
}

std::string chooseDataRoot(const char* program, const std::string& cwdRoot, const std::string& fallback)
{
    std::error_code code;
    if (fs::is_directory(fs::path(cwdRoot) / "data", code))
        return cwdRoot;
    // /proc/self/exe is the program itself with every symbolic link resolved, so a link to
    // it from another folder still finds the data beside the real file.
    std::string installed = installedDataRootFor(fs::read_symlink("/proc/self/exe", code).string());
    if (!code && !installed.empty() && fs::is_directory(fs::path(installed) / "data", code)) {
        std::fprintf(stderr, "%s: no data/ in the current folder; using the installed data in %s\n", program,
                     installed.c_str());
        return installed;
    }
    return fallback;
}
