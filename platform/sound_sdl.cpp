// sound_sdl.cpp -- streamed Ogg Vorbis playback on SDL2 audio: files are decoded with
// libvorbisfile on SDL's audio thread and converted to the device's 44.1 kHz stereo.
#include "platform/sound.h"
#include <SDL.h>
#include <vorbis/vorbisfile.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int deviceChannels = 2;
constexpr int maxStreams = 8;

struct Stream {
    bool used;
    bool playing;
    bool looping;
    bool ended;              // the decoder is done and its tail has been flushed through
    OggVorbis_File file;
    SDL_AudioStream* convert;  // file rate and channels to the device's, in 16-bit samples
};

SDL_AudioDeviceID device;
int deviceRate;
int deviceFrames;  // sample frames in the device buffer SDL fills through the callback
Stream streams[maxStreams];

// The callback's own cost, for the benchmark: written by the audio thread only.
std::atomic<uint64_t> callbackCalls;
std::atomic<uint64_t> callbackTicks;       // performance-counter ticks spent in all calls
std::atomic<uint64_t> callbackWorstTicks;  // the longest call
std::atomic<uint64_t> callbackUnderruns;   // calls that had too little decoded sound to give

// Decodes more of a stream into its converter. Runs on the audio thread only, with the
// device locked out from the other threads by SDL around the callback.
void feed(Stream& s)
{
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
    s.ended = true;
}

bool mixInto(Uint8* out, int bytes);

void SDLCALL mixStreams(void*, Uint8* out, int bytes)
{
    uint64_t begin = SDL_GetPerformanceCounter();
    mixInto(out, bytes);
    uint64_t spent = SDL_GetPerformanceCounter() - begin;
    callbackCalls.fetch_add(1, std::memory_order_relaxed);
    callbackTicks.fetch_add(spent, std::memory_order_relaxed);
    if (spent > callbackWorstTicks.load(std::memory_order_relaxed))
        callbackWorstTicks.store(spent, std::memory_order_relaxed);
}

// Mixes the playing streams into out; true when any stream gave sound.
bool mixInto(Uint8* out, int bytes)
{
    int samples = bytes / 2;
    auto* target = reinterpret_cast<int16_t*>(out);
    std::memset(out, 0, static_cast<size_t>(bytes));
    static int16_t chunk[4096];
    bool gave = false;
    for (Stream& s : streams) {
        if (!s.used || !s.playing)
            continue;
        int done = 0;
        while (done < samples) {
            int want = samples - done;
            if (want > 4096)
                want = 4096;
            if (!s.ended) {
                int guard = 64;  // a looping file with no decodable audio must not spin for ever
                while (SDL_AudioStreamAvailable(s.convert) < want * 2 && !s.ended && guard-- > 0)
                    feed(s);
                if (guard < 0)
                    s.ended = true;
            }
            int got = SDL_AudioStreamGet(s.convert, chunk, want * 2) / 2;
            if (got <= 0) {
                s.playing = false;
                break;
            }
            for (int i = 0; i < got; ++i) {
                int v = target[done + i] + chunk[i];
                target[done + i] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
            }
            done += got;
            gave = true;
        }
    }
    return gave;
}

// Watches the open device from its own thread and says once when it has gone away (the
// sound server stopped, the sink was removed, the card unplugged): from then on SDL calls
// no callback, the show plays on silently, and the viewer is told why.
int SDLCALL watchDevice(void* watched)
{
    // The device it was started for: after a shutdown (tests, tools) it stops without a word.
    const auto id = static_cast<SDL_AudioDeviceID>(reinterpret_cast<uintptr_t>(watched));
    while (device == id && SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED)
        SDL_Delay(100);
    if (device == id)
        std::fprintf(stderr, "lasiko: no sound from here on: the output device of SDL's %s audio driver went away\n",
                     SDL_GetCurrentAudioDriver());
    return 0;
}

Stream* streamOf(uint32_t handle)
{
    if (handle == 0 || handle > maxStreams || !streams[handle - 1].used)
        return nullptr;
    return &streams[handle - 1];
}

} // namespace

int soundInit(int deviceNumber, uint32_t frequency, uint32_t, void*, const void*)
{
    if (device)
        return 0;  // already initialised, as the library it stands in for answers
    // 0 (no sound) and numbers below -1 fail; -1, 1 and the rest open the default output.
    if (deviceNumber == 0 || deviceNumber < -1)
        return 0;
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
        return 0;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = frequency ? static_cast<int>(frequency) : 44100;
    want.format = AUDIO_S16SYS;
    want.channels = deviceChannels;
    // 4096 frames (93 ms) a callback: with 1024, a busy machine (two cores, the renderer
    // on both) let the sound server run dry several times in five seconds; with 4096 it
    // did not. The clock makes up for the longer wait (soundOutputLatencyMillis).
    want.samples = 4096;
    want.callback = mixStreams;
    // No changes allowed: SDL converts to whatever the hardware really does, so the
    // callback always sees 16-bit stereo at the rate asked for.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!device) {
        std::fprintf(stderr, "lasiko: no sound: the default output device of SDL's %s audio driver cannot be opened (%s)\n",
                     SDL_GetCurrentAudioDriver(), SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    deviceRate = want.freq;
    deviceFrames = want.samples;
    SDL_PauseAudioDevice(device, 0);
    // Never joined: the show never closes the device, and the watcher ends with the process.
    if (SDL_Thread* watcher = SDL_CreateThread(watchDevice, "lasiko-sound-watch",
                                                reinterpret_cast<void*>(static_cast<uintptr_t>(device))))
        SDL_DetachThread(watcher);
    return 1;
}

uint32_t soundStreamCreateFile(int fromMemory, const void* file, uint64_t, uint64_t, uint32_t)
{
    if (!device || fromMemory || !file)
        return 0;
    int slot = 0;
    while (slot < maxStreams && streams[slot].used)
        ++slot;
    if (slot == maxStreams)
        return 0;
    // Opening reads the headers here, on the caller's thread, before the stream plays;
    // from then on the file is read only by the audio thread. The decoder is opened in its
    // slot and never copied: it keeps pointers into itself. The audio thread does not look
    // at a slot that is not marked used, so no lock is needed until then.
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
    SDL_LockAudioDevice(device);
    s.convert = convert;
    s.playing = false;
    s.looping = false;
    s.ended = false;
    s.used = true;
    SDL_UnlockAudioDevice(device);
    return static_cast<uint32_t>(slot + 1);
}

int soundStreamPlay(uint32_t handle, int restart, uint32_t flags)
{
    if (!device)
        return 0;
    SDL_LockAudioDevice(device);
    Stream* s = streamOf(handle);
    if (s) {
        s->looping = (flags & soundLoopFlag) != 0;
        if (restart || s->ended) {
            ov_pcm_seek(&s->file, 0);
            SDL_AudioStreamClear(s->convert);
            s->ended = false;
        }
        s->playing = true;
    }
    SDL_UnlockAudioDevice(device);
    return s ? 1 : 0;
}

uint32_t soundOutputLatencyMillis()
{
    if (!device)
        return 0;
    // The dummy and disk drivers have no listener (tests, capture): nothing to make up for.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || !std::strcmp(driver, "dummy") || !std::strcmp(driver, "disk"))
        return 0;
    // Measured through PulseAudio (lasiko-bench audio): from one start to the next, the first
    // sample is heard either at once or a whole buffer of deviceFrames later, depending on
    // how the server takes up the new stream. Half a buffer is what it adds on average, and
    // keeps sound and picture within half a buffer of each other either way, where a whole
    // buffer would put the sound a whole buffer ahead of the picture in every other start.
    return static_cast<uint32_t>((static_cast<uint64_t>(deviceFrames) * 1000 / 2 + deviceRate / 2) / deviceRate);
}

SoundCallbackStats soundCallbackStats()
{
    SoundCallbackStats stats;
    stats.calls = callbackCalls.load();
    double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    stats.worstMillis = callbackWorstTicks.load() * 1000.0 / frequency;
    stats.meanMillis = stats.calls ? callbackTicks.load() * 1000.0 / frequency / stats.calls : 0.0;
    stats.underruns = callbackUnderruns.load();
    return stats;
}

void soundResetCallbackStats()
{
    callbackCalls = 0;
    callbackTicks = 0;
    callbackWorstTicks = 0;
    callbackUnderruns = 0;
}

void soundShutdown()
{
    if (!device)
        return;
    SDL_AudioDeviceID closing = device;
    device = 0;  // first, so that the watcher does not take the closing for a lost device
    SDL_CloseAudioDevice(closing);  // waits for the audio thread to finish
    for (Stream& s : streams) {
        if (!s.used)
            continue;
        SDL_FreeAudioStream(s.convert);
        ov_clear(&s.file);
        s = Stream{};
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
