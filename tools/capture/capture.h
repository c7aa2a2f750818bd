// capture.h -- lasiko-capture's command line, its frame arithmetic and its progress text:
// the parts of the capture tool that need neither GL nor a child process.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The show ends when its clock reaches 215 s; no frame is drawn from then on.
constexpr uint32_t showEndMillis = 215000;

// How the 640x480 picture fills a larger frame: whole-number scale with each source pixel a
// square block (nearest neighbour), or a filtered fit to the full height (or width).
enum class ScaleMode { sharp, smooth };

// Colour resolution of the video: what the encoder is given by default (4:2:0 for the H.264
// and H.265 encoders), 4:2:0, or full resolution (4:4:4, or RGB where the encoder keeps RGB).
enum class Chroma { standard, half, full };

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
    int width = 0;              // --size: the frame written (0: the show's own 640x480)
    int height = 0;
    ScaleMode scale = ScaleMode::sharp;
    Chroma chroma = Chroma::standard;
    std::string preset;         // --preset for the x264/x265 encoders (empty: our default)
    bool chapters = true;       // one chapter a scene in the video file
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

// "1920x1080" or a name: 720p, 1080p, 1440p, 2160p (also 4k); false for anything else or a
// side beyond 8192.
bool parseFrameSize(const char* text, int& width, int& height);

// Where the 640x480 picture goes in a width x height frame: scaled to w x h with its
// top-left corner at (x, y), black around it. Offsets are even, so that in 4:2:0 video the
// blocks of a whole-number scale by an even factor line up with the colour samples.
struct PictureLayout {
    int width, height;  // the frame
    int x, y, w, h;     // the picture in it
};

// False when the frame is smaller than 640x480 (no scale of at least 1 fits).
bool pictureLayout(int width, int height, ScaleMode mode, PictureLayout& layout);

// ffmpeg's pixel format for the encoder and chroma choice; empty: left to ffmpeg (the
// encoder's own choice for RGB input), as without --chroma for encoders not named here.
// Sets `rgb` when the format keeps RGB rather than Y'CbCr.
std::string videoPixelFormat(const std::string& codec, Chroma chroma, bool& rgb);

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

// One chapter of a recording: frames [start, end) counted from the first frame written,
// within scene `scene` of the timeline.
struct Chapter {
    int64_t start, end;
    int scene;
};

// The scenes that the frames of `range` show, each clipped to the range, in order. A scene
// starts at the first frame the timeline draws it at this frame rate.
std::vector<Chapter> captureChapters(FrameRange range, int64_t fpsNum, int64_t fpsDen);

// The chapters as an ffmpeg metadata file (";FFMETADATA1"), times in frames.
std::string chapterMetadata(const std::vector<Chapter>& chapters, int64_t fpsNum, int64_t fpsDen);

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
