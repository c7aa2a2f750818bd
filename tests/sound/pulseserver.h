// pulseserver.h -- a private PulseAudio server with one null sink, started and stopped by the
// sound tier and the audio benchmark, and the child processes they run beside it.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

struct PulseServer {
    pid_t pid;
    std::string folder;  // runtime, state and home folder of the server; removed by pulseStop
    std::string socket;  // the native protocol socket; clients reach it through PULSE_SERVER
    int sinkModule;      // module index of the null sink "demo" (its monitor is "demo.monitor")
};

// Starts `pulseaudio -n` in a fresh folder under /tmp with the native protocol (anonymous
// access) on a socket of its own and a null sink at 44.1 kHz, 16-bit stereo. Works as root.
// False with the reason in why when the server cannot be started (not installed, refused).
bool pulseStart(PulseServer& server, std::string& why);
// Stops the server (SIGTERM, then SIGKILL after 5 s) and removes its folder. Safe twice.
void pulseStop(PulseServer& server);
// "unix:<socket>", the PULSE_SERVER value of a client of this server.
std::string pulseAddress(const PulseServer& server);
// Runs pactl against the server with the given arguments; its standard output, or "" with
// ok false when pactl failed.
std::string pulseControl(const PulseServer& server, const std::vector<std::string>& args, bool& ok);

// Starts a program (found on PATH when it has no slash) with extra NAME=VALUE environment
// entries, its standard output and error going to the named files ("" leaves them as they are).
// Returns the process id, or -1.
pid_t spawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& outFile, const std::string& errFile);
// Like spawnProcess, with the program's standard output going into a pipe whose reading end
// is put in readFd (the caller closes it).
pid_t spawnReading(const std::vector<std::string>& argv, const std::vector<std::string>& env, int& readFd);
// Waits up to seconds for the process; true with its wait status when it ended in time.
bool waitProcess(pid_t pid, double seconds, int& status);
// SIGTERM, a short wait, then SIGKILL; reaps the process.
void endProcess(pid_t pid);
