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
        int64_t num = -1, den = -1;
        EXPECT_EQ(parseFrameRate(c.text, num, den), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(num, c.num) << c.text;
            EXPECT_EQ(den, c.den) << c.text;
        }
    }
}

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
        EXPECT_EQ(parseShowTime(c.text, micros), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(micros, c.micros) << c.text;
        }
    }
}

// Parses an argument list given as one vector (program name first).
static bool parse(std::vector<const char*> args, CaptureOptions& options, std::string& error)
{
    args.insert(args.begin(), "lasiko-capture");
    return parseCaptureOptions(int(args.size()), const_cast<char**>(args.data()), options, error);
}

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
    for (const Case& c : cases) {
        CaptureOptions options;
        std::string error;
        ASSERT_TRUE(parse(c.args, options, error)) << error;
        FrameRange range = captureFrameRange(options);
        EXPECT_EQ(range.first, c.first) << c.args[1];
        EXPECT_EQ(range.end, c.end) << c.args[1];
    }
}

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
    };
    for (const Case& c : cases) {
        CaptureOptions options;
        std::string error;
        EXPECT_FALSE(parse(c.args, options, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
    }
}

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
    EXPECT_TRUE(parse({"--video", "v.mp4", "--help"}, options, error));
    EXPECT_TRUE(options.help);
}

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
        int64_t show, total, sample;
    } loops[] = {{0, 100, 0}, {99, 100, 99}, {100, 100, 0}, {250, 100, 50}, {5, 0, 0}};
    for (const Loop& l : loops)
        EXPECT_EQ(loopedSample(l.show, l.total), l.sample) << l.show;
}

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

    EXPECT_EQ(formatShowTime(0), "0:00.000");
    EXPECT_EQ(formatShowTime(215000000), "3:35.000");
    EXPECT_EQ(formatShowTime(62500000), "1:02.500");
    EXPECT_EQ(formatFrameRate(30, 1), "30");
    EXPECT_EQ(formatFrameRate(60000, 1001), "60000/1001");
}
