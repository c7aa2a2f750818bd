// quit.cpp -- time to quit: from Escape, the window manager's close and SIGTERM to the end of
// the process, while a heavy scene plays. Each run is a process of its own (this program
// started again with LASIKO_BENCH_QUIT_CHILD set), so everything on the way out counts:
// the frame in progress, closing the window and context, and the process's own exit.
#include "app/headless.h"
#include "app/shell.h"
#include "bench/bench.h"
#include "bench/showtimes.h"
#include "platform/control.h"
#include "timeline/clock.h"
#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int statusFd = 3;   // child -> parent: "ready MEDIAN_FRAME_MS\n" once the scene plays
constexpr int commandFd = 4;  // parent -> child: one byte, "do it now"
constexpr int framesBeforeReady = 12;

struct Scene {
    const char* label;
    uint32_t millis;  // show time the child plays from
};
const Scene scenes[] = {
    {"4 stream overlay", 55000},
    {"10 credits", 205000},
};

const char* const ways[] = {"escape", "close", "sigterm"};

double nowMillis()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// ---- The child: the real show, its clock following real time from a chosen show time ----

struct ChildRun {
    uint32_t fromMillis;
    double startReal;
    double lastSwap;
    std::vector<double> frameTimes;
    bool ready;
    std::atomic<Uint32> windowId;
};
ChildRun child;

Uint32 findShowWindow()
{
    for (Uint32 id = 1; id < 1000; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (w && std::strcmp(SDL_GetWindowTitle(w), "Lasiko") == 0)
            return id;
    }
    return 0;
}

void childSwap(void*)
{
    double now = nowMillis();
    if (child.startReal == 0)
        child.startReal = now;
    else
        child.frameTimes.push_back(now - child.lastSwap);
    child.lastSwap = now;
    child.windowId = findShowWindow();
    if (!child.ready && static_cast<int>(child.frameTimes.size()) >= framesBeforeReady) {
        child.ready = true;
        char line[64];
        int n = std::snprintf(line, sizeof line, "ready %.1f\n", percentile(child.frameTimes, 0.5));
        if (write(statusFd, line, static_cast<size_t>(n)) < 0)
            std::_Exit(3);
    }
    platformSetTick(demoClock.startTick + child.fromMillis + static_cast<uint32_t>(now - child.startReal));
}

// Waits for the parent's word, then sends what a viewer or the window manager would.
void childWatch(const std::string& way)
{
    char byte;
    if (read(commandFd, &byte, 1) != 1)
        return;
    SDL_Event e{};
    if (way == "escape") {
        // A quick tap: down and up together, as the keyboard sends them.
        e.type = SDL_KEYDOWN;
        e.key.windowID = child.windowId;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = SDLK_ESCAPE;
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    } else if (way == "close") {
        // What SDL makes of the window manager's WM_DELETE_WINDOW.
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        e.window.windowID = child.windowId;
        SDL_PushEvent(&e);
    }
}

[[noreturn]] void runChild(const BenchOptions& options, const char* way)
{
    const char* from = std::getenv("LASIKO_BENCH_QUIT_FROM");
    child.fromMillis = from ? static_cast<uint32_t>(std::strtoul(from, nullptr, 10)) : 55000;
    if (chdir(options.dataRoot) != 0)
        std::_Exit(4);
    headlessPrepare();  // offscreen video and dummy audio unless the caller chose others
    platformSetSwapHook(childSwap, nullptr);
    std::thread watcher(childWatch, std::string(way));
    watcher.detach();
    int status = runDemo(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOW);
    // When the loop and the window were done with: the rest is the process's own exit.
    char line[64];
    int n = std::snprintf(line, sizeof line, "left %.3f\n", nowMillis());
    if (write(statusFd, line, static_cast<size_t>(n)) < 0)
        std::_Exit(3);
    std::exit(status);  // the way the show's own main ends
}

// ---- The parent ----

struct Result {
    double millis;  // from the action to the child's end; negative when it did not end
    double exit;    // of which after runDemo returned (the process's own exit)
    int status;     // exit status, or 128 + signal
    double frame;   // the child's median frame time before the action
};

bool readReady(int fd, double* frame)
{
    std::string text;
    char buffer[64];
    while (text.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0)
            return false;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        text.append(buffer, static_cast<size_t>(n));
    }
    return std::sscanf(text.c_str(), "ready %lf", frame) == 1;
}

Result measure(const BenchOptions& options, const char* way, uint32_t fromMillis, double delayFraction)
{
    Result r{-1, 0, -1, 0};
    int status[2], command[2];
    if (pipe(status) != 0 || pipe(command) != 0)
        return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, status[1], statusFd);
    posix_spawn_file_actions_adddup2(&actions, command[0], commandFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);  // the 3DS trace
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LASIKO_BENCH_QUIT_", 18) != 0)
            env.push_back(*e);
    env.push_back(std::string("LASIKO_BENCH_QUIT_CHILD=") + way);
    env.push_back("LASIKO_BENCH_QUIT_FROM=" + std::to_string(fromMillis));
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string data = options.dataRoot;
    char self[] = "/proc/self/exe", dataFlag[] = "--data", table[] = "quit";
    char* argv[] = {self, dataFlag, data.data(), table, nullptr};

    pid_t pid = -1;
    int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(status[1]);
    close(command[0]);
    if (spawned != 0) {
        close(status[0]);
        close(command[1]);
        return r;
    }
    bool ready = readReady(status[0], &r.frame);
    if (ready) {
        // Land anywhere in a frame, not just at its start.
        usleep(static_cast<useconds_t>(r.frame * delayFraction * 1000));
        double start = nowMillis();
        if (std::strcmp(way, "sigterm") == 0)
            kill(pid, SIGTERM);
        else if (write(command[1], "x", 1) != 1)
            kill(pid, SIGKILL);
        // Wait at most 10 s: a show that does not end is reported, not waited for forever.
        int wstatus = 0;
        pid_t done = 0;
        while ((done = waitpid(pid, &wstatus, WNOHANG)) == 0 && nowMillis() - start < 10000)
            usleep(200);
        double end = nowMillis();
        if (done == pid) {
            r.millis = end - start;
            char buffer[64] = {};
            double left = 0;
            if (read(status[0], buffer, sizeof buffer - 1) > 0 && std::sscanf(buffer, "left %lf", &left) == 1)
                r.exit = end - left;
            r.status = WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus) : WEXITSTATUS(wstatus);
            pid = -1;
        }
    }
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(status[0]);
    close(command[1]);
    return r;
}

}  // namespace

void benchQuit(const BenchOptions& options)
{
    if (const char* way = std::getenv("LASIKO_BENCH_QUIT_CHILD"))
        runChild(options, way);

    constexpr int runs = 4;
    std::printf("quit: milliseconds from the request to the end of the process, the show playing\n");
    std::printf("  headless (offscreen video, %s audio), %d runs each, landing at 0, 1/4, 1/2, 3/4 of a frame\n",
                std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "dummy", runs);
    std::printf("  frame: the scene's median frame time; exit: of the median, the time after the loop had closed\n");
    std::printf("  the window (the process's own end)\n");
    std::printf("  %-18s %-8s %8s %8s %8s %8s %8s  %s\n", "scene", "request", "frame", "min", "median", "max", "exit",
                "status");
    for (const Scene& scene : scenes) {
        for (const char* way : ways) {
            std::vector<double> times, frames, exits;
            std::string statuses;
            for (int i = 0; i < runs; ++i) {
                Result r = measure(options, way, scene.millis, i / static_cast<double>(runs));
                if (r.millis >= 0) {
                    times.push_back(r.millis);
                    exits.push_back(r.exit);
                }
                frames.push_back(r.frame);
                statuses += (statuses.empty() ? "" : ",") + (r.millis >= 0 ? std::to_string(r.status) : "none");
            }
            if (times.empty()) {
                std::printf("  %-18s %-8s did not end (%s)\n", scene.label, way, statuses.c_str());
                continue;
            }
            std::printf("  %-18s %-8s %8.1f %8.1f %8.1f %8.1f %8.1f  %s\n", scene.label, way, percentile(frames, 0.5),
                        *std::min_element(times.begin(), times.end()), percentile(times, 0.5),
                        *std::max_element(times.begin(), times.end()), percentile(exits, 0.5), statuses.c_str());
        }
    }
    std::fflush(stdout);
}
