// pulseserver.cpp -- the private PulseAudio server of the sound tier: its own folder, its own
// socket, a null sink, started with posix_spawn and stopped by signal.
#include "tests/sound/pulseserver.h"
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Declared here because spawnWith copies the current environment into every child's envp.
extern char** environ;

namespace {

// The environment of the server and of pactl: everything of ours, with the runtime, state
// and home folders moved into the server's folder, so that nothing of the user's session
// (a running desktop server, a cookie, saved volumes) is touched or used.
std::vector<std::string> serverEnvironment(const PulseServer& server)
{
    // Each entry replaces the same-named variable in spawnWith's merge, so pactl and the server
    // agree on one folder and reach each other through the socket named by PULSE_SERVER.
    return {"HOME=" + server.folder,
            "XDG_RUNTIME_DIR=" + server.folder,
            "XDG_CONFIG_HOME=" + server.folder + "/.config",
            "PULSE_RUNTIME_PATH=" + server.folder + "/runtime",
            "PULSE_STATE_PATH=" + server.folder + "/state",
            "PULSE_SERVER=" + pulseAddress(server)};
}

// Returns an empty string when the file cannot be opened, because the iterator range is then
// empty; this is used for pactl output and the server log.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Splits PATH on ':' and falls back to "/usr/bin:/bin" when PATH is unset. With "/usr/bin:/bin" it
// checks "/usr/bin/X" (from 0, to 8), then "/bin/X" (from 9, to 13), and stops when from becomes
// 14.
bool onPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= paths.size()) {
        size_t to = paths.find(':', from);
        if (to == std::string::npos)
            to = paths.size();
        std::string candidate = paths.substr(from, to - from) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        from = to + 1;
    }
    return false;
}

// Builds the child's environment in two steps: it drops every inherited entry whose NAME= prefix
// matches one of env, then appends env, so the extras always win. For example, an inherited
// "HOME=/root" is dropped for an extra "HOME=/tmp/x".
pid_t spawnWith(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const std::string& outFile, const std::string& errFile, int outFd)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const std::string& extra : env)
            replaced |= entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
        if (!replaced)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    // These pointers point into argv and environment, which stay alive until posix_spawn has
    // returned.
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard input is always /dev/null, so it can never block reading the caller's
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // File actions run in order, so an outFile given alongside outFd would replace the pipe.
    // spawnReading passes "" for both files.
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    if (!outFile.empty())
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!errFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // A name without a slash is searched on PATH by posix_spawnp. A path containing a slash is
    // used as it is.
    int failed = argv[0].find('/') == std::string::npos
                     ? posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data())
                     : posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The posix_spawn functions return an error number rather than setting errno. Any nonzero
    // result becomes -1.
    return failed ? -1 : pid;
}

} // namespace

pid_t spawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& outFile, const std::string& errFile)
{
    return spawnWith(argv, env, outFile, errFile, -1);
}

pid_t spawnReading(const std::vector<std::string>& argv, const std::vector<std::string>& env, int& readFd)
{
    int ends[2];
    readFd = -1;
    // O_CLOEXEC keeps both ends out of the child. The dup2 onto fd 1 yields a descriptor without
    // the flag, so only standard output stays open there.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = spawnWith(argv, env, "", "", ends[1]);
    // The parent's copy of the write end must be closed, or the reader would never see end-of-file
    // after the child exits.
    close(ends[1]);
    if (pid <= 0) {
        close(ends[0]);
        return -1;
    }
    readFd = ends[0];
    return pid;
}

bool waitProcess(pid_t pid, double seconds, int& status)
{
    // Polls with WNOHANG every 10 ms until the deadline. It returns false on timeout or when
    // waitpid fails (for example, a pid that is not our child), and status is meaningful only when
    // it returns true.
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0)
            return false;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void endProcess(pid_t pid)
{
    if (pid <= 0)
        return;
    int status;
    // SIGTERM first, then up to 5 s of waiting. After that it sends SIGKILL and makes a blocking
    // wait, so the child is always reaped.
    kill(pid, SIGTERM);
    if (!waitProcess(pid, 5, status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

std::string pulseAddress(const PulseServer& server) { return "unix:" + server.socket; }

std::string pulseControl(const PulseServer& server, const std::vector<std::string>& args, bool& ok)
{
    std::vector<std::string> argv = {"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Both files live in the server folder and are truncated on each call, so the output read back
    // belongs to this call only.
    std::string out = server.folder + "/pactl.out";
    pid_t pid = spawnProcess(argv, serverEnvironment(server), out, server.folder + "/pactl.err");
    int status = 0;
    // Success needs a normal exit with code 0 within 10 s. A pactl that times out or fails is
    // ended, so it is not left running.
    ok = pid > 0 && waitProcess(pid, 10, status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (pid > 0 && !ok)
        endProcess(pid);
    return ok ? readAll(out) : std::string();
}

bool pulseStart(PulseServer& server, std::string& why)
{
    // Resetting first leaves folder empty, so pulseStop on the early returns below has nothing to
    // remove.
    server = PulseServer{-1, "", "", -1};
    if (!onPath("pulseaudio") || !onPath("pactl") || !onPath("parec")) {
        why = "pulseaudio, pactl or parec is not installed (Debian: pulseaudio pulseaudio-utils)";
        return false;
    }
    // mkdtemp rewrites the XXXXXX in place, which is why this is a writable array and not a string
    // literal.
    char folder[] = "/tmp/lasiko-pulse-XXXXXX";
    if (!mkdtemp(folder)) {
        why = std::string("cannot make a runtime folder: ") + std::strerror(errno);
        return false;
    }
    server.folder = folder;
    server.socket = server.folder + "/native";
    std::filesystem::create_directories(server.folder + "/runtime");
    std::filesystem::create_directories(server.folder + "/state");
    // The server's own threads ahead of everything else on the machine, as a desktop's server
    // runs: what the tier checks is the show's side, and a build or a test beside it must not
    // starve the server that only stands in for the viewer's.
    std::filesystem::create_directories(server.folder + "/.config/pulse");
    {
        std::ofstream conf(server.folder + "/.config/pulse/daemon.conf");
        conf << "nice-level = -20\nrealtime-scheduling = yes\nrealtime-priority = 9\n";
    }
    // -n: no default script, only the modules named here. As root pulseaudio only warns
    // (a per-user server, not --system); it never exits when idle, needs no D-Bus and,
    // with anonymous access, no cookie.
    std::vector<std::string> argv = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                     "--use-pid-file=no", "--log-target=stderr",
                                     "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + server.socket};
    // Standard error goes to server.log, which is quoted in why when start-up fails.
    server.pid = spawnProcess(argv, serverEnvironment(server), server.folder + "/server.out",
                              server.folder + "/server.log");
    if (server.pid <= 0) {
        why = "pulseaudio could not be started";
        pulseStop(server);
        return false;
    }
    bool ok = false;
    // Up to 100 tries, each with a 50 ms sleep, give about 5 s. Each try first checks whether the
    // server has exited, then sends "info" once the socket file exists; the first successful pactl
    // sets ok and ends the loop.
    for (int tries = 0; tries < 100 && !ok; ++tries) {
        int status;
        if (waitpid(server.pid, &status, WNOHANG) == server.pid) {
            // The process is already reaped here, so pid is cleared; otherwise pulseStop would
            // signal a pid that may have been reused.
            server.pid = -1;
            why = "pulseaudio ended at once: " + readAll(server.folder + "/server.log");
            pulseStop(server);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (access(server.socket.c_str(), F_OK) == 0)
            pulseControl(server, {"info"}, ok);
    }
    if (!ok) {
        why = "pulseaudio did not answer within 5 s: " + readAll(server.folder + "/server.log");
        pulseStop(server);
        return false;
    }
    // The sink has the soundtrack's own format, so the server passes samples through unchanged.
    std::string index = pulseControl(server, {"load-module", "module-null-sink", "sink_name=demo", "rate=44100",
                                              "format=s16le", "channels=2"}, ok);
    if (!ok) {
        why = "the null sink could not be loaded";
        pulseStop(server);
        return false;
    }
    // load-module prints the new module's index. atoi reads the leading number and gives 0 when
    // there is none.
    server.sinkModule = std::atoi(index.c_str());
    // Making "demo" the default sink sends clients that name no device to the null sink.
    pulseControl(server, {"set-default-sink", "demo"}, ok);
    return true;
}

void pulseStop(PulseServer& server)
{
    // Clearing both pid and folder lets a second call do nothing. The error_code overload of
    // remove_all reports failure instead of throwing.
    if (server.pid > 0)
        endProcess(server.pid);
    server.pid = -1;
    if (!server.folder.empty()) {
        std::error_code error;
        std::filesystem::remove_all(server.folder, error);
    }
    server.folder.clear();
}
