// main.cpp -- lasiko-makedata: writes the show's data/ folder (pictures, flipbook, meshes,
// soundtrack) from code, byte for byte the same on every run.
#include "tools/makedata/makedata.h"
#include "tools/common/tooling.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

const char* const usageText =
    "usage: lasiko-makedata [FOLDER] [--contact-sheet FILE.png] [--skip-soundtrack | --soundtrack-only]\n"
    "       lasiko-makedata --if-changed | --check [FOLDER]\n"
    "Writes the show's data/ folder into FOLDER (default: the current folder): the\n"
    "pictures, the flipbook, the meshes and the soundtrack, byte for byte the same on\n"
    "every run.\n"
    "\n"
    "  --contact-sheet FILE.png  also write a picture of all of it\n"
    "  --skip-soundtrack         leave out the soundtrack (the slowest part)\n"
    "  --soundtrack-only         write the soundtrack only\n"
    "  --if-changed              do nothing when every file of FOLDER/data is there and\n"
    "                            unaltered since it was made; otherwise make it again\n"
    "  --check                   only tell: status 0 when FOLDER/data is as it was made,\n"
    "                            1 with the reason when not; writes nothing\n"
    "  --help                    this text\n";

// Status 2 marks a command-line mistake, apart from the status 1 that main returns when checking
// or writing fails.
int usageError(const std::string& message)
{
    std::fprintf(stderr, "lasiko-makedata: %s\nTry 'lasiko-makedata --help'.\n", message.c_str());
    return 2;
}

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.string().c_str(), "wb");
    // The write counts only when every byte went out; a null handle skips both fwrite and fclose.
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // With ok last in the chain, fclose still runs after a short write, so the handle is closed
    // whenever the file was opened.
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
    bool pictures = true, soundtrack = true, ifChanged = false, checkOnly = false;
    bool folderSeen = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            std::fputs(usageText, stdout);
            return 0;
        } else if (!std::strcmp(arg, "--contact-sheet")) {
            // A missing value and an empty value are both refused, so a later flag is never taken
            // as the sheet path.
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return usageError("--contact-sheet needs a value");
            sheetPath = argv[++i];
        } else if (!std::strcmp(arg, "--skip-soundtrack")) {
            soundtrack = false;
        } else if (!std::strcmp(arg, "--soundtrack-only")) {
            pictures = false;
        } else if (!std::strcmp(arg, "--if-changed")) {
            ifChanged = true;
        } else if (!std::strcmp(arg, "--check")) {
            checkOnly = true;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return usageError(std::string("unknown argument '") + arg + "'");
        } else if (folderSeen) {
            return usageError(std::string("unexpected argument '") + arg + "': one FOLDER only");
        } else {
            folder = arg;
            folderSeen = true;
        }
    }
    if (!pictures && !soundtrack)
        return usageError("--skip-soundtrack and --soundtrack-only leave nothing to write");
    // Both modes judge the complete data/ through its manifest, so a partial run or a contact
    // sheet has no meaning with them, and the two cannot be combined.
    if ((ifChanged || checkOnly) && (!pictures || !soundtrack || !sheetPath.empty() || (ifChanged && checkOnly)))
        return usageError(std::string(ifChanged ? "--if-changed" : "--check") +
                          " looks at the whole of data/; it does not combine with --skip-soundtrack, "
                          "--soundtrack-only, --contact-sheet or the other of --if-changed and --check");
    // lexically_normal keeps messages tidy: folder "." gives "data" rather than "./data".
    const std::filesystem::path data = (std::filesystem::path(folder) / "data").lexically_normal();
    // Check mode only reads the manifest and files and never creates or writes anything.
    if (checkOnly) {
        std::string why = manifestMismatch(folder);
        if (!why.empty())
            std::fprintf(stderr, "lasiko-makedata: %s: %s\n", data.c_str(), why.c_str());
        return why.empty() ? 0 : 1;
    }
    if (ifChanged) {
        // A matching manifest ends the run at once; any mismatch, even a missing data/, falls
        // through to a full rebuild.
        std::string why = manifestMismatch(folder);
        if (why.empty())
            return 0;
        std::error_code code;
        if (std::filesystem::exists(data, code))
            std::fprintf(stderr, "lasiko-makedata: %s: making %s again\n", why.c_str(), data.c_str());
        else
            std::fprintf(stderr, "lasiko-makedata: making %s\n", data.c_str());
    }

    std::error_code error;
    // This one call also creates data itself when it is absent.
    std::filesystem::create_directories(data / "lapio", error);
    if (error) {
        std::fprintf(stderr, "lasiko-makedata: cannot create %s: %s\n", (data / "lapio").string().c_str(),
                     error.message().c_str());
        return 1;
    }
    // The old manifest goes before any file is touched, so a run that stops part way cannot leave
    // data/ vouched for.
    removeManifest(folder);
    // Every file written, relative to folder, for the manifest of a complete run.
    std::vector<std::string> written;

    // The soundtrack (synthesis and Vorbis encoding) takes one core; everything else the other.
    Soundtrack song;
    bool songOk = true;
    std::thread musicThread;
    // The lambda captures song and songOk by reference, so they are read only after the join
    // below.
    if (soundtrack)
        musicThread = std::thread([&] {
            song = synthesiseSoundtrack();
            songOk = writeOggVorbis((std::filesystem::path(folder) / soundtrackFile).string(), song);
        });

    bool ok = true;
    std::vector<Picture> bank;
    std::vector<Canvas> frames;
    std::vector<MeshData> meshes;
    if (pictures) {
        // When the fonts cannot be opened, no picture, frame or mesh is made, but the soundtrack
        // thread keeps running and is still joined.
        if (!openFonts()) {
            ok = false;
        } else {
            bank = makePictures();
            for (const Picture& p : bank) {
                // The write comes before "&& ok", so every file is still attempted after an
                // earlier failure.
                ok = writeJpeg((data / p.file).string(), p.canvas) && ok;
                written.push_back("data/" + p.file);
            }
            frames = makeFlipbook();
            for (size_t k = 0; k < frames.size(); ++k) {
                char name[32];
                // Frame numbers start at 1; the name is relative to folder, not data, so it goes
                // into written as it is.
                flipbookFileName(static_cast<int>(k + 1), name);
                // The frame path is built from folder rather than from data, because the name is
                // already relative to folder.
                ok = writeJpeg((std::filesystem::path(folder) / name).string(), frames[k]) && ok;
                written.push_back(name);
            }
            meshes = makeMeshes();
            for (const MeshData& m : meshes) {
                ok = writeFile(data / m.file, encode3ds(m)) && ok;
                written.push_back("data/" + m.file);
            }
        }
    }
    // The thread is joinable only when the soundtrack was started.
    if (musicThread.joinable())
        musicThread.join();
    ok = ok && songOk;
    if (soundtrack)
        written.push_back(soundtrackFile);

    if (ok && !sheetPath.empty()) {
        // With --soundtrack-only this is found only after the soundtrack has been written, and it
        // still fails the run.
        if (!pictures) {
            std::fprintf(stderr, "lasiko-makedata: the contact sheet needs the pictures\n");
            ok = false;
        } else {
            // A null song tells the sheet to leave out the loudness plot.
            ok = writeContactSheet(sheetPath, bank, frames, meshes, soundtrack ? &song : nullptr);
        }
    }
    closeFonts();
    // Only a complete run vouches for the whole of data/.
    if (ok && pictures && soundtrack && !writeManifest(folder, written)) {
        std::fprintf(stderr, "lasiko-makedata: cannot write %s/data/.generated\n", folder.c_str());
        ok = false;
    }
    return ok ? 0 : 1;
}
