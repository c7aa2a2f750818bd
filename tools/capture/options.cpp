// options.cpp -- lasiko-capture's command line, frame arithmetic and progress text.
#include "tools/capture/capture.h"
#include "app/headless.h"
#include "platform/control.h"
#include "timeline/clock.h"
#include "timeline/timeline.h"
#include <cstdio>
#include <cstring>
#include <numeric>
#include <strings.h>
#include <algorithm>

const char* const captureUsage =
    "usage: lasiko-capture [options] --video FILE | --frames DIR | --at SECONDS --png FILE | --render-only\n"
    "Records the show without a display, frame-exact: its clock advances exactly 1/fps per frame.\n"
    "\n"
    "Outputs (--video and --frames may be combined):\n"
    "  --video FILE       encode to FILE with ffmpeg, soundtrack included (H.264 and AAC;\n"
    "                     the container follows the extension: .mp4, .mkv, .mov)\n"
    "  --frames DIR       every frame as DIR/frameNNNNNN.png, NNNNNN being the frame's number\n"
    "                     in the show at this rate (its time is NNNNNN / fps)\n"
    "  --at SECONDS --png FILE\n"
    "                     one still: the frame shown at SECONDS, after every earlier frame\n"
    "  --render-only      render the range and write nothing (to time the rendering)\n"
    "\n"
    "Options:\n"
    "  --fps RATE         frames per second: 30, 60000/1001, 29.97 (default 60)\n"
    "  --from SECONDS     start of the range written (default 0); earlier frames are still\n"
    "                     rendered, since each frame of the show builds on the ones before\n"
    "  --to SECONDS       end of the range, exclusive (default 215, the end of the show)\n"
    "  --data ROOT        folder that holds data/ (default: the current directory)\n"
    "  --size WxH         frame size of --video, --frames and --png: 1920x1080, or one of\n"
    "                     720p, 1080p, 1440p, 2160p (4k); the picture, drawn at 640x480 all\n"
    "                     the same, enlarged and centred on black (default: 640x480 as drawn)\n"
    "  --scale MODE       sharp (default): the largest whole-number scale that fits, each\n"
    "                     pixel a square block; smooth: filtered to the full height\n"
    "  --video-codec C    ffmpeg video encoder (default libx264; ffv1 for lossless)\n"
    "  --chroma C         420 or 444: colour at half or full resolution (444 keeps RGB with\n"
    "                     ffv1 and libx264rgb); default 420 with libx264 and libx265\n"
    "  --preset P         x264/x265 preset from ultrafast (default with libx264, fastest)\n"
    "                     to veryslow (smaller files, many times slower)\n"
    "  --no-chapters      no chapters (by default one a scene, named after it)\n"
    "  --audio-codec C    ffmpeg audio encoder (default aac; flac or pcm_s16le for a\n"
    "                     lossless soundtrack in .mkv)\n"
    "  --check-display    exit with 0 if a display answers, 1 if not (play.sh asks this)\n"
    "  --help             this text\n"
    "\n"
    "Times are seconds (12.5) or minutes:seconds (1:02.5). Ctrl-C stops early and still\n"
    "leaves a playable video of what was recorded.\n";

// Accepts whole numbers ("30"), ratios ("60000/1001") or decimals of up to six places ("29.97")
// and reduces the result by the gcd, so "29.97" becomes 2997/100 and "60/2" becomes 30/1. num and
// den are written only on success, so a failed parse leaves the caller's values as they were.
bool parseFrameRate(const char* text, int64_t& num, int64_t& den)
{
    int64_t n = 0, d = 1;
    const char* p = text;
    if (*p < '0' || *p > '9')
        return false;
    while (*p >= '0' && *p <= '9') {
        n = n * 10 + (*p++ - '0');
        // Each part is capped at a billion while digits arrive, which keeps n * 10 and 1000 * d
        // below in the int64 range.
        if (n > 1000000000)
            return false;
    }
    if (*p == '/') {
        ++p;
        if (*p < '0' || *p > '9')
            return false;
        // Digits are required after '/', so d only stays 0 for "N/0", which the check below
        // rejects.
        d = 0;
        while (*p >= '0' && *p <= '9') {
            d = d * 10 + (*p++ - '0');
            if (d > 1000000000)
                return false;
        }
    } else if (*p == '.') {
        ++p;
        if (*p < '0' || *p > '9')
            return false;
        // Each decimal digit scales both parts: "29.97" reads as n = 2997, d = 100. A seventh
        // decimal fails.
        for (int digits = 0; *p >= '0' && *p <= '9'; ++digits) {
            if (digits == 6)
                return false;
            n = n * 10 + (*p++ - '0');
            d *= 10;
        }
    }
    // Trailing text, a zero rate and anything above 1000 fps fail; comparing n against 1000 * d
    // avoids dividing.
    if (*p != '\0' || n == 0 || d == 0 || n > 1000 * d)
        return false;
    int64_t g = std::gcd(n, d);
    num = n / g;
    den = d / g;
    return true;
}

// Digits with an optional fraction of up to six decimals, as microseconds.
static const char* parseSecondsPart(const char* p, int64_t& micros)
{
    if (*p < '0' || *p > '9')
        return nullptr;
    int64_t whole = 0;
    while (*p >= '0' && *p <= '9') {
        whole = whole * 10 + (*p++ - '0');
        // Whole seconds are capped at a day, so whole * 1000000 below cannot overflow.
        if (whole > 86400)
            return nullptr;
    }
    int64_t fraction = 0;
    // Each fraction digit is worth a tenth of the one before: "12.5" gives 12 * 1000000 + 500000 =
    // 12500000. When scale reaches 1 a seventh digit is refused.
    int64_t scale = 1000000;
    if (*p == '.') {
        ++p;
        if (*p < '0' || *p > '9')
            return nullptr;
        for (; *p >= '0' && *p <= '9'; ++p) {
            if (scale == 1)
                return nullptr;
            scale /= 10;
            fraction += (*p - '0') * scale;
        }
    }
    micros = whole * 1000000 + fraction;
    // Returns the position after the number, so callers decide what may follow it.
    return p;
}

// Plain seconds must take the whole string; "m:ss" splits at the first colon, so "1:02.5" gives
// 60000000 + 2500000 = 62500000, and a second colon is left over and fails.
bool parseShowTime(const char* text, int64_t& micros)
{
    const char* colon = std::strchr(text, ':');
    if (!colon) {
        const char* end = parseSecondsPart(text, micros);
        return end && *end == '\0';
    }
    int64_t minutes = 0;
    const char* p = text;
    if (p == colon)
        return false;
    for (; p != colon; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        minutes = minutes * 10 + (*p - '0');
        // Minutes are capped at a day's worth, keeping minutes * 60000000 in range.
        if (minutes > 1440)
            return false;
    }
    int64_t seconds = 0;
    const char* end = parseSecondsPart(colon + 1, seconds);
    // Minutes:seconds wants two-digit seconds below 60, as a clock shows them.
    if (!end || *end != '\0' || end - (colon + 1) < 2 || seconds >= 60000000)
        return false;
    micros = minutes * 60000000 + seconds;
    // The combined time is capped at one day: "1440:00" passes, "1440:00.1" does not.
    return micros <= int64_t(86400) * 1000000;
}

// Options are reset, then arguments are read left to right; a repeated option keeps its last
// value. The checks after the loop reject combinations and values that only make sense together,
// so they see the final state of every option.
bool parseCaptureOptions(int argc, char** argv, CaptureOptions& options, std::string& error)
{
    options = CaptureOptions();
    bool fromGiven = false;
    bool sizeGiven = false;
    bool scaleGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // --help and --check-display return at once: later arguments are not read and none of the
        // checks after the loop run.
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            options.help = true;
            return true;
        }
        if (!std::strcmp(arg, "--check-display")) {
            options.checkDisplay = true;
            return true;
        }
        if (!std::strcmp(arg, "--render-only")) {
            options.renderOnly = true;
            continue;
        }
        if (!std::strcmp(arg, "--no-chapters")) {
            options.chapters = false;
            continue;
        }
        static const char* const valued[] = {"--fps",         "--from",        "--to",    "--at",    "--data",
                                             "--frames",      "--video",       "--png",   "--size",  "--scale",
                                             "--video-codec", "--audio-codec", "--chroma", "--preset"};
        bool known = false;
        for (const char* name : valued)
            known = known || !std::strcmp(arg, name);
        if (!known) {
            error = std::string("unknown argument '") + arg + "'";
            return false;
        }
        // A missing or empty value fails, but any other next argument is taken as the value, even
        // one starting with "--".
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            error = std::string(arg) + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        if (!std::strcmp(arg, "--fps")) {
            // On failure, error describes the value; on success the reduced ratio is already
            // stored.
            if (!parseFrameRate(value, options.fpsNum, options.fpsDen)) {
                error = std::string("--fps: '") + value + "' is not a frame rate above 0 and up to 1000 "
                        "(examples: 30, 60000/1001, 29.97)";
                return false;
            }
            continue;
        }
        // --from, --to and --at share one time parser; the flags record which were given, since a
        // default time cannot be told apart from an explicit one.
        if (!std::strcmp(arg, "--from") || !std::strcmp(arg, "--to") || !std::strcmp(arg, "--at")) {
            int64_t micros = 0;
            if (!parseShowTime(value, micros)) {
                error = std::string(arg) + ": '" + value + "' is not a time in seconds (examples: 12.5, 1:02.5)";
                return false;
            }
            if (!std::strcmp(arg, "--from")) {
                options.fromMicros = micros;
                fromGiven = true;
            } else if (!std::strcmp(arg, "--to")) {
                options.toMicros = micros;
                options.toGiven = true;
            } else {
                options.atMicros = micros;
                options.atGiven = true;
            }
            continue;
        }
        if (!std::strcmp(arg, "--size")) {
            // parseFrameSize writes width and height only on success.
            if (!parseFrameSize(value, options.width, options.height)) {
                error = std::string("--size: '") + value + "' is not a frame size (examples: 1920x1080, 1080p, 2160p)";
                return false;
            }
            sizeGiven = true;
            continue;
        }
        if (!std::strcmp(arg, "--scale")) {
            if (!std::strcmp(value, "sharp") || !std::strcmp(value, "smooth")) {
                options.scale = !std::strcmp(value, "sharp") ? ScaleMode::sharp : ScaleMode::smooth;
                scaleGiven = true;
                continue;
            }
            error = std::string("--scale: '") + value + "' is neither sharp nor smooth";
            return false;
        }
        if (!std::strcmp(arg, "--chroma")) {
            if (!std::strcmp(value, "420") || !std::strcmp(value, "444")) {
                options.chroma = !std::strcmp(value, "420") ? Chroma::half : Chroma::full;
                continue;
            }
            error = std::string("--chroma: '") + value + "' is neither 420 nor 444";
            return false;
        }
        if (!std::strcmp(arg, "--preset")) {
            static const char* const presets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                                  "medium",    "slow",      "slower",   "veryslow"};
            bool found = false;
            for (const char* preset : presets)
                found = found || !std::strcmp(value, preset);
            if (!found) {
                error = std::string("--preset: '") + value + "' is not one of ultrafast, superfast, veryfast, "
                        "faster, fast, medium, slow, slower, veryslow";
                return false;
            }
            // The preset is stored as given; an empty preset means none was chosen, which the
            // checks below rely on.
            options.preset = value;
            continue;
        }
        // Only names of valued[] reach here, and all but these six were handled above, so the last
        // branch means --audio-codec; a name added to valued[] without its own branch would land
        // there.
        std::string* target = !std::strcmp(arg, "--data")          ? &options.dataRoot
                              : !std::strcmp(arg, "--frames")      ? &options.framesDir
                              : !std::strcmp(arg, "--video")       ? &options.videoPath
                              : !std::strcmp(arg, "--png")         ? &options.pngPath
                              : !std::strcmp(arg, "--video-codec") ? &options.videoCodec
                                                                   : &options.audioCodec;
        *target = value;
    }

    // Converted to microseconds to compare with the parsed times.
    const int64_t showEnd = int64_t(showEndMillis) * 1000;
    bool range = !options.framesDir.empty() || !options.videoPath.empty();
    // The inequality fails when exactly one of --at and --png was given.
    if (options.atGiven != !options.pngPath.empty()) {
        error = options.atGiven ? "--at needs --png FILE for the still" : "--png needs --at SECONDS";
        return false;
    }
    if (options.atGiven && (range || fromGiven || options.toGiven || options.renderOnly)) {
        error = "--at --png makes one still; it does not combine with --video, --frames, --render-only, "
                "--from or --to";
        return false;
    }
    if (options.renderOnly && range) {
        error = "--render-only writes nothing; it does not combine with --video or --frames";
        return false;
    }
    if (!range && !options.atGiven && !options.renderOnly) {
        error = "nothing to write: give --video FILE, --frames DIR, --at SECONDS --png FILE or --render-only";
        return false;
    }
    if (options.atGiven && options.atMicros >= showEnd) {
        error = "--at: the show ends at 215 s; nothing is drawn from then on";
        return false;
    }
    if (options.fromMicros >= showEnd) {
        error = "--from: the show ends at 215 s";
        return false;
    }
    // Checked before --to is clamped, so "--from 200 --to 300" passes and --to is then cut to the
    // show's end.
    if (options.toMicros <= options.fromMicros) {
        error = "--to must be later than --from";
        return false;
    }
    if (options.toMicros > showEnd)
        options.toMicros = showEnd;
    // A non-empty time range can still hold no frame: at 1 fps, --from 0.2 --to 0.8 rounds both
    // ends up to frame 1, giving the empty range 1..1.
    if (!options.atGiven && captureFrameRange(options).end <= captureFrameRange(options).first) {
        error = "no frame falls between --from and --to at this frame rate";
        return false;
    }
    // Encoder names may hold only lower-case letters, digits, '_' and '-': "libx264" passes,
    // "H264" fails.
    static const char* const codecOptions[] = {"--video-codec", "--audio-codec"};
    const std::string* codecs[] = {&options.videoCodec, &options.audioCodec};
    for (int c = 0; c < 2; ++c)
        for (char ch : *codecs[c])
            if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-')) {
                error = std::string(codecOptions[c]) + ": '" + *codecs[c] + "' is not an encoder name";
                return false;
            }
    const bool video = !options.videoPath.empty();
    if (options.renderOnly && (sizeGiven || scaleGiven)) {
        error = "--render-only writes nothing; --size and --scale do not apply";
        return false;
    }
    if (scaleGiven && !sizeGiven) {
        error = "--scale needs --size: without it the picture is written as drawn, 640x480";
        return false;
    }
    PictureLayout layout;
    // pictureLayout refuses only sizes smaller than the drawn picture.
    if (sizeGiven && !pictureLayout(options.width, options.height, options.scale, layout)) {
        error = "--size: " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                " is smaller than the picture; the frame must be at least 640x480";
        return false;
    }
    // Chroma::standard means --chroma was not given.
    if (!video && (options.chroma != Chroma::standard || !options.preset.empty())) {
        error = std::string(options.chroma != Chroma::standard ? "--chroma" : "--preset") + " is for --video";
        return false;
    }
    bool rgb = false;
    if (video && options.chroma == Chroma::half && options.videoCodec == "libx264rgb") {
        error = "--chroma 420: libx264rgb keeps RGB, at full resolution; use libx264 for 4:2:0";
        return false;
    }
    // 4:2:0 shares one colour sample between two pixels in each direction, so an odd width or
    // height is refused; without --size the drawn size is used and this is not checked.
    if (video && sizeGiven && videoPixelFormat(options.videoCodec, options.chroma, rgb) == "yuv420p" &&
        (options.width % 2 || options.height % 2)) {
        error = "--size: 4:2:0 video needs an even width and height; " + std::to_string(options.width) + "x" +
                std::to_string(options.height) + " is not";
        return false;
    }
    if (!options.preset.empty() && options.videoCodec != "libx264" && options.videoCodec != "libx264rgb" &&
        options.videoCodec != "libx265") {
        error = "--preset is for the libx264, libx264rgb and libx265 encoders, not " + options.videoCodec;
        return false;
    }
    return true;
}

// Names match case-insensitively ("1080P" works); otherwise "WxH" with a lower-case x, each side
// from 1 to 8192 and without leading zeros.
bool parseFrameSize(const char* text, int& width, int& height)
{
    static const struct {
        const char* name;
        int width, height;
    } names[] = {{"720p", 1280, 720}, {"1080p", 1920, 1080}, {"1440p", 2560, 1440}, {"2160p", 3840, 2160},
                 {"4k", 3840, 2160}};
    for (const auto& n : names)
        if (!strcasecmp(text, n.name)) {
            width = n.width;
            height = n.height;
            return true;
        }
    int sides[2] = {0, 0};
    const char* p = text;
    for (int side = 0; side < 2; ++side) {
        // The second side must follow an 'x', which p++ consumes.
        if (side == 1 && *p++ != 'x')
            return false;
        // A first digit of 1 to 9 rules out zero sides and leading zeros such as "0640x480".
        if (*p < '1' || *p > '9')
            return false;
        while (*p >= '0' && *p <= '9') {
            sides[side] = sides[side] * 10 + (*p++ - '0');
            if (sides[side] > 8192)
                return false;
        }
    }
    if (*p != '\0')
        return false;
    width = sides[0];
    height = sides[1];
    return true;
}

// Fills the output frame size and the rectangle (x, y, w, h) the picture is drawn into; fails only
// when the frame is smaller than the drawn picture in either direction.
bool pictureLayout(int width, int height, ScaleMode mode, PictureLayout& layout)
{
    if (width < backBufferWidth || height < backBufferHeight)
        return false;
    layout.width = width;
    layout.height = height;
    if (mode == ScaleMode::sharp) {
        // Whole-number scale only: a 640x480 picture in 1920x1080 gets min(3, 2) = 2, a 1280x960
        // block at x = 320, y = 60.
        int scale = std::min(width / backBufferWidth, height / backBufferHeight);
        layout.w = backBufferWidth * scale;
        layout.h = backBufferHeight * scale;
    } else if (int64_t(width) * backBufferHeight >= int64_t(height) * backBufferWidth) {
        // Wider than 4:3 (or just as wide): full height, the width to the nearest even number.
        layout.h = height;
        // This is height * backBufferWidth / backBufferHeight rounded to the nearest even number,
        // capped at the frame width: 1080 rows of a 640x480 picture give (691200 + 480) / 960 * 2
        // = 1440.
        layout.w = std::min(width, int((int64_t(height) * backBufferWidth + backBufferHeight) /
                                       (2 * backBufferHeight) * 2));
    } else {
        // Narrower than 4:3: full width, and the height from the same even rounding.
        layout.w = width;
        layout.h = std::min(height, int((int64_t(width) * backBufferHeight + backBufferWidth) /
                                        (2 * backBufferWidth) * 2));
    }
    // "& ~1" rounds the centring offset down to even: a 642-wide frame with a 640-wide picture
    // gets x = 1 & ~1 = 0.
    layout.x = (width - layout.w) / 2 & ~1;
    layout.y = (height - layout.h) / 2 & ~1;
    return true;
}

// libx264rgb always yields rgb24. Half chroma, or no choice with libx264/libx265, yields yuv420p;
// no choice with any other encoder yields an empty string. Full chroma yields bgr0 for ffv1, else
// yuv444p. rgb is set only for the two RGB formats.
std::string videoPixelFormat(const std::string& codec, Chroma chroma, bool& rgb)
{
    rgb = false;
    bool x26x = codec == "libx264" || codec == "libx265";
    if (codec == "libx264rgb") {
        rgb = true;
        return "rgb24";
    }
    if (chroma == Chroma::half || (chroma == Chroma::standard && x26x))
        return "yuv420p";
    if (chroma == Chroma::standard)
        return "";
    if (codec == "ffv1") {
        rgb = true;
        return "bgr0";
    }
    return "yuv444p";
}

// Consecutive frames of one scene merge into one chapter, with start and end counted in frames
// from range.first and end exclusive: scene 0 on frames 10 to 14 and scene 1 on 15 to 19 of range
// 10..20 give {0, 5, 0} and {5, 10, 1}.
std::vector<Chapter> captureChapters(FrameRange range, int64_t fpsNum, int64_t fpsDen)
{
    std::vector<Chapter> chapters;
    // The scene of each frame, as the timeline chooses it from the tick the frame is drawn at.
    for (int64_t k = range.first; k < range.end; ++k) {
        int scene = sceneIndexAt(clockSecondsFromMillis(headlessFrameMillis(k, fpsNum, fpsDen)));
        // A negative scene index stops the walk; no chapter is made for that frame or any after
        // it.
        if (scene < 0)
            break;
        if (chapters.empty() || chapters.back().scene != scene)
            chapters.push_back({k - range.first, k - range.first, scene});
        chapters.back().end = k + 1 - range.first;
    }
    return chapters;
}

std::string chapterMetadata(const std::vector<Chapter>& chapters, int64_t fpsNum, int64_t fpsDen)
{
    std::string text = ";FFMETADATA1\n";
    for (const Chapter& c : chapters) {
        // Scene names are plain lower-case words; nothing in them needs ffmetadata's escapes.
        text += "[CHAPTER]\nTIMEBASE=" + std::to_string(fpsDen) + "/" + std::to_string(fpsNum) +
                "\nSTART=" + std::to_string(c.start) + "\nEND=" + std::to_string(c.end) +
                "\ntitle=" + sceneName(c.scene) + "\n";
    }
    return text;
}

int64_t showFrameCount(int64_t fpsNum, int64_t fpsDen)
{
    // Frame k is drawn at headlessFrameMillis(k); the show draws while that is below the end.
    // Frames before the exact end can still round up onto it (at most the last one).
    int64_t count = (int64_t(showEndMillis) * fpsNum + 1000 * fpsDen - 1) / (1000 * fpsDen);
    if (count > 0 && headlessFrameMillis(count - 1, fpsNum, fpsDen) >= showEndMillis)
        --count;
    return count;
}

// Smallest frame whose time k * den / num is at or after `micros`.
static int64_t firstFrameAtOrAfter(int64_t micros, int64_t fpsNum, int64_t fpsDen)
{
    // The product is taken in 128 bits, since micros times a rate numerator can pass the int64
    // range.
    __int128 scaled = __int128(micros) * fpsNum;
    __int128 unit = __int128(fpsDen) * 1000000;
    // Rounded up: at 1 fps, 200000 micros gives frame 1.
    return int64_t((scaled + unit - 1) / unit);
}

FrameRange captureFrameRange(const CaptureOptions& options)
{
    int64_t last = showFrameCount(options.fpsNum, options.fpsDen);
    if (options.atGiven) {
        // --at rounds down, to the frame on screen at that time: 1.05 s at 30 fps is 31.5, so
        // frame 31.
        __int128 k = __int128(options.atMicros) * options.fpsNum / (__int128(options.fpsDen) * 1000000);
        int64_t frame = int64_t(k);
        if (frame >= last)
            return {last, last};
        return {frame, frame + 1};
    }
    int64_t first = firstFrameAtOrAfter(options.fromMicros, options.fpsNum, options.fpsDen);
    int64_t end = firstFrameAtOrAfter(options.toMicros, options.fpsNum, options.fpsDen);
    if (end > last)
        end = last;
    // Keeps first at or below end, so the range is never negative; it may be empty.
    if (first > end)
        first = end;
    return {first, end};
}

int64_t frameSample(int64_t frame, int64_t fpsNum, int64_t fpsDen, int64_t rate)
{
    // frame * den * rate / num rounded to nearest, doubled to stay in integers: frame 1 at
    // 60000/1001 and 48000 Hz gives (96096000 + 60000) / 120000 = 801.
    __int128 twice = __int128(2) * frame * fpsDen * rate;
    return int64_t((twice + fpsNum) / (2 * __int128(fpsNum)));
}

int64_t loopedSample(int64_t showSample, int64_t total)
{
    // A zero or negative length returns 0 rather than dividing by it.
    if (total <= 0)
        return 0;
    return showSample % total;
}

std::string formatShowTime(int64_t micros)
{
    // Rounded to the nearest millisecond, then shown as minutes:seconds.millis without an hour
    // field: 62500000 gives "1:02.500".
    int64_t millis = (micros + 500) / 1000;
    char text[40];
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", (long long)(millis / 60000),
                  (long long)(millis / 1000 % 60), (long long)(millis % 1000));
    return text;
}

std::string formatFrameRate(int64_t fpsNum, int64_t fpsDen)
{
    // Whole rates print alone, others as the ratio: "30", "60000/1001", and 29.97 as "2997/100".
    return fpsDen == 1 ? std::to_string(fpsNum) : std::to_string(fpsNum) + "/" + std::to_string(fpsDen);
}

std::string progressLine(int64_t done, int64_t total, double elapsedSeconds, int barWidth)
{
    // Total is held at 1 or more and done at total or below, so the division and the bar's length
    // stay in range.
    if (total < 1)
        total = 1;
    if (done > total)
        done = total;
    // Rounded down: 300 of 1200 done on a 20-wide bar fills 5 cells.
    int filled = int(done * barWidth / total);
    std::string line = "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "]";
    char text[96];
    double rate = elapsedSeconds > 0 ? done / elapsedSeconds : 0;
    // done is padded to the digit count of total, so the line keeps its length as it grows.
    int width = int(std::to_string(total).size());
    std::snprintf(text, sizeof text, " %*lld/%lld frames %6.1f fps", width, (long long)done, (long long)total,
                  rate);
    line += text;
    if (rate > 0 && done < total) {
        // Remaining time is rounded to whole seconds: 900 frames left at 30.0 fps give "0:30
        // left". Before any rate is known it shows "--:--", and once done == total nothing is
        // added.
        long long left = (long long)((total - done) / rate + 0.5);
        std::snprintf(text, sizeof text, "  %lld:%02lld left", left / 60, left % 60);
        line += text;
    } else if (done < total) {
        line += "  --:-- left";
    }
    return line;
}
