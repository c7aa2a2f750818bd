// manifest.cpp -- data/.generated: every file the generator wrote with its size and CRC-32,
// so that a build can tell whether data/ is still exactly what was made (no file missing or
// altered since). A changed generator is the build's to notice: it reruns it then.
#include "tools/makedata/makedata.h"
#include <zlib.h>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const char* const manifestName = "data/.generated";

// CRC-32 and length of a whole file; false when it cannot be read.
bool fileSum(const fs::path& path, uint32_t& crc, uint64_t& size)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    uLong sum = crc32(0L, Z_NULL, 0);
    size = 0;
    static unsigned char chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        sum = crc32(sum, chunk, static_cast<uInt>(got));
        size += got;
    }
    bool ok = !std::ferror(file);
    std::fclose(file);
    crc = static_cast<uint32_t>(sum);
    return ok;
}

std::string sumLine(uint32_t crc, uint64_t size, const std::string& name)
{
    char text[48];
    std::snprintf(text, sizeof text, "%08x %llu ", crc, static_cast<unsigned long long>(size));
    return text + name + "\n";
}

} // namespace

void removeManifest(const std::string& root)
{
    std::error_code ignored;
    fs::remove(fs::path(root) / manifestName, ignored);
}

bool writeManifest(const std::string& root, const std::vector<std::string>& files)
{
    uint32_t crc;
    uint64_t size;
    std::string text;
    for (const std::string& name : files) {
        if (!fileSum(fs::path(root) / name, crc, size))
            return false;
        text += sumLine(crc, size, name);
    }
    // Written under another name and renamed, so a manifest is never half there.
    fs::path path = fs::path(root) / manifestName;
    fs::path partial = path.string() + ".partial";
    FILE* out = std::fopen(partial.c_str(), "wb");
    bool ok = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    ok = out && std::fclose(out) == 0 && ok;
    std::error_code code;
    if (ok)
        fs::rename(partial, path, code);
    else
        fs::remove(partial, code);
    return ok && !code;
}

std::string manifestMismatch(const std::string& root)
{
    std::error_code code;
    if (!fs::is_directory(fs::path(root) / "data", code))
        return "there is no data/";
    std::ifstream in(fs::path(root) / manifestName);
    if (!in)
        return std::string(manifestName) + " is missing (data/ was not made completely by the generator)";
    std::string line;
    uint32_t crc;
    uint64_t size;
    int files = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string wantCrc, name;
        uint64_t wantSize = 0;
        bool read = (fields >> wantCrc >> wantSize) && std::getline(fields >> std::ws, name) && !name.empty();
        bool hex = wantCrc.size() == 8;
        for (char c : wantCrc)
            hex = hex && std::isxdigit(static_cast<unsigned char>(c));
        if (!read || !hex)
            return std::string(manifestName) + " is damaged";
        ++files;
        fs::path file = fs::path(root) / name;
        if (!fs::is_regular_file(file, code))
            return name + " is missing";
        // The size first: most changes show there without reading the file.
        if (fs::file_size(file, code) != wantSize || code)
            return name + " has been altered";
        if (!fileSum(file, crc, size) || sumLine(crc, size, name) != line + "\n")
            return name + " has been altered";
    }
    if (files == 0)
        return std::string(manifestName) + " is damaged";
    return {};
}
