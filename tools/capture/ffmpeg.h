// ffmpeg.h -- ffmpeg as a child process that encodes raw frames and PCM fed on two pipes.
#pragma once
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
};

struct Encoder {
    pid_t pid = -1;
    int videoFd = -1;         // write end of the frame pipe
    int audioFd = -1;         // write end of the PCM pipe, -1 without audio
    std::thread messages;     // passes ffmpeg's standard error on to ours
    std::atomic<bool> complained{false};  // ffmpeg printed an error
};

// ffmpeg's argument list for the settings; the child reads frames on fd 3 and PCM on fd 4.
std::vector<std::string> encoderArguments(const EncoderSettings& settings);

// Starts ffmpeg in its own process group (so a Ctrl-C at the terminal reaches only us, and
// we decide when its input ends). False with the reason in error.
bool startEncoder(const EncoderSettings& settings, Encoder& encoder, std::string& error);

// Closes whatever pipe is still open and waits for ffmpeg to finish the file. Returns its
// exit status, or 128 + signal if it was killed. ffmpeg runs with only errors shown and
// exits with 0 even when it could not write the end of the file (a full disk), so
// `complained` is the other half of its verdict.
int finishEncoder(Encoder& encoder);

// write() of all bytes, retried on EINTR; false with errno set on failure.
bool writeAll(int fd, const void* data, size_t size);
