// capture.h -- lasiko-capture's command line, its frame arithmetic and its progress text:
// the parts of the capture tool that need neither GL nor a child process.
#pragma once
#include <cstdint>
#include <string>

// The show ends when its clock reaches 215 s; no frame is drawn from then on.
constexpr uint32_t showEndMillis = 215000;

struct CaptureOptions {
    int64_t fpsNum = 60;        // frames per second as the fraction fpsNum / fpsDen
    int64_t fpsDen = 1;
    int64_t fromMicros = 0;     // first show time written (earlier frames are only rendered)
    int64_t toMicros = int64_t(showEndMillis) * 1000;  // end of the range, exclusive
    bool toGiven = false;
    int64_t atMicros = 0;       // --at: time of the single still
    bool atGiven = false;
    std::string dataRoot;       // --data: folder that holds data/ (empty: not given)
    std::string framesDir;      // --frames: one PNG per frame
    std::string videoPath;      // --video: encoded through ffmpeg
    std::string pngPath;        // --png: the still of --at
    std::string videoCodec = "libx264";
    std::string audioCodec = "aac";
    bool renderOnly = false;    // render the range, write nothing (for timing)
    bool checkDisplay = false;  // only tell (by the exit status) whether a display answers
    bool help = false;
};

// Fills options from argv; false with a one-line reason in error for anything it cannot
// use (unknown option, missing value, bad number, contradicting or missing outputs).
bool parseCaptureOptions(int argc, char** argv, CaptureOptions& options, std::string& error);

// "60", "60000/1001" or "29.97" as a reduced fraction; false unless 0 < rate <= 1000.
bool parseFrameRate(const char* text, int64_t& num, int64_t& den);

// "12", "12.5" or "1:02.5" (minutes:seconds) as microseconds; false for negatives,
// more than six decimals, junk or values beyond a day.
bool parseShowTime(const char* text, int64_t& micros);

// Frames [first, end) of the show at the frame rate: frame k is the picture at k / fps
// seconds; end never goes past the last frame the show draws before it ends.
struct FrameRange {
    int64_t first;
    int64_t end;
};

// Number of frames the show draws at this rate (frames whose tick is below 215 s).
int64_t showFrameCount(int64_t fpsNum, int64_t fpsDen);

// The frames an options set writes: [from, to) for a range, the one frame shown at --at
// for a still (the last frame whose time is not after it). Empty when nothing falls in it.
FrameRange captureFrameRange(const CaptureOptions& options);

// Sample index of the show time of frame `frame` at `rate` samples per second, rounded
// to the nearest sample. The soundtrack's sample 0 is show time 0.
int64_t frameSample(int64_t frame, int64_t fpsNum, int64_t fpsDen, int64_t rate);

// The soundtrack sample heard at show sample `showSample` when a track of `total`
// samples loops end to start.
int64_t loopedSample(int64_t showSample, int64_t total);

// One line of progress, e.g. "[#####-----]  120/6450 frames  41.3 fps  2:33 left".
std::string progressLine(int64_t done, int64_t total, double elapsedSeconds, int barWidth);

// "3:35.000" for a duration or show time in microseconds.
std::string formatShowTime(int64_t micros);

// "60" or "60000/1001".
std::string formatFrameRate(int64_t fpsNum, int64_t fpsDen);

extern const char* const captureUsage;
