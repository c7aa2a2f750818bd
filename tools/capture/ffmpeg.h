// ffmpeg.h -- ffmpeg as a child process that encodes raw frames and PCM fed on two pipes.
#pragma once
#include "tools/capture/capture.h"
#include <atomic>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

struct EncoderSettings {
    std::string program;      // full path of ffmpeg
    std::string output;       // the video file
    int64_t fpsNum, fpsDen;
    int width, height;        // rgb24 frames, top row first
    int audioRate;            // 0: no audio stream
    int audioChannels;        // interleaved s16le
    std::string videoCodec;   // e.g. libx264
    std::string audioCodec;   // e.g. aac
    // The frame written: the width x height picture placed as the layout says, scaled as
    // `scale` says, black around it. A layout of width 0: the picture as drawn.
    PictureLayout layout{};
    ScaleMode scale = ScaleMode::sharp;
    std::string pixelFormat;  // for the encoder; empty: ffmpeg's choice
    bool rgb = false;         // pixelFormat keeps RGB
    std::string preset;       // x264/x265 preset; empty: ultrafast for libx264, else the encoder's
    std::string chapters;     // ffmetadata text fed on fd 5; empty: no chapters
};

struct Encoder {
    pid_t pid = -1;
    int videoFd = -1;         // write end of the frame pipe
    int audioFd = -1;         // write end of the PCM pipe, -1 without audio
    std::thread messages;     // passes ffmpeg's standard error on to ours
    std::atomic<bool> complained{false};  // ffmpeg printed an error
};

// ffmpeg's argument list for the settings; the child reads frames on fd 3, PCM on fd 4 and
// the chapters on fd 5.
std::vector<std::string> encoderArguments(const EncoderSettings& settings);

// Starts ffmpeg in its own process group (so a Ctrl-C at the terminal reaches only us, and
// we decide when its input ends). False with the reason in error.
bool startEncoder(const EncoderSettings& settings, Encoder& encoder, std::string& error);

// Closes whatever pipe is still open and waits for ffmpeg to finish the file. Returns its
// exit status, or 128 + signal if it was killed. ffmpeg runs with only errors shown and
// exits with 0 even when it could not write the end of the file (a full disk), so
// `complained` is the other half of its verdict.
int finishEncoder(Encoder& encoder);

// Copies the finished video at `path` (streams untouched) with `chapters` (ffmetadata text,
// empty: none) in place of the chapters it has, through a temporary file beside it that then
// replaces it. For a recording stopped early, whose chapters were given for the whole range.
bool replaceChapters(const std::string& program, const std::string& path, const std::string& chapters,
                     std::string& error);

// write() of all bytes, retried on EINTR; false with errno set on failure.
bool writeAll(int fd, const void* data, size_t size);
