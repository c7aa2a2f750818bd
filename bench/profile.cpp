// profile.cpp -- frame-time profile of a whole capture at 30 fps, rendering only: every
// frame's milliseconds as CSV and as a plot (gnuplot, a child process) with the scene
// bounds marked.
#include "bench/bench.h"
#include "bench/showtimes.h"
#include "timeline/clock.h"
#include "timeline/timeline.h"
#include "tools/common/tooling.h"
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

constexpr int profileFps = 30;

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
    if (findOnPath("gnuplot").empty()) {
        error = "gnuplot is not installed (apt-get install gnuplot-nox)";
        return false;
    }
    FILE* gnuplot = popen("gnuplot", "w");
    if (!gnuplot) {
        error = std::strerror(errno);
        return false;
    }
    // A gnuplot that is missing or dies early must not take this process with it.
    void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
    std::fwrite(script.data(), 1, script.size(), gnuplot);
    const int status = pclose(gnuplot);
    std::signal(SIGPIPE, previous);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        error = "gnuplot is not installed (apt-get install gnuplot-nox)";
        return false;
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

}  // namespace

void benchProfile(const BenchOptions& options)
{
    std::string prefix = options.profilePrefix;
    // The outputs are named from where we were started; the show reads data/ from its root.
    std::filesystem::path csv = std::filesystem::absolute(prefix + ".csv");
    std::filesystem::path png = std::filesystem::absolute(prefix + ".png");

    const ShowTimes times = timeShow(options.dataRoot, profileFps);
    if (times.status < 0) {
        std::printf("profile: no show under %s; skipped\n", options.dataRoot);
        return;
    }
    double total = 0;
    std::vector<double> all;
    for (const FrameTime& f : times.frames) {
        total += f.duration;
        all.push_back(f.duration);
    }
    std::printf("profile: whole show headless at %d fps, render only (status %d)\n", profileFps, times.status);
    std::printf("  %zu frames timed in %.1f s (%.1f s with start-up), %.2fx real time\n", all.size(),
                total / 1000.0, times.wallSeconds, total > 0 ? 215.0 / (total / 1000.0) : 0.0);
    printSceneTable(times.frames);

    if (!writeCsv(csv.string(), times.frames)) {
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
