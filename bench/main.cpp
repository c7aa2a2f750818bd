// main.cpp -- lasiko-bench: the quick tables when none is named, otherwise those named; the
// whole-show frame-time profile only when asked for with --profile PREFIX.
#include "bench/bench.h"
#include "tools/common/datadir.h"
#include "tools/common/tooling.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Every table, one line each: its name, its function, whether it runs when no table is
// named (the quick ones), and what it measures, for --help.
const BenchTable tables[] = {
    {"startup", benchStartup, true, "start-up on the show's data, file by file (seconds)"},
    {"passes", benchPasses, true, "each drawing pass against the fill rate (half a minute)"},
    {"scenes", benchScenes, false, "frame times by scene, whole show at 10 fps (minutes)"},
    {"frames", benchFrames, false, "the frames at 80 s and 200 s, now and before alternating (a minute)"},
    {"profile", benchProfile, false, "frame times of the whole show at 30 fps (minutes); needs --profile PREFIX"},
    {"quit", benchQuit, false, "time to quit from Escape, close and SIGTERM in heavy scenes (a minute)"},
    {"audio", benchAudio, false, "sound heard against the picture's clock through PulseAudio and PipeWire (minutes)"},
};
// The number of entries in tables, counted at compile time; it sizes want and bounds every loop
// over the tables, so a row added to tables is picked up everywhere.
constexpr int tableCount = sizeof tables / sizeof tables[0];

void printUsage()
{
    std::printf("usage: lasiko-bench [--data ROOT] [--profile PREFIX] [AUDIO OPTIONS] [TABLE...]\n"
                "Prints benchmark tables of the show on this machine. Without TABLE names, the\n"
                "quick ones (");
    // shown counts the quick names printed so far, so only the first has no ", " before it: with
    // startup and passes quick this prints "startup, passes".
    for (int k = 0, shown = 0; k < tableCount; ++k)
        if (tables[k].quick)
            std::printf("%s%s", shown++ ? ", " : "", tables[k].name);
    std::printf(").\n\nTables:\n");
    for (const BenchTable& t : tables)
        std::printf("  %-9s %s\n", t.name, t.about);
    std::printf("\n"
                "  --data ROOT       folder that holds the show's data/ (default: the current\n"
                "                    folder when it has data/, else the installed data, else\n"
                "                    %s)\n"
                "  --profile PREFIX  run the profile table and write PREFIX.csv and PREFIX.png\n"
                "                    (the plot needs gnuplot: apt-get install gnuplot-nox)\n"
                "  --server NAME     audio: the sound server, pulseaudio, pipewire or both (default)\n"
                "  --driver NAME     audio: SDL's audio driver for the show (default: its own choice)\n"
                "  --starts N        audio: starts of the show per server (default 12)\n"
                "  --load N          audio: N busy threads beside the show (default 0)\n"
                "  --whole           audio: then the whole show through each server, counting\n"
                "                    its dropouts (3.5 minutes a server; on the X server of\n"
                "                    DISPLAY when set, else offscreen)\n"
                "  --help            this text\n",
                LASIKO_DATA_ROOT);
}

// Returns 2 so that main can return it as the exit status of a bad command line, apart from the 1
// that main returns for missing data.
int usageError(const std::string& message)
{
    std::fprintf(stderr, "lasiko-bench: %s\nTry 'lasiko-bench --help'.\n", message.c_str());
    return 2;
}

// The folder that holds data/: the one given with --data, else the current folder's, else
// the installed one beside this program, else the one this build made.
std::string chooseBenchDataRoot(const char* given)
{
    return given ? given : chooseDataRoot("lasiko-bench", ".", LASIKO_DATA_ROOT);
}

} // namespace

int main(int argc, char** argv)
{
    const char* dataGiven = nullptr;
    const char* profilePrefix = nullptr;
    // Indexed in step with audioOptions below; the values stay as text until the atoi calls that
    // fill BenchOptions, and a null driver is passed on as is.
    const char* audioValues[4] = {"both", nullptr, "12", "0"};  // --server --driver --starts --load
    const char* audioOptions[4] = {"--server", "--driver", "--starts", "--load"};
    // want[k] marks table k to run; named is set once any table is asked for, by name or through
    // --profile.
    bool want[tableCount] = {};
    bool named = false;
    bool whole = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Help ends parsing at once, so arguments after it are not checked.
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            printUsage();
            return 0;
        }
        if (!std::strcmp(arg, "--data") || !std::strcmp(arg, "--profile")) {
            // The next argument is taken whatever it is, so "--data --whole" makes "--whole" the
            // root; only a missing or empty value fails, with exit status 2.
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return usageError(std::string(arg) + " needs a value");
            if (!std::strcmp(arg, "--data"))
                dataGiven = argv[++i];
            else
                profilePrefix = argv[++i];
            continue;
        }
        if (!std::strcmp(arg, "--whole")) {
            whole = true;
            continue;
        }
        // A linear search of the four audio options; option reaching 4 means arg is none of them.
        int option = 0;
        while (option < 4 && std::strcmp(arg, audioOptions[option]) != 0)
            ++option;
        if (option < 4) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return usageError(std::string(arg) + " needs a value");
            // Given twice, an option keeps its last value.
            audioValues[option] = argv[++i];
            continue;
        }
        // Anything else must match a table name exactly; naming a table twice only sets its flag
        // again.
        int k = 0;
        while (k < tableCount && std::strcmp(arg, tables[k].name) != 0)
            ++k;
        if (k == tableCount)
            return usageError(std::string("unknown argument '") + arg + "'");
        want[k] = named = true;
    }
    // --profile PREFIX implies the profile table, and naming profile without a prefix fails,
    // because the first test has already set want for every run with a prefix.
    for (int k = 0; k < tableCount; ++k) {
        if (tables[k].run == benchProfile && profilePrefix)
            want[k] = named = true;
        if (tables[k].run == benchProfile && want[k] && !profilePrefix)
            return usageError("the profile writes PREFIX.csv and PREFIX.png: give --profile PREFIX");
    }
    // The loop stops at once when anything was named, so the quick tables are the default only for
    // a bare command line.
    for (int k = 0; k < tableCount && !named; ++k)
        want[k] = tables[k].quick;

    // The data is checked before any table runs, and before the --server value is checked, so a
    // bad --server with missing data reports the data and exits with 1.
    std::string root = chooseBenchDataRoot(dataGiven);
    ShowDataCheck check = checkShowData(root);
    // Missing pictures, meshes and the soundtrack are gathered into one list, for a single
    // message.
    std::vector<std::string> missing = check.pictures;
    missing.insert(missing.end(), check.meshes.begin(), check.meshes.end());
    if (check.soundtrackMissing)
        missing.push_back(soundtrackFile);
    if (check.folderMissing || !missing.empty()) {
        // Figures of a show without some of its files would mislead: no table then.
        std::string what = check.folderMissing ? "no data/ folder in " + absolutePath(root)
                                               : absolutePath(root + "/data") + " is incomplete (missing " +
                                                     listNames(missing) + ")";
        std::fprintf(stderr, "lasiko-bench: %s: make it with '%s', or give the folder that holds data/ with --data ROOT\n",
                     what.c_str(), makedataCommand(root).c_str());
        return 1;
    }
    // Only a warning: the profile still runs and writes its CSV without the plot.
    if (profilePrefix && findOnPath("gnuplot").empty())
        std::fprintf(stderr, "lasiko-bench: gnuplot is not installed, so the profile writes %s.csv without its plot "
                             "(apt-get install gnuplot-nox)\n",
                     profilePrefix);

    // atoi turns text that is not a number into 0, so "--starts x" fails the check below while
    // "--load x" passes as 0; root outlives the tables, which keeps root.c_str() valid.
    BenchOptions options = {root.c_str(), profilePrefix, audioValues[0], audioValues[1], std::atoi(audioValues[2]),
                            std::atoi(audioValues[3]), whole};
    if (std::strcmp(options.audioServer, "pulseaudio") && std::strcmp(options.audioServer, "pipewire") &&
        std::strcmp(options.audioServer, "both"))
        return usageError("--server is pulseaudio, pipewire or both");
    if (options.audioStarts < 1 || options.audioLoad < 0)
        return usageError("--starts needs at least 1, --load at least 0");
    // Tables run in the order of tables, not of the command line: "passes startup" runs startup
    // first.
    for (int k = 0; k < tableCount; ++k)
        if (want[k])
            tables[k].run(options);
    // Zero whatever the tables printed, since run returns nothing to main.
    return 0;
}
