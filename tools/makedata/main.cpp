// main.cpp -- lasiko-makedata: writes the show's data/ folder (pictures, flipbook, meshes,
// soundtrack) from code, byte for byte the same on every run.
#include "tools/makedata/makedata.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: lasiko-makedata [FOLDER] [--contact-sheet FILE.png] [--skip-soundtrack | --soundtrack-only]\n"
                 "  writes FOLDER/data (FOLDER defaults to the current folder)\n");
}

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.string().c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = f && std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "lasiko-makedata: cannot write %s\n", path.string().c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder = ".";
    std::string sheetPath;
    bool pictures = true, soundtrack = true;
    bool folderSeen = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--contact-sheet") == 0 && i + 1 < argc) {
            sheetPath = argv[++i];
        } else if (std::strcmp(argv[i], "--skip-soundtrack") == 0) {
            soundtrack = false;
        } else if (std::strcmp(argv[i], "--soundtrack-only") == 0) {
            pictures = false;
        } else if (argv[i][0] != '-' && !folderSeen) {
            folder = argv[i];
            folderSeen = true;
        } else {
            usage();
            return 2;
        }
    }
    if (!pictures && !soundtrack) {
        usage();
        return 2;
    }

    std::filesystem::path data = std::filesystem::path(folder) / "data";
    std::error_code error;
    std::filesystem::create_directories(data / "lapio", error);
    if (error) {
        std::fprintf(stderr, "lasiko-makedata: cannot create %s: %s\n", (data / "lapio").string().c_str(),
                     error.message().c_str());
        return 1;
    }

    // The soundtrack (synthesis and Vorbis encoding) takes one core; everything else the other.
    Soundtrack song;
    bool songOk = true;
    std::thread musicThread;
    if (soundtrack)
        musicThread = std::thread([&] {
            song = synthesiseSoundtrack();
            songOk = writeOggVorbis((data / "driftsong.ogg").string(), song);
        });

    bool ok = true;
    std::vector<Picture> bank;
    std::vector<Canvas> frames;
    std::vector<MeshData> meshes;
    if (pictures) {
        if (!openFonts()) {
            ok = false;
        } else {
            bank = makePictures();
            for (const Picture& p : bank)
                ok = writeJpeg((data / p.file).string(), p.canvas) && ok;
            frames = makeFlipbook();
            for (size_t k = 0; k < frames.size(); ++k) {
                char name[32];
                flipbookFileName(static_cast<int>(k + 1), name);
                ok = writeJpeg((std::filesystem::path(folder) / name).string(), frames[k]) && ok;
            }
            meshes = makeMeshes();
            for (const MeshData& m : meshes)
                ok = writeFile(data / m.file, encode3ds(m)) && ok;
        }
    }
    if (musicThread.joinable())
        musicThread.join();
    ok = ok && songOk;

    if (ok && !sheetPath.empty()) {
        if (!pictures) {
            std::fprintf(stderr, "lasiko-makedata: the contact sheet needs the pictures\n");
            ok = false;
        } else {
            ok = writeContactSheet(sheetPath, bank, frames, meshes, soundtrack ? &song : nullptr);
        }
    }
    closeFonts();
    return ok ? 0 : 1;
}
