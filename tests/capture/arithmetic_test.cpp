// arithmetic_test.cpp -- the capture's command line, frame ranges, audio sample positions
// and progress text, without rendering anything.
#include "tools/capture/capture.h"
#include <gtest/gtest.h>
#include <vector>

TEST(CaptureArithmetic, FrameRates)
{
    struct Case {
        const char* text;
        bool ok;
        int64_t num, den;
    } cases[] = {
        {"60", true, 60, 1},           {"60000/1001", true, 60000, 1001}, {"29.97", true, 2997, 100},
        {"120/4", true, 30, 1},        {"1000", true, 1000, 1},           {"0.5", true, 1, 2},
        {"0", false, 0, 0},            {"1001", false, 0, 0},             {"60/0", false, 0, 0},
        {"60/", false, 0, 0},          {"/2", false, 0, 0},               {"-30", false, 0, 0},
        {"30fps", false, 0, 0},        {"30.", false, 0, 0},              {"", false, 0, 0},
        {"99999999999999", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Both outputs start at -1, so a case that should pass but leaves them unset fails against
        // its expected values instead of matching a zero.
        int64_t num = -1, den = -1;
        EXPECT_EQ(parseFrameRate(c.text, num, den), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(num, c.num) << c.text;
            EXPECT_EQ(den, c.den) << c.text;
        }
    }
}

// A show time is whole or fractional seconds, optionally after minutes and a colon. Seconds after
// a colon need two digits and must be below 60. The fraction may have at most six digits, since
// the result is in microseconds: "1:02.5" is 62 s plus 0.5 s, so 62500000. A dot with nothing on
// one side is refused, as is any unit suffix.
TEST(CaptureArithmetic, ShowTimes)
{
    struct Case {
        const char* text;
        bool ok;
        int64_t micros;
    } cases[] = {
        {"12", true, 12000000},     {"12.5", true, 12500000},  {"0.000001", true, 1},
        {"1:02.5", true, 62500000}, {"3:35", true, 215000000}, {"0", true, 0},
        {"-1", false, 0},           {"1:2", false, 0},         {"1:60", false, 0},
        {"1.2.3", false, 0},        {"", false, 0},            {"1.", false, 0},
        {".5", false, 0},           {"0.0000001", false, 0},   {":05", false, 0},
        {"12s", false, 0},          {"999999", false, 0},
    };
    for (const Case& c : cases) {
        int64_t micros = -1;
        // Only a successful parse is checked for its value; a refused text only has to return
        // false.
        EXPECT_EQ(parseShowTime(c.text, micros), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(micros, c.micros) << c.text;
        }
    }
}

// Parses an argument list given as one vector (program name first).
static bool parse(std::vector<const char*> args, CaptureOptions& options, std::string& error)
{
    // parseCaptureOptions takes argc and argv as a program's main does, so a program name goes
    // first. The vector is taken by value, so the caller's list is left unchanged.
    args.insert(args.begin(), "lasiko-capture");
    return parseCaptureOptions(int(args.size()), const_cast<char**>(args.data()), options, error);
}

// A range is half-open, [first, end), in frames from the show's start. Without --fps the whole 215
// s show gives 12900 frames, that is 60 per second, and 30 fps gives 6450. At 60000/1001, 215 s is
// 12887.1 frames, so frame 12887 (214.995 s) is the last one and end is 12888. --from rounds up to
// the next frame: 1.05 s at 10 fps starts at frame 11. --at rounds down: 1.55 s gives frame 15.
TEST(CaptureArithmetic, FrameRanges)
{
    struct Case {
        std::vector<const char*> args;
        int64_t first, end;
    } cases[] = {
        {{"--frames", "f", "--fps", "10", "--to", "2"}, 0, 20},
        {{"--video", "v.mp4"}, 0, 12900},
        {{"--video", "v.mp4", "--fps", "30"}, 0, 6450},
        {{"--video", "v.mp4", "--fps", "60000/1001"}, 0, 12888},
        // Frame 36962 at 2063/12 fps falls 214999.52 ms in, which the tick rounds onto the
        // end: the show does not draw it.
        {{"--video", "v.mp4", "--fps", "2063/12"}, 0, 36962},
        {{"--frames", "f", "--fps", "10", "--from", "1.05", "--to", "2.05"}, 11, 21},
        {{"--frames", "f", "--fps", "10", "--from", "1", "--to", "1.1"}, 10, 11},
        {{"--frames", "f", "--fps", "30", "--from", "3:00", "--to", "9:00"}, 5400, 6450},
        {{"--at", "1.55", "--png", "p.png", "--fps", "10"}, 15, 16},
        {{"--at", "1.5", "--png", "p.png", "--fps", "10"}, 15, 16},
        {{"--at", "0", "--png", "p.png"}, 0, 1},
        {{"--at", "214.99", "--png", "p.png", "--fps", "60000/1001"}, 12886, 12887},
        {{"--render-only", "--fps", "30", "--to", "1"}, 0, 30},
    };
    // A failed parse stops this test, because a range from half-read options would be meaningless.
    for (const Case& c : cases) {
        CaptureOptions options;
        std::string error;
        ASSERT_TRUE(parse(c.args, options, error)) << error;
        FrameRange range = captureFrameRange(options);
        // c.args[1] is the value of the first option, enough to tell the cases apart in a failure
        // message.
        EXPECT_EQ(range.first, c.first) << c.args[1];
        EXPECT_EQ(range.end, c.end) << c.args[1];
    }
}

// Each bad command line must be refused, and the error must contain the expected words. Examples
// are a --from at or past 215 s, or a window with no frame in it: at 10 fps, 5.01 to 5.02 s lies
// between frames 50 and 51. A size below the picture is refused, as is an odd width for 4:2:0.
// Codec names with a space or a semicolon are also refused.
TEST(CaptureArithmetic, BadCommandLines)
{
    struct Case {
        std::vector<const char*> args;
        const char* message;
    } cases[] = {
        {{}, "nothing to write"},
        {{"--fps", "30"}, "nothing to write"},
        {{"--video"}, "--video needs a value"},
        {{"--video", ""}, "--video needs a value"},
        {{"--bogus", "--video", "v.mp4"}, "unknown argument '--bogus'"},
        {{"--video", "v.mp4", "--fps", "fast"}, "--fps: 'fast'"},
        {{"--video", "v.mp4", "--from", "abc"}, "--from: 'abc'"},
        {{"--video", "v.mp4", "--from", "215"}, "--from: the show ends at 215 s"},
        {{"--video", "v.mp4", "--from", "5", "--to", "5"}, "--to must be later than --from"},
        {{"--video", "v.mp4", "--from", "5.01", "--to", "5.02", "--fps", "10"}, "no frame falls"},
        {{"--at", "3"}, "--at needs --png"},
        {{"--png", "p.png"}, "--png needs --at"},
        {{"--at", "215", "--png", "p.png"}, "--at: the show ends at 215 s"},
        {{"--at", "3", "--png", "p.png", "--video", "v.mp4"}, "one still"},
        {{"--at", "3", "--png", "p.png", "--from", "2"}, "one still"},
        {{"--render-only", "--frames", "f"}, "--render-only writes nothing"},
        {{"--video", "v.mp4", "--audio-codec", "aac -f"}, "--audio-codec: 'aac -f'"},
        {{"--video", "v.mp4", "--video-codec", "x;y"}, "--video-codec: 'x;y'"},
        {{"--video", "v.mp4", "--size", "huge"}, "--size: 'huge' is not a frame size"},
        {{"--video", "v.mp4", "--size", "320x240"}, "320x240 is smaller than the picture"},
        {{"--video", "v.mp4", "--size", "1281x720"}, "4:2:0 video needs an even width and height"},
        {{"--video", "v.mp4", "--size", "1920x1080", "--scale", "blurry"}, "--scale: 'blurry'"},
        {{"--video", "v.mp4", "--scale", "smooth"}, "--scale needs --size"},
        {{"--render-only", "--size", "1080p"}, "--render-only writes nothing"},
        {{"--video", "v.mp4", "--chroma", "422"}, "--chroma: '422'"},
        {{"--video", "v.mkv", "--video-codec", "libx264rgb", "--chroma", "420"}, "libx264rgb keeps RGB"},
        {{"--frames", "f", "--chroma", "444"}, "--chroma is for --video"},
        {{"--frames", "f", "--preset", "slow"}, "--preset is for --video"},
        {{"--video", "v.mp4", "--preset", "turbo"}, "--preset: 'turbo'"},
        {{"--video", "v.mkv", "--video-codec", "ffv1", "--preset", "slow"}, "--preset is for the libx264"},
    };
    for (const Case& c : cases) {
        CaptureOptions options;
        std::string error;
        EXPECT_FALSE(parse(c.args, options, error)) << c.message;
        // find rather than equality, so the message may carry more text around the checked words.
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
    }
}

// --video and --frames may be given together, and unset fields keep their defaults, such as the
// libx264 video codec. A --to past the show's end is clamped to 215 s rather than refused.
TEST(CaptureArithmetic, OptionsKeptAsGiven)
{
    CaptureOptions options;
    std::string error;
    ASSERT_TRUE(parse({"--video", "out/a.mkv", "--frames", "f", "--data", "/srv/show", "--to", "300",
                       "--audio-codec", "flac", "--fps", "60000/1001"},
                      options, error))
        << error;
    EXPECT_EQ(options.videoPath, "out/a.mkv");
    EXPECT_EQ(options.framesDir, "f");
    EXPECT_EQ(options.dataRoot, "/srv/show");
    EXPECT_EQ(options.audioCodec, "flac");
    EXPECT_EQ(options.videoCodec, "libx264");
    EXPECT_EQ(options.toMicros, 215000000) << "a range past the end stops with the show";
    // The options object is reused here; --help is accepted alongside a valid --video and sets
    // help.
    EXPECT_TRUE(parse({"--video", "v.mp4", "--help"}, options, error));
    EXPECT_TRUE(options.help);
}

// With no --size the width and height stay 0. Named sizes ignore case ("2160P"). The defaults are
// sharp scaling, standard chroma, an empty preset and chapters on. An odd size such as 1281x721 is
// accepted for frames, or with 4:4:4 chroma.
TEST(CaptureArithmetic, PictureOptions)
{
    struct Case {
        std::vector<const char*> args;
        int width, height;
        ScaleMode scale;
        Chroma chroma;
        const char* preset;
        bool chapters;
    } cases[] = {
        {{"--video", "v.mp4"}, 0, 0, ScaleMode::sharp, Chroma::standard, "", true},
        {{"--video", "v.mp4", "--size", "1080p"}, 1920, 1080, ScaleMode::sharp, Chroma::standard, "", true},
        {{"--video", "v.mp4", "--size", "2160P", "--scale", "smooth"}, 3840, 2160, ScaleMode::smooth,
         Chroma::standard, "", true},
        {{"--frames", "f", "--size", "1281x721"}, 1281, 721, ScaleMode::sharp, Chroma::standard, "", true},
        {{"--at", "2", "--png", "p.png", "--size", "720p", "--scale", "sharp"}, 1280, 720, ScaleMode::sharp,
         Chroma::standard, "", true},
        {{"--video", "v.mkv", "--size", "1281x721", "--chroma", "444"}, 1281, 721, ScaleMode::sharp, Chroma::full,
         "", true},
        {{"--video", "v.mp4", "--chroma", "420", "--preset", "slow", "--no-chapters"}, 0, 0, ScaleMode::sharp,
         Chroma::half, "slow", false},
        {{"--video", "v.mkv", "--video-codec", "libx264rgb", "--preset", "veryslow"}, 0, 0, ScaleMode::sharp,
         Chroma::standard, "veryslow", true},
    };
    for (const Case& c : cases) {
        CaptureOptions options;
        std::string error;
        ASSERT_TRUE(parse(c.args, options, error)) << error;
        EXPECT_EQ(options.width, c.width) << c.args.back();
        EXPECT_EQ(options.height, c.height) << c.args.back();
        EXPECT_EQ(options.scale, c.scale) << c.args.back();
        EXPECT_EQ(options.chroma, c.chroma) << c.args.back();
        EXPECT_EQ(options.preset, c.preset) << c.args.back();
        EXPECT_EQ(options.chapters, c.chapters) << c.args.back();
    }

    // Each side may be at most 8192. Only a lower-case x separates the sides, and leading zeros
    // are refused. A bare number such as "1080" is not a size, while names like "4K" map to
    // 3840x2160.
    struct Size {
        const char* text;
        bool ok;
        int width, height;
    } sizes[] = {
        {"1920x1080", true, 1920, 1080}, {"720p", true, 1280, 720},   {"1440p", true, 2560, 1440},
        {"4K", true, 3840, 2160},        {"8192x8192", true, 8192, 8192}, {"8193x100", false, 0, 0},
        {"1920X1080", false, 0, 0},      {"1920x", false, 0, 0},      {"x1080", false, 0, 0},
        {"0640x480", false, 0, 0},       {"640x480x2", false, 0, 0},  {"1080", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Size& c : sizes) {
        int width = -1, height = -1;
        EXPECT_EQ(parseFrameSize(c.text, width, height), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(width, c.width) << c.text;
            EXPECT_EQ(height, c.height) << c.text;
        }
    }
}

// Places a 640x480 picture in the frame and centres it. Sharp uses the largest whole multiple that
// fits: 1920x1080 takes 2x, 1280x960, at (320, 60). Smooth fills the height at 4:3, giving
// 1440x1080 at x 240, or the full width when the frame is narrower. For 1080x1920 that is
// 1080x810, and the margin of 555 becomes y 554. A frame smaller than 640x480 in either direction
// is refused.
TEST(CaptureArithmetic, PictureLayouts)
{
    struct Case {
        int width, height;
        ScaleMode mode;
        bool ok;
        int x, y, w, h;
    } cases[] = {
        {640, 480, ScaleMode::sharp, true, 0, 0, 640, 480},
        {1920, 1080, ScaleMode::sharp, true, 320, 60, 1280, 960},
        {1920, 1080, ScaleMode::smooth, true, 240, 0, 1440, 1080},
        {3840, 2160, ScaleMode::sharp, true, 640, 120, 2560, 1920},
        {3840, 2160, ScaleMode::smooth, true, 480, 0, 2880, 2160},
        {2560, 1440, ScaleMode::sharp, true, 320, 0, 1920, 1440},
        {1280, 720, ScaleMode::sharp, true, 320, 120, 640, 480},
        {1280, 720, ScaleMode::smooth, true, 160, 0, 960, 720},
        // Odd margins: the offsets round down to even numbers.
        {1283, 723, ScaleMode::sharp, true, 320, 120, 640, 480},
        {1000, 750, ScaleMode::smooth, true, 0, 0, 1000, 750},
        // Narrower than 4:3: full width, the height to the nearest even number.
        {1080, 1920, ScaleMode::smooth, true, 0, 554, 1080, 810},
        {1000, 1000, ScaleMode::sharp, true, 180, 260, 640, 480},
        {639, 480, ScaleMode::sharp, false, 0, 0, 0, 0},
        {1920, 479, ScaleMode::smooth, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Zeroed first, so a refused layout does not leave garbage that a later check could read.
        PictureLayout layout = {};
        ASSERT_EQ(pictureLayout(c.width, c.height, c.mode, layout), c.ok) << c.width << "x" << c.height;
        if (!c.ok)
            continue;
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_EQ(layout.x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(layout.y, c.y) << c.width << "x" << c.height;
        EXPECT_EQ(layout.w, c.w) << c.width << "x" << c.height;
        EXPECT_EQ(layout.h, c.h) << c.width << "x" << c.height;
    }

    struct Format {
        const char* codec;
        Chroma chroma;
        const char* format;
        bool rgb;
    } formats[] = {
        {"libx264", Chroma::standard, "yuv420p", false}, {"libx264", Chroma::full, "yuv444p", false},
        {"libx265", Chroma::standard, "yuv420p", false}, {"libx264rgb", Chroma::full, "rgb24", true},
        {"libx264rgb", Chroma::standard, "rgb24", true}, {"ffv1", Chroma::standard, "", false},
        {"ffv1", Chroma::full, "bgr0", true},            {"ffv1", Chroma::half, "yuv420p", false},
        {"libvpx-vp9", Chroma::full, "yuv444p", false},  {"libvpx-vp9", Chroma::standard, "", false},
    };
    for (const Format& f : formats) {
        // rgb starts as the opposite of the expected answer, so each case proves videoPixelFormat
        // writes it.
        bool rgb = !f.rgb;
        EXPECT_EQ(videoPixelFormat(f.codec, f.chroma, rgb), f.format) << f.codec;
        EXPECT_EQ(rgb, f.rgb) << f.codec;
    }
}

// Each Chapter holds a start frame, an end frame and a scene index, counted from the first frame
// written. The 1000 fps cases place the first scene bound between 7.859 s and 7.860 s. At 5 fps
// from 7 s the frames are 35 to 44. Frames 35 to 39 (7.0 to 7.8 s) belong to scene 0, and frame 40
// (8.0 s) starts scene 1, hence the chapters 0 to 5 and 5 to 10.
TEST(CaptureArithmetic, ChaptersFollowTheScenes)
{
    struct Case {
        std::vector<const char*> args;
        std::vector<Chapter> chapters;
    } cases[] = {
        // The first frame of each scene at 30 fps: the first whose time is at or after the bound.
        {{"--video", "v.mp4", "--fps", "30"},
         {{0, 236, 0}, {236, 473, 1}, {473, 1417, 2}, {1417, 1869, 3}, {1869, 2833, 4}, {2833, 3779, 5},
          {3779, 4724, 6}, {4724, 5196, 7}, {5196, 5722, 8}, {5722, 6450, 9}}},
        // Counted from the first frame written; a scene cut by --from or --to is kept in part.
        {{"--video", "v.mp4", "--fps", "5", "--from", "7", "--to", "9"}, {{0, 5, 0}, {5, 10, 1}}},
        {{"--video", "v.mp4", "--fps", "10", "--from", "20", "--to", "21"}, {{0, 10, 2}}},
        {{"--video", "v.mp4", "--fps", "30", "--from", "3:00"}, {{0, 322, 8}, {322, 1050, 9}}},
        // At 1000 fps a scene starts on the very frame of its bound (the later bounds are compared
        // with the clock in single precision, which keeps 15.742 at or above the bound).
        {{"--video", "v.mp4", "--fps", "1000", "--from", "7.859", "--to", "7.861"}, {{0, 1, 0}, {1, 2, 1}}},
        {{"--video", "v.mp4", "--fps", "1000", "--from", "15.741", "--to", "15.743"}, {{0, 1, 1}, {1, 2, 2}}},
    };
    for (const Case& c : cases) {
        CaptureOptions options;
        std::string error;
        ASSERT_TRUE(parse(c.args, options, error)) << error;
        std::vector<Chapter> chapters = captureChapters(captureFrameRange(options), options.fpsNum, options.fpsDen);
        // c.args[3] is the --fps value, present in every case here.
        ASSERT_EQ(chapters.size(), c.chapters.size()) << c.args[3];
        for (size_t i = 0; i < chapters.size(); ++i) {
            EXPECT_EQ(chapters[i].start, c.chapters[i].start) << c.args[3] << " chapter " << i;
            EXPECT_EQ(chapters[i].end, c.chapters[i].end) << c.args[3] << " chapter " << i;
            EXPECT_EQ(chapters[i].scene, c.chapters[i].scene) << c.args[3] << " chapter " << i;
        }
    }
    // An empty range, first equal to end, yields no chapters at all.
    EXPECT_TRUE(captureChapters({5, 5}, 30, 1).empty());

    // Writes the ffmpeg metadata text with one [CHAPTER] block per chapter. TIMEBASE is den/num,
    // one frame's length, so START and END are frame numbers as they stand. Each title comes from
    // the scene index.
    EXPECT_EQ(chapterMetadata({{0, 5, 0}, {5, 10, 1}}, 60000, 1001),
              ";FFMETADATA1\n"
              "[CHAPTER]\nTIMEBASE=1001/60000\nSTART=0\nEND=5\ntitle=logo glow\n"
              "[CHAPTER]\nTIMEBASE=1001/60000\nSTART=5\nEND=10\ntitle=mystic zoom\n");
    // With no chapters only the header line remains.
    EXPECT_EQ(chapterMetadata({}, 30, 1), ";FFMETADATA1\n");
}

// The audio sample for a frame is frame × den × rate / num, rounded to the nearest sample. Frame 1
// at 60000/1001 and 44100 Hz is 735.7, so 736. Frame 3 at 48000 Hz is 2402.4, so 2402. The last
// frame at 30 fps, 6450, is 215 s × 44100 = 9481500.
TEST(CaptureArithmetic, AudioFollowsFrameTimes)
{
    struct Case {
        int64_t frame, num, den, rate, sample;
    } cases[] = {
        {0, 60, 1, 44100, 0},          {30, 30, 1, 44100, 44100},    {1, 60, 1, 44100, 735},
        {1, 60000, 1001, 44100, 736},  {6450, 30, 1, 44100, 9481500}, {3, 60000, 1001, 48000, 2402},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameSample(c.frame, c.num, c.den, c.rate), c.sample) << c.frame << " at " << c.num;
    // A track loops end to start with nothing in between.
    struct Loop {
        // The sample within the track is the show sample modulo the track length: 250 in a
        // 100-sample track is 50. An empty track gives 0 instead of dividing by zero.
        int64_t show, total, sample;
    } loops[] = {{0, 100, 0}, {99, 100, 99}, {100, 100, 0}, {250, 100, 50}, {5, 0, 0}};
    for (const Loop& l : loops)
        EXPECT_EQ(loopedSample(l.show, l.total), l.sample) << l.show;
}

// progressLine takes frames done, the total, seconds elapsed and the bar width. The bar shows '#'
// for the fraction done, and the count is padded to the total's width. The rate is done over
// elapsed, 50 / 10 s = 5.0 fps, and the time left is the rest over that rate: 50 / 5 = 10 s. With
// nothing elapsed the time left shows dashes. Past the total the bar is full and the time left is
// dropped. 5000 frames in 100 s is 50 fps, so the 1450 left take 29 s.
TEST(CaptureArithmetic, ProgressAndTimes)
{
    std::string start = progressLine(0, 100, 0.0, 10);
    EXPECT_EQ(start.substr(0, 12), "[----------]");
    EXPECT_NE(start.find("  0/100 frames"), std::string::npos) << start;
    EXPECT_NE(start.find("--:-- left"), std::string::npos) << start;
    std::string half = progressLine(50, 100, 10.0, 10);
    EXPECT_EQ(half.substr(0, 12), "[#####-----]");
    EXPECT_NE(half.find("5.0 fps"), std::string::npos) << half;
    EXPECT_NE(half.find("0:10 left"), std::string::npos) << half;
    std::string done = progressLine(120, 100, 60.0, 10);
    EXPECT_EQ(done.substr(0, 12), "[##########]");
    EXPECT_EQ(done.find("left"), std::string::npos) << done;
    EXPECT_NE(progressLine(10, 6450, 1.0, 10).find("10/6450 frames"), std::string::npos);
    EXPECT_NE(progressLine(5000, 6450, 100.0, 10).find("0:29 left"), std::string::npos);

    // Show times are given in microseconds and printed as minutes, two-digit seconds and
    // milliseconds. A rate with denominator 1 prints as a whole number, otherwise as the ratio.
    EXPECT_EQ(formatShowTime(0), "0:00.000");
    EXPECT_EQ(formatShowTime(215000000), "3:35.000");
    EXPECT_EQ(formatShowTime(62500000), "1:02.500");
    EXPECT_EQ(formatFrameRate(30, 1), "30");
    EXPECT_EQ(formatFrameRate(60000, 1001), "60000/1001");
}
