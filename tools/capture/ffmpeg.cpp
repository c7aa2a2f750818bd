// ffmpeg.cpp -- spawning ffmpeg with posix_spawn and feeding it through pipes.
#include "tools/capture/ffmpeg.h"
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static bool hasExtension(const std::string& path, std::initializer_list<const char*> extensions)
{
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    for (const char* e : extensions)
        if (ext == e)
            return true;
    return false;
}

std::vector<std::string> encoderArguments(const EncoderSettings& s)
{
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    std::string rate = std::to_string(s.fpsNum) + "/" + std::to_string(s.fpsDen);
    std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    a.insert(a.end(), {"-thread_queue_size", "64", "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size,
                       "-framerate", rate, "-i", "pipe:3"});
    // The soundtrack is fed in step with the frames written, so ffmpeg must not wait for
    // seconds of audio while it sets its inputs up (it reads them one after the other then,
    // and the frames behind the first one would wait for it for ever).
    if (s.audioRate > 0)
        a.insert(a.end(), {"-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar", std::to_string(s.audioRate), "-ac",
                           std::to_string(s.audioChannels), "-i", "pipe:4"});
    int chapterInput = s.audioRate > 0 ? 2 : 1;
    if (!s.chapters.empty())
        a.insert(a.end(), {"-f", "ffmetadata", "-i", "pipe:5"});
    a.insert(a.end(), {"-map", "0:v"});
    if (s.audioRate > 0)
        a.insert(a.end(), {"-map", "1:a"});
    if (!s.chapters.empty())
        a.insert(a.end(), {"-map_chapters", std::to_string(chapterInput)});
    const PictureLayout& l = s.layout;
    bool scaled = l.width > 0 && (l.width != s.width || l.height != s.height || l.w != s.width);
    bool yuv = !s.pixelFormat.empty() && !s.rgb;
    if (scaled) {
        // One scaler does both the enlargement and the conversion to the encoder's format (the
        // format filter right behind it fixes that), so the blocks of a whole-number scale stay
        // whole; the pad fills the rest with black in that format.
        std::string chain = "scale=" + std::to_string(l.w) + ":" + std::to_string(l.h) +
                            ":flags=" + (s.scale == ScaleMode::smooth ? "bicubic" : "neighbor");
        // A player takes a picture of HD size for BT.709 colour: convert that way and say so.
        if (yuv)
            chain += ":out_color_matrix=bt709:out_range=tv";
        if (!s.pixelFormat.empty())
            chain += ",format=" + s.pixelFormat;
        chain += ",pad=" + std::to_string(l.width) + ":" + std::to_string(l.height) + ":" + std::to_string(l.x) +
                 ":" + std::to_string(l.y) + ":black";
        a.insert(a.end(), {"-vf", chain});
        if (yuv)
            a.insert(a.end(), {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
                               "-color_range", "tv"});
    }
    a.insert(a.end(), {"-c:v", s.videoCodec});
    if (s.videoCodec == "libx264")
        // x264 shares the two cores with the renderer, which keeps both nearly busy, so every
        // millisecond of encoding shows in the capture's time: ultrafast costs about 3 ms of
        // CPU a frame here and slows the capture by about 5 % (superfast 6 ms and 17 %, for
        // files a quarter smaller); crf 18 is close to transparent for the show's soft,
        // blurred pictures.
        a.insert(a.end(), {"-preset", s.preset.empty() ? "ultrafast" : s.preset, "-crf", "18"});
    else if (!s.preset.empty())
        a.insert(a.end(), {"-preset", s.preset});
    // 4:2:0 is what every player takes; x264 would otherwise keep full-resolution colour
    // from the RGB input.
    if (!s.pixelFormat.empty())
        a.insert(a.end(), {"-pix_fmt", s.pixelFormat});
    if (s.audioRate > 0) {
        a.insert(a.end(), {"-c:a", s.audioCodec});
        if (s.audioCodec == "aac")
            a.insert(a.end(), {"-b:a", "192k"});
    }
    if (hasExtension(s.output, {"mp4", "m4v", "mov"}))
        a.insert(a.end(), {"-movflags", "+faststart"});
    a.push_back(s.output);
    return a;
}

// A descriptor numbered above the child's 0 to 4, so that dup2 onto 3 and 4 never meets it.
static int highCloexec(int fd)
{
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return high;
}

// Starts ffmpeg in a process group of its own, so a Ctrl-C at the terminal reaches only the
// capture, which then ends the file properly; the signals the capture handles or ignores
// are back at their defaults in the child. An errno value, 0 when it started.
static int spawnFfmpeg(const std::string& program, const posix_spawn_file_actions_t& actions,
                       std::vector<char*>& argv, pid_t& pid)
{
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    int result = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return result;
}

bool startEncoder(const EncoderSettings& settings, Encoder& encoder, std::string& error)
{
    int video[2] = {-1, -1}, audio[2] = {-1, -1}, messages[2] = {-1, -1}, chapters[2] = {-1, -1};
    bool withAudio = settings.audioRate > 0;
    bool withChapters = !settings.chapters.empty();
    if (pipe2(video, O_CLOEXEC) != 0 || (withAudio && pipe2(audio, O_CLOEXEC) != 0) ||
        pipe2(messages, O_CLOEXEC) != 0 || (withChapters && pipe2(chapters, O_CLOEXEC) != 0)) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        for (int fd : {video[0], video[1], audio[0], audio[1], messages[0], messages[1], chapters[0], chapters[1]})
            if (fd >= 0)
                close(fd);
        return false;
    }
    for (int* fd : {&video[0], &video[1], &audio[0], &audio[1], &messages[0], &messages[1], &chapters[0],
                    &chapters[1]})
        if (*fd >= 0)
            *fd = highCloexec(*fd);
    // The chapter list is a few hundred bytes: it fits the pipe whole, and ffmpeg reads it to
    // its end while it opens its inputs.
    if (withChapters) {
        bool sent = writeAll(chapters[1], settings.chapters.data(), settings.chapters.size());
        close(chapters[1]);
        if (!sent) {
            error = std::string("cannot pass the chapters to ffmpeg: ") + std::strerror(errno);
            for (int fd : {video[0], video[1], audio[0], audio[1], messages[0], messages[1], chapters[0]})
                if (fd >= 0)
                    close(fd);
            return false;
        }
    }
    // A frame is 900 KiB; a pipe that holds one lets ffmpeg and the writer run more evenly.
    fcntl(video[1], F_SETPIPE_SZ, 1 << 20);

    std::vector<std::string> arguments = encoderArguments(settings);
    std::vector<char*> argv;
    for (std::string& arg : arguments)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, messages[1], 2);
    posix_spawn_file_actions_adddup2(&actions, video[0], 3);
    if (withAudio)
        posix_spawn_file_actions_adddup2(&actions, audio[0], 4);
    if (withChapters) {
        if (!withAudio)
            posix_spawn_file_actions_addopen(&actions, 4, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, chapters[0], 5);
    }
    // Nothing else of ours (the soundtrack file, SDL's descriptors) is ffmpeg's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, withChapters ? 6 : withAudio ? 5 : 4);
    pid_t pid = -1;
    int result = spawnFfmpeg(settings.program, actions, argv, pid);
    posix_spawn_file_actions_destroy(&actions);
    close(video[0]);
    if (withAudio)
        close(audio[0]);
    if (withChapters)
        close(chapters[0]);
    close(messages[1]);
    if (result != 0) {
        error = "cannot start " + settings.program + ": " + std::strerror(result);
        close(video[1]);
        if (withAudio)
            close(audio[1]);
        close(messages[0]);
        return false;
    }
    encoder.pid = pid;
    encoder.videoFd = video[1];
    encoder.audioFd = withAudio ? audio[1] : -1;
    encoder.complained = false;
    int from = messages[0];
    encoder.messages = std::thread([from, &encoder] {
        char chunk[4096];
        for (;;) {
            ssize_t got = read(from, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            encoder.complained = true;
            writeAll(2, chunk, size_t(got));
        }
        close(from);
    });
    return true;
}

int finishEncoder(Encoder& encoder)
{
    if (encoder.videoFd >= 0)
        close(encoder.videoFd);
    if (encoder.audioFd >= 0)
        close(encoder.audioFd);
    encoder.videoFd = encoder.audioFd = -1;
    if (encoder.pid < 0)
        return -1;
    int status = 0;
    pid_t got;
    do
        got = waitpid(encoder.pid, &status, 0);
    while (got < 0 && errno == EINTR);
    encoder.pid = -1;
    if (encoder.messages.joinable())
        encoder.messages.join();
    if (got < 0)
        return -1;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

bool replaceChapters(const std::string& program, const std::string& path, const std::string& chapters,
                     std::string& error)
{
    size_t slash = path.rfind('/');
    std::string temporary = path.substr(0, slash + 1) + ".chapters-" + path.substr(slash + 1);
    std::vector<std::string> arguments = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                          "-i", path, "-f", "ffmetadata", "-i", "pipe:5",
                                          "-map", "0:v", "-map", "0:a?", "-map_chapters", "1", "-c", "copy"};
    if (hasExtension(path, {"mp4", "m4v", "mov"}))
        arguments.insert(arguments.end(), {"-movflags", "+faststart"});
    arguments.push_back(temporary);
    std::vector<char*> argv;
    for (std::string& arg : arguments)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int list[2];
    if (pipe2(list, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    list[0] = highCloexec(list[0]);
    list[1] = highCloexec(list[1]);
    std::string text = chapters.empty() ? ";FFMETADATA1\n" : chapters;
    bool sent = writeAll(list[1], text.data(), text.size());
    close(list[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, list[0], 5);
    pid_t pid = -1;
    int result = sent ? spawnFfmpeg(program, actions, argv, pid) : EPIPE;
    posix_spawn_file_actions_destroy(&actions);
    close(list[0]);
    if (result != 0) {
        error = "cannot start " + program + ": " + std::strerror(result);
        return false;
    }
    int status = 0;
    pid_t got;
    do
        got = waitpid(pid, &status, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        unlink(temporary.c_str());
        error = "ffmpeg could not rewrite the chapters of " + path;
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t done = write(fd, at, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += done;
        size -= size_t(done);
    }
    return true;
}
