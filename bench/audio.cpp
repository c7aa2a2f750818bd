// audio.cpp -- the soundtrack through a private sound server with a null sink (PulseAudio,
// PipeWire): how late the sample of a moment of the show is heard against the moment the
// picture's clock reaches it, at 1 s, at the first scene change, and a second after a
// dropout forced on purpose; start after start, on a quiet or a loaded machine.
#include "app/shell.h"
#include "bench/bench.h"
#include "platform/control.h"
#include "platform/sound.h"
#include "tests/support/child.h"
#include "tests/support/soundserver.h"
#include "timeline/clock.h"
#include "tools/makedata/oggenc.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int rate = 44100;
constexpr double sceneBound = 7.86;   // the first scene change, where a section of the music starts
constexpr double dropoutAt = 8.2;     // show time at which the dropout is forced
constexpr double dropoutLength = 0.8; // seconds the show's sound thread is held up
constexpr double afterDropout = dropoutAt + dropoutLength + 1.0;  // where the sound must be back

double secondsOf(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// The sink's monitor read through parec as it arrives. Sample frame k of the recording left
// the server (was rendered by the sink) no later than any read that returned it; the earliest
// such bound over the reads shortly after it dates it.
struct Monitor {
    int fd = -1;
    std::thread reader;
    std::mutex lock;
    std::vector<int16_t> samples;
    std::vector<std::pair<double, size_t>> reads;  // steady-clock seconds of each read, frames then held
};

// Steady-clock seconds by which frame `frame` had been rendered: the tightest bound of the
// reads in the half second after it (local, so that a hiccup elsewhere does not matter).
double renderedBy(const Monitor& m, size_t frame)
{
    double best = 1e300;
    for (const auto& [t, frames] : m.reads)
        if (frames > frame && frames - frame < static_cast<size_t>(rate / 2))
            best = std::min(best, t - static_cast<double>(frames - 1 - frame) / rate);
    return best;
}

void readMonitor(Monitor* m)
{
    int fd = m->fd;
    char buffer[4096];
    size_t pending = 0;
    for (;;) {
        ssize_t got = read(fd, buffer + pending, sizeof buffer - pending);
        if (got <= 0)
            break;
        double now = secondsOf(Clock::now());
        pending += static_cast<size_t>(got);
        size_t whole = pending / 4 * 4;
        std::lock_guard<std::mutex> hold(m->lock);
        size_t before = m->samples.size();
        m->samples.resize(before + whole / 2);
        std::memcpy(&m->samples[before], buffer, whole);
        std::memmove(buffer, buffer + whole, pending - whole);
        pending -= whole;
        m->reads.push_back({now, m->samples.size() / 2});
    }
}

// The sink's own latency as the server reports it ("Latency: N usec"), in seconds; -1 if unknown.
double sinkLatency(const SoundServer& server)
{
    bool ok;
    std::string text = soundServerControl(server, {"list", "sinks"}, ok);
    size_t at = text.find("\tLatency: ");
    return ok && at != std::string::npos ? std::atof(text.c_str() + at + 10) / 1e6 : -1;
}

// Threads that only spin, standing in for other work on the machine.
struct Load {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

void spin(std::atomic<bool>* stop)
{
    volatile double x = 1.0;
    while (!stop->load(std::memory_order_relaxed))
        for (int i = 0; i < 100000; ++i)
            x = x * 1.0000001 + 1e-9;
}

struct Measured {
    bool ok;
    double early;       // heard minus the clock's reaching the same time at 1 s, seconds
    double bound;       // the same at the scene change
    double after;       // the same a second after the forced dropout
    double sinkMean;    // the sink's reported latency, mean over the run
    double allowance;   // what the clock held back, seconds
    SoundCallbackStats callback;
    std::string why;
};

Measured measure(const SoundServer& server, const std::string& song)
{
    Measured r{false, 0, 0, 0, 0, 0, {}, ""};
    std::vector<int16_t> reference = decodeOggVorbis(song, static_cast<int64_t>((afterDropout + 1) * rate));
    const size_t probe = 256;
    if (reference.size() < static_cast<size_t>(afterDropout * rate) * 2 + probe) {
        r.why = "cannot decode " + song;
        return r;
    }
    Monitor m;
    pid_t recorder = spawnReading({"parec", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                                   "--device=demo.monitor", "--latency-msec=20"},
                                  soundServerClientEnv(server), m.fd);
    if (recorder <= 0) {
        r.why = "parec did not start";
        return r;
    }
    m.reader = std::thread(readMonitor, &m);
    // PulseAudio's null sink renders in blocks of up to 2 s while nothing plays: the monitor
    // may take that long to say anything.
    for (int tries = 0; tries < 500; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> hold(m.lock);
        if (m.samples.size() > static_cast<size_t>(rate) / 5)
            break;
    }

    // Start-up's last steps, as the show takes them.
    soundResetCallbackStats();
    uint32_t stream = 0;
    bool playing = soundInit(1, 44100, 0, nullptr, nullptr) &&
                   (stream = soundStreamCreateFile(0, song.c_str(), 0, 0, 0)) != 0 &&
                   soundStreamPlay(stream, 0, soundLoopFlag);
    if (!playing) {
        // The sound layer has said why on standard error; nothing reaches the sink to measure.
        soundShutdown();
        endChild(recorder);
        m.reader.join();
        close(m.fd);
        r.why = "the soundtrack did not start playing through the server";
        return r;
    }
    demoClock.restart();
    double restarted = secondsOf(Clock::now());
    r.allowance = demoClock.outputLatency / 1000.0;
    double latencySum = 0;
    int latencyCount = 0;
    bool dropped = false;
    while (demoClock.seconds() < afterDropout + 1.5) {  // room for sound that came late
        if (!dropped && demoClock.seconds() >= dropoutAt) {
            // The show's sound thread does not run for a while, as on a machine too busy for it:
            // the server plays out what it holds and runs dry.
            soundStallForTest(static_cast<uint32_t>(dropoutLength * 1000));
            dropped = true;
        }
        double l = sinkLatency(server);  // asked about twice a second
        if (l >= 0)
            latencySum += l, ++latencyCount;
        std::this_thread::sleep_for(std::chrono::milliseconds(dropped ? 500 : 200));
    }
    r.callback = soundCallbackStats();
    soundShutdown();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    endChild(recorder);  // its end closes the pipe, which ends the reader
    m.reader.join();
    close(m.fd);

    if (latencyCount == 0) {
        r.why = "the server reported no sink latency";
        return r;
    }
    r.sinkMean = latencySum / latencyCount;
    // When the sample of show time `seconds` left the server, against the clock reaching it;
    // searched from frame `from` of the recording on (the music has repeated bars).
    size_t from = 0;
    auto offsetAt = [&](double seconds, double& offset) {
        const size_t index = static_cast<size_t>(seconds * rate) * 2;
        for (size_t i = from; i + probe <= m.samples.size(); i += 2)
            if (std::memcmp(&m.samples[i], &reference[index], probe * 2) == 0) {
                double heard = renderedBy(m, i / 2) + r.sinkMean;  // the null sink renders that far ahead
                offset = heard - (restarted + r.allowance + seconds);
                from = i;
                return true;
            }
        return false;
    };
    if (!offsetAt(1.0, r.early) || !offsetAt(sceneBound, r.bound)) {
        r.why = "the soundtrack's samples did not reach the sink in order";
        return r;
    }
    if (!offsetAt(afterDropout, r.after)) {
        r.why = "the soundtrack's samples after the dropout did not reach the sink";
        return r;
    }
    r.ok = true;
    return r;
}

// The worst (largest in size) of the offsets seen, keeping its sign.
void keepWorst(double& worst, double offset)
{
    if (std::fabs(offset) > std::fabs(worst))
        worst = offset;
}

// The whole show, in real time and with its own renderer, in a child process of this program
// that is a client of the server: its sound's dropouts as the show counts them. On the X
// server of DISPLAY when there is one, else offscreen.
struct WholeShow {
    bool ok;
    std::string stats;  // what the child wrote: "underruns A server B skipped C waited D clock E"
    double load;        // the machine's load average over the last minute, at the end
};

WholeShow playWholeShow(const BenchOptions& options, const SoundServer& server)
{
    WholeShow r{false, "", 0};
    std::string statsFile = server.folder + "/whole-show.txt";
    std::vector<std::string> env = soundServerClientEnv(server);
    env.push_back("LASIKO_BENCH_AUDIO_WHOLE=" + statsFile);
    const char* display = std::getenv("DISPLAY");
    env.push_back(display && *display ? "SDL_VIDEODRIVER=x11" : "SDL_VIDEODRIVER=offscreen");
    pid_t pid = spawnChild({"/proc/self/exe", "--data", options.dataRoot, "audio"}, env, "", "/dev/null",
                           server.folder + "/whole-show.err");
    int status = 0;
    if (pid <= 0 || !waitChild(pid, 215 + 60, status)) {
        endChild(pid);
        r.stats = "the show did not end in time";
        return r;
    }
    std::ifstream in(statsFile);
    std::getline(in, r.stats);
    std::ifstream loadavg("/proc/loadavg");
    loadavg >> r.load;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !r.stats.empty();
    if (!r.ok && r.stats.empty())
        r.stats = "the show failed (see " + server.folder + "/whole-show.err)";
    return r;
}

void runServer(const BenchOptions& options, SoundServerKind kind, const std::string& song)
{
    std::string driver = options.audioDriver ? options.audioDriver : "the show's choice";
    std::printf("\naudio: the soundtrack through a private %s server (null sink, 44.1 kHz), SDL audio driver: %s,\n"
                "%d busy thread%s beside the show; a dropout forced at %.1f s (the sound thread held up %.1f s)\n",
                soundServerName(kind), driver.c_str(), options.audioLoad, options.audioLoad == 1 ? "" : "s",
                dropoutAt, dropoutLength);
    SoundServer server;
    std::string why;
    if (!soundServerStart(server, kind, why)) {
        std::printf("  skipped: no sound server (%s)\n", why.c_str());
        return;
    }
    for (const std::string& entry : soundServerClientEnv(server)) {
        size_t at = entry.find('=');
        setenv(entry.substr(0, at).c_str(), entry.c_str() + at + 1, 1);
    }
    if (options.audioDriver)
        setenv("SDL_AUDIODRIVER", options.audioDriver, 1);
    else
        unsetenv("SDL_AUDIODRIVER");

    Load load;
    for (int i = 0; i < options.audioLoad; ++i)
        load.threads.emplace_back(spin, &load.stop);

    std::printf("%5s %10s %10s %12s %10s %10s %9s %9s %9s\n", "start", "late @1 s", "late @7.86", "1 s after drop",
                "clock held", "sink lat.", "underruns", "skipped", "waited");
    double worstEarly = 0, worstBound = 0, worstAfter = 0;
    int measured = 0;
    for (int start = 1; start <= options.audioStarts; ++start) {
        Measured r = measure(server, song);
        if (!r.ok) {
            std::printf("%5d  %s\n", start, r.why.c_str());
            continue;
        }
        ++measured;
        keepWorst(worstEarly, r.early);
        keepWorst(worstBound, r.bound);
        keepWorst(worstAfter, r.after);
        std::printf("%5d %7.1f ms %7.1f ms %9.1f ms %7.1f ms %7.1f ms %9llu %6.0f ms %6.0f ms\n", start,
                    r.early * 1000, r.bound * 1000, r.after * 1000, r.allowance * 1000, r.sinkMean * 1000,
                    static_cast<unsigned long long>(r.callback.underruns + r.callback.serverUnderruns),
                    r.callback.skippedFrames * 1000.0 / rate, r.callback.waitedFrames * 1000.0 / rate);
        std::fflush(stdout);
    }
    std::printf("worst of %d starts (%s, %s, load %d): %.1f ms at 1 s, %.1f ms at %.2f s, %.1f ms 1 s after a dropout\n",
                measured, soundServerName(kind), driver.c_str(), options.audioLoad, worstEarly * 1000,
                worstBound * 1000, sceneBound, worstAfter * 1000);
    std::fflush(stdout);
    if (options.audioWhole) {
        WholeShow whole = playWholeShow(options, server);
        std::printf("whole show (%s, %s, load %d, load average %.2f): %s\n", soundServerName(kind), driver.c_str(),
                    options.audioLoad, whole.load, whole.stats.c_str());
    }
    load.stop = true;
    for (std::thread& t : load.threads)
        t.join();
    unsetenv("PULSE_SERVER");
    unsetenv("PIPEWIRE_RUNTIME_DIR");
    soundServerStop(server);
}

} // namespace

void benchAudio(const BenchOptions& options)
{
    if (const char* statsFile = std::getenv("LASIKO_BENCH_AUDIO_WHOLE")) {
        // The child of playWholeShow: the show as a viewer runs it, then what its sound counted.
        if (chdir(options.dataRoot) != 0)
            std::_Exit(4);
        isFullscreen = false;  // windowed, as headless runs are
        int status = runDemo(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOW);
        SoundCallbackStats sound = soundCallbackStats();
        std::ofstream out(statsFile);
        out << "ring underruns " << sound.underruns << ", server underruns " << sound.serverUnderruns << ", skipped "
            << sound.skippedFrames * 1000 / rate << " ms, waited " << sound.waitedFrames * 1000 / rate << " ms\n";
        out.close();
        std::_Exit(status);
    }
    std::string song = std::string(options.dataRoot) + "/data/driftsong.ogg";
    std::string which = options.audioServer;
    if (which != "pipewire")
        runServer(options, pulseAudioServer, song);
    if (which != "pulseaudio")
        runServer(options, pipeWireServer, song);
    std::printf("late: how long after the picture's clock reaches a moment of the show the sample of that\n"
                "moment is heard (leaves the null sink, plus its reported latency); positive when the sound\n"
                "lags the picture; worst: largest in size. underruns: the show's ring and the server's buffer\n"
                "running dry; skipped, waited: sound skipped and silence waited to keep the sound on the clock.\n");
}
