// program_test.cpp -- lasiko-capture run as a program: its errors and statuses, short
// captures of the real show (frames, stills, video with the soundtrack), write failures
// and interruption.
#include "app/png.h"
#include "tests/support/gltest.h"
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The result of one finished run of the program, which finish() builds from the wait status and
// the whole stderr file.
struct Outcome {
    int status;          // exit status, or 128 + signal
    std::string errors;  // standard error
};

// Starts lasiko-capture with `args`; PATH replaced when `path` is given; files no larger
// than `fileLimit` bytes when it is not 0 (a disk that fills up, as far as writing goes).
pid_t start(const std::vector<std::string>& args, const std::string& errorsFile, const char* path = nullptr,
            long fileLimit = 0)
{
    // The child sets up its streams, environment and limits and then replaces itself with the
    // program. The parent gets the pid back without waiting, so callers can signal the run before
    // calling finish().
    pid_t pid = fork();
    if (pid == 0) {
        // Standard error goes to a file truncated for this run, so finish() reads only this run's
        // messages.
        int fd = open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        // Standard output is thrown away: the tests look only at the exit status, the messages and
        // the files written.
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        // This runs in the child after fork, so the test process keeps its own PATH. execv does
        // not search PATH for the program, so the new value only affects what the program itself
        // looks up.
        if (path)
            setenv("PATH", path, 1);
        // The soft and hard limits are both set, so the program cannot raise them again.
        if (fileLimit) {
            // Any write past fileLimit bytes in any single file fails.
            struct rlimit limit = {rlim_t(fileLimit), rlim_t(fileLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
            // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing
            // the process. That lets the program report the failure itself.
            signal(SIGXFSZ, SIG_IGN);
        }
        std::vector<char*> argv;
        // argv[0] is the executable path itself, followed by `args` in order.
        argv.push_back(const_cast<char*>(LASIKO_CAPTURE_EXE));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv needs the argument array to end with a null pointer.
        argv.push_back(nullptr);
        execv(LASIKO_CAPTURE_EXE, argv.data());
        // This is reached only if execv failed. _exit leaves the child without running the test
        // process's exit handlers or flushing its copied buffers, and 127 is the status the test
        // then sees.
        _exit(127);
    }
    return pid;
}

// Waits for the run started by start() and collects its status and everything it wrote to standard
// error.
Outcome finish(pid_t pid, const std::string& errorsFile)
{
    int status = 0;
    // Blocks until the child ends, whether it exits or is killed by a signal.
    waitpid(pid, &status, 0);
    std::ifstream in(errorsFile);
    std::stringstream text;
    text << in.rdbuf();
    // A run ended by a signal reports 128 plus the signal number, as shells do. For example,
    // SIGTERM (15) gives 143, which InterruptedVideoIsPlayable expects.
    return {WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status), text.str()};
}

// A fresh, empty folder for one test's files.
fs::path workFolder(const char* name)
{
    // Every test writes under capture-test-out in the current directory.
    fs::path folder = fs::current_path() / "capture-test-out" / name;
    // The folder is emptied first so that files from an earlier run cannot satisfy an existence
    // check or a file count.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Runs the program to completion and returns its outcome; runs are strictly sequential.
Outcome run(const std::vector<std::string>& args, const char* path = nullptr, long fileLimit = 0)
{
    // One stderr file per test process, named by its pid. It is truncated by each run and read
    // before the next run, so sequential runs can share it.
    std::string errors = (fs::current_path() / "capture-test-out" /
                          ("stderr-" + std::to_string(getpid()) + ".txt")).string();
    // The parent is created here because run() may be called before any workFolder(), for example
    // for --help.
    fs::create_directories(fs::path(errors).parent_path());
    return finish(start(args, errors, path, fileLimit), errors);
}

// The presence of data/lapio stands for the whole show data; the tests that need it skip without
// it.
bool haveData()
{
    return fs::is_directory(fs::path(testDataRoot()) / "data" / "lapio");
}

bool haveFfmpeg()
{
    // Both tools must answer; each video test needs ffmpeg to check the output and ffprobe to read
    // fields.
    return std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") == 0;
}

// Returns everything the shell command writes to standard output, or "" if popen fails. The
// command's exit status is ignored, so callers judge by the text alone.
std::string commandOutput(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char chunk[4096];
    size_t got;
    // fread returns 0 at end of output, which ends the loop.
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        text.append(chunk, got);
    pclose(pipe);
    return text;
}

// Returns the RGB bytes of a 640x480 PNG, or an empty vector if the file cannot be read or has
// another size. A size check on the result therefore catches both cases.
std::vector<uint8_t> readPicture(const fs::path& file)
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // The rgb vector filled by a failed or wrong-sized read is dropped along with it.
    if (!readPngRgb(file.c_str(), width, height, rgb) || width != 640 || height != 480)
        return {};
    return rgb;
}

// One value of a stream of a media file, e.g. streamField(f, "a:0", "duration").
std::string streamField(const fs::path& file, const char* stream, const char* field)
{
    // ffprobe prints only the requested field of the selected stream as bare CSV. The file name is
    // put in single quotes for the shell.
    std::string text = commandOutput("ffprobe -v error -select_streams " + std::string(stream) +
                                     " -show_entries stream=" + field + " -of csv=p=0 '" + file.string() + "'");
    // Trailing newlines and commas are stripped so the value compares equal to a bare string such
    // as "h264" or "10".
    while (!text.empty() && (text.back() == '\n' || text.back() == ','))
        text.pop_back();
    return text;
}

// Interleaved 16-bit samples of a media file's first audio stream, as decoded by ffmpeg.
std::vector<int16_t> decodedAudio(const fs::path& file)
{
    // Decodes the first audio stream to raw signed 16-bit little-endian samples on standard
    // output.
    std::string bytes = commandOutput("ffmpeg -v error -i '" + file.string() + "' -map 0:a:0 -f s16le -");
    // Two bytes per sample; an odd trailing byte would be dropped by the division.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// `count` samples per channel of the soundtrack from sample `first` on, by libvorbisfile.
std::vector<int16_t> soundtrackSamples(int64_t first, int64_t count, int& channels, int& rate)
{
    // The soundtrack is always read from the test data root, not from a test's own copy.
    std::string path = (fs::path(testDataRoot()) / "data" / "driftsong.ogg").string();
    OggVorbis_File file;
    std::vector<int16_t> samples;
    // ov_fopen returns 0 on success. On failure this returns no samples and leaves `channels` and
    // `rate` untouched, so callers start them at 0 and check channels > 0.
    if (ov_fopen(path.c_str(), &file) != 0)
        return samples;
    channels = ov_info(&file, -1)->channels;
    rate = int(ov_info(&file, -1)->rate);
    // The seek position counts samples per channel, so `first` equal to `rate` is one second in.
    ov_pcm_seek(&file, first);
    // Interleaved storage holds count times channels samples; for example, 22050 stereo frames
    // take 44100 int16 values.
    samples.resize(size_t(count * channels));
    char* at = reinterpret_cast<char*>(samples.data());
    // `left` counts bytes still wanted, two per 16-bit sample.
    long left = long(samples.size() * 2);
    int section;
    while (left > 0) {
        // ov_read is asked for little-endian (0), 16-bit (2), signed (1) samples, at most 4096
        // bytes per call, written straight into the vector.
        long got = ov_read(&file, at, int(left > 4096 ? 4096 : left), 0, 2, 1, &section);
        // 0 means end of stream and a negative value an error; either way the samples read so far
        // are kept.
        if (got <= 0)
            break;
        at += got;
        left -= got;
    }
    ov_clear(&file);
    // Drops the unfilled tail, so a soundtrack that ends early yields fewer samples. For example,
    // 1000 bytes left removes 500 samples.
    samples.resize(samples.size() - size_t(left / 2));
    return samples;
}

// An RGB picture of any size, rows top to bottom and three bytes per pixel; an empty rgb means it
// could not be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Pointer to a pixel's three bytes, with no bounds check. For example, (2,1) in a 640-wide
    // picture is at byte (1*640+2)*3 = 1926.
    const uint8_t* at(int x, int y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
};

// Unlike readPicture, this accepts any size. On failure the rgb is cleared, while width and height
// keep whatever readPngRgb left in them.
Picture readAnyPicture(const fs::path& file)
{
    Picture p;
    if (!readPngRgb(file.c_str(), p.width, p.height, p.rgb))
        p.rgb.clear();
    return p;
}

// The video's frames decoded to RGB, each width x height.
std::vector<Picture> decodedFrames(const fs::path& video, int width, int height)
{
    // Decodes every video stream to packed 24-bit RGB, frames back to back.
    std::string bytes = commandOutput("ffmpeg -v error -i '" + video.string() + "' -map 0:v -f rawvideo -pix_fmt rgb24 -");
    std::vector<Picture> frames;
    // Bytes per frame; for example, 1920x1080 gives 6,220,800.
    size_t size = size_t(width) * height * 3;
    // Only whole frames are kept; a short remainder at the end is ignored.
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        frames.push_back({width, height, std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at + size))});
    return frames;
}

// The chapters ffprobe lists, as "start end title" lines with times in milliseconds.
std::string chapterList(const fs::path& video)
{
    // ffprobe prints one CSV line per chapter.
    std::string text = commandOutput("ffprobe -v error -show_chapters -of csv=p=0 '" + video.string() + "'");
    // Each line: id,time_base,start,start_time,end,end_time,title
    std::string list;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ','))
            fields.push_back(field);
        // Lines with fewer than seven fields are skipped. A title containing a comma would be
        // split, and only its first part would be kept.
        if (fields.size() < 7)
            continue;
        // snprintf truncates an entry longer than the buffer instead of overflowing it.
        char entry[160];
        // start_time and end_time are in seconds and %.0f rounds them to milliseconds. For
        // example, 0.400000 becomes 400, giving lines such as "0 400 logo glow".
        std::snprintf(entry, sizeof entry, "%.0f %.0f %s\n", std::atof(fields[3].c_str()) * 1000,
                      std::atof(fields[5].c_str()) * 1000, fields[6].c_str());
        list += entry;
    }
    return list;
}

// Largest difference of a picture's channels from black over a rectangle.
int brightestIn(const Picture& p, int x0, int y0, int x1, int y1)
{
    // The rectangle is half-open, [x0,x1) by [y0,y1). A result of 0 means every channel of every
    // pixel in it is 0.
    int most = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                most = std::max(most, int(p.at(x, y)[c]));
    return most;
}


// GTEST_SKIP returns from the enclosing function, so this must be used directly in a test body;
// do/while(0) makes it a single statement.
#define NEED_SHOW()                                                                         \
    do {                                                                                    \
        if (!haveData())                                                                    \
            GTEST_SKIP() << "no data/ in " << testDataRoot() << " (the build makes it)";     \
    } while (0)

}  // namespace

// Each case is a command line the program must refuse. Status 2 is expected for bad arguments and
// 1 for missing data, tools or output places; each check is a substring of the messages.
TEST(CaptureProgram, RefusesWhatItCannotDo)
{
    fs::path folder = workFolder("refusals");
    fs::path emptyPath = folder / "empty-path";
    // An empty folder used as PATH, so the program finds no ffmpeg to run.
    fs::create_directories(emptyPath);
    std::string root = testDataRoot();
    struct Case {
        std::vector<std::string> args;
        const char* path;  // PATH for the run, null to keep it
        int status;
        std::string message;
    } cases[] = {
        {{}, nullptr, 2, "usage: lasiko-capture"},
        {{"--frobnicate"}, nullptr, 2, "unknown argument '--frobnicate'"},
        {{"--video", "a.mp4", "--fps", "0"}, nullptr, 2, "--fps: '0'"},
        {{"--at", "12"}, nullptr, 2, "--at needs --png"},
        {{"--video", "a.mp4", "--from", "20", "--to", "10"}, nullptr, 2, "--to must be later than --from"},
        {{"--video", (folder / "a.mp4").string(), "--data", (folder / "nowhere").string()}, nullptr, 1,
         "no data/ folder in"},
        {{"--frames", (folder / "f").string(), "--data", folder.string()}, nullptr, 1,
         "no data/ folder in " + folder.string()},
        {{"--video", (folder / "a.mp4").string(), "--data", root}, emptyPath.c_str(), 1,
         "install the Debian package \"ffmpeg\""},
        {{"--video", (folder / "missing" / "a.mp4").string(), "--data", root}, nullptr, 1,
         "does not exist"},
        {{"--video", folder.string(), "--data", root}, nullptr, 1, "it is a folder"},
        {{"--at", "1", "--png", (folder / "missing" / "p.png").string(), "--data", root}, nullptr, 1,
         "does not exist"},
    };
    // Every case is run even after a failure; the expected message is printed with the errors to
    // show which case it was.
    for (const Case& c : cases) {
        Outcome outcome = run(c.args, c.path);
        EXPECT_EQ(outcome.status, c.status) << c.message << "\n" << outcome.errors;
        EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << outcome.errors;
    }
    // The --frames case fails its data check, and its folder must not exist afterwards.
    EXPECT_FALSE(fs::exists(folder / "f")) << "nothing is made before the checks pass";
    // Standard output goes to /dev/null, so for --help only the exit status is checked.
    Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
}

// A data folder with data/lapio and a single file in it must be refused, with the missing files
// named.
TEST(CaptureProgram, IncompleteDataIsNamed)
{
    fs::path folder = workFolder("incomplete");
    fs::create_directories(folder / "data" / "lapio");
    std::ofstream(folder / "data" / "wis.jpg") << "x";
    // --data points at the incomplete folder, so the check runs against it.
    Outcome outcome = run({"--at", "1", "--png", (folder / "p.png").string(), "--data", folder.string()});
    EXPECT_EQ(outcome.status, 1);
    // Only the start of the list of missing files is matched; the list ends with "and".
    EXPECT_NE(outcome.errors.find("missing data/rederovu.jpg, data/z0_m.jpg, data/qel-logo.jpg and "),
              std::string::npos)
        << outcome.errors;
    // The refused still must not have been written.
    EXPECT_FALSE(fs::exists(folder / "p.png"));

    // The command the message names makes exactly that folder's data/, as written.
    size_t quote = outcome.errors.find("again with '");
    // The message must name a command, quoted after "again with '" and ending at "'\n".
    ASSERT_NE(quote, std::string::npos) << outcome.errors;
    quote += std::strlen("again with '");
    // The command is cut out between the opening quote and the closing quote at the end of its
    // line.
    std::string command = outcome.errors.substr(quote, outcome.errors.find("'\n", quote) - quote);
    EXPECT_NE(command.find("lasiko-makedata"), std::string::npos) << command;
    // Running the named command must succeed and fill this same folder's data/, which the checks
    // below prove with two of its files.
    ASSERT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
    EXPECT_TRUE(fs::is_regular_file(folder / "data" / "rederovu.jpg")) << command;
    EXPECT_TRUE(fs::is_regular_file(folder / "data" / "driftsong.ogg")) << command;
}

// A copy of the real data/ with one file taken away (or spoilt): the check before the show
// names it. Pictures are needed (the show stops without one); a mesh or the soundtrack only
// earns a warning, except that a video without its soundtrack is refused.
TEST(CaptureProgram, DataCheckNamesAMissingMeshOrSoundtrack)
{
    // The cases show how each kind of missing or spoilt file is treated, for stills and for
    // videos.
    NEED_SHOW();
    struct Case {
        const char* name;
        const char* file;     // taken away, or spoilt when `spoil`
        bool spoil;
        bool video;
        int status;
        std::string message;
    } cases[] = {
        {"mesh-still", "data/torni.3ds", false, false, 0, "warning: missing data/torni.3ds: the show plays on without that mesh"},
        {"mesh-video", "data/kiere.3ds", false, true, 0, "warning: missing data/kiere.3ds"},
        {"song-still", "data/driftsong.ogg", false, false, 0, "warning: missing data/driftsong.ogg: the show plays on silent"},
        {"song-video", "data/driftsong.ogg", false, true, 1, "missing data/driftsong.ogg), so the video would be silent"},
        {"song-spoilt", "data/driftsong.ogg", true, true, 1, "data/driftsong.ogg cannot be decoded as Ogg Vorbis"},
        {"picture", "data/lapio/lapio28.jpg", false, false, 1, "is incomplete (missing data/lapio/lapio28.jpg)"},
    };
    // Video cases without ffmpeg are skipped one by one so that the still cases still run; the
    // skip is reported after the loop.
    bool videoSkipped = false;
    for (const Case& c : cases) {
        // Failures inside the loop carry the case name.
        SCOPED_TRACE(c.name);
        if (c.video && !haveFfmpeg()) {
            videoSkipped = true;
            continue;
        }
        fs::path root = workFolder(c.name);
        // Each case gets its own full copy of data/, so removing a file never touches the shared
        // data or another case.
        fs::copy(fs::path(testDataRoot()) / "data", root / "data", fs::copy_options::recursive);
        fs::remove(root / c.file);
        // The spoilt soundtrack exists but holds text, so it is present yet cannot be decoded.
        if (c.spoil)
            std::ofstream(root / c.file) << "not a sound";
        // The output file only tells the program what to make; its extension matches the mode.
        fs::path output = root / (c.video ? "out.mkv" : "out.png");
        std::vector<std::string> args = {"--data", root.string(), "--fps", "10"};
        // Video cases use ffv1 and flac up to 0.2 s at 10 fps; still cases ask for one PNG at 0.1
        // s.
        for (const std::string& a : c.video ? std::vector<std::string>{"--video", output.string(), "--to", "0.2",
                                                                       "--video-codec", "ffv1", "--audio-codec", "flac"}
                                            : std::vector<std::string>{"--at", "0.1", "--png", output.string()})
            args.push_back(a);
        Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, c.status) << outcome.errors;
        EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << outcome.errors;
        // Output exists exactly when the run succeeded, so a refused run leaves nothing behind.
        EXPECT_EQ(fs::exists(output), c.status == 0);
        // Whatever is missing, the way to make it again names this folder.
        if (!c.spoil) {
            // A spoilt file is not missing, so only the missing-file cases must name
            // lasiko-makedata with this folder.
            EXPECT_NE(outcome.errors.find("lasiko-makedata " + root.string()), std::string::npos) << outcome.errors;
        }
    }
    // The still cases have been checked by now, so skipping only marks that the video ones were
    // not run.
    if (videoSkipped)
        GTEST_SKIP() << "no ffmpeg: the --video cases were not run";
}

// --frames at a path that cannot become a folder says why, as the system puts it.
TEST(CaptureProgram, FramesFolderThatCannotBeMadeSaysWhy)
{
    // Both cases must fail with status 1 and explain the system error.
    NEED_SHOW();
    fs::path folder = workFolder("frames-in-the-way");
    // A regular file that blocks making a folder at its path or below it.
    std::ofstream(folder / "plain") << "x";
    struct Case {
        fs::path frames;
        std::string message;
    } cases[] = {
        {folder / "plain", "cannot make the folder " + (folder / "plain").string() +
                               ": File exists (it is a file, not a folder)"},
        {folder / "plain" / "sub", "cannot make the folder " + (folder / "plain" / "sub").string() +
                                       ": File exists (" + (folder / "plain").string() + " is a file, not a folder)"},
    };
    // In the first case the path itself is the file; in the second a parent is, and the message
    // must name that parent.
    for (const Case& c : cases) {
        Outcome outcome = run({"--frames", c.frames.string(), "--to", "0.1", "--data", testDataRoot()});
        EXPECT_EQ(outcome.status, 1) << outcome.errors;
        EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << outcome.errors;
    }
}

// At 10 fps, frame k shows show time k/10 s and is written as frame%06d.png with k unchanged. The
// test checks that output is exact, repeatable and independent of where the capture starts.
TEST(CaptureProgram, ShortCaptureIsExactAndRepeatable)
{
    NEED_SHOW();
    fs::path folder = workFolder("frames");
    std::string root = testDataRoot();
    // 0 to 2 s at 10 fps gives 20 frames, frame000000 to frame000019, and the summary must say so.
    Outcome first = run({"--frames", (folder / "a").string(), "--fps", "10", "--to", "2", "--data", root});
    ASSERT_EQ(first.status, 0) << first.errors;
    EXPECT_NE(first.errors.find("20 frames"), std::string::npos) << first.errors;
    // A second identical capture into another folder, compared byte for byte below.
    Outcome again = run({"--frames", (folder / "b").string(), "--fps", "10", "--to", "2", "--data", root});
    ASSERT_EQ(again.status, 0) << again.errors;
    // The test expects the still at 1.55 s to equal frame000015, the frame of the latest tick (1.5
    // s) that is not after it.
    Outcome still = run({"--at", "1.55", "--png", (folder / "still.png").string(), "--fps", "10", "--data", root});
    ASSERT_EQ(still.status, 0) << still.errors;
    // From 1.5 to 2 s gives frames 15 to 19, which keep their numbers from time zero.
    Outcome late = run({"--frames", (folder / "c").string(), "--fps", "10", "--from", "1.5", "--to", "2",
                        "--data", root});
    ASSERT_EQ(late.status, 0) << late.errors;

    // Counting the folder's entries proves no extra files beside the 20 frames.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder / "a")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 20);
    bool anyLight = false;
    for (int k = 0; k < 20; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%06d.png", k);
        std::vector<uint8_t> a = readPicture(folder / "a" / name);
        // The readPicture size check covers both an unreadable file and a wrong size.
        ASSERT_EQ(a.size(), size_t(640 * 480 * 3)) << name << " is not a 640x480 picture";
        EXPECT_TRUE(a == readPicture(folder / "b" / name)) << name << " differs between two captures";
        // Any byte above 16 counts as light; all-dark frames would mean the picture was never read
        // back.
        for (uint8_t v : a)
            anyLight = anyLight || v > 16;
        // A capture from 1.5 s renders the earlier frames too, so its frames are the same pictures.
        if (k >= 15) {
            EXPECT_TRUE(a == readPicture(folder / "c" / name)) << name << " differs when captured from 1.5 s";
        } else {
            EXPECT_FALSE(fs::exists(folder / "c" / name)) << name << " lies before --from";
        }
    }
    EXPECT_TRUE(anyLight) << "every frame is black: the picture was not read back";
    // Both reads go through the 640x480 check, so two failed reads would compare equal as empty
    // vectors only if both files were unreadable.
    EXPECT_TRUE(readPicture(folder / "still.png") == readPicture(folder / "a" / "frame000015.png"))
        << "the still at 1.55 s is not frame 15 of the capture";
}

// A lossless capture from 1 to 2.5 s at 10 fps must hold the same 15 frames as the PNGs (numbered
// 10 to 24) and exactly the soundtrack samples for that time.
TEST(CaptureProgram, VideoHoldsTheFramesAndTheSoundtrack)
{
    NEED_SHOW();
    if (!haveFfmpeg())
        GTEST_SKIP() << "no ffmpeg";
    fs::path folder = workFolder("video");
    std::string root = testDataRoot();
    // Lossless video and audio, so both can be compared exactly with what was rendered and decoded.
    fs::path video = folder / "show.mkv";
    Outcome outcome = run({"--video", video.string(), "--frames", (folder / "f").string(), "--video-codec", "ffv1",
                           "--audio-codec", "flac", "--fps", "10", "--from", "1", "--to", "2.5", "--data", root});
    // ASSERT ends the test on failure, since the checks below need the files.
    ASSERT_EQ(outcome.status, 0) << outcome.errors;

    // Every frame of the video as raw RGB.
    std::string frames = commandOutput("ffmpeg -v error -i '" + video.string() + "' -f rawvideo -pix_fmt rgb24 -");
    // 15 frames of 640x480x3 bytes make 13,824,000 bytes.
    ASSERT_EQ(frames.size(), size_t(15 * 640 * 480 * 3)) << "the video does not hold 15 frames";
    for (int k = 0; k < 15; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%06d.png", 10 + k);
        std::vector<uint8_t> png = readPicture(folder / "f" / name);
        ASSERT_FALSE(png.empty()) << name;
        // Video frame k starts at k times one picture's size, 921,600 bytes, and must match PNG
        // frame 10+k.
        EXPECT_EQ(std::memcmp(png.data(), frames.data() + size_t(k) * png.size(), png.size()), 0)
            << "video frame " << k << " is not " << name;
    }

    int channels = 0, rate = 0;
    // Reads one sample only to learn the soundtrack's channel count and rate.
    std::vector<int16_t> expected = soundtrackSamples(0, 1, channels, rate);
    ASSERT_GT(channels, 0) << "data/driftsong.ogg cannot be decoded";
    EXPECT_EQ(streamField(video, "a:0", "codec_name"), "flac");
    std::vector<int16_t> audio = decodedAudio(video);
    // Show time 0 is the soundtrack's first sample, so the range from 1 s starts one second in.
    expected = soundtrackSamples(rate, int64_t(rate) * 3 / 2, channels, rate);
    ASSERT_EQ(audio.size(), expected.size()) << "the audio is not 1.5 s long";
    // flac is lossless, so the decoded audio must equal libvorbisfile's samples exactly.
    EXPECT_TRUE(audio == expected) << "the audio is not the soundtrack from 1 s on";
}

// Without codec options the MP4 must hold H.264 in yuv420p and AAC audio that lines up with the
// soundtrack.
TEST(CaptureProgram, DefaultVideoIsH264WithAacInStep)
{
    NEED_SHOW();
    if (!haveFfmpeg())
        GTEST_SKIP() << "no ffmpeg";
    fs::path folder = workFolder("mp4");
    fs::path video = folder / "show.mp4";
    Outcome outcome = run({"--video", video.string(), "--fps", "10", "--to", "1", "--data", testDataRoot()});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(streamField(video, "v:0", "codec_name"), "h264");
    EXPECT_EQ(streamField(video, "v:0", "pix_fmt"), "yuv420p");
    // 1 s at 10 fps is 10 frames.
    EXPECT_EQ(streamField(video, "v:0", "nb_frames"), "10");
    EXPECT_EQ(streamField(video, "a:0", "codec_name"), "aac");
    // The audio duration may differ from 1 s by at most 30 ms.
    EXPECT_NEAR(std::atof(streamField(video, "a:0", "duration").c_str()), 1.0, 0.03);

    // AAC is lossy and adds a priming delay that the container's edit list takes away
    // again: the decoded start should follow the soundtrack's closely, at lag 0.
    int channels = 0, rate = 0;
    // 22050 samples per channel from the soundtrack's start.
    std::vector<int16_t> expected = soundtrackSamples(0, 22050, channels, rate);
    std::vector<int16_t> audio = decodedAudio(video);
    ASSERT_GE(audio.size(), expected.size());
    // Normalised correlation of the soundtrack against the decoded audio shifted by `lag` samples
    // per channel. It starts at interleaved index 4096, and stops where the shift would pass the
    // soundtrack's length.
    auto correlation = [&](int lag) {
        double sum = 0, a2 = 0, b2 = 0;
        for (size_t i = 4096; i + size_t(std::abs(lag) * channels) < expected.size(); ++i) {
            double a = expected[i];
            // The lag is scaled by the channel count to move whole frames of interleaved samples.
            double b = audio[i + lag * channels];
            sum += a * b;
            a2 += a * a;
            b2 += b * b;
        }
        // Silence on either side gives 0 instead of dividing by zero.
        return a2 > 0 && b2 > 0 ? sum / std::sqrt(a2 * b2) : 0.0;
    };
    double atZero = correlation(0);
    EXPECT_GT(atZero, 0.9) << "the video's audio does not start with the soundtrack";
    // Shifts of 64 and 1024 samples either way must each fit worse than no shift, so the best
    // alignment is at lag 0.
    for (int lag : {-1024, -64, 64, 1024})
        EXPECT_LT(correlation(lag), atZero) << "the audio fits better shifted by " << lag << " samples";
}

// Writes that run out of space must end the run with status 1 and a message naming what could not
// be written.
TEST(CaptureProgram, WriteFailuresAreReported)
{
    NEED_SHOW();
    fs::path folder = workFolder("full");
    std::string root = testDataRoot();
    // Writing to /dev/full fails with "No space left on device", which the message must repeat as
    // the system gives it.
    Outcome still = run({"--at", "0.5", "--png", "/dev/full", "--data", root});
    EXPECT_EQ(still.status, 1);
    EXPECT_NE(still.errors.find("cannot write /dev/full: No space left on device"), std::string::npos)
        << still.errors;

    // Files may grow to 16 KiB only: a frame (and soon the video) goes past it.
    Outcome frames = run({"--frames", (folder / "f").string(), "--fps", "10", "--to", "2", "--data", root},
                         nullptr, 16384);
    // The frames run used a 16,384-byte limit per file; the message must name the frames folder.
    EXPECT_EQ(frames.status, 1);
    EXPECT_NE(frames.errors.find("cannot write " + (folder / "f").string()), std::string::npos) << frames.errors;
    // Resource limits carry over to processes the program starts, so the video run is limited too;
    // its message must mention ffmpeg.
    if (haveFfmpeg()) {
        Outcome video = run({"--video", (folder / "v.mkv").string(), "--audio-codec", "pcm_s16le", "--fps", "10",
                             "--to", "2", "--data", root},
                            nullptr, 16384);
        EXPECT_EQ(video.status, 1);
        EXPECT_NE(video.errors.find("ffmpeg"), std::string::npos) << video.errors;
        // The success summary must not appear when the run failed.
        EXPECT_EQ(video.errors.find(" frames (0:00.000 to"), std::string::npos) << "a failure is not a success";
    }
}

// Each case stops a 60 s video capture with a signal after it has started writing. The file must
// still decode cleanly, with its audio, chapters and duration matching the frames it holds.
TEST(CaptureProgram, InterruptedVideoIsPlayable)
{
    NEED_SHOW();
    if (!haveFfmpeg())
        GTEST_SKIP() << "no ffmpeg";
    fs::path folder = workFolder("interrupted");
    int channels = 0, rate = 0;
    // Learns the soundtrack's channels and rate for turning sample counts into seconds.
    soundtrackSamples(0, 1, channels, rate);
    ASSERT_GT(channels, 0) << "data/driftsong.ogg cannot be decoded";
    struct Case {
        int stop;
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {SIGINT, "stopped-int.mkv", {"--audio-codec", "flac"}},
        {SIGTERM, "stopped-term.mkv", {"--audio-codec", "flac"}},
        // Scaled, H.264 and AAC in MP4, whose chapters (planned to 60 s) would otherwise make
        // the file look a minute long.
        {SIGINT, "stopped-int.mp4", {"--size", "1080p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int stop = c.stop;
        fs::path video = folder / c.name;
        // Each case keeps its own stderr file inside the test folder.
        std::string errors = (folder / (std::string("stderr-") + c.name)).string();
        std::vector<std::string> args = {"--video", video.string(), "--fps", "10", "--to", "60",
                                         "--data", testDataRoot()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Started without waiting, so the test can signal it mid-capture.
        pid_t pid = start(args, errors);
        // ffmpeg makes the file once the first frame reaches it; give it a few more.
        for (int i = 0; i < 600 && !(fs::exists(video) && fs::file_size(video) > 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The loop above waited up to 600 x 100 ms for a non-empty file; 1.5 s more lets several
        // frames arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        kill(pid, stop);
        Outcome outcome = finish(pid, errors);
        // The program must end by the signal itself, seen as 128 plus its number.
        EXPECT_EQ(outcome.status, 128 + stop) << outcome.errors;
        EXPECT_NE(outcome.errors.find("interrupted"), std::string::npos) << outcome.errors;
        // Frames counted by decoding them shrunk to 8x6 grey; the audio by its samples.
        std::string frames = commandOutput("ffmpeg -v error -i '" + video.string() +
                                           "' -map 0:v -vf scale=8:6 -f rawvideo -pix_fmt gray -");
        // Each frame shrunk to 8x6 grey is 48 bytes, and 10 fps makes ten frames a second. For
        // example, 720 bytes is 15 frames, or 1.5 s.
        double videoSeconds = double(frames.size() / 48) / 10.0;
        // Interleaved samples divided by channels times rate give seconds.
        double audioSeconds = double(decodedAudio(video).size()) / (channels * rate);
        EXPECT_GT(videoSeconds, 0.0) << "no playable video after signal " << stop;
        EXPECT_LT(videoSeconds, 60.0);
        // Audio and video lengths may differ by about one frame at 10 fps.
        EXPECT_NEAR(audioSeconds, videoSeconds, 0.11) << "the audio does not end with the last frame";
        // A full decode to nothing with stderr merged; any error text fails the check.
        std::string complaints = commandOutput("ffmpeg -v error -i '" + video.string() + "' -f null - 2>&1");
        EXPECT_EQ(complaints, "") << "the file does not decode cleanly";
        // The chapters end with the last frame, and the file is as long as what it holds.
        std::string chapters = chapterList(video);
        ASSERT_FALSE(chapters.empty()) << "no chapters";
        // Searching from size-2 skips the final newline, so this finds the newline before the last
        // chapter line, or none if there is only one.
        size_t last = chapters.rfind('\n', chapters.size() - 2);
        last = last == std::string::npos ? 0 : last + 1;
        // After the first space is the end time in ms; atof stops at the next space.
        double lastEnd = std::atof(chapters.substr(chapters.find(' ', last) + 1).c_str()) / 1000;
        // The last chapter must end within 51 ms of the last frame, not at the planned 60 s.
        EXPECT_NEAR(lastEnd, videoSeconds, 0.051) << chapters;
        // The container's own duration must also match what it holds.
        double fileSeconds = std::atof(
            commandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + video.string() + "'").c_str());
        EXPECT_NEAR(fileSeconds, videoSeconds, 0.11);
        // A leftover .chapters-<name> file beside the video fails the check.
        EXPECT_FALSE(fs::exists(folder / (std::string(".chapters-") + c.name))) << "the temporary copy was left";
    }
}

// --size 1080p: the picture as 2x2 blocks in the middle 1280x960, black around it, in the
// PNG frames exactly and in a lossless RGB video exactly like them; chapters at the scene
// change inside the range.
TEST(CaptureProgram, SharpScalingRepeatsEveryPixel)
{
    // The same range is captured plainly and at 1080p, and every scaled pixel is checked against
    // its source.
    NEED_SHOW();
    if (!haveFfmpeg())
        GTEST_SKIP() << "no ffmpeg";
    fs::path folder = workFolder("sharp");
    std::string root = testDataRoot();
    // 7.6 to 8.6 s at 5 fps gives frames 38 to 42, at 640x480.
    Outcome plain = run({"--frames", (folder / "plain").string(), "--fps", "5", "--from", "7.6", "--to", "8.6",
                         "--data", root});
    ASSERT_EQ(plain.status, 0) << plain.errors;
    fs::path video = folder / "big.mkv";
    // ffv1 with 4:4:4 chroma keeps the RGB exact, so video frames can equal the PNGs.
    Outcome big = run({"--frames", (folder / "big").string(), "--video", video.string(), "--size", "1080p",
                       "--video-codec", "ffv1", "--chroma", "444", "--audio-codec", "flac", "--fps", "5", "--from",
                       "7.6", "--to", "8.6", "--data", root});
    ASSERT_EQ(big.status, 0) << big.errors;

    EXPECT_EQ(streamField(video, "v:0", "width"), "1920");
    EXPECT_EQ(streamField(video, "v:0", "height"), "1080");
    std::vector<Picture> frames = decodedFrames(video, 1920, 1080);
    // 1 s at 5 fps is 5 frames.
    ASSERT_EQ(frames.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%06d.png", 38 + k);
        Picture source = readAnyPicture(folder / "plain" / name);
        Picture scaled = readAnyPicture(folder / "big" / name);
        ASSERT_EQ(source.width, 640) << name;
        ASSERT_EQ(scaled.width, 1920) << name;
        ASSERT_EQ(scaled.height, 1080) << name;
        // The lossless video frame must equal its PNG byte for byte.
        EXPECT_TRUE(scaled.rgb == frames[size_t(k)].rgb) << "video frame " << k << " is not " << name;
        int wrong = 0;
        for (int y = 0; y < 1080; ++y)
            for (int x = 0; x < 1920; ++x) {
                // 640x480 doubled is 1280x960, centred in 1920x1080: (1920-1280)/2 = 320 and
                // (1080-960)/2 = 60.
                bool inside = x >= 320 && x < 1600 && y >= 60 && y < 1020;
                static const uint8_t black[3] = {0, 0, 0};
                // For example, (321,61) maps to source pixel (0,0), so each source pixel fills a
                // 2x2 block.
                const uint8_t* expected = inside ? source.at((x - 320) / 2, (y - 60) / 2) : black;
                // Counts pixels that match neither their source block nor black.
                wrong += std::memcmp(scaled.at(x, y), expected, 3) != 0;
            }
        EXPECT_EQ(wrong, 0) << name << ": pixels that are not their source pixel's block or black";
    }
    // 7.8 s is the logo glow's last frame at 5 fps, 8.0 s the mystic zoom's first.
    EXPECT_EQ(chapterList(video), "0 400 logo glow\n400 1000 mystic zoom\n");
}

// The default encoder at 1080p, as a video site gets it: 4:2:0 marked BT.709, the blocks
// intact within the losses of H.264, the chapters in the MP4, and the same frames again on
// a second run.
TEST(CaptureProgram, ScaledH264IsCrispAndRepeatable)
{
    // Two recordings with the default encoder at 1080p must carry the stream markings and
    // chapters, stay close to their PNGs and decode to identical frames.
    NEED_SHOW();
    if (!haveFfmpeg())
        GTEST_SKIP() << "no ffmpeg";
    fs::path folder = workFolder("h264-1080p");
    std::string root = testDataRoot();
    // Both recordings use the same options, differing only in their output names.
    auto record = [&](const char* frames, const char* video) {
        return run({"--size", "1080p", "--fps", "5", "--from", "7.6", "--to", "8.6", "--data", root, "--frames",
                    (folder / frames).string(), "--video", (folder / video).string()});
    };
    Outcome first = record("f", "a.mp4");
    ASSERT_EQ(first.status, 0) << first.errors;
    Outcome second = record("f2", "b.mp4");
    ASSERT_EQ(second.status, 0) << second.errors;

    fs::path video = folder / "a.mp4";
    EXPECT_EQ(streamField(video, "v:0", "codec_name"), "h264");
    EXPECT_EQ(streamField(video, "v:0", "width"), "1920");
    EXPECT_EQ(streamField(video, "v:0", "height"), "1080");
    EXPECT_EQ(streamField(video, "v:0", "pix_fmt"), "yuv420p");
    EXPECT_EQ(streamField(video, "v:0", "color_space"), "bt709");
    // Chapter times are relative to --from. 7.6 to 8.0 s is 400 ms, and the range ends at 1000 ms.
    EXPECT_EQ(chapterList(video), "0 400 logo glow\n400 1000 mystic zoom\n");

    std::vector<Picture> frames = decodedFrames(video, 1920, 1080);
    ASSERT_EQ(frames.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%06d.png", 38 + k);
        Picture png = readAnyPicture(folder / "f" / name);
        ASSERT_EQ(png.width, 1920) << name;
        const Picture& got = frames[size_t(k)];
        // Black bars, but for a few levels where a macroblock holds both bar and picture.
        EXPECT_LE(brightestIn(got, 0, 0, 320, 1080), 8) << "left bar of frame " << k;
        EXPECT_LE(brightestIn(got, 1600, 0, 1920, 1080), 8) << "right bar of frame " << k;
        EXPECT_LE(brightestIn(got, 320, 0, 1600, 60), 8) << "top bar of frame " << k;
        EXPECT_LE(brightestIn(got, 320, 1020, 1600, 1080), 8) << "bottom bar of frame " << k;
        // Inside a block the four pixels stay close to each other and to their source pixel.
        double inBlock = 0, fromSource = 0;
        int count = 0;
        // Steps of 2 visit each block's top-left pixel, so x+1 and y+1 stay inside the picture
        // area.
        for (int y = 60; y < 1020; y += 2)
            for (int x = 320; x < 1600; x += 2)
                for (int c = 0; c < 3; ++c) {
                    int a = got.at(x, y)[c];
                    inBlock += std::abs(a - got.at(x + 1, y)[c]) + std::abs(a - got.at(x, y + 1)[c]) +
                               std::abs(a - got.at(x + 1, y + 1)[c]);
                    // The PNG is already at 1080p, so the same coordinates are compared.
                    fromSource += std::abs(a - png.at(x, y)[c]);
                    ++count;
                }
        // Three differences per channel, so the mean over 3*count neighbours must stay under one
        // level.
        EXPECT_LT(inBlock / (3 * count), 1.0) << "frame " << k << " is not made of 2x2 blocks";
        EXPECT_LT(fromSource / count, 3.0) << "frame " << k << " strays from the picture";
    }
    auto framemd5 = [](const fs::path& file) {
        // grep drops framemd5's header lines starting with #, leaving one line per frame.
        return commandOutput("ffmpeg -v error -i '" + file.string() + "' -map 0:v -f framemd5 - | grep -v '^#'");
    };
    std::string md5 = framemd5(video);
    // Five frames, five lines.
    EXPECT_EQ(std::count(md5.begin(), md5.end(), '\n'), 5);
    // Equal lists mean both recordings decoded to the same frames.
    EXPECT_EQ(md5, framemd5(folder / "b.mp4")) << "two recordings of the same range differ";
}

// --scale smooth fills the full height, 1440x1080 in the middle, filtered; the PNG and the
// video (both bicubic, by different code) agree closely.
TEST(CaptureProgram, SmoothScalingFillsTheHeight)
{
    // The smooth picture fills 1440x1080, centred, so bars are only left and right.
    NEED_SHOW();
    if (!haveFfmpeg())
        GTEST_SKIP() << "no ffmpeg";
    fs::path folder = workFolder("smooth");
    fs::path video = folder / "smooth.mkv";
    // 2 to 2.2 s at 5 fps is one frame, number 10.
    Outcome outcome = run({"--frames", (folder / "f").string(), "--video", video.string(), "--size", "1080p",
                           "--scale", "smooth", "--video-codec", "ffv1", "--chroma", "444", "--audio-codec", "flac",
                           "--fps", "5", "--from", "2", "--to", "2.2", "--data", testDataRoot()});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    Picture png = readAnyPicture(folder / "f" / "frame000010.png");
    ASSERT_EQ(png.width, 1920);
    ASSERT_EQ(png.height, 1080);
    std::vector<Picture> frames = decodedFrames(video, 1920, 1080);
    ASSERT_EQ(frames.size(), 1u);
    // The same bar and edge checks apply to the PNG and to the video frame.
    for (const Picture* p : {&png, &frames[0]}) {
        // (1920-1440)/2 = 240, so columns 0 to 239 and 1680 to 1919 must be exactly black.
        EXPECT_EQ(brightestIn(*p, 0, 0, 240, 1080), 0) << "left bar";
        EXPECT_EQ(brightestIn(*p, 1680, 0, 1920, 1080), 0) << "right bar";
        // Some light in the top and bottom four rows shows that the picture reaches both edges.
        EXPECT_GT(brightestIn(*p, 240, 0, 1680, 4), 0) << "the picture does not reach the top";
        EXPECT_GT(brightestIn(*p, 240, 1076, 1680, 1080), 0) << "the picture does not reach the bottom";
    }
    // Mean absolute difference per byte between the PNG and the lossless video frame; the pictures
    // are 1920x1080 as checked above.
    double difference = 0;
    for (size_t i = 0; i < png.rgb.size(); ++i)
        difference += std::abs(int(png.rgb[i]) - int(frames[0].rgb[i]));
    // Under 1.5 levels on average counts as the same scaling.
    EXPECT_LT(difference / double(png.rgb.size()), 1.5) << "the PNG and the video are scaled differently";
}
