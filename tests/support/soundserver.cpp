// soundserver.cpp -- private PulseAudio and PipeWire servers with a null sink, started as
// child programs and stopped by signal.
#include "tests/support/soundserver.h"
#include "tests/support/child.h"
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Everything of ours, with the runtime, state, configuration and home folders moved into the
// server's folder: nothing of the user's session (a running desktop server, a cookie, saved
// volumes, a session bus) is touched or used.
std::vector<std::string> serverEnvironment(const SoundServer& server)
{
    const std::string& f = server.folder;
    return {"HOME=" + f,
            "XDG_RUNTIME_DIR=" + f,
            "XDG_CONFIG_HOME=" + f + "/.config",
            "XDG_STATE_HOME=" + f + "/state",
            "PULSE_RUNTIME_PATH=" + f + "/pulse",
            "PULSE_STATE_PATH=" + f + "/state",
            "PIPEWIRE_RUNTIME_DIR=" + f,
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + f + "/bus",
            "PULSE_SERVER=" + soundServerAddress(server)};
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// Starts one of the server's programs, its output in the folder under its own name.
bool startProgram(SoundServer& server, const std::vector<std::string>& argv, std::string& why)
{
    std::string log = server.folder + "/" + argv[0] + ".log";
    pid_t pid = spawnChild(argv, serverEnvironment(server), server.folder, log, log);
    if (pid <= 0) {
        why = argv[0] + " could not be started";
        return false;
    }
    server.pids.push_back(pid);
    return true;
}

// Waits until the file exists or a process of the server has ended (false, with why).
bool waitFor(SoundServer& server, const std::string& path, std::string& why)
{
    for (int tries = 0; tries < 100; ++tries) {
        if (access(path.c_str(), F_OK) == 0)
            return true;
        for (pid_t& pid : server.pids) {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                why = "a server program ended at once:\n" + readAll(server.folder + "/pulseaudio.log") +
                      readAll(server.folder + "/pipewire.log");
                pid = -1;
                return false;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why = path + " did not appear within 5 s";
    return false;
}

bool startPulseAudio(SoundServer& server, std::string& why)
{
    // The server's own threads ahead of everything else on the machine, as a desktop's server
    // runs: what is checked is the show's side, and a build or a test beside it must not
    // starve the server that only stands in for the viewer's.
    writeText(server.folder + "/.config/pulse/daemon.conf",
              "nice-level = -20\nrealtime-scheduling = yes\nrealtime-priority = 9\n");
    // -n: no default script, only the modules named here. As root pulseaudio only warns
    // (a per-user server, not --system); it never exits when idle and, with anonymous
    // access, needs no cookie.
    return startProgram(server, {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                 "--log-target=stderr", "-L",
                                 "module-native-protocol-unix auth-anonymous=1 socket=" + server.socket},
                        why) &&
           waitFor(server, server.socket, why);
}

bool startPipeWire(SoundServer& server, std::string& why)
{
    // The graph at the soundtrack's rate only, so that no resampler stands between the show
    // and the sink; WirePlumber (the session manager: default sink, links) needs a session
    // bus, so the server gets one of its own.
    writeText(server.folder + "/.config/pipewire/pipewire.conf.d/rate.conf",
              "context.properties = {\n  default.clock.rate = 44100\n  default.clock.allowed-rates = [ 44100 ]\n}\n");
    writeText(server.folder + "/.config/pipewire/pipewire-pulse.conf.d/anonymous.conf",
              "pulse.properties = {\n  server.address = [ \"unix:" + server.socket + "\" ]\n}\n");
    std::string bus = server.folder + "/bus";
    return startProgram(server, {"dbus-daemon", "--session", "--address=unix:path=" + bus, "--nofork", "--nopidfile"},
                        why) &&
           waitFor(server, bus, why) && startProgram(server, {"pipewire"}, why) &&
           waitFor(server, server.folder + "/pipewire-0", why) && startProgram(server, {"wireplumber"}, why) &&
           startProgram(server, {"pipewire-pulse"}, why) && waitFor(server, server.socket, why);
}

} // namespace

const char* soundServerName(SoundServerKind kind) { return kind == pipeWireServer ? "PipeWire" : "PulseAudio"; }

std::string soundServerAddress(const SoundServer& server) { return "unix:" + server.socket; }

std::vector<std::string> soundServerClientEnv(const SoundServer& server)
{
    return {"PULSE_SERVER=" + soundServerAddress(server), "PIPEWIRE_RUNTIME_DIR=" + server.folder};
}

std::string soundServerControl(const SoundServer& server, const std::vector<std::string>& args, bool& ok)
{
    std::vector<std::string> argv = {"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out = server.folder + "/pactl.out";
    pid_t pid = spawnChild(argv, serverEnvironment(server), "", out, server.folder + "/pactl.err");
    int status = 0;
    ok = pid > 0 && waitChild(pid, 10, status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (pid > 0 && !ok)
        endChild(pid);
    return ok ? readAll(out) : std::string();
}

bool soundServerStart(SoundServer& server, SoundServerKind kind, std::string& why)
{
    server = SoundServer{kind, {}, "", "", -1};
    std::vector<std::string> needed = {"pactl", "parec"};
    if (kind == pulseAudioServer)
        needed.push_back("pulseaudio");
    else
        needed.insert(needed.end(), {"pipewire", "wireplumber", "pipewire-pulse", "dbus-daemon"});
    for (const std::string& program : needed)
        if (findProgram(program).empty()) {
            why = program + " is not installed (Debian: " +
                  (kind == pulseAudioServer ? "pulseaudio pulseaudio-utils" : "pipewire pipewire-pulse wireplumber dbus pulseaudio-utils") + ")";
            return false;
        }
    char folder[] = "/tmp/lasiko-sound-XXXXXX";
    if (!mkdtemp(folder)) {
        why = std::string("cannot make a runtime folder: ") + std::strerror(errno);
        return false;
    }
    server.folder = folder;
    server.socket = server.folder + "/native";
    std::filesystem::create_directories(server.folder + "/state");
    bool started = kind == pulseAudioServer ? startPulseAudio(server, why) : startPipeWire(server, why);
    bool ok = false;
    for (int tries = 0; started && tries < 100 && !ok; ++tries) {
        soundServerControl(server, {"info"}, ok);
        if (!ok)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (started && !ok)
        why = std::string(soundServerName(kind)) + " did not answer within 5 s";
    // The sink has the soundtrack's own format, so the server passes samples through unchanged.
    std::string index;
    if (ok) {
        index = soundServerControl(server, {"load-module", "module-null-sink", "sink_name=demo", "rate=44100",
                                            "format=s16le", "channels=2"}, ok);
        if (!ok)
            why = "the null sink could not be loaded";
    }
    // PipeWire's default sink is WirePlumber's choice, made once it has seen the new sink.
    for (int tries = 0; ok && tries < 100; ++tries) {
        soundServerControl(server, {"set-default-sink", "demo"}, ok);
        if (ok)
            break;
        ok = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!started || !ok) {
        soundServerStop(server);
        return false;
    }
    server.sinkModule = std::atoi(index.c_str());
    return true;
}

void soundServerKill(SoundServer& server)
{
    for (pid_t pid : server.pids)
        if (pid > 0)
            kill(pid, SIGKILL);
    for (pid_t& pid : server.pids)
        if (pid > 0) {
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
}

void soundServerFreeze(const SoundServer& server, bool frozen)
{
    for (pid_t pid : server.pids)
        if (pid > 0)
            kill(pid, frozen ? SIGSTOP : SIGCONT);
}

void soundServerStop(SoundServer& server)
{
    // The last started first: the PulseAudio front before PipeWire, the bus last.
    for (auto pid = server.pids.rbegin(); pid != server.pids.rend(); ++pid)
        endChild(*pid);
    server.pids.clear();
    if (!server.folder.empty()) {
        std::error_code error;
        std::filesystem::remove_all(server.folder, error);
    }
    server.folder.clear();
}
