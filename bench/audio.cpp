// audio.cpp -- the soundtrack through a private PulseAudio server with a null sink: how late a
// sample at a scene bound is heard against the moment the picture's clock reaches it, with
// and without the clock's allowance for the output latency, and what the audio callback costs.
#include "bench/bench.h"
#include "platform/sound.h"
#include "tests/sound/pulseserver.h"
#include "timeline/clock.h"
#include "tools/makedata/oggenc.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int rate = 44100;
constexpr double sceneBound = 7.86;  // the first scene change, where a section of the music starts

double secondsOf(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// The sink's monitor read through parec as it arrives. Sample frame k of the recording left
// the server (was rendered by the sink) no later than any read that returned it; the earliest
// such bound over all reads dates frame 0.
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
double sinkLatency(const PulseServer& server)
{
    bool ok;
    std::string text = pulseControl(server, {"list", "sinks"}, ok);
    size_t at = text.find("\tLatency: ");
    return ok && at != std::string::npos ? std::atof(text.c_str() + at + 10) / 1e6 : -1;
}

struct Measured {
    bool ok;
    double early;       // the same at 1 s: a difference between the two is sound lost on the way
    double offset;      // heard minus the clock's reaching the same time, seconds
    double sinkMean;    // the sink's reported latency, mean over the run
    double allowance;   // what the clock held back, seconds
    SoundCallbackStats callback;
    std::string why;
};

Measured measure(const PulseServer& server, const std::string& song, bool allowLatency)
{
    Measured r{false, 0, 0, 0, 0, {}, ""};
    std::vector<int16_t> reference = decodeOggVorbis(song, static_cast<int64_t>((sceneBound + 1) * rate));
    const size_t probe = 256;
    if (reference.size() < static_cast<size_t>(sceneBound * rate) * 2 + probe) {
        r.why = "cannot decode " + song;
        return r;
    }
    Monitor m;
    pid_t recorder = spawnReading({"parec", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                                   "--device=demo.monitor", "--latency-msec=5"},
                                  {"PULSE_SERVER=" + pulseAddress(server)}, m.fd);
    if (recorder <= 0) {
        r.why = "parec did not start";
        return r;
    }
    m.reader = std::thread(readMonitor, &m);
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
        endProcess(recorder);
        m.reader.join();
        close(m.fd);
        r.why = "the soundtrack did not start playing through the server";
        return r;
    }
    demoClock.restart();
    double restarted = secondsOf(Clock::now());
    if (!allowLatency)
        demoClock.outputLatency = 0;
    r.allowance = demoClock.outputLatency / 1000.0;
    double latencySum = 0;
    int latencyCount = 0;
    while (demoClock.seconds() < sceneBound + 0.8) {  // the server asked twice a second
        double l = sinkLatency(server);
        if (l >= 0)
            latencySum += l, ++latencyCount;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    r.callback = soundCallbackStats();
    soundShutdown();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    endProcess(recorder);  // its end closes the pipe, which ends the reader
    m.reader.join();
    close(m.fd);

    if (latencyCount == 0) {
        r.why = "the server reported no sink latency";
        return r;
    }
    r.sinkMean = latencySum / latencyCount;
    // When the sample of show time `seconds` left the server, against the clock reaching it.
    auto offsetAt = [&](double seconds, double& offset) {
        const size_t index = static_cast<size_t>(seconds * rate) * 2;
        for (size_t i = 0; i + probe <= m.samples.size(); i += 2)
            if (std::memcmp(&m.samples[i], &reference[index], probe * 2) == 0) {
                double heard = renderedBy(m, i / 2) + r.sinkMean;  // the null sink renders that far ahead
                offset = heard - (restarted + r.allowance + seconds);
                return true;
            }
        return false;
    };
    if (!offsetAt(1.0, r.early) || !offsetAt(sceneBound, r.offset)) {
        r.why = "the soundtrack's samples did not reach the sink in order";
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace

void benchAudio(const BenchOptions& options)
{
    std::printf("\naudio: the soundtrack through a private PulseAudio server (null sink, 44.1 kHz)\n");
    PulseServer server;
    std::string why;
    if (!pulseStart(server, why)) {
        std::printf("  skipped: no sound server (%s)\n", why.c_str());
        return;
    }
    setenv("PULSE_SERVER", pulseAddress(server).c_str(), 1);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    std::string song = std::string(options.dataRoot) + "/data/driftsong.ogg";

    std::printf("%-32s %10s %10s %10s %10s %13s %14s %9s\n", "clock", "late @1 s", "late @7.86", "clock held",
                "sink lat.", "callback mean", "callback worst", "underruns");
    for (bool allow : {false, false, false, true, true, true}) {
        Measured r = measure(server, song, allow);
        if (!r.ok) {
            std::printf("  %s\n", r.why.c_str());
            continue;
        }
        std::printf("%-32s %7.1f ms %7.1f ms %7.1f ms %7.1f ms %10.3f ms %11.3f ms %9llu\n",
                    allow ? "held back by the device buffer" : "started with the stream", r.early * 1000,
                    r.offset * 1000, r.allowance * 1000, r.sinkMean * 1000, r.callback.meanMillis,
                    r.callback.worstMillis, static_cast<unsigned long long>(r.callback.underruns));
    }
    std::printf("late: how long after the picture's clock reaches 1 s and %.2f s (a scene change) the sample\n"
                "of that time leaves the server; positive when the sound lags the picture. The second is\n"
                "larger where the sound dropped out on the way (the server then plays on later).\n", sceneBound);
    unsetenv("PULSE_SERVER");
    pulseStop(server);
}
