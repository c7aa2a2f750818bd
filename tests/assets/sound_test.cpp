// sound_test.cpp -- the sound stream through SDL's disk audio driver: the samples written
// are the file's, a loop goes on from the first sample without a gap, other rates and
// channel counts are converted, and every failure gives handle 0 without a crash and names
// the file or the device in one line on standard error.
#include "platform/sound.h"
#include "tests/assets/fixtures.h"
#include "tools/makedata/oggenc.h"
#include <gtest/gtest.h>
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <unistd.h>

namespace {

// Points SDL's disk driver at a file; it writes what the device plays, a 93 ms buffer every
// 20 ms: faster than real time, but not so fast that a busy machine's decoder thread
// could fall behind the 0.74 s it keeps ahead.
void useDiskDriver(const std::string& output)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "20", 1);
}

// Waits until the output holds at least samples samples after the first one that is not
// silence; returns the samples and sets start, or gives up after 30 s.
std::vector<int16_t> waitForOutput(const std::string& path, size_t samples, size_t& start)
{
    for (int tries = 0; tries < 3000; ++tries) {
        std::vector<int16_t> out = readStereoSamples(path);
        size_t first = 0;
        while (first < out.size() && out[first] == 0)
            ++first;
        if (first < out.size() && out.size() - first >= samples) {
            start = first & ~size_t{1};  // a whole stereo frame
            return out;
        }
        SDL_Delay(10);
    }
    start = 0;
    return {};
}

size_t lineCount(const std::string& text)
{
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

} // namespace

TEST(Sound, LoopingStreamPlaysTheFileSamplesWithoutAGap)
{
    std::string dir = freshFolder();
    std::string tone = dir + "/tone.ogg";
    writeOggTone(tone, 44100, 2, 11025);
    std::vector<int16_t> reference = decodeOggVorbis(tone);
    ASSERT_EQ(reference.size(), 2u * 11025);
    ASSERT_NE(reference[0], 0) << "the tone starts at a peak, so its start can be found";

    useDiskDriver(dir + "/out.raw");
    ASSERT_NE(soundInit(1, 44100, 0, nullptr, nullptr), 0);
    soundResetCallbackStats();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "sound needs no video subsystem";
    EXPECT_EQ(soundOutputLatencyMillis(), 0u) << "nobody listens to the disk driver: the clock must not wait";
    uint32_t handle = soundStreamCreateFile(0, tone.c_str(), 0, 0, 0);
    ASSERT_NE(handle, 0u);
    ASSERT_NE(soundStreamPlay(handle, 0, soundLoopFlag), 0);

    size_t start;
    size_t wanted = reference.size() * 5 / 2;
    std::vector<int16_t> out = waitForOutput(dir + "/out.raw", wanted, start);
    SoundCallbackStats stats = soundCallbackStats();
    soundShutdown();
    // The callback only copies: every decode happened on the decoder thread (or, for the
    // start, in soundStreamPlay), none on SDL's audio thread.
    EXPECT_GT(stats.calls, 0u);
    EXPECT_EQ(stats.decodesOnAudioThread, 0u) << "the audio callback decoded Vorbis itself";
    EXPECT_EQ(stats.underruns, 0u);
    ASSERT_GE(out.size(), start + wanted);
    for (size_t i = 0; i < wanted; ++i)
        ASSERT_EQ(out[start + i], reference[i % reference.size()])
            << "sample " << i << " (loop " << i / reference.size() << ", at " << i % reference.size() << ")";
}

TEST(Sound, OtherRatesAndChannelCountsAreConverted)
{
    std::string dir = freshFolder();
    std::string tone = dir + "/mono22.ogg";
    writeOggTone(tone, 22050, 1, 5513);  // 0.25 s

    useDiskDriver(dir + "/out.raw");
    ASSERT_NE(soundInit(1, 44100, 0, nullptr, nullptr), 0);
    uint32_t handle = soundStreamCreateFile(0, tone.c_str(), 0, 0, 0);
    ASSERT_NE(handle, 0u);
    ASSERT_NE(soundStreamPlay(handle, 0, 0), 0);
    size_t start;
    std::vector<int16_t> out = waitForOutput(dir + "/out.raw", 2 * 44100, start);  // 1 s
    soundShutdown();
    ASSERT_FALSE(out.empty());

    // Played once, at 44.1 kHz on both channels: a quarter of a second of sound, then silence.
    size_t last = out.size() - 1;
    while (last > start && out[last] == 0)
        --last;
    double seconds = static_cast<double>(last - start) / 2 / 44100;
    EXPECT_NEAR(seconds, 0.25, 0.01);
    for (size_t i = start; i + 1 < last; i += 2)
        ASSERT_EQ(out[i], out[i + 1]) << "frame " << (i - start) / 2;
}

TEST(Sound, FailuresGiveHandleZero)
{
    std::string dir = freshFolder();
    writeFile(dir + "/corrupt.ogg", std::vector<uint8_t>(5000, 0x4F));
    std::vector<uint8_t> cut(64);
    std::string tone = dir + "/tone.ogg";
    writeOggTone(tone, 44100, 2, 4410);
    {
        std::ifstream in(tone, std::ios::binary);
        in.read(reinterpret_cast<char*>(cut.data()), 64);
    }
    writeFile(dir + "/cut.ogg", cut);

    useDiskDriver(dir + "/out.raw");
    ASSERT_NE(soundInit(1, 44100, 0, nullptr, nullptr), 0);
    // Each failure leaves the show silent, so each must say why in one line naming the file.
    struct Case {
        const char* what;
        int fromMemory;
        std::string file;
        const char* says;  // "" where the show never asks for it and nothing is said
    } cases[] = {
        {"missing file", 0, dir + "/missing.ogg", "No such file or directory"},
        {"not Ogg at all", 0, dir + "/corrupt.ogg", "not an Ogg Vorbis file"},
        {"cut inside its headers", 0, dir + "/cut.ogg", "not an Ogg Vorbis file"},
        {"from memory (not offered)", 1, tone, ""},
    };
    for (const Case& c : cases) {
        uint32_t handle = 1;
        std::string said = captureStderr([&] { handle = soundStreamCreateFile(c.fromMemory, c.file.c_str(), 0, 0, 0); });
        EXPECT_EQ(handle, 0u) << c.what;
        if (*c.says) {
            EXPECT_EQ(lineCount(said), 1u) << c.what << ": " << said;
            EXPECT_NE(said.find(c.file), std::string::npos) << c.what << ": " << said;
            EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
        } else {
            EXPECT_EQ(said, "") << c.what;
        }
    }
    EXPECT_EQ(soundStreamPlay(0, 0, soundLoopFlag), 0);
    EXPECT_EQ(soundStreamPlay(77, 0, soundLoopFlag), 0);
    // A good file plays on without a word.
    std::string quiet = captureStderr([&] { EXPECT_NE(soundStreamCreateFile(0, tone.c_str(), 0, 0, 0), 0u); });
    EXPECT_EQ(quiet, "");
    soundShutdown();

    // No device at all: everything fails, and the device is named once; the file that
    // would have played is not blamed.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string said = captureStderr([&] {
        EXPECT_EQ(soundInit(1, 44100, 0, nullptr, nullptr), 0);
        EXPECT_EQ(soundStreamCreateFile(0, tone.c_str(), 0, 0, 0), 0u);
        EXPECT_EQ(soundStreamPlay(1, 0, soundLoopFlag), 0);
    });
    EXPECT_EQ(lineCount(said), 1u) << said;
    EXPECT_NE(said.find("no audio device"), std::string::npos) << said;
    EXPECT_NE(said.find("no-such-driver"), std::string::npos) << said;
    soundShutdown();
}

TEST(Sound, ADeviceThatCannotBeOpenedIsNamedInOneLine)
{
    // The driver starts but its device cannot be opened: the disk driver cannot create its
    // file; ALSA is asked for a device it has not got, which its library would comment on at
    // length on standard error.
    struct Case {
        const char* driver;
        std::function<void()> setUp;
    } cases[] = {
        {"disk", [] { useDiskDriver("/nonexistent-folder/out.raw"); }},
        {"alsa", [] {
             setenv("SDL_AUDIODRIVER", "alsa", 1);
             setenv("AUDIODEV", "lasiko_no_such_device", 1);
         }},
    };
    for (const Case& c : cases) {
        c.setUp();
        std::string said = captureStderr([] { EXPECT_EQ(soundInit(1, 44100, 0, nullptr, nullptr), 0); });
        soundShutdown();
        unsetenv("AUDIODEV");
        EXPECT_EQ(lineCount(said), 1u) << c.driver << ":\n" << said;
        EXPECT_NE(said.find(c.driver), std::string::npos) << said;
        EXPECT_NE(said.find("cannot be opened"), std::string::npos) << said;
    }
}
