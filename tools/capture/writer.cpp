// writer.cpp -- the writer and audio threads of the capture and their small frame queue.
#include "tools/capture/writer.h"
#include "tools/capture/capture.h"
#include "tools/capture/picture.h"
#include <png.h>
#include <zlib.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Four frames in flight: enough to ride out a slow PNG or a full pipe, small enough
// that an interrupted capture stops at once.
constexpr int bufferCount = 4;

// One filled buffer waiting to be written and the show frame it holds. The pointer is the storage
// of one of `buffers`, lent out and always handed back to freeBuffers.
struct Queued {
    uint8_t* buffer;
    int64_t frame;
};

// A copy of the caller's settings. writerStart nulls `track` when the track is not open, so later
// code only has to test config.track.
WriterConfig config;
// The frame buffers. Their data pointers move between freeBuffers, the GL thread, queued and the
// writer thread, so the vectors are only reassigned in writerStart.
std::vector<std::vector<uint8_t>> buffers;
// Guards every variable below. `changed` is notified on each change a waiter could need: a queued
// frame, a freed buffer, a failure, finishing, more audio allowed, or the audio end.
std::mutex lock;
std::condition_variable changed;
std::deque<uint8_t*> freeBuffers;
std::deque<Queued> queued;
// Set by writerFinish. writeFrames returns once this is set and queued is empty, so frames queued
// before the finish are still written.
bool finishing;
// Once set it stays set. Only the first reason reaches `failure`, though writerFinish may put
// ffmpeg's reason in front of it.
bool failed;
std::string failure;
// Counts only frames that writeFrame finished with true.
int64_t framesWritten;
std::thread videoThread;

// Audio: samples (per channel) allowed so far, counted from the first frame's time.
std::thread audioThread;
// Rewritten after each written frame, so the audio thread never runs ahead of the video that
// ffmpeg already has.
int64_t audioAllowed;
// Set by writerFinish only after the video thread has been joined.
bool audioEnd;
// Started on the first video frame. Until then its descriptors stay at the -1 that writerStart
// gives them.
Encoder encoder;
bool encoderStarted;

// Keeps the first reason and ignores later ones. The notify wakes waiters so that writerAcquire
// and writeFrames see `failed`.
void fail(const std::string& reason)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!failed) {
        failed = true;
        failure = reason;
    }
    changed.notify_all();
}

// Runs on its own thread, started by writeFrame once ffmpeg has an audio pipe. It seeks to the
// first frame's time, then writes to the pipe in chunks of at most 4096 samples per channel until
// audioAllowed is reached. Between those it sleeps, and it leaves after audioEnd once everything
// allowed has been sent.
void feedAudio()
{
    Soundtrack& track = *config.track;
    // The show sample of the first captured frame. audioAllowed counts from this point.
    int64_t start = frameSample(config.firstFrame, config.encoder.fpsNum, config.encoder.fpsDen, track.rate);
    bool seeked = soundtrackSeek(track, start);
    std::vector<int16_t> chunk(size_t(4096) * track.channels);
    int64_t sent = 0;
    // A failed seek makes the whole stream silent, but still of the right length.
    bool broken = !seeked;
    for (;;) {
        int64_t allowed;
        {
            std::unique_lock<std::mutex> guard(lock);
            // Wakes only when more audio is allowed or at the end. It does not look at `failed`,
            // so writerFinish's audioEnd is what ends it.
            changed.wait(guard, [&] { return audioAllowed > sent || audioEnd; });
            allowed = audioAllowed;
            // Everything allowed is sent before leaving, so the audio reaches the last written
            // frame's time.
            if (allowed <= sent && audioEnd)
                break;
        }
        while (sent < allowed) {
            // Example: with 10000 samples allowed, the chunks are 4096, 4096 and 1808. When
            // soundtrackRead fails it has already silenced its own chunk, and later chunks are
            // zeroed.
            int64_t count = allowed - sent < 4096 ? allowed - sent : 4096;
            // A decoding fault leaves silence rather than a shorter audio stream.
            if (broken)
                std::memset(chunk.data(), 0, chunk.size() * sizeof(int16_t));
            else if (!soundtrackRead(track, chunk.data(), count))
                broken = true;
            // When ffmpeg's audio pipe fails, the thread records why and stops. writerFinish still
            // joins it.
            if (!writeAll(encoder.audioFd, chunk.data(), size_t(count) * track.channels * sizeof(int16_t))) {
                fail(std::string("ffmpeg stopped taking the soundtrack: ") + std::strerror(errno));
                return;
            }
            sent += count;
        }
    }
    // The decoding fault is reported once, after the last chunk.
    if (broken)
        std::fprintf(stderr, "lasiko-capture: the soundtrack could not be decoded to the end; the rest is silent\n");
}

// Writes one frame to each output that is on, in this order: the still PNG (overwritten by every
// frame), the numbered PNG, then the video pipe. It returns false only after fail() has recorded
// why.
bool writeFrame(const Queued& item)
{
    // The raw rgb24 size, e.g. 640x480x3 = 921600 bytes.
    size_t size = size_t(config.width) * config.height * 3;
    // PNGs get the picture scaled here; the video gets it as drawn (ffmpeg scales it).
    const uint8_t* picture = item.buffer;
    int width = config.width, height = config.height;
    // Static and reused from frame to frame. Only the writer thread calls writeFrame.
    static std::vector<uint8_t> placed;
    const PictureLayout& layout = config.encoder.layout;
    // The picture is scaled only when there is a layout and some PNG is wanted. The video pipe
    // always gets item.buffer unscaled.
    if (layout.width > 0 && (!config.stillPath.empty() || !config.framesDir.empty())) {
        placePicture(item.buffer, config.width, config.height, layout, config.encoder.scale, placed);
        picture = placed.data();
        width = layout.width;
        height = layout.height;
    }
    if (!config.stillPath.empty() && !writePngFile(config.stillPath.c_str(), width, height, picture)) {
        fail("cannot write " + config.stillPath + ": " + std::strerror(errno));
        return false;
    }
    if (!config.framesDir.empty()) {
        char name[32];
        // Named by show frame, not by count written. For example, frame 42 gives
        // "/frame000042.png".
        std::snprintf(name, sizeof name, "/frame%06lld.png", (long long)item.frame);
        std::string path = config.framesDir + name;
        if (!writePngFile(path.c_str(), width, height, picture)) {
            fail("cannot write " + path + ": " + std::strerror(errno));
            return false;
        }
    }
    if (config.video) {
        if (!encoderStarted) {
            std::string error;
            // ffmpeg is launched only when the first frame reaches the video, so a capture that
            // stops before its first frame never runs it.
            if (!startEncoder(config.encoder, encoder, error)) {
                fail(error);
                return false;
            }
            encoderStarted = true;
            // The audio thread is started only when startEncoder opened an audio pipe.
            if (encoder.audioFd >= 0)
                audioThread = std::thread(feedAudio);
        }
        if (!writeAll(encoder.videoFd, item.buffer, size)) {
            fail(std::string("ffmpeg stopped taking frames: ") + std::strerror(errno));
            return false;
        }
    }
    return true;
}

// The writer thread: it takes frames in the order they were submitted. After a failure it keeps
// popping frames without writing them and returns their buffers. It returns only when finishing
// with nothing queued.
void writeFrames()
{
    for (;;) {
        Queued item;
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [] { return !queued.empty() || finishing; });
            // Reached only when finishing, because the wait returns with an empty queue only then.
            if (queued.empty())
                return;
            item = queued.front();
            queued.pop_front();
            if (failed) {
                freeBuffers.push_back(item.buffer);
                changed.notify_all();
                continue;
            }
        }
        // Written outside the lock, so the GL thread can acquire and submit buffers meanwhile.
        bool ok = writeFrame(item);
        std::lock_guard<std::mutex> guard(lock);
        if (ok) {
            ++framesWritten;
            // Computed as the difference between two absolute frame times, not summed frame by
            // frame.
            if (config.track)
                audioAllowed = frameSample(config.firstFrame + framesWritten, config.encoder.fpsNum,
                                           config.encoder.fpsDen, config.track->rate) -
                               frameSample(config.firstFrame, config.encoder.fpsNum, config.encoder.fpsDen,
                                           config.track->rate);
        }
        // The buffer goes back whether or not the write succeeded.
        freeBuffers.push_back(item.buffer);
        changed.notify_all();
    }
}

}  // namespace

namespace {

// libpng's write callback. It appends to the vector that encodePng sets as the I/O pointer.
void appendPngBytes(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// There is nothing to flush for an in-memory vector.
void flushNothing(png_structp) {}

// The PNG bytes of one picture. Level 1 with the Up filter and run-length matching is the
// fastest setting that still compresses the show's pictures well (about 7 to 12 ms a
// frame here, against 15 for libpng's own fast setting and 50 to 100 for its default),
// and this runs beside rendering on the same two cores.
bool encodePng(std::vector<uint8_t>& out, int width, int height, const uint8_t* rgb)
{
    // Clearing the reused buffer means it holds only this picture.
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng errors jump back here. `out` may then hold partial bytes, which writePngFile never
    // writes.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendPngBytes, flushNothing);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb + size_t(y) * width * 3));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writePngFile(const char* path, int width, int height, const uint8_t* rgb)
{
    // Each thread keeps its own encoding buffer, reused from one call to the next.
    static thread_local std::vector<uint8_t> bytes;
    if (!encodePng(bytes, width, height, rgb)) {
        // Gives callers that print strerror a reason for an encoding failure.
        errno = EINVAL;
        return false;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (!writeAll(fd, bytes.data(), bytes.size())) {
        // Saved because close may overwrite errno, which would lose the write error.
        int saved = errno;
        close(fd);
        errno = saved;
        return false;
    }
    // A failed close also counts as a failure, with errno set by close.
    return close(fd) == 0;
}

// Resets all shared state and starts writeFrames. The previous writerFinish must have joined the
// threads, since assigning to a joinable std::thread terminates the program.
void writerStart(const WriterConfig& settings)
{
    config = settings;
    if (config.track && !config.track->open)
        config.track = nullptr;
    if (config.track) {
        // The audio format for ffmpeg comes from the track. An audioRate of 0 means there is no
        // audio stream.
        config.encoder.audioRate = config.track->rate;
        config.encoder.audioChannels = config.track->channels;
    } else {
        config.encoder.audioRate = 0;
    }
    buffers.assign(bufferCount, std::vector<uint8_t>(size_t(config.width) * config.height * 3));
    freeBuffers.clear();
    for (auto& buffer : buffers)
        freeBuffers.push_back(buffer.data());
    queued.clear();
    finishing = failed = encoderStarted = audioEnd = false;
    failure.clear();
    framesWritten = audioAllowed = 0;
    // -1 means no ffmpeg yet. writerFinish closes videoFd only when it is 0 or more.
    encoder.pid = encoder.videoFd = encoder.audioFd = -1;
    videoThread = std::thread(writeFrames);
}

uint8_t* writerAcquire(const volatile sig_atomic_t& stop)
{
    std::unique_lock<std::mutex> guard(lock);
    while (freeBuffers.empty() && !failed && !stop)
        changed.wait_for(guard, std::chrono::milliseconds(100));
    // Returns null whenever writing has failed or `stop` is set, even if a buffer is free.
    if (failed || stop)
        return nullptr;
    uint8_t* buffer = freeBuffers.front();
    freeBuffers.pop_front();
    return buffer;
}

void writerSubmit(uint8_t* buffer, int64_t frame)
{
    std::lock_guard<std::mutex> guard(lock);
    // The buffer now belongs to the writer thread until it returns to freeBuffers.
    queued.push_back({buffer, frame});
    changed.notify_all();
}

int64_t writerFramesWritten()
{
    std::lock_guard<std::mutex> guard(lock);
    return framesWritten;
}

// Each step depends on the one before it. Joining the video thread fixes the final audioAllowed.
// Closing the video pipe ends ffmpeg's video input. Setting audioEnd then lets the audio thread
// send up to the last frame and exit, and only after that is ffmpeg waited for.
bool writerFinish(std::string& error)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        finishing = true;
        changed.notify_all();
    }
    videoThread.join();
    // The video has all its frames: close its pipe so ffmpeg sees the end of it, then
    // let the audio catch up to the last frame and end too.
    if (encoder.videoFd >= 0) {
        close(encoder.videoFd);
        encoder.videoFd = -1;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        audioEnd = true;
        changed.notify_all();
    }
    // Joinable only if writeFrame started the audio thread.
    if (audioThread.joinable())
        audioThread.join();
    if (encoderStarted) {
        int status = finishEncoder(encoder);
        if (status != 0 || encoder.complained) {
            std::lock_guard<std::mutex> guard(lock);
            // Example: status 137 gives "was killed by signal 9", status 1 gives "failed with
            // status 1", and status 0 with a complaint gives "reported an error".
            std::string reason = "ffmpeg " + (status > 128   ? "was killed by signal " + std::to_string(status - 128)
                                              : status != 0 ? "failed with status " + std::to_string(status)
                                                            : std::string("reported an error")) +
                                 " writing " + config.encoder.output + " (its message is above)";
            // ffmpeg's reason comes first, followed by any earlier failure such as a broken pipe.
            if (failed)
                failure = reason + "; " + failure;
            else
                failure = reason;
            failed = true;
        }
    }
    std::lock_guard<std::mutex> guard(lock);
    error = failure;
    return !failed;
}
