// tier_test.cpp -- the show through a real sound server: a private PulseAudio or PipeWire
// server with a null sink, the real show (sound_show) as a client of it (with SDL's
// pulseaudio or pipewire driver named), and parec recording the sink's monitor.
// The samples that reach the sink must be the soundtrack's, in order, without a gap or a
// repeat, across F1 toggles and the loop point, and stop when the show ends. A show starved
// of the processor for a second drops out, and is back on its clock a second later, having
// skipped what it missed. Losing the sink or the server, or having none, leaves the show
// playing silently to its end, saying so once on standard error.
#include "tests/assets/fixtures.h"
#include "tests/support/child.h"
#include "tests/support/soundserver.h"
#include "tools/makedata/oggenc.h"
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <thread>

namespace {

constexpr int rate = 44100;

// The ways the show reaches a server that the tier checks: each server with SDL's pulseaudio
// driver named, and PipeWire with SDL's pipewire driver named too (both reach PipeWire's
// PulseAudio server, which alone says when the sound is heard).
struct Setup {
    SoundServerKind server;
    const char* driver;  // SDL_AUDIODRIVER of the show
};
const Setup setups[] = {{pulseAudioServer, "pulseaudio"}, {pipeWireServer, "pulseaudio"}, {pipeWireServer, "pipewire"}};

std::string nameOf(const Setup& setup)
{
    return std::string(soundServerName(setup.server)) + " through SDL_AUDIODRIVER=" + setup.driver;
}
constexpr double loopSeconds = 1.5;

// The soundtrack of these runs: 1.5 s that never repeat within themselves (a rising sweep on
// the left, a falling one on the right, under a slow beat), so that a gap, a repeat or a
// jump shows as a mismatch wherever it happens. It starts loud, so its first sample is found.
void writeLoopFixture(const std::string& path)
{
    const int frames = static_cast<int>(loopSeconds * rate);
    const double pi = 3.14159265358979323846;
    std::vector<float> left(frames), right(frames);
    double phaseL = 0.25, phaseR = 0.25;  // a quarter turn: cosine peaks at the first sample
    for (int i = 0; i < frames; ++i) {
        double x = static_cast<double>(i) / frames;
        phaseL += (300.0 + 900.0 * x) / rate;
        phaseR += (1400.0 - 700.0 * x) / rate;
        double beat = 0.6 + 0.4 * std::cos(2 * pi * 3.0 * x);
        left[i] = static_cast<float>(0.45 * beat * std::sin(2 * pi * phaseL));
        right[i] = static_cast<float>(0.35 * beat * std::sin(2 * pi * phaseR));
    }
    const float* planes[2] = {left.data(), right.data()};
    std::string error;
    ASSERT_TRUE(encodeOggVorbis(path, rate, 2, 0.5f, planes, frames, {}, error)) << error;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t countOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The show's data: tiny pictures and meshes, and the looping fixture as its soundtrack.
std::string showFolder(std::vector<int16_t>& reference)
{
    std::string root = freshFolder();
    writeShowFixtures(root);
    writeLoopFixture(root + "/data/driftsong.ogg");
    reference = decodeOggVorbis(root + "/data/driftsong.ogg");
    return root;
}

// parec on the sink's monitor, raw 16-bit stereo at the sink's rate, into a file; returns
// once samples arrive (the monitor plays silence while nothing is connected).
pid_t startRecording(const SoundServer& server, const std::string& file)
{
    pid_t pid = spawnChild({"parec", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                            "--device=demo.monitor", "--latency-msec=250"},
                           soundServerClientEnv(server), "", file, file + ".log");
    for (int tries = 0; tries < 500 && pid > 0; ++tries) {
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        if (in && in.tellg() > 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
}

struct ShowRun {
    bool ended;        // the show's process ended within the guard time
    int status;        // its exit status
    uint32_t clock;    // show time when its loop ended, in ms
    long underruns;    // audio callbacks that found the decoded sound run dry (-1: not said)
    double seconds;    // how long it ran, in real time
    std::string said;  // its standard error
};

// Runs the show from `from` seconds into the timeline to its end, as a client of the server
// (`env`) with SDL's audio driver `driver`; `during` runs on this thread while the show plays
// (faults are made there), given the show's process.
ShowRun playShow(const std::string& root, const std::vector<std::string>& env, const char* driver, double from,
                 const std::vector<double>& f1, const std::function<void(pid_t)>& during)
{
    std::vector<std::string> argv = {LASIKO_SOUND_SHOW, root, std::to_string(from)};
    for (double t : f1)
        argv.push_back(std::to_string(t));
    std::vector<std::string> environment = env;
    environment.push_back(std::string("SDL_AUDIODRIVER=") + driver);
    environment.push_back("SDL_VIDEODRIVER=offscreen");
    auto start = std::chrono::steady_clock::now();
    pid_t pid = spawnChild(argv, environment, "", root + "/show.out", root + "/show.err");
    ShowRun run{false, -1, 0, -1, 0, ""};
    if (pid <= 0)
        return run;
    if (during)
        during(pid);
    int status = 0;
    // A guard against a hang, not a timing: the show needs 215 - from seconds.
    run.ended = waitChild(pid, 215 - from + 30, status);
    if (!run.ended)
        endChild(pid);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = run.ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::string out = readText(root + "/show.out");
    size_t at = out.rfind("clock ");
    run.clock = at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(out.substr(at + 6)));
    at = out.find("underruns ");  // the audio callback's, before the server's
    run.underruns = at == std::string::npos ? -1 : std::stol(out.substr(at + 10));
    run.said = readText(root + "/show.err");
    return run;
}

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

void stopRecording(pid_t recorder)
{
    kill(recorder, SIGINT);
    int status;
    if (!waitChild(recorder, 5, status))
        endChild(recorder);
}

// The first sample frame of the recording that is not silence, from frame `from` on.
size_t firstSound(const std::vector<int16_t>& sink, size_t from)
{
    size_t at = from * 2;
    while (at < sink.size() && sink[at] == 0)
        ++at;
    return at / 2;
}

// Where in the looping reference the recording's frames from `frame` on are (the fixture
// never repeats within itself, so there is one such place), or -1.
long findInLoop(const std::vector<int16_t>& sink, size_t frame, const std::vector<int16_t>& reference)
{
    const size_t probe = 64;
    if ((frame + probe) * 2 > sink.size())
        return -1;
    for (size_t at = 0; at + probe * 2 <= reference.size(); at += 2)
        if (std::memcmp(&sink[frame * 2], &reference[at], probe * 2) == 0)
            return static_cast<long>(at / 2);
    return -1;
}

struct Recorded {
    ShowRun run;
    std::vector<int16_t> reference;  // the soundtrack, decoded
    std::vector<int16_t> sink;       // what reached the sink
};

// The show played as a client of a fresh server of the setup (playShow's from, f1 and
// during), its sink recorded from before the show starts until `after` seconds after it
// ends. False, with why, when no such server starts here.
bool playRecorded(const Setup& setup, double from, const std::vector<double>& f1,
                  const std::function<void(pid_t)>& during, double after, Recorded& r, std::string& why)
{
    SoundServer server;
    if (!soundServerStart(server, setup.server, why))
        return false;
    std::string root = showFolder(r.reference);
    r.run = ShowRun{false, -1, 0, -1, 0, ""};
    pid_t recorder = startRecording(server, root + "/sink.raw");
    if (recorder > 0) {
        r.run = playShow(root, soundServerClientEnv(server), setup.driver, from, f1, during);
        sleepFor(after);
        stopRecording(recorder);
    } else {
        ADD_FAILURE() << "parec did not start";
    }
    soundServerStop(server);
    r.sink = readStereoSamples(root + "/sink.raw");
    return true;
}

} // namespace

void expectTheSoundtrackInOrder(const Setup& setup)
{
    SCOPED_TRACE(nameOf(setup));
    // Five seconds of show: the fixture loops three times, F1 is pressed four times; the sink
    // goes on recording for a second after the show has gone.
    const double from = 210;
    Recorded recorded;
    std::string why;
    if (!playRecorded(setup, from, {0.8, 1.7, 2.6, 3.5}, nullptr, 1.0, recorded, why))
        GTEST_SKIP() << "no sound server: " << why;
    const ShowRun& run = recorded.run;
    const std::vector<int16_t>& reference = recorded.reference;
    const std::vector<int16_t>& sink = recorded.sink;
    ASSERT_EQ(reference.size(), static_cast<size_t>(2 * loopSeconds * rate));
    ASSERT_TRUE(run.ended) << "the show hung";
    EXPECT_GE(run.clock, 215000u) << "the show ended before its timeline did";
    EXPECT_EQ(countOf(run.said, "no sound"), 0u) << run.said;
    // The show's own side never ran dry: a gap below would then be the server's or the
    // machine's (a starved server), not the decoder's.
    EXPECT_EQ(run.underruns, 0) << "the decoder thread fell behind the audio callback";

    // Where the soundtrack arrives: from its first sample, as its start is placed after what
    // the server has already read. A few milliseconds lost to a server that read further
    // ahead than it said would go unnoticed; 20 ms would begin to be heard, and fails.
    size_t first = 0;
    while (first < sink.size() && sink[first] == 0)
        ++first;
    first &= ~size_t{1};
    const size_t probe = 64;
    const size_t unnoticed = static_cast<size_t>(0.02 * rate) * 2;
    ASSERT_LT(first + probe, sink.size()) << "no sound reached the sink";
    size_t cut = 0;
    while (cut < unnoticed && std::memcmp(&sink[first], &reference[cut], probe * 2) != 0)
        cut += 2;
    ASSERT_LT(cut, unnoticed) << "the first sound at the sink is not the soundtrack's first 20 ms";
    // Then the soundtrack, sample for sample, looping, for as long as the show ran...
    size_t played = 0;
    while (first + played < sink.size() && sink[first + played] == reference[(cut + played) % reference.size()])
        ++played;
    played += cut;
    const size_t start = first - cut;  // where sample 0 would have been
    double playedSeconds = static_cast<double>(played) / 2 / rate;
    EXPECT_GT(playedSeconds, 215 - from - 0.5) << "the sound stopped before the show ended";
    EXPECT_GT(played, 3 * reference.size()) << "not past three loop points";
    // ...and after it nothing but silence: a gap, a repeat or a jump would show here as sound.
    size_t after = start + played;
    size_t loud = after;
    while (loud < sink.size() && sink[loud] == 0)
        ++loud;
    EXPECT_EQ(loud, sink.size()) << "sound at " << (loud - start) / 2 << " frames after the soundtrack started ("
                                 << playedSeconds << " s played in order): got " << sink[loud] << ", expected "
                                 << reference[(loud - start) % reference.size()];
    EXPECT_GT(static_cast<double>(sink.size() - after) / 2 / rate, 0.5)
        << "the sink was still getting sound when the recording stopped, a second after the show";
}

TEST(SoundTier, TheSinkGetsTheSoundtrackInOrderAcrossF1AndTheLoopThroughPulseAudio) { expectTheSoundtrackInOrder(setups[0]); }
TEST(SoundTier, TheSinkGetsTheSoundtrackInOrderAcrossF1AndTheLoopThroughPipeWire) { expectTheSoundtrackInOrder(setups[1]); }
TEST(SoundTier, TheSinkGetsTheSoundtrackInOrderAcrossF1AndTheLoopThroughSdlPipeWire) { expectTheSoundtrackInOrder(setups[2]); }

// The show stopped for a second, as a machine too busy to run it would: the server runs dry and
// the sink plays silence. Then the soundtrack comes back where the clock is, having skipped
// what it missed, not a second late for the rest of the show: in the sink's own time, the
// sound a second after the gap is where it would have been without the gap, within 20 ms.
void expectADropoutMadeUp(const Setup& setup)
{
    SCOPED_TRACE(nameOf(setup));
    const double stoppedAt = 2.0, stoppedFor = 1.0;
    Recorded recorded;
    std::string why;
    auto stopTheShow = [&](pid_t show) {
        sleepFor(stoppedAt);
        kill(show, SIGSTOP);
        sleepFor(stoppedFor);
        kill(show, SIGCONT);
    };
    if (!playRecorded(setup, 208, {}, stopTheShow, 0.5, recorded, why))
        GTEST_SKIP() << "no sound server: " << why;
    const std::vector<int16_t>& reference = recorded.reference;
    const std::vector<int16_t>& sink = recorded.sink;
    ASSERT_TRUE(recorded.run.ended) << "the show hung";
    EXPECT_EQ(countOf(recorded.run.said, "no sound"), 0u) << recorded.run.said;

    const long loop = static_cast<long>(reference.size() / 2);
    // Where the soundtrack's frame 0 is in the sink's time, from its first second...
    size_t first = firstSound(sink, 0) + rate / 2;
    long at = findInLoop(sink, first, reference);
    ASSERT_GE(at, 0) << "no soundtrack at the sink";
    long zero = static_cast<long>(first) - at;
    // ...and after the gap: its end is the first sound after a tenth of a second of silence.
    size_t from = first, gapEnd = 0;
    while (gapEnd == 0 && from < sink.size() / 2) {
        size_t sound = firstSound(sink, from);
        if (sound - from > static_cast<size_t>(rate / 10))
            gapEnd = sound;
        from = sound + 1;
    }
    ASSERT_GT(gapEnd, 0u) << "no dropout at the sink: the show was not starved";
    size_t later = gapEnd + rate;  // a second after the sound came back
    long found = findInLoop(sink, later, reference);
    ASSERT_GE(found, 0) << "what comes a second after the dropout is not the soundtrack";
    long expected = (static_cast<long>(later) - zero) % loop;
    long off = (found - expected + loop + loop / 2) % loop - loop / 2;  // frames, late positive
    EXPECT_LE(std::labs(off), rate / 50) << "a second after the dropout the sound is " << off * 1000.0 / rate
                                         << " ms behind where the clock is";
}

TEST(SoundTier, ADropoutIsMadeUpWithinASecondThroughPulseAudio) { expectADropoutMadeUp(setups[0]); }
TEST(SoundTier, ADropoutIsMadeUpWithinASecondThroughPipeWire) { expectADropoutMadeUp(setups[1]); }
TEST(SoundTier, ADropoutIsMadeUpWithinASecondThroughSdlPipeWire) { expectADropoutMadeUp(setups[2]); }

void expectLosingTheSound(const Setup& setup)
{
    SCOPED_TRACE(nameOf(setup));
    SoundServer probe;
    std::string why;
    if (!soundServerStart(probe, setup.server, why))
        GTEST_SKIP() << "no sound server: " << why;
    soundServerStop(probe);
    std::vector<int16_t> reference;
    std::string root = showFolder(reference);

    enum Fault { None, SinkRemoved, ServerKilled, NoServer };
    struct Case {
        const char* what;
        Fault fault;
    } cases[] = {
        {"nothing goes wrong", None},
        {"the sink is unloaded 1.5 s into the run", SinkRemoved},
        {"the server is killed 1.5 s into the run", ServerKilled},
        {"there is no server at all", NoServer},
    };
    const double from = 211;  // four seconds of show
    int normalStatus = -1;
    for (const Case& c : cases) {
        SoundServer server;
        ASSERT_TRUE(soundServerStart(server, setup.server, why)) << why;
        std::vector<std::string> env = soundServerClientEnv(server);
        if (c.fault == NoServer) {
            soundServerStop(server);
            env = {"PULSE_SERVER=unix:" + root + "/no-such-server/native", "PIPEWIRE_RUNTIME_DIR=" + root + "/no-such-server"};
        }
        ShowRun run = playShow(root, env, setup.driver, from, {}, [&](pid_t) {
            sleepFor(1.5);
            bool ok = true;
            if (c.fault == SinkRemoved)
                soundServerControl(server, {"unload-module", std::to_string(server.sinkModule)}, ok);
            if (c.fault == ServerKilled)
                soundServerKill(server);
            EXPECT_TRUE(ok) << c.what << ": the fault could not be made";
        });
        soundServerStop(server);

        ASSERT_TRUE(run.ended) << c.what << ": the show hung";
        EXPECT_GE(run.clock, 215000u) << c.what << ": the show did not play to its end";
        EXPECT_GT(run.seconds, 215 - from - 0.5) << c.what << ": the show did not play in real time";
        if (c.fault == None) {
            normalStatus = run.status;
            EXPECT_EQ(countOf(run.said, "lasiko: no sound"), 0u) << run.said;
        } else {
            EXPECT_EQ(run.status, normalStatus) << c.what;
            EXPECT_EQ(countOf(run.said, "lasiko: no sound"), 1u) << c.what << ":\n" << run.said;
        }
    }
}

TEST(SoundTier, LosingTheSoundLeavesTheShowPlayingToItsEndAndSaysSoOnceThroughPulseAudio) { expectLosingTheSound(setups[0]); }
TEST(SoundTier, LosingTheSoundLeavesTheShowPlayingToItsEndAndSaysSoOnceThroughPipeWire) { expectLosingTheSound(setups[1]); }
TEST(SoundTier, LosingTheSoundLeavesTheShowPlayingToItsEndAndSaysSoOnceThroughSdlPipeWire) { expectLosingTheSound(setups[2]); }
