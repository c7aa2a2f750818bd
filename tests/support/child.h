// child.h -- child programs of the tiers and the benchmark: started with an environment,
// folder and output files of their own, waited for with a limit, and ended.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// The full name of a program found on PATH, "" when it is not there.
std::string findProgram(const std::string& name);

// Starts argv[0] (looked up on PATH when it has no slash) with extra NAME=VALUE entries
// replacing or adding to this process's environment, in folder cwd ("" keeps ours), its
// standard input from /dev/null and its standard output and error into the named files
// ("" keeps ours). outFd, when not -1, becomes its standard output instead; keepFd is left
// open in it; every other descriptor is closed. The child is in a process group of its own
// (a terminal's Ctrl+C reaches only us, and we end our children) and gets SIGTERM when this
// process dies, so no server or show outlives a crashed test. The process id, or -1.
pid_t spawnChild(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd,
                 const std::string& outFile, const std::string& errFile, int keepFd = -1, int outFd = -1);
// Like spawnChild, with the program's standard output going into a pipe whose reading end
// is put in readFd (the caller closes it).
pid_t spawnReading(const std::vector<std::string>& argv, const std::vector<std::string>& env, int& readFd);
// Waits up to seconds for the child; true with its wait status when it ended in time.
bool waitChild(pid_t pid, double seconds, int& status);
// SIGTERM, up to `grace` seconds' wait, then SIGKILL; reaps the child. Nothing for pid <= 0.
void endChild(pid_t pid, double grace = 5);
