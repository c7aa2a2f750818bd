// bench.h -- the tables of lasiko-bench; each prints one table on standard output. Tables
// that run the show's start-up keep its mesh trace off standard output (silenceStdout).
#pragma once

struct BenchOptions {
    const char* dataRoot;      // folder holding data/
    const char* profilePrefix; // --profile PREFIX: the profile writes PREFIX.csv and PREFIX.png
    const char* audioServer;   // --server: "pulseaudio", "pipewire" or "both"
    const char* audioDriver;   // --driver: SDL's audio driver for the show, nullptr for its own choice
    int audioStarts;           // --starts: starts of the show per server
    int audioLoad;             // --load: busy threads beside the show
    bool audioWhole;           // --whole: also the whole show through each server, counting dropouts
};

void benchStartup(const BenchOptions& options);  // start-up and per-asset load times
void benchPasses(const BenchOptions& options);   // toolkit passes against the fill rate
void benchScenes(const BenchOptions& options);   // per-scene frame times through the frame loop
void benchFrames(const BenchOptions& options);   // single heavy frames, now and before alternating
void benchProfile(const BenchOptions& options);  // frame-time profile of a whole 30 fps capture
void benchQuit(const BenchOptions& options);     // time to quit from Escape, close and SIGTERM
void benchAudio(const BenchOptions& options);    // heard-against-clock offset through PulseAudio and PipeWire

// One table of lasiko-bench (bench/main.cpp lists them all).
struct BenchTable {
    const char* name;                         // as named on the command line
    void (*run)(const BenchOptions& options);
    bool quick;                               // runs when no table is named
    const char* about;                        // one line for --help
};
