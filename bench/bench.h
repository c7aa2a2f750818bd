// bench.h -- the tables of lasiko-bench; each prints one table on standard output.
#pragma once

struct BenchOptions {
    const char* dataRoot;      // folder holding data/
    const char* profilePrefix; // --profile PREFIX: write PREFIX.csv and PREFIX.png; null: no profile
};

void benchStartup(const BenchOptions& options);  // start-up and per-asset load times
void benchPasses(const BenchOptions& options);   // toolkit passes against the fill rate
void benchScenes(const BenchOptions& options);   // per-scene frame times through the frame loop
void benchProfile(const BenchOptions& options);  // frame-time profile of a whole 30 fps capture
void benchQuit(const BenchOptions& options);     // time to quit from Escape, close and SIGTERM
