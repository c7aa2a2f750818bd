// sound_pulse.cpp -- the sound output through a PulseAudio-protocol server (PulseAudio itself,
// or PipeWire's pipewire-pulse), talked to with libpulse: one playback stream with a deep
// buffer, written from the mixer on libpulse's own thread, and the server's timing report for
// that stream, which says when the sound written now will be heard.
#include "platform/sound_output.h"
#include <pulse/pulseaudio.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int channels = 2;
constexpr int frameBytes = channels * 2;
// The stream's buffer in the server: deep, so that a busy machine (the renderer on every core)
// has a third of a second to get the writing thread to run before the server runs dry. The
// clock does not care how deep it is: it follows the server's report of where it plays.
// Asked in pieces of 40 ms.
constexpr int bufferMillis = 350;
constexpr int requestMillis = 40;
constexpr int leadMillis = 80;    // silence written before the stream is uncorked
constexpr int marginMillis = 30;  // how far ahead of the server the first frame is placed
constexpr int waitMillis = 3000;  // longest a call waits for the server's answer
// Where the server plays is known from its timing reports, asked for every 100 ms. Each
// says where position 0 of the stream's timeline is heard, with an error that is nearly
// always on the early side: an answer that waited in the server, or on a busy machine in the
// show, was about a later moment than the one it is dated. So the estimate is one of the
// latest of many: the fifth-latest of the last 25 (2.5 s) while the stream plays, the
// second-latest of seven before its first frame is placed, leaving out the latest few in
// case one of them erred the other way.
// On this machine both servers' answers kept within a millisecond of each other. The
// soundtrack is moved only when the estimate says it is more than 10 ms off the clock: more
// than the reports' own scatter, half of what a viewer could notice.
constexpr int reportEveryMillis = 100;
constexpr int startReports = 7;
constexpr int reportsKept = 25;
constexpr int toleranceMillis = 10;

pa_threaded_mainloop* loop;
pa_context* context;
pa_stream* stream;
int rate;
bool uncorked;                // sound has been given once: the stream plays and is written
std::atomic<bool> lost;        // the server or the stream has gone away
std::atomic<bool> deviceGone;  // the stream plays into nothing: its sink went, no other is left
std::atomic<uint64_t> underflows;
// The stream's timeline: frames written so far (the server's write index, since every write
// follows the last), and the position at which frame 0 of the stream the clock follows goes
// (noFrame: none). The server plays the timeline at its own pace; a part it found missing
// when its turn came (an underrun) it plays as silence and drops when it arrives, so that
// what comes after stays where it was. So the mixer just puts frame P - anchor at position P.
int64_t written;
int64_t anchor = noFrame;
// Where position 0 of the timeline is heard, in soundNowNanos() terms, by the server's last
// reports, the latest first; and when the last report was asked for.
int64_t zeroAt[reportsKept];
int zeroCount;
pa_usec_t lastReport;
int64_t askedAt;
bool placing;  // the first frame's position is being measured: nothing is written meanwhile

void contextChanged(pa_context* c, void*)
{
    pa_context_state_t state = pa_context_get_state(c);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        lost.store(true);
    pa_threaded_mainloop_signal(loop, 0);
}

void streamChanged(pa_stream* s, void*)
{
    pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        lost.store(true);
    pa_threaded_mainloop_signal(loop, 0);
}

void streamUnderflow(pa_stream*, void*) { underflows.fetch_add(1); }
// The server moves the stream when its sink goes away: to another sink, which plays on, or,
// with none left, to its stand-in that plays into nothing (PulseAudio's and PipeWire's are
// both "auto_null"): then nobody hears the show any more.
void streamMoved(pa_stream* s, void*)
{
    const char* sink = pa_stream_get_device_name(s);
    deviceGone.store(sink && std::strcmp(sink, "auto_null") == 0);
}

// When position 0 of the timeline is heard, from where the server says it plays now (its
// last report, moved on by the time since); false when it has not said.
bool timelineZero(int64_t& at)
{
    pa_usec_t usec = 0;
    if (pa_stream_get_time(stream, &usec) != 0)
        return false;
    at = soundNowNanos() - static_cast<int64_t>(usec) * 1000;
    return true;
}

int64_t nanosOf(int64_t frames) { return frames * 1000000000LL / rate; }

// Keeps a new report's word on where position 0 is heard; true when there was a new one.
// Only a stream that plays is worth one: before the server has taken its first part (or
// after it ran dry) its position stands still while time goes on.
bool keepReport()
{
    const pa_timing_info* info = pa_stream_get_timing_info(stream);
    if (!info || !info->playing || info->write_index_corrupt || info->read_index_corrupt)
        return false;
    pa_usec_t report = pa_timeval_load(&info->timestamp);
    int64_t at = 0;
    if (report == lastReport || !timelineZero(at))
        return false;
    lastReport = report;
    std::memmove(zeroAt + 1, zeroAt, sizeof zeroAt - sizeof zeroAt[0]);
    zeroAt[0] = at;
    if (zeroCount < reportsKept)
        ++zeroCount;
    return true;
}

// Where position 0 of the timeline is heard, by the reports kept: one of the latest they give.
int64_t zeroEstimate()
{
    int64_t sorted[reportsKept];
    std::copy(zeroAt, zeroAt + zeroCount, sorted);
    int rank = std::min(zeroCount * 4 / 5, zeroCount - 1);
    std::nth_element(sorted, sorted + rank, sorted + zeroCount);
    return sorted[rank];
}

// Asks for a report when the last was asked for long enough ago (libpulse's own become rare
// as a stream plays on); the answer comes to keepReport.
void askForReport()
{
    int64_t now = soundNowNanos();
    if (now - askedAt < reportEveryMillis * 1000000LL)
        return;
    askedAt = now;
    if (pa_operation* op = pa_stream_update_timing_info(stream, nullptr, nullptr))
        pa_operation_unref(op);
}

// When the reports put the followed stream more than the tolerance off the clock (the sound
// card's clock drifting from the system's, a server that paused rather than dropped, a first
// placing that was off), its anchor moves by that much: the soundtrack skips or waits once.
void followReports()
{
    askForReport();
    if (!keepReport())
        return;
    int64_t clockZero = soundClockZeroNanos();
    if (anchor == noFrame || clockZero == noFrame)
        return;
    // Late (positive): frame 0 is heard after the clock's 0 s.
    int64_t late = zeroEstimate() + nanosOf(anchor) - clockZero;
    if (late > toleranceMillis * 1000000LL || late < -toleranceMillis * 1000000LL)
        anchor -= late * rate / 1000000000LL;
}

// Writes what the server asks for, mixed; on libpulse's thread (or with the loop locked).
void writeSound(pa_stream* s, size_t bytes, void*)
{
    if (!uncorked || placing)
        return;  // nothing to play yet: the stream stays corked, or plays the lead's silence
    soundStallIfAsked();
    followReports();
    while (bytes >= frameBytes) {
        void* data = nullptr;
        size_t chunk = bytes;
        if (pa_stream_begin_write(s, &data, &chunk) != 0 || !data)
            return;
        chunk -= chunk % frameBytes;
        if (chunk == 0) {
            pa_stream_cancel_write(s);
            return;
        }
        soundMix(static_cast<uint8_t*>(data), static_cast<int>(chunk), anchor == noFrame ? noFrame : written - anchor, 0);
        if (pa_stream_write(s, data, chunk, nullptr, 0, PA_SEEK_RELATIVE) != 0)
            return;
        written += static_cast<int64_t>(chunk / frameBytes);
        bytes -= chunk;
    }
}

// Silence at the end of the timeline (with the loop locked).
void writeSilence(int64_t frames)
{
    static const char silence[4096] = {};
    while (frames > 0) {
        size_t chunk = std::min<size_t>(sizeof silence, static_cast<size_t>(frames) * frameBytes);
        if (pa_stream_write(stream, silence, chunk, nullptr, 0, PA_SEEK_RELATIVE) != 0)
            return;
        written += static_cast<int64_t>(chunk / frameBytes);
        frames -= static_cast<int64_t>(chunk / frameBytes);
    }
}

// Waits (the loop locked, as it is on return) until done() or the time is up; false then.
template <typename Done>
bool waitFor(Done done)
{
    for (int waited = 0; !done(); ++waited) {
        if (waited >= waitMillis)
            return false;
        pa_threaded_mainloop_unlock(loop);
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
        pa_threaded_mainloop_lock(loop);
    }
    return true;
}

// Runs a server operation to its end, the loop locked; false when it did not finish in time.
bool finish(pa_operation* op)
{
    if (!op)
        return false;
    bool done = waitFor([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING || lost.load(); });
    pa_operation_unref(op);
    return done && !lost.load();
}

// Whether the server that answered is PipeWire's own ("PulseAudio (on PipeWire 0.3.65)"),
// the loop locked.
bool servedByPipeWire()
{
    static bool pipeWire;
    pipeWire = false;
    auto learn = [](pa_context*, const pa_server_info* info, void*) {
        pipeWire = info && info->server_name && std::strstr(info->server_name, "PipeWire");
    };
    return finish(pa_context_get_server_info(context, learn, nullptr)) && pipeWire;
}

uint32_t bytesOf(int millis) { return static_cast<uint32_t>(rate * millis / 1000) * frameBytes; }

} // namespace

bool pulseOpen(int frequency, bool onlyPipeWire, char* why, int whySize)
{
    rate = frequency;
    lost.store(false);
    deviceGone.store(false);
    underflows.store(0);
    uncorked = false;
    written = 0;
    anchor = noFrame;
    zeroCount = 0;
    lastReport = 0;
    askedAt = 0;
    placing = false;
    loop = pa_threaded_mainloop_new();
    if (!loop) {
        std::snprintf(why, whySize, "libpulse cannot start");
        return false;
    }
    pa_threaded_mainloop_set_name(loop, "lasiko-sound-out");
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Lasiko");
    if (!context || pa_threaded_mainloop_start(loop) < 0) {
        std::snprintf(why, whySize, "libpulse cannot start");
        pulseClose();
        return false;
    }
    pa_threaded_mainloop_lock(loop);
    // Once the loop is locked: says why (with the server's own word, if any), closes it all.
    auto fail = [&](const char* what, bool serverSays) {
        if (serverSays)
            std::snprintf(why, whySize, "%s: %s", what, pa_strerror(pa_context_errno(context)));
        else
            std::snprintf(why, whySize, "%s", what);
        pa_threaded_mainloop_unlock(loop);
        pulseClose();
        return false;
    };
    pa_context_set_state_callback(context, contextChanged, nullptr);
    // No autospawn: a desktop without a PulseAudio-protocol server gets SDL's other drivers.
    bool ready = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
                 waitFor([] {
                     pa_context_state_t s = pa_context_get_state(context);
                     return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
                 }) &&
                 pa_context_get_state(context) == PA_CONTEXT_READY;
    if (!ready)
        return fail("no PulseAudio-protocol server answers", true);
    if (onlyPipeWire && !servedByPipeWire())
        return fail("the PulseAudio-protocol server is not PipeWire's", false);
    pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(rate), channels};
    stream = pa_stream_new(context, "Soundtrack", &spec, nullptr);
    if (stream) {
        pa_stream_set_state_callback(stream, streamChanged, nullptr);
        pa_stream_set_write_callback(stream, writeSound, nullptr);
        pa_stream_set_underflow_callback(stream, streamUnderflow, nullptr);
        pa_stream_set_moved_callback(stream, streamMoved, nullptr);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = bytesOf(bufferMillis);
        // No prebuffering: after an underrun the server goes on playing (silence) rather than
        // waiting to be refilled, and drops what then comes too late for its place, so the
        // sound after a dropout is where it would have been.
        attr.prebuf = 0;
        attr.minreq = bytesOf(requestMillis);
        attr.fragsize = static_cast<uint32_t>(-1);
        // Corked until soundStreamPlay gives the first sound; the timing report kept fresh by the
        // server (every 100 ms) and interpolated in between, as reported (not held back to run
        // monotonically, which would bias every measurement after a report that went back).
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                                    PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_NOT_MONOTONIC);
        ready = pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) >= 0 &&
                waitFor([] {
                    pa_stream_state_t s = pa_stream_get_state(stream);
                    return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
                }) &&
                pa_stream_get_state(stream) == PA_STREAM_READY;
    }
    if (!ready)
        return fail("the PulseAudio-protocol server refuses a playback stream", true);
    pa_threaded_mainloop_unlock(loop);
    return true;
}

void pulseClose()
{
    if (!loop)
        return;
    pa_threaded_mainloop_lock(loop);
    if (stream) {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
    uncorked = false;
    anchor = noFrame;
}

void pulseLock() { pa_threaded_mainloop_lock(loop); }
void pulseUnlock() { pa_threaded_mainloop_unlock(loop); }

int64_t pulseStart()
{
    if (lost.load() || !stream)
        return -1;
    anchor = noFrame;
    placing = true;
    if (!uncorked) {
        // The server starts playing as soon as the stream is uncorked: silence first, which it
        // plays while it is asked where it plays.
        writeSilence(rate * leadMillis / 1000);
        if (!finish(pa_stream_cork(stream, 0, nullptr, nullptr))) {
            placing = false;
            return -1;
        }
        uncorked = true;
    }
    // Fresh reports, not one interpolated since before the stream started, and only once the
    // server plays it.
    zeroCount = 0;
    int64_t askedFrom = soundNowNanos();
    while (zeroCount < startReports) {
        if (!finish(pa_stream_update_timing_info(stream, nullptr, nullptr)) ||
            (!keepReport() && soundNowNanos() - askedFrom > waitMillis * 1000000LL)) {
            placing = false;
            return -1;
        }
    }
    askedAt = soundNowNanos();
    int64_t zero = zeroEstimate();
    // Frame 0 goes after what is written, and after what the server will have read by the
    // time it has been written (its read position runs ahead of what is heard by what the
    // sink holds): the mixer waits with silence until then.
    const pa_timing_info* info = pa_stream_get_timing_info(stream);
    int64_t read = info->read_index / frameBytes + static_cast<int64_t>(pa_timeval_age(&info->timestamp)) * rate / 1000000;
    anchor = std::max(written, read + rate * marginMillis / 1000);
    placing = false;
    size_t room = pa_stream_writable_size(stream);
    if (room != static_cast<size_t>(-1))
        writeSound(stream, room, nullptr);
    return zero + nanosOf(anchor);
}

const char* pulseLost()
{
    if (lost.load())
        return "the sound server went away";
    return deviceGone.load() ? "the sound server has no output device left" : nullptr;
}
uint64_t pulseUnderflows() { return underflows.load(); }
