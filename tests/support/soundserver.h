// soundserver.h -- a private sound server with one null sink, for the sound tier and the
// audio benchmark: PulseAudio, or PipeWire with WirePlumber and its PulseAudio server.
// Everything it needs (runtime, state, configuration, a D-Bus for WirePlumber) lives in a
// fresh folder under /tmp, so nothing of a user's session is touched or used.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

enum SoundServerKind { pulseAudioServer, pipeWireServer };

struct SoundServer {
    SoundServerKind kind;
    std::vector<pid_t> pids;  // its processes, in the order they were started
    std::string folder;       // its runtime, state, configuration and home folder
    std::string socket;       // the PulseAudio protocol socket (both servers speak it)
    int sinkModule;           // module index of the null sink "demo" (its monitor is "demo.monitor")
};

// "PulseAudio" or "PipeWire".
const char* soundServerName(SoundServerKind kind);
// Starts the server with anonymous access on sockets of its own and a null sink at 44.1 kHz
// stereo as the default sink; PipeWire's graph runs at 44.1 kHz, so the soundtrack reaches
// the sink sample for sample. Works as root. False with the reason in why when it cannot be
// started (not installed, refused, no answer within 5 s).
bool soundServerStart(SoundServer& server, SoundServerKind kind, std::string& why);
// Stops its processes (SIGTERM, then SIGKILL) and removes its folder. Safe twice.
void soundServerStop(SoundServer& server);
// SIGKILL to every process of the server at once, as a crash would; the folder stays.
void soundServerKill(SoundServer& server);
// Stops (true) or continues (false) every process of the server: a starved server.
void soundServerFreeze(const SoundServer& server, bool frozen);
// The environment of a client: PULSE_SERVER for the PulseAudio protocol, and PipeWire's
// runtime folder for its own protocol.
std::vector<std::string> soundServerClientEnv(const SoundServer& server);
// "unix:<socket>", the PULSE_SERVER value of a client of this server.
std::string soundServerAddress(const SoundServer& server);
// Runs pactl against the server with the given arguments; its standard output, or "" with
// ok false when pactl failed.
std::string soundServerControl(const SoundServer& server, const std::vector<std::string>& args, bool& ok);
