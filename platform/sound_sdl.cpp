// sound_sdl.cpp -- streamed Ogg Vorbis playback: files are decoded with libvorbisfile on a
// decoder thread of their own, converted to the device's 44.1 kHz stereo and kept ahead in a
// ring that the output only copies from. The output is a PulseAudio-protocol server talked to
// directly (sound_pulse.cpp) when there is one, else SDL2 audio with whatever driver it has.
// Where someone listens, the soundtrack is kept on the show's clock: the clock waits until its
// first sample is heard, and a sample that would be heard late (a dropout) or early is made up
// by skipping sound or waiting with silence.
#include "platform/sound.h"
#include "platform/sound_output.h"
#include <SDL.h>
#include <vorbis/vorbisfile.h>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

constexpr int deviceChannels = 2;
constexpr int maxStreams = 8;
// Decoded sound kept ahead of the output, in 16-bit samples: 65536 frames, 1.49 s at 44.1 kHz,
// four times the sound server's buffer. The decoder tops it up whenever the output has taken some.
constexpr int ringSamples = 65536 * deviceChannels;
// How far the soundtrack may be from the clock through SDL's drivers before it is corrected,
// in ms: well under what a viewer notices, over the jitter of SDL's callbacks.
constexpr int syncToleranceMillis = 8;
constexpr int pieceSamples = 4096;  // what the decoder moves from the converter at a time

struct Stream {
    std::atomic<bool> used;
    std::atomic<bool> playing;
    // Decoder side, under decodeLock: the file, its converter, and how far they have got.
    bool looping;
    bool fileEnded;  // the last sample has been decoded and the converter flushed
    OggVorbis_File file;
    SDL_AudioStream* convert;  // file rate and channels to the device's, in 16-bit samples
    // The ring: written only by the decoder (and by soundStreamPlay, with the device locked),
    // read only by the callback. Counts of samples ever written and taken; their difference
    // is what waits. Never freed while the show runs, so the callback can never read freed
    // memory, even while the process exits.
    int16_t* ring;
    std::atomic<uint64_t> written;
    std::atomic<uint64_t> taken;
    std::atomic<bool> decodedAll;  // fileEnded and all of it in the ring: the stream ends when drained
};

enum Output { noOutput, sdlOutput, pulseOutput };
Output output;
SDL_AudioDeviceID device;  // the SDL output's device
int deviceRate;
int deviceFrames;  // sample frames in the device buffer SDL fills through the callback
// Someone listens: not SDL's dummy or disk driver (tests, capture), which must play every
// sample in order with the clock never held, as they always have.
bool listened;
Stream streams[maxStreams];

// Keeping the soundtrack on the clock. The stream started last is the one the clock follows.
// Times are soundNowNanos(); INT64_MIN: not known.
std::atomic<int> syncSlot{-1};
std::atomic<int64_t> firstHeardAt{INT64_MIN};  // when its first frame is (or was) heard
std::atomic<int64_t> clockZero{INT64_MIN};     // when the clock, restarted, says 0 s
std::atomic<int64_t> lastMixAt{INT64_MIN};     // the output's last request for sound
std::atomic<uint64_t> skippedFrames;           // frames skipped to catch up with the clock
std::atomic<uint64_t> waitedFrames;            // frames of silence waited for the clock
std::atomic<uint32_t> stallMillis;             // soundStallForTest: the next request waits this long

SDL_Thread* decoder;
SDL_mutex* decodeLock;  // the streams' decoder side, between the decoder thread and the caller's
SDL_sem* roomMade;      // posted by the callback after taking sound: time to top up
std::atomic<bool> stopDecoding;

// The callback's own cost, for the benchmark: written by the audio thread only.
std::atomic<uint64_t> callbackCalls;
std::atomic<uint64_t> callbackTicks;       // performance-counter ticks spent in all calls
std::atomic<uint64_t> callbackWorstTicks;  // the longest call
std::atomic<uint64_t> callbackUnderruns;   // calls that had too little decoded sound to give
std::atomic<SDL_threadID> callbackThread;  // the audio thread, once it has called back
std::atomic<uint64_t> decodesOnAudioThread;

// Decodes one more piece of a stream into its converter. Decoder side only.
void feed(Stream& s)
{
    if (SDL_ThreadID() == callbackThread.load(std::memory_order_relaxed))
        decodesOnAudioThread.fetch_add(1);  // must never happen: the audio thread only copies
    char pcm[4096];
    int section;
    long got = ov_read(&s.file, pcm, sizeof pcm, SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &section);
    if (got > 0) {
        SDL_AudioStreamPut(s.convert, pcm, static_cast<int>(got));
        return;
    }
    // End of the file (or a hole we cannot decode past). Looping goes on with the first
    // sample right after the last one: the converter never sees a break, so no gap or click.
    if (got == 0 && s.looping && ov_pcm_seek(&s.file, 0) == 0)
        return;
    if (got == OV_HOLE)
        return;  // a recoverable gap in the data: keep decoding
    SDL_AudioStreamFlush(s.convert);
    s.fileEnded = true;
}

// Decodes into the ring until it is full or the file has ended. Decoder side only.
void fillRing(Stream& s)
{
    static int16_t piece[pieceSamples];
    int idle = 0;  // a looping file with no decodable audio must not spin for ever
    while (!s.decodedAll.load()) {
        uint64_t written = s.written.load(std::memory_order_relaxed);
        uint64_t room = ringSamples - (written - s.taken.load(std::memory_order_acquire));
        int want = static_cast<int>(room < pieceSamples ? room : pieceSamples) & ~1;  // whole frames
        if (want < pieceSamples / 4)
            return;  // nearly full: top up later, in pieces worth the while
        while (!s.fileEnded && SDL_AudioStreamAvailable(s.convert) < want * 2 && idle < 64) {
            feed(s);
            ++idle;
        }
        int got = SDL_AudioStreamGet(s.convert, piece, want * 2) / 2;
        if (got <= 0) {
            if (s.fileEnded || idle >= 64)
                s.decodedAll.store(true);  // after the last write: the callback reads it first
            if (idle >= 64)
                s.fileEnded = true;
            continue;
        }
        idle = 0;
        size_t at = written % ringSamples;
        size_t first = got < static_cast<int>(ringSamples - at) ? got : ringSamples - at;
        std::memcpy(s.ring + at, piece, first * 2);
        std::memcpy(s.ring, piece + first, (got - first) * 2);
        s.written.store(written + got, std::memory_order_release);
    }
}

// Why nobody hears the sound any more (the sound server stopped, the sink was removed, the
// card unplugged), or nullptr while someone does. libpulse and some of SDL's drivers say so;
// with others (PipeWire's) the requests for sound just stop coming: two seconds without one
// once sound has flowed is taken as gone.
const char* outputLost()
{
    if (const char* why = output == pulseOutput ? pulseLost() : nullptr)
        return why;
    int64_t last = lastMixAt.load();
    bool unasked = listened && last != INT64_MIN && soundNowNanos() - last > 2000000000LL;
    if (output == pulseOutput)
        return unasked ? "the sound server stopped asking for sound" : nullptr;
    if (!unasked && SDL_GetAudioDeviceStatus(device) != SDL_AUDIO_STOPPED)
        return nullptr;
    static char sdlDevice[128];
    std::snprintf(sdlDevice, sizeof sdlDevice, "the output device of SDL's %s audio driver went away",
                  SDL_GetCurrentAudioDriver());
    return sdlDevice;
}

// The decoder thread: keeps every playing stream's ring full, and says once when the output
// has gone away: from then on nothing asks for sound, the show plays on silently, and the
// viewer is told why.
int SDLCALL decodeAhead(void*)
{
    bool lost = false;
    while (!stopDecoding.load()) {
        if (!lost) {
            if (const char* why = outputLost()) {
                lost = true;
                std::fprintf(stderr, "lasiko: no sound from here on: %s\n", why);
            }
        }
        SDL_LockMutex(decodeLock);
        for (Stream& s : streams)
            if (s.used.load() && s.playing.load())
                fillRing(s);
        SDL_UnlockMutex(decodeLock);
        SDL_SemWaitTimeout(roomMade, 50);
    }
    return 0;
}

// Ends the decoder thread and waits for it. Also runs at process exit (the show never shuts
// the sound down), so that no file is being read while the runtime closes its files.
void endDecoder()
{
    if (!decoder)
        return;
    stopDecoding.store(true);
    SDL_SemPost(roomMade);
    SDL_WaitThread(decoder, nullptr);
    decoder = nullptr;
}

// SDL's drivers say nothing of when a buffer is heard, only how long it is: the frame of the
// followed stream that belongs at the start of a buffer heard heardIn seconds from now.
int64_t dueFrame(int64_t now, double heardIn)
{
    int64_t zero = clockZero.load();
    if (!listened || zero == INT64_MIN)
        return noFrame;
    double due = (static_cast<double>(now - zero) / 1e9 + heardIn) * deviceRate;
    return static_cast<int64_t>(due >= 0 ? due + 0.5 : due - 0.5);
}

// Mixes the playing streams into out, copying from their rings: no file, no decoder, no lock
// the caller's thread could hold for long. True when any stream gave sound.
bool mixInto(Uint8* out, int bytes, int64_t due, int64_t tolerance)
{
    const int samples = bytes / 2;
    auto* target = reinterpret_cast<int16_t*>(out);
    std::memset(out, 0, static_cast<size_t>(bytes));
    bool gave = false;
    int followed = syncSlot.load();
    for (Stream& s : streams) {
        if (!s.used.load() || !s.playing.load())
            continue;
        // decodedAll first: once it is set, written is final.
        bool last = s.decodedAll.load(std::memory_order_acquire);
        uint64_t taken = s.taken.load(std::memory_order_relaxed);
        uint64_t waiting = s.written.load(std::memory_order_acquire) - taken;
        // Off the clock: sound that would be heard late is skipped (what a dropout missed is
        // not played late for the rest of the show); sound that would come early waits.
        int64_t off = 0;
        if (due != noFrame && followed >= 0 && &s == &streams[followed]) {
            off = due - static_cast<int64_t>(taken / deviceChannels);
            if (off <= tolerance && off >= -tolerance)
                off = 0;
        }
        int wait = 0;  // samples of silence before this stream's sound
        if (off > 0) {
            uint64_t skip = std::min<uint64_t>(static_cast<uint64_t>(off) * deviceChannels, waiting);
            taken += skip;
            waiting -= skip;
            skippedFrames.fetch_add(skip / deviceChannels);
        } else if (off < 0) {
            wait = static_cast<int>(std::min<int64_t>(-off * deviceChannels, samples));
            waitedFrames.fetch_add(static_cast<uint64_t>(wait / deviceChannels));
        }
        int room = samples - wait;
        int n = waiting < static_cast<uint64_t>(room) ? static_cast<int>(waiting) : room;
        for (int i = 0; i < n; ++i) {
            int v = target[wait + i] + s.ring[(taken + i) % ringSamples];
            target[wait + i] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
        }
        s.taken.store(taken + n, std::memory_order_release);
        gave |= n > 0;
        if (n < room) {
            if (last)
                s.playing.store(false);  // played to its end
            else
                callbackUnderruns.fetch_add(1);  // the decoder fell behind: silence for the rest
        }
    }
    return gave;
}

} // namespace

int64_t soundNowNanos()
{
    static const double nanosPerTick = 1e9 / static_cast<double>(SDL_GetPerformanceFrequency());
    return static_cast<int64_t>(static_cast<double>(SDL_GetPerformanceCounter()) * nanosPerTick);
}

int64_t soundClockZeroNanos()
{
    return clockZero.load();  // INT64_MIN, which is noFrame, until the restart
}

void soundStallIfAsked()
{
    if (uint32_t stall = stallMillis.exchange(0))
        SDL_Delay(stall);
}

bool soundMix(uint8_t* out, int bytes, int64_t due, int64_t tolerance)
{
    uint64_t begin = SDL_GetPerformanceCounter();
    callbackThread.store(SDL_ThreadID(), std::memory_order_relaxed);
    lastMixAt.store(soundNowNanos());
    uint64_t corrections = skippedFrames.load() + waitedFrames.load();
    mixInto(out, bytes, due, tolerance);
    SDL_SemPost(roomMade);
    uint64_t spent = SDL_GetPerformanceCounter() - begin;
    callbackCalls.fetch_add(1, std::memory_order_relaxed);
    callbackTicks.fetch_add(spent, std::memory_order_relaxed);
    if (spent > callbackWorstTicks.load(std::memory_order_relaxed))
        callbackWorstTicks.store(spent, std::memory_order_relaxed);
    return skippedFrames.load() + waitedFrames.load() != corrections;
}

namespace {

// SDL's audio callback: the buffer it fills is heard about one buffer from now (SDL's figure).
void SDLCALL mixStreams(void*, Uint8* out, int bytes)
{
    soundStallIfAsked();
    soundMix(out, bytes, dueFrame(soundNowNanos(), static_cast<double>(deviceFrames) / deviceRate),
             static_cast<int64_t>(deviceRate) * syncToleranceMillis / 1000);
}

// Keeps the output from asking for sound while a stream is reset.
void lockOutput()
{
    if (output == pulseOutput)
        pulseLock();
    else
        SDL_LockAudioDevice(device);
}

void unlockOutput()
{
    if (output == pulseOutput)
        pulseUnlock();
    else
        SDL_UnlockAudioDevice(device);
}

// Whether SDL_AUDIODRIVER names one of these drivers.
bool namedDriver(const char* const* names)
{
    const char* driver = SDL_getenv("SDL_AUDIODRIVER");
    for (; *names; ++names)
        if (driver && !SDL_strcasecmp(driver, *names))
            return true;
    return false;
}

// ALSA's library prints its own diagnostics on standard error when SDL tries a sound card
// that is not there (eight lines on a machine without one), before the one line below says
// why there is no sound. Its handler is process-wide, so a silent one set here also serves
// SDL's own loading of the library.
extern "C" void ignoreAlsaDiagnostic(const char*, int, const char*, int, const char*, ...) {}

void quietAlsaLibrary()
{
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa)
        return;  // no ALSA on this machine: SDL will not use it either
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler)
        setHandler(ignoreAlsaDiagnostic);
    // Kept loaded: unloading would take the handler away before SDL opens the library.
}

Stream* streamOf(uint32_t handle)
{
    if (handle == 0 || handle > maxStreams || !streams[handle - 1].used.load())
        return nullptr;
    return &streams[handle - 1];
}

bool openSdlOutput();

} // namespace

int soundInit(int deviceNumber, uint32_t frequency, uint32_t, void*, const void*)
{
    if (output != noOutput)
        return 0;  // already initialised, as the library it stands in for answers
    // 0 (no sound) and numbers below -1 fail; -1, 1 and the rest open the default output.
    if (deviceNumber == 0 || deviceNumber < -1)
        return 0;
    deviceRate = frequency ? static_cast<int>(frequency) : 44100;
    // The output through the PulseAudio protocol when a server of it answers, unless SDL is
    // told to use a driver for another server: SDL's own drivers hide when their sound is
    // heard, the server's report says it. PipeWire's PulseAudio server serves SDL's pipewire
    // driver too: it also holds a deep buffer for the show, which SDL's driver does not.
    static const char* const pulseNames[] = {"pulseaudio", "pulse", nullptr};
    static const char* const pipeWireNames[] = {"pipewire", nullptr};
    const char* driver = SDL_getenv("SDL_AUDIODRIVER");
    bool pulseDriver = !driver || !*driver || namedDriver(pulseNames);
    bool pipeWireDriver = namedDriver(pipeWireNames);
    char why[256] = "";
    if ((pulseDriver || pipeWireDriver) && pulseOpen(deviceRate, pipeWireDriver, why, sizeof why)) {
        output = pulseOutput;
        listened = true;
    } else if (driver && *driver && pulseDriver) {
        // Told to use the PulseAudio server, and there is none: the show goes on silently.
        std::fprintf(stderr, "lasiko: no sound: no audio device (%s)\n", why);
        return 0;
    } else if (!openSdlOutput()) {  // PipeWire without its PulseAudio server: SDL's driver
        return 0;
    }
    decodeLock = SDL_CreateMutex();
    roomMade = SDL_CreateSemaphore(0);
    stopDecoding.store(false);
    decoder = decodeLock && roomMade ? SDL_CreateThread(decodeAhead, "lasiko-sound-decode", nullptr) : nullptr;
    if (!decoder) {
        std::fprintf(stderr, "lasiko: no sound: the sound decoder thread cannot start (%s)\n", SDL_GetError());
        soundShutdown();
        return 0;
    }
    // The show never shuts the sound down: stop decoding before the runtime closes files.
    static bool endsAtExit = false;
    if (!endsAtExit)
        endsAtExit = std::atexit(endDecoder) == 0;
    if (output == sdlOutput)
        SDL_PauseAudioDevice(device, 0);
    return 1;
}

namespace {

// SDL audio with whatever driver SDL picks or is told to use. False, having said why, when
// there is no device.
bool openSdlOutput()
{
    quietAlsaLibrary();
    // Audio alone: the show may run without any video subsystem behind this.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        // The show goes on silently; one line tells the viewer why there is no sound.
        const char* driver = SDL_getenv("SDL_AUDIODRIVER");
        if (driver)
            std::fprintf(stderr, "lasiko: no sound: no audio device (SDL's %s audio driver: %s)\n", driver,
                         SDL_GetError());
        else
            std::fprintf(stderr, "lasiko: no sound: no audio device (no SDL audio driver could start: %s)\n",
                         SDL_GetError());
        return false;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = deviceRate;
    want.format = AUDIO_S16SYS;
    want.channels = deviceChannels;
    // 4096 frames (93 ms) a callback: with 1024, a busy machine (two cores, the renderer on
    // both) let the sound server run dry several times in five seconds. The clock makes up
    // for the longer wait (soundOutputLatencyMillis).
    want.samples = 4096;
    want.callback = mixStreams;
    // No changes allowed: SDL converts to whatever the hardware really does, so the
    // callback always sees 16-bit stereo at the rate asked for.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!device) {
        std::fprintf(stderr, "lasiko: no sound: the default output device of SDL's %s audio driver cannot be opened (%s)\n",
                     SDL_GetCurrentAudioDriver(), SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    output = sdlOutput;
    deviceFrames = want.samples;
    // The dummy and disk drivers have no listener (tests, capture): they play every sample
    // in order, and the clock does not wait for them.
    const char* driver = SDL_GetCurrentAudioDriver();
    listened = driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0;
    return true;
}

} // namespace

uint32_t soundStreamCreateFile(int fromMemory, const void* file, uint64_t, uint64_t, uint32_t)
{
    if (output == noOutput || fromMemory || !file)
        return 0;
    int slot = 0;
    while (slot < maxStreams && streams[slot].used)
        ++slot;
    if (slot == maxStreams)
        return 0;
    // Opening reads the headers here, on the caller's thread, before the stream plays; from
    // then on the file is read only under decodeLock (by the decoder thread, and by
    // soundStreamPlay to have the start ready). The decoder is opened in its slot and never
    // copied: it keeps pointers into itself. No other thread looks at a slot that is not
    // marked used, so no lock is needed until then.
    Stream& s = streams[slot];
    const char* name = static_cast<const char*>(file);
    // fopen first, so that a missing file and a file that is not Ogg Vorbis are told apart.
    FILE* in = std::fopen(name, "rb");
    if (!in) {
        std::fprintf(stderr, "lasiko: no sound: cannot open %s (%s)\n", name, std::strerror(errno));
        return 0;
    }
    if (ov_open_callbacks(in, &s.file, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
        std::fclose(in);  // not taken over by the decoder when opening failed
        std::fprintf(stderr, "lasiko: no sound: %s is not an Ogg Vorbis file that can be decoded\n", name);
        return 0;
    }
    vorbis_info* info = ov_info(&s.file, -1);
    SDL_AudioStream* convert =
        info ? SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(info->channels), static_cast<int>(info->rate),
                                  AUDIO_S16SYS, deviceChannels, deviceRate)
             : nullptr;
    if (!convert) {
        std::fprintf(stderr, "lasiko: no sound: %s cannot be converted to the device's format (%s)\n", name,
                     SDL_GetError());
        ov_clear(&s.file);
        return 0;
    }
    s.ring = new int16_t[ringSamples];
    s.convert = convert;
    s.playing.store(false);
    s.looping = false;
    s.fileEnded = false;
    s.written.store(0);
    s.taken.store(0);
    s.decodedAll.store(false);
    s.used.store(true);
    return static_cast<uint32_t>(slot + 1);
}

int soundStreamPlay(uint32_t handle, int restart, uint32_t flags)
{
    if (output == noOutput)
        return 0;
    Stream* s = streamOf(handle);
    if (!s)
        return 0;
    SDL_LockMutex(decodeLock);
    s->looping = (flags & soundLoopFlag) != 0;
    if (restart || s->decodedAll.load()) {
        // From the start again: the output is kept out while the ring is emptied.
        lockOutput();
        s->playing.store(false);
        ov_pcm_seek(&s->file, 0);
        SDL_AudioStreamClear(s->convert);
        s->fileEnded = false;
        s->decodedAll.store(false);
        s->written.store(0);
        s->taken.store(0);
        unlockOutput();
    }
    // The start is decoded here, before the call returns, so the output's first request after
    // it already finds sound waiting; the decoder thread keeps ahead from then on.
    fillRing(*s);
    lockOutput();
    s->playing.store(true);
    // The clock follows this stream from its next restart on; until then it is not corrected.
    syncSlot.store(static_cast<int>(s - streams));
    clockZero.store(INT64_MIN);
    int64_t heardAt = INT64_MIN;
    if (output == pulseOutput) {
        // The server says where it plays; the stream's first frame is placed ahead of that.
        int64_t at = pulseStart();
        if (at >= 0)
            heardAt = at;
    } else if (listened) {
        // With SDL's own drivers nothing says when a buffer filled now is heard; taken as one
        // buffer (SDL's figure), plus one more for the first: the first callback after the
        // start may come up to a buffer later, and waits with silence for the clock.
        heardAt = soundNowNanos() + 2LL * deviceFrames * 1000000000LL / deviceRate;
    }
    firstHeardAt.store(heardAt);
    unlockOutput();
    SDL_UnlockMutex(decodeLock);
    SDL_SemPost(roomMade);
    return 1;
}

uint32_t soundOutputLatencyMillis()
{
    if (output == noOutput || !listened)
        return 0;
    // The clock is restarting now: it waits until the first frame of the stream started last
    // is heard, and from then on that stream is kept on it.
    int64_t now = soundNowNanos();
    int64_t heardAt = firstHeardAt.load();
    if (heardAt == INT64_MIN)  // the server did not say: one buffer, as far as we know
        heardAt = now + static_cast<int64_t>(deviceFrames) * 1000000000LL / deviceRate;
    int64_t wait = heardAt > now ? (heardAt - now + 999999) / 1000000 : 0;
    clockZero.store(now + wait * 1000000);
    return static_cast<uint32_t>(wait);
}

SoundCallbackStats soundCallbackStats()
{
    SoundCallbackStats stats;
    stats.calls = callbackCalls.load();
    double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    stats.worstMillis = callbackWorstTicks.load() * 1000.0 / frequency;
    stats.meanMillis = stats.calls ? callbackTicks.load() * 1000.0 / frequency / stats.calls : 0.0;
    stats.underruns = callbackUnderruns.load();
    stats.decodesOnAudioThread = decodesOnAudioThread.load();
    stats.serverUnderruns = output == pulseOutput ? pulseUnderflows() : 0;
    stats.skippedFrames = skippedFrames.load();
    stats.waitedFrames = waitedFrames.load();
    return stats;
}

void soundResetCallbackStats()
{
    callbackCalls = 0;
    callbackTicks = 0;
    callbackWorstTicks = 0;
    callbackUnderruns = 0;
    decodesOnAudioThread = 0;
    skippedFrames = 0;
    waitedFrames = 0;
}

void soundStallForTest(uint32_t millis) { stallMillis.store(millis); }

void soundShutdown()
{
    if (output == noOutput)
        return;
    endDecoder();  // first, so that it neither decodes nor takes the closing for a lost device
    if (output == pulseOutput) {
        pulseClose();  // waits for libpulse's thread to finish
    } else {
        SDL_CloseAudioDevice(device);  // waits for the audio thread to finish
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    device = 0;
    output = noOutput;
    listened = false;
    syncSlot.store(-1);
    firstHeardAt.store(INT64_MIN);
    clockZero.store(INT64_MIN);
    lastMixAt.store(INT64_MIN);
    for (Stream& s : streams) {
        if (!s.used.load())
            continue;
        SDL_FreeAudioStream(s.convert);
        ov_clear(&s.file);
        delete[] s.ring;
        s.ring = nullptr;
        s.convert = nullptr;
        s.playing.store(false);
        s.decodedAll.store(false);
        s.used.store(false);
    }
    if (decodeLock)
        SDL_DestroyMutex(decodeLock);
    if (roomMade)
        SDL_DestroySemaphore(roomMade);
    decodeLock = nullptr;
    roomMade = nullptr;
}
