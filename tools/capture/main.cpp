// main.cpp -- lasiko-capture: the show rendered without a display on a clock that
// advances exactly 1/fps per frame, written as PNG frames, one still, or a video with
// its soundtrack through ffmpeg.
#include "app/headless.h"
#include "assets/startup.h"
#include "platform/control.h"
#include "tools/capture/capture.h"
#include "tools/common/datadir.h"
#include "tools/common/tooling.h"
#include "tools/capture/ffmpeg.h"
#include "tools/capture/soundtrack.h"
#include "tools/capture/writer.h"
#include <SDL.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t stopSignal;
// Set while the show runs: a missing picture ends the process from inside start-up.
volatile bool showRunning;

void onStopSignal(int signal)
{
    if (stopSignal) {
        // Asked twice: leave now. ffmpeg, in its own process group, sees its input end
        // and still finishes the file.
        _exit(128 + signal);
    }
    stopSignal = signal;
}

void onExitDuringShow()
{
    if (showRunning) {
        static const char message[] =
            "lasiko-capture: the show stopped during start-up: a file in data/ is missing or unreadable\n";
        ssize_t ignored = write(2, message, sizeof message - 1);
        (void)ignored;
        _exit(1);
    }
}

struct Run {
    FrameRange range;
    bool writing;
    bool progress;            // standard error is a terminal
    int64_t rendered;
    Clock::time_point start;
    Clock::time_point firstFrame;
    Clock::time_point lastPrint;
    bool readFailed;
};

// The parent folder of a file to be written must exist, and the file must not be a folder.
bool checkOutputFile(const std::string& path, std::string& error)
{
    std::filesystem::path file(path);
    std::error_code code;
    if (std::filesystem::is_directory(file, code)) {
        error = "cannot write " + path + ": it is a folder";
        return false;
    }
    std::filesystem::path parent = file.parent_path();
    if (!parent.empty() && !std::filesystem::is_directory(parent, code)) {
        error = "cannot write " + path + ": the folder " + parent.string() + " does not exist";
        return false;
    }
    return true;
}

// What the show reads from data/. A missing picture is an error: start-up would end the show
// there. A missing mesh or soundtrack is a warning, since the show plays on without it, but
// a video without its soundtrack is not what anyone asked for: an error then.
bool checkData(const std::string& root, bool video, std::string& error)
{
    ShowDataCheck check = checkShowData(root);
    const std::string command = makedataCommand(root);
    std::string remake = "make data/ again with '" + command + "'";
    std::string data = absolutePath((std::filesystem::path(root) / "data").string());
    if (check.folderMissing) {
        error = "no data/ folder in " + absolutePath(root) + ": make it with '" + command +
                "', or give the folder that holds data/ with --data ROOT";
        return false;
    }
    if (!check.pictures.empty()) {
        error = data + " is incomplete (missing " + listNames(check.pictures) + "); " + remake;
        return false;
    }
    if (check.soundtrackMissing && video) {
        error = data + " has no soundtrack (missing " + soundtrackFile + "), so the video would be silent; " + remake;
        return false;
    }
    std::vector<std::string> absent = check.meshes;
    if (check.soundtrackMissing)
        absent.push_back(soundtrackFile);
    if (!absent.empty()) {
        std::string without = check.meshes.empty()      ? "silent"
                              : check.meshes.size() == 1 ? "without that mesh"
                                                         : "without those meshes";
        if (check.soundtrackMissing && !check.meshes.empty())
            without = "silent and " + without;
        std::fprintf(stderr, "lasiko-capture: warning: missing %s: the show plays on %s; %s\n",
                     listNames(absent, 4).c_str(), without.c_str(), remake.c_str());
    }
    return true;
}

// Makes the folder and its parents; false with the reason, as the system gives it, in error.
bool makeFolder(const std::string& path, std::string& error)
{
    std::string prefix;
    size_t at = 0;
    while (at != std::string::npos) {
        at = path.find('/', at + 1);
        prefix = path.substr(0, at);
        if (prefix.empty() || mkdir(prefix.c_str(), 0777) == 0)
            continue;
        int reason = errno;
        struct stat info;
        if (reason == EEXIST && stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        error = "cannot make the folder " + path + ": " + std::strerror(reason);
        if (reason == EEXIST)
            error += prefix == path ? " (it is a file, not a folder)" : " (" + prefix + " is a file, not a folder)";
        else if (prefix != path)
            error += " (at " + prefix + ")";
        return false;
    }
    return true;
}

void printProgress(Run& run, bool last)
{
    Clock::time_point now = Clock::now();
    if (!last && now - run.lastPrint < std::chrono::milliseconds(100))
        return;
    run.lastPrint = now;
    double elapsed = std::chrono::duration<double>(now - run.firstFrame).count();
    std::string line = progressLine(run.rendered, run.range.end, elapsed, 30);
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    if (last)
        std::fprintf(stderr, "\r\033[K");
}

bool captureFrame(int frame, uint32_t, void* user)
{
    Run& run = *static_cast<Run*>(user);
    if (run.rendered == 0)
        run.firstFrame = Clock::now();
    run.rendered = int64_t(frame) + 1;
    if (stopSignal)
        return false;
    if (run.writing && frame >= run.range.first) {
        uint8_t* buffer = writerAcquire(stopSignal);
        if (!buffer)
            return false;
        if (!platformReadBackBuffer(buffer)) {
            run.readFailed = true;
            return false;
        }
        writerSubmit(buffer, frame);
    }
    if (run.progress)
        printProgress(run, false);
    return run.rendered < run.range.end;
}

// Whether SDL can reach a real display (X11, Wayland or a console's DRM); the offscreen
// and dummy drivers, which only a request picks, do not count.
bool displayAnswers()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    bool real = driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0 &&
                SDL_GetNumVideoDisplays() > 0;
    SDL_Quit();
    return real;
}

int usageError(const std::string& message)
{
    std::fprintf(stderr, "lasiko-capture: %s\nTry 'lasiko-capture --help'.\n", message.c_str());
    return 2;
}

int failure(const std::string& message)
{
    std::fprintf(stderr, "lasiko-capture: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    CaptureOptions options;
    std::string error;
    if (argc < 2) {
        std::fputs(captureUsage, stderr);
        return 2;
    }
    if (!parseCaptureOptions(argc, argv, options, error))
        return usageError(error);
    if (options.help) {
        std::fputs(captureUsage, stdout);
        return 0;
    }
    if (options.checkDisplay)
        return displayAnswers() ? 0 : 1;

    options.framesDir = absolutePath(options.framesDir);
    options.videoPath = absolutePath(options.videoPath);
    options.pngPath = absolutePath(options.pngPath);
    WriterConfig config;
    if (!options.videoPath.empty()) {
        config.encoder.program = findOnPath("ffmpeg");
        if (config.encoder.program.empty())
            return failure("ffmpeg is needed for --video but is not on PATH; install the Debian package "
                           "\"ffmpeg\" (apt-get install ffmpeg), or write PNG frames with --frames DIR");
        if (!checkOutputFile(options.videoPath, error))
            return failure(error);
    }
    if (!options.pngPath.empty() && !checkOutputFile(options.pngPath, error))
        return failure(error);
    // Not given: the current folder when it holds data/, else the installed data.
    if (options.dataRoot.empty())
        options.dataRoot = chooseDataRoot("lasiko-capture", ".", ".");
    if (!checkData(options.dataRoot, !options.videoPath.empty(), error))
        return failure(error);
    if (!options.framesDir.empty() && !makeFolder(options.framesDir, error))
        return failure(error);

    // The show reads data/ relative to the current folder.
    const std::string remake = makedataCommand(options.dataRoot);
    if (chdir(options.dataRoot.c_str()) != 0)
        return failure("cannot enter " + options.dataRoot + ": " + std::strerror(errno));

    Soundtrack track;
    if (!options.videoPath.empty() && !soundtrackOpen(track, soundtrackFile))
        return failure(absolutePath(soundtrackFile) + " cannot be decoded as Ogg Vorbis, so the video would be "
                       "silent; make it again with '" + remake + "'");

    Run run = {};
    run.range = captureFrameRange(options);
    run.writing = !options.renderOnly;
    run.progress = isatty(2);

    config.framesDir = options.framesDir;
    config.stillPath = options.pngPath;
    config.video = !options.videoPath.empty();
    config.encoder.output = options.videoPath;
    config.encoder.fpsNum = options.fpsNum;
    config.encoder.fpsDen = options.fpsDen;
    config.encoder.width = backBufferWidth;
    config.encoder.height = backBufferHeight;
    config.encoder.videoCodec = options.videoCodec;
    config.encoder.audioCodec = options.audioCodec;
    config.track = &track;
    config.firstFrame = run.range.first;
    if (options.width > 0) {
        pictureLayout(options.width, options.height, options.scale, config.encoder.layout);
        config.encoder.scale = options.scale;
    }
    config.encoder.pixelFormat = videoPixelFormat(options.videoCodec, options.chroma, config.encoder.rgb);
    config.encoder.preset = options.preset;
    if (options.chapters)
        config.encoder.chapters =
            chapterMetadata(captureChapters(run.range, options.fpsNum, options.fpsDen), options.fpsNum, options.fpsDen);

    // Our handlers go in before the show's SDL starts, which then leaves them alone; a
    // signal stops rendering at the next frame and the video is still finished properly.
    // Should the show see a quit of its own instead, it simply ends and we finish the same way.
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed pipe shows as EPIPE on write, which we report, instead of killing us.
    signal(SIGPIPE, SIG_IGN);
    std::atexit(onExitDuringShow);

    // The show's mesh reader traces every chunk on standard output; a recording has no use for it.
    int savedStdout = silenceStdout();

    if (run.writing)
        writerStart(config);
    headlessPrepare();
    run.start = Clock::now();
    showRunning = true;
    int showStatus = runHeadless(options.fpsNum, options.fpsDen, captureFrame, &run);
    showRunning = false;
    Clock::time_point rendered = Clock::now();
    if (run.progress && run.rendered > 0)
        printProgress(run, true);

    restoreStdout(savedStdout);

    bool written = true;
    if (run.writing)
        written = writerFinish(error);
    // Stopped early: the chapters given to ffmpeg reach past the last frame (and would stretch
    // an MP4 to the whole range), so the file gets those of the frames it holds.
    int64_t writtenFrames = run.writing ? writerFramesWritten() : 0;
    if (written && config.video && options.chapters && writtenFrames > 0 &&
        run.range.first + writtenFrames < run.range.end) {
        FrameRange held = {run.range.first, run.range.first + writtenFrames};
        std::string chapters =
            chapterMetadata(captureChapters(held, options.fpsNum, options.fpsDen), options.fpsNum, options.fpsDen);
        if (!replaceChapters(config.encoder.program, options.videoPath, chapters, error))
            std::fprintf(stderr, "lasiko-capture: warning: %s; its chapters reach past its end\n", error.c_str());
    }
    Clock::time_point finished = Clock::now();
    soundtrackClose(track);

    int64_t frames = run.writing ? writerFramesWritten() : std::max<int64_t>(0, run.rendered - run.range.first);
    if (run.readFailed)
        return failure("cannot read the rendered frame back from OpenGL");
    if (!written)
        return failure(error);
    if (run.rendered == 0)
        return failure("the show ended before its first frame (status " + std::to_string(showStatus) + ")");

    const char* target = !options.videoPath.empty()  ? options.videoPath.c_str()
                         : !options.framesDir.empty() ? options.framesDir.c_str()
                         : !options.pngPath.empty()   ? options.pngPath.c_str()
                                                      : "nowhere (--render-only)";
    double wall = std::chrono::duration<double>(finished - run.start).count();
    double startup = std::chrono::duration<double>(run.firstFrame - run.start).count();
    double frameSeconds = std::chrono::duration<double>(rendered - run.firstFrame).count();
    double showSeconds = double(run.rendered) * options.fpsDen / options.fpsNum;
    int64_t fromMicros = run.range.first * options.fpsDen * 1000000 / options.fpsNum;
    int64_t toMicros = (run.range.first + frames) * options.fpsDen * 1000000 / options.fpsNum;
    if (frames > 0 || !stopSignal)
        std::fprintf(stderr,
                     "lasiko-capture: %lld frame%s (%s to %s at %s fps) to %s; %lld frames rendered in %.1f s "
                     "(start-up %.1f s, %.1f frames/s, %.2fx real time)\n",
                     (long long)frames, frames == 1 ? "" : "s", formatShowTime(fromMicros).c_str(),
                     formatShowTime(toMicros).c_str(), formatFrameRate(options.fpsNum, options.fpsDen).c_str(),
                     target, (long long)run.rendered, wall, startup,
                     frameSeconds > 0 ? run.rendered / frameSeconds : 0.0, wall > 0 ? showSeconds / wall : 0.0);
    if (stopSignal) {
        if (frames > 0 && run.writing)
            std::fprintf(stderr, "lasiko-capture: interrupted; %s holds the %lld frame%s done\n", target,
                         (long long)frames, frames == 1 ? "" : "s");
        else
            std::fprintf(stderr, "lasiko-capture: interrupted before anything was written\n");
        return 128 + stopSignal;
    }
    if (run.rendered < run.range.end)
        return failure("the show ended at frame " + std::to_string(run.rendered) + " before the range did (status " +
                       std::to_string(showStatus) + ")");
    return 0;
}
