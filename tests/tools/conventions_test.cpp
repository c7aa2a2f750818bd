// conventions_test.cpp -- lasiko-capture, lasiko-bench and lasiko-makedata run as programs:
// --help on standard output with status 0, a bad argument named on standard error with
// status 2; the benchmark fails without the show's data and keeps the mesh trace off its
// tables, as the capture keeps it off its output.
#include "tests/support/gltest.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status;          // exit status, or 128 + signal
    std::string output;  // standard output
    std::string errors;  // standard error
};

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh, empty folder for one test's files, in the test's working folder.
fs::path workFolder(const std::string& name)
{
    fs::path folder = fs::current_path() / "tools-test-out" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Runs `program` with `args` in the folder `in`, standard output and error into files.
Outcome run(const char* program, const std::vector<std::string>& args, const fs::path& in)
{
    fs::path out = in / "stdout.txt", err = in / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv = {const_cast<char*>(program)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The child starts in `in`: what a program writes unasked would show up there.
    fs::path before = fs::current_path();
    fs::current_path(in);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
    fs::current_path(before);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {-1, "", std::string("cannot start ") + program};
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome outcome = {WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status), readText(out),
                       readText(err)};
    fs::remove(out);
    fs::remove(err);
    return outcome;
}

struct Tool {
    const char* name;
    const char* program;
};
const Tool tools[] = {
    {"lasiko-capture", LASIKO_CAPTURE_EXE},
    {"lasiko-bench", LASIKO_BENCH_EXE},
    {"lasiko-makedata", LASIKO_MAKEDATA_EXE},
};

bool haveData()
{
    return fs::is_directory(fs::path(testDataRoot()) / "data" / "lapio");
}

} // namespace

TEST(ToolConventions, HelpOnStandardOutputWithStatusZero)
{
    for (const Tool& tool : tools) {
        for (const char* help : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(tool.name) + " " + help);
            fs::path folder = workFolder(std::string(tool.name) + help);
            Outcome outcome = run(tool.program, {help}, folder);
            EXPECT_EQ(outcome.status, 0) << outcome.errors;
            EXPECT_EQ(outcome.output.rfind(std::string("usage: ") + tool.name, 0), 0u) << outcome.output;
            EXPECT_NE(outcome.output.find("--help"), std::string::npos) << "the options are not listed";
            EXPECT_EQ(outcome.errors, "");
            EXPECT_TRUE(fs::is_empty(folder)) << "--help wrote files";
        }
    }
}

TEST(ToolConventions, BadArgumentsAreNamedWithStatusTwo)
{
    struct Case {
        const char* tool;  // null: every tool
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {nullptr, {"--frobnicate"}, "unknown argument '--frobnicate'"},
        {nullptr, {"-x"}, "unknown argument '-x'"},
        {"lasiko-capture", {"--data"}, "--data needs a value"},
        {"lasiko-bench", {"--data"}, "--data needs a value"},
        {"lasiko-bench", {"--profile"}, "--profile needs a value"},
        {"lasiko-bench", {"frobnicate"}, "unknown argument 'frobnicate'"},
        {"lasiko-bench", {"profile"}, "give --profile PREFIX"},
        {"lasiko-makedata", {"--contact-sheet"}, "--contact-sheet needs a value"},
        {"lasiko-makedata", {"one", "two"}, "unexpected argument 'two'"},
    };
    for (const Case& c : cases) {
        for (const Tool& tool : tools) {
            if (c.tool && std::string(c.tool) != tool.name)
                continue;
            SCOPED_TRACE(std::string(tool.name) + " " + c.args[0]);
            fs::path folder = workFolder(std::string(tool.name) + "-bad");
            Outcome outcome = run(tool.program, c.args, folder);
            EXPECT_EQ(outcome.status, 2) << outcome.errors;
            EXPECT_EQ(outcome.errors.rfind(std::string(tool.name) + ": ", 0), 0u) << outcome.errors;
            EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << outcome.errors;
            EXPECT_NE(outcome.errors.find(std::string("Try '") + tool.name + " --help'"), std::string::npos)
                << outcome.errors;
            EXPECT_EQ(outcome.output, "");
            EXPECT_TRUE(fs::is_empty(folder)) << "a refused command wrote files";
        }
    }
}

// Without the show's data (or with part of it) the benchmark measures nothing and says so:
// a failure naming the folder or the file, never "skipped" with status 0.
TEST(BenchProgram, FailsWithoutTheShowData)
{
    fs::path folder = workFolder("bench-no-data");
    fs::create_directories(folder / "partial" / "data" / "lapio");
    std::ofstream(folder / "partial" / "data" / "rederovu.jpg") << "x";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--data", (folder / "nowhere").string()}, "no data/ folder in " + (folder / "nowhere").string()},
        {{"--data", folder.string(), "passes"}, "no data/ folder in " + folder.string()},
        {{"--data", (folder / "partial").string(), "startup"},
         (folder / "partial" / "data").string() + " is incomplete (missing data/z0_m.jpg"},
        {{"--data", (folder / "nowhere").string(), "--profile", "p"}, "no data/ folder in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Outcome outcome = run(LASIKO_BENCH_EXE, c.args, folder);
        EXPECT_EQ(outcome.status, 1) << outcome.errors;
        EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << outcome.errors;
        EXPECT_NE(outcome.errors.find("lasiko-makedata"), std::string::npos) << "no way to make the data is named";
        EXPECT_EQ(outcome.output, "");
    }
    EXPECT_FALSE(fs::exists(folder / "p.csv"));
}

// The show's start-up traces every mesh chunk on standard output; the benchmark's table and
// the capture's output do not carry it, and nothing is written where they were started.
TEST(BenchProgram, TablesWithoutTheMeshTrace)
{
    if (!haveData())
        GTEST_SKIP() << "no data/ in " << testDataRoot() << " (the build makes it)";
    fs::path folder = workFolder("bench-startup");
    Outcome bench = run(LASIKO_BENCH_EXE, {"--data", testDataRoot(), "startup"}, folder);
    EXPECT_EQ(bench.status, 0) << bench.errors;
    EXPECT_EQ(bench.output.find("ChunkID"), std::string::npos) << "the mesh trace reached the table";
    EXPECT_NE(bench.output.find("start-up total"), std::string::npos) << bench.output;
    EXPECT_LT(std::count(bench.output.begin(), bench.output.end(), '\n'), 100) << bench.output;

    Outcome capture = run(LASIKO_CAPTURE_EXE,
                          {"--at", "0.1", "--png", (folder / "still.png").string(), "--fps", "10", "--data",
                           testDataRoot()},
                          folder);
    EXPECT_EQ(capture.status, 0) << capture.errors;
    EXPECT_EQ(capture.output, "");
    EXPECT_EQ(capture.errors.find("ChunkID"), std::string::npos);
    fs::remove(folder / "still.png");
    EXPECT_TRUE(fs::is_empty(folder)) << "files were written unasked";
}
