// writer.h -- the capture's writer thread: frames read on the GL thread are queued in a
// few buffers and written (PNG encoding, or the pipe to ffmpeg) while the next frames
// render; a second thread feeds ffmpeg the soundtrack in step with the frames written.
#pragma once
#include "tools/capture/capture.h"
#include "tools/capture/ffmpeg.h"
#include "tools/capture/soundtrack.h"
#include <csignal>
#include <cstdint>
#include <string>

struct WriterConfig {
    std::string framesDir;    // non-empty: DIR/frameNNNNNN.png for every frame
    std::string stillPath;    // non-empty: each frame to this one PNG (a single still)
    bool video = false;       // encode through ffmpeg with `encoder`
    EncoderSettings encoder;  // its layout and scale serve the PNGs too
    Soundtrack* track = nullptr;  // open track: muxed from the first frame's time on
    int64_t firstFrame = 0;   // show frame of the first submitted picture
    int width = 640, height = 480;
};

// Starts the writer thread; ffmpeg is started with the first frame.
void writerStart(const WriterConfig& config);

// A free frame buffer (width * height * 3 bytes) to fill on the GL thread; waits while
// all of them are queued. Null once writing has failed or `stop` is set (by a signal
// handler, so it is looked at every tenth of a second): stop rendering then.
uint8_t* writerAcquire(const volatile sig_atomic_t& stop);

// Queues a filled buffer, the picture of show frame `frame`.
void writerSubmit(uint8_t* buffer, int64_t frame);


// Frames written so far (all of them once writerFinish has returned).
int64_t writerFramesWritten();

// Writes what is queued, ends the audio in step with the last frame, closes ffmpeg's
// input and waits for it to finish the file. False with the reason in error if anything
// failed on the way.
bool writerFinish(std::string& error);

// One picture as a PNG file, fast compression; false with errno set.
bool writePngFile(const char* path, int width, int height, const uint8_t* rgb);
