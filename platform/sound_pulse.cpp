// sound_pulse.cpp -- the sound output through a PulseAudio-protocol server (PulseAudio itself,
// or PipeWire's pipewire-pulse), talked to with libpulse: one playback stream with a deep
// buffer, written from the mixer on libpulse's own thread, and the server's timing report for
// that stream, which says when the sound written now will be heard.
#include "platform/sound_output.h"
#include <pulse/pulseaudio.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int channels = 2;
// The stream's buffer in the server: deep, so that a busy machine (the renderer on every core)
// has a third of a second to get the writing thread to run before the server runs dry. The
// clock does not care how deep it is: it follows the server's report of when each sample
// is heard. Asked in pieces of 40 ms; after an underrun it plays again as soon as 20 ms are in.
constexpr int bufferMillis = 350;
constexpr int requestMillis = 40;
constexpr int restartMillis = 20;
constexpr int leadMillis = 30;   // silence before the first sound
constexpr int waitMillis = 3000;  // longest a call waits for the server's answer

pa_threaded_mainloop* loop;
pa_context* context;
pa_stream* stream;
int rate;
bool started;                 // sound has been given once: the stream is uncorked and written
std::atomic<bool> lost;
std::atomic<uint64_t> underflows;
pa_usec_t correctedAtReport;  // the timing report the last correction of the sound acted on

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

// Seconds from now until a frame written now would be heard: what the server holds for the
// stream and the sink's own delay, interpolated between the server's reports. Negative after
// an underrun: the server's read position has passed what was written, and it drops that
// much of what comes next. NaN when it is not known: no report yet, a report spoilt by an
// underrun or a seek, or one that a correction has already acted on (each correction waits
// for the server's next word on its effect, so that none is made twice).
double heardInSeconds(pa_usec_t& report)
{
    const pa_timing_info* info = pa_stream_get_timing_info(stream);
    if (!info || info->write_index_corrupt || info->read_index_corrupt)
        return std::nan("");
    report = pa_timeval_load(&info->timestamp);
    pa_usec_t usec = 0;
    int negative = 0;
    if (report == correctedAtReport || pa_stream_get_latency(stream, &usec, &negative) != 0)
        return std::nan("");
    return (negative ? -1.0 : 1.0) * static_cast<double>(usec) / 1e6;
}

// Writes what the server asks for, mixed; on libpulse's thread (or with the loop locked).
void writeSound(pa_stream* s, size_t bytes, void*)
{
    if (!started)
        return;  // nothing to play yet: the stream stays corked and empty
    soundStallIfAsked();
    while (bytes >= 4) {
        void* data = nullptr;
        size_t chunk = bytes;
        if (pa_stream_begin_write(s, &data, &chunk) != 0 || !data)
            return;
        chunk &= ~size_t{3};  // whole stereo frames
        if (chunk == 0) {
            pa_stream_cancel_write(s);
            return;
        }
        pa_usec_t report = 0;
        if (soundMix(static_cast<uint8_t*>(data), static_cast<int>(chunk), heardInSeconds(report)))
            correctedAtReport = report;
        if (pa_stream_write(s, data, chunk, nullptr, 0, PA_SEEK_RELATIVE) != 0)
            return;
        bytes -= chunk;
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

uint32_t bytesOf(int millis) { return static_cast<uint32_t>(rate * millis / 1000) * channels * 2; }

} // namespace

bool pulseOpen(int frequency, char* why, int whySize)
{
    rate = frequency;
    lost.store(false);
    underflows.store(0);
    started = false;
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
    pa_context_set_state_callback(context, contextChanged, nullptr);
    // No autospawn: a desktop without a PulseAudio-protocol server gets SDL's other drivers.
    bool ready = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
                 waitFor([] {
                     pa_context_state_t s = pa_context_get_state(context);
                     return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
                 }) &&
                 pa_context_get_state(context) == PA_CONTEXT_READY;
    if (!ready) {
        std::snprintf(why, whySize, "no PulseAudio-protocol server answers: %s", pa_strerror(pa_context_errno(context)));
        pa_threaded_mainloop_unlock(loop);
        pulseClose();
        return false;
    }
    pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(rate), channels};
    stream = pa_stream_new(context, "Soundtrack", &spec, nullptr);
    if (stream) {
        pa_stream_set_state_callback(stream, streamChanged, nullptr);
        pa_stream_set_write_callback(stream, writeSound, nullptr);
        pa_stream_set_underflow_callback(stream, streamUnderflow, nullptr);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = bytesOf(bufferMillis);
        attr.prebuf = bytesOf(restartMillis);
        attr.minreq = bytesOf(requestMillis);
        attr.fragsize = static_cast<uint32_t>(-1);
        // Corked until soundStreamPlay gives the first sound; the timing report kept fresh by the
        // server (every 100 ms) and interpolated in between.
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                                    PA_STREAM_AUTO_TIMING_UPDATE);
        ready = pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) >= 0 &&
                waitFor([] {
                    pa_stream_state_t s = pa_stream_get_state(stream);
                    return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
                }) &&
                pa_stream_get_state(stream) == PA_STREAM_READY;
    }
    if (!ready) {
        std::snprintf(why, whySize, "the PulseAudio-protocol server refuses a playback stream: %s",
                      pa_strerror(pa_context_errno(context)));
        pa_threaded_mainloop_unlock(loop);
        pulseClose();
        return false;
    }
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
    started = false;
}

void pulseLock() { pa_threaded_mainloop_lock(loop); }
void pulseUnlock() { pa_threaded_mainloop_unlock(loop); }

int64_t pulseStartHeardAt()
{
    if (lost.load() || !stream)
        return -1;
    bool wasStarted = started;
    started = true;
    if (!wasStarted) {
        // A little silence first: the server starts playing as soon as it is uncorked, and the
        // soundtrack's first frame must still be ahead when the clock restarts, so that the
        // clock waits for it rather than the sound having begun without the picture.
        static const char silence[leadMillis * 192000 / 1000 * channels * 2] = {};
        size_t lead = bytesOf(leadMillis) < sizeof silence ? bytesOf(leadMillis) : sizeof silence;
        pa_stream_write(stream, silence, lead, nullptr, 0, PA_SEEK_RELATIVE);
        size_t room = pa_stream_writable_size(stream);
        if (room != static_cast<size_t>(-1))
            writeSound(stream, room, nullptr);
        if (!finish(pa_stream_cork(stream, 0, nullptr, nullptr)))
            return -1;
    }
    // A fresh report from the server: the interpolation since the last one may be off by the
    // time the stream took to start.
    if (!finish(pa_stream_update_timing_info(stream, nullptr, nullptr)))
        return -1;
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream, &usec, &negative) != 0)
        return -1;
    // The next frame to be written is heard `usec` from now (the caller, holding the lock,
    // knows how much of its sound has been written before that frame).
    return soundNowNanos() + (negative ? -1 : 1) * static_cast<int64_t>(usec) * 1000;
}

bool pulseLost() { return lost.load(); }
uint64_t pulseUnderflows() { return underflows.load(); }
