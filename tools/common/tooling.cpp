// tooling.cpp -- the show's data files checked in a folder, the generator's command, programs
// found on PATH, and standard output silenced around start-up.
#include "tools/common/tooling.h"
#include "assets/startup.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

const char* const soundtrackFile = "data/driftsong.ogg";

ShowDataCheck checkShowData(const std::string& root)
{
    ShowDataCheck check;
    std::error_code code;
    if (!fs::is_directory(fs::path(root) / "data", code)) {
        check.folderMissing = true;
        return check;
    }
    auto missing = [&](const std::string& file) { return !fs::is_regular_file(fs::path(root) / file, code); };
    // In start-up's order, so the first named is the one the show would stop at.
    for (const char* file : slotFiles)
        if (file && missing(file))
            check.pictures.push_back(file);
    for (int i = 1; i <= flipbookFrameCount; ++i) {
        char name[32];
        flipbookFileName(i, name);
        if (missing(name))
            check.pictures.push_back(name);
    }
    for (const char* file : meshFiles)
        if (missing(file))
            check.meshes.push_back(file);
    check.soundtrackMissing = missing(soundtrackFile);
    return check;
}

std::string listNames(const std::vector<std::string>& names, size_t shown)
{
    std::string text;
    // Slot 4 loads the picture of slot 1 again: name each file once.
    std::vector<std::string> unique;
    for (const std::string& name : names) {
        bool seen = false;
        for (const std::string& u : unique)
            seen = seen || u == name;
        if (!seen)
            unique.push_back(name);
    }
    for (size_t i = 0; i < unique.size() && i < shown; ++i)
        text += (i ? ", " : "") + unique[i];
    if (unique.size() > shown)
        text += " and " + std::to_string(unique.size() - shown) + " more";
    return text;
}

std::string absolutePath(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    std::error_code ignored;
    fs::path absolute = (fs::current_path(ignored) / path).lexically_normal();
    // "." and "show/." normalise to a folder with a trailing separator; a message names
    // the folder without it.
    if (!absolute.has_filename() && absolute.has_relative_path())
        absolute = absolute.parent_path();
    return absolute.string();
}

namespace {

bool executable(const fs::path& file)
{
    struct stat info;
    return stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(file.c_str(), X_OK) == 0;
}

// Single quotes where the shell would otherwise split or expand the word.
std::string shellWord(const std::string& word)
{
    bool plain = !word.empty();
    for (char c : word)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+,:@%=", c));
    if (plain)
        return word;
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

std::string makedataCommand(const std::string& root)
{
    std::error_code code;
    fs::path self = fs::read_symlink("/proc/self/exe", code);
    std::string program;
    if (!code) {
        // Installed side by side, or in the build tree: build/tools/capture, build/bench.
        for (const char* relative : {"lasiko-makedata", "../makedata/lasiko-makedata",
                                     "../tools/makedata/lasiko-makedata"}) {
            fs::path candidate = (self.parent_path() / relative).lexically_normal();
            if (executable(candidate)) {
                program = candidate.string();
                break;
            }
        }
    }
    // Not beside this program: by its bare name, as the shell finds it on PATH.
    if (program.empty())
        program = "lasiko-makedata";
    return shellWord(program) + " " + shellWord(absolutePath(root));
}

std::string findOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return {};
    std::string dirs = path;
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (executable(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

int silenceStdout()
{
    std::fflush(stdout);
    int saved = fcntl(1, F_DUPFD_CLOEXEC, 0);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, 1);
        close(null);
    }
    return saved;
}

void restoreStdout(int saved)
{
    std::fflush(stdout);
    if (saved < 0)
        return;
    dup2(saved, 1);
    close(saved);
}
