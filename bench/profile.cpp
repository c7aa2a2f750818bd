// profile.cpp -- frame-time profile of a whole capture at 30 fps, rendering only: every
// frame's milliseconds as CSV and as a plot (gnuplot, a child process) with the scene
// bounds marked.
#include "bench/bench.h"
#include "app/headless.h"
#include "platform/gl.h"
#include "timeline/clock.h"
#include "timeline/timeline.h"
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int profileFps = 30;

const char* const sceneLabels[10] = {
    "logo glow",   "mystic zoom",  "image stream",  "stream overlay", "mesh orbit",
    "line noise",  "greets",       "blob backdrop", "blob mirror",    "credits",
};

struct FrameTime {
    int frame;
    uint32_t millis;  // show time the frame was drawn at
    int scene;        // 0 to 9
    double duration;  // milliseconds from the previous frame's end to this one's
};

struct Profile {
    std::chrono::steady_clock::time_point last;
    bool started = false;
    std::vector<FrameTime> frames;
};

bool recordFrame(int frame, uint32_t millis, void* user)
{
    Profile& profile = *static_cast<Profile*>(user);
    // llvmpipe works behind the calls: finishing here puts each frame's GL work in its own time.
    glFinish();
    auto now = std::chrono::steady_clock::now();
    // Frame 0 also holds start-up, which has no end of its own to time from: left out.
    if (profile.started)
        profile.frames.push_back({frame, millis, sceneIndexAt(clockSecondsFromMillis(millis)),
                                  std::chrono::duration<double, std::milli>(now - profile.last).count()});
    profile.started = true;
    profile.last = now;
    return true;
}

// Show seconds at which each scene after the first begins, found from the timeline itself.
std::vector<double> sceneStarts()
{
    std::vector<double> starts;
    int previous = sceneIndexAt(0.0);
    for (uint32_t ms = 1; ms <= 215000; ++ms) {
        int scene = sceneIndexAt(clockSecondsFromMillis(ms));
        if (scene != previous && scene >= 0)
            starts.push_back(ms / 1000.0);
        previous = scene;
    }
    return starts;
}

bool writeCsv(const std::string& path, const std::vector<FrameTime>& frames)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    std::fprintf(file, "frame,seconds,scene,milliseconds\n");
    for (const FrameTime& f : frames)
        std::fprintf(file, "%d,%.3f,%d,%.3f\n", f.frame, f.millis / 1000.0, f.scene + 1, f.duration);
    bool ok = !std::ferror(file);
    return std::fclose(file) == 0 && ok;
}

// gnuplot reads the script on its standard input; true when it ran and succeeded.
bool runGnuplot(const std::string& script, std::string& error)
{
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    char program[] = "gnuplot";
    char* argv[] = {program, nullptr};
    pid_t pid;
    int result = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    if (result != 0) {
        close(input[1]);
        error = result == ENOENT ? "gnuplot is not installed (Debian package gnuplot-nox)" : std::strerror(result);
        return false;
    }
    void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
    const char* at = script.data();
    size_t left = script.size();
    while (left > 0) {
        ssize_t done = write(input[1], at, left);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;
        at += done;
        left -= size_t(done);
    }
    close(input[1]);
    std::signal(SIGPIPE, previous);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "gnuplot failed (its message is above)";
        return false;
    }
    return true;
}

std::string plotScript(const std::string& csv, const std::string& png, const std::vector<double>& starts,
                       double top)
{
    std::string s;
    char line[512];
    s += "set terminal pngcairo size 1400,520 font 'DejaVu Sans,10'\n";
    s += "set output '" + png + "'\n";
    s += "set datafile separator ','\nset datafile columnheaders\n";
    std::snprintf(line, sizeof line,
                  "set title 'Frame times of the whole show, headless at %d fps (render only)'\n", profileFps);
    s += line;
    s += "set xlabel 'show time (s)'\nset ylabel 'milliseconds per frame'\n";
    std::snprintf(line, sizeof line, "set xrange [0:215]\nset yrange [0:%.1f]\n", top);
    s += line;
    s += "set grid ytics\nset key below\nset xtics 0,15,215\n";
    // Scene bounds as dashed lines, each scene's name at the top of its interval.
    std::vector<double> bounds = {0.0};
    bounds.insert(bounds.end(), starts.begin(), starts.end());
    bounds.push_back(215.0);
    for (size_t k = 0; k + 1 < bounds.size() && k < 10; ++k) {
        if (k > 0) {
            std::snprintf(line, sizeof line,
                          "set arrow from %.3f, graph 0 to %.3f, graph 1 nohead dt 2 lc rgb '#888888'\n",
                          bounds[k], bounds[k]);
            s += line;
        }
        std::snprintf(line, sizeof line, "set label '%zu %s' at %.3f, graph 0.97 rotate by 90 right font ',9'\n",
                      k + 1, sceneLabels[k], bounds[k] + 1.2);
        s += line;
    }
    std::snprintf(line, sizeof line, "set arrow from graph 0, first %.3f to graph 1, first %.3f nohead lc rgb '#cc4444'\n",
                  1000.0 / profileFps, 1000.0 / profileFps);
    s += line;
    s += "plot '" + csv + "' using 2:4 with lines lw 1 lc rgb '#1f5fa8' title 'frame time', "
         "NaN with lines lc rgb '#cc4444' title 'one frame at " + std::to_string(profileFps) + " fps'\n";
    return s;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

}  // namespace

void benchProfile(const BenchOptions& options)
{
    std::string prefix = options.profilePrefix ? options.profilePrefix : "frame-profile";
    // The outputs are named from where we were started; the show reads data/ from its root.
    std::filesystem::path csv = std::filesystem::absolute(prefix + ".csv");
    std::filesystem::path png = std::filesystem::absolute(prefix + ".png");

    headlessPrepare();
    static Profile profile;
    profile = Profile();
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(options.dataRoot);
    auto start = std::chrono::steady_clock::now();
    int status = runHeadless(profileFps, 1, recordFrame, &profile);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::current_path(previous);

    std::vector<double> all;
    double total = 0;
    for (const FrameTime& f : profile.frames) {
        all.push_back(f.duration);
        total += f.duration;
    }
    std::printf("profile: whole show headless at %d fps, render only (status %d)\n", profileFps, status);
    std::printf("  %zu frames timed in %.1f s (%.1f s with start-up), %.2fx real time\n", all.size(),
                total / 1000.0, wall, total > 0 ? 215.0 / (total / 1000.0) : 0.0);
    std::printf("  %-16s %9s %9s %9s %9s\n", "scene", "frames", "median", "p95", "max");
    for (int k = 0; k < 10; ++k) {
        std::vector<double> times;
        for (const FrameTime& f : profile.frames)
            if (f.scene == k)
                times.push_back(f.duration);
        std::printf("  %2d %-13s %9zu %9.2f %9.2f %9.2f\n", k + 1, sceneLabels[k], times.size(),
                    percentile(times, 0.5), percentile(times, 0.95),
                    times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()));
    }
    std::printf("  %-16s %9zu %9.2f %9.2f %9.2f\n", "whole show", all.size(), percentile(all, 0.5),
                percentile(all, 0.95), all.empty() ? 0.0 : *std::max_element(all.begin(), all.end()));

    if (!writeCsv(csv.string(), profile.frames)) {
        std::printf("  cannot write %s: %s\n", csv.c_str(), std::strerror(errno));
        return;
    }
    // The axis reaches a little past the slowest frames of most of the show; rare spikes clip.
    double top = std::max(1000.0 / profileFps * 1.5, percentile(all, 0.995) * 1.15);
    std::string error;
    if (runGnuplot(plotScript(csv.string(), png.string(), sceneStarts(), top), error))
        std::printf("  wrote %s and %s\n", csv.c_str(), png.c_str());
    else
        std::printf("  wrote %s; no plot: %s\n", csv.c_str(), error.c_str());
}
