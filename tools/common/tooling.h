// tooling.h -- what the programs beside the show share: the files the show reads from
// data/ and whether a folder holds them, the command that makes them again, programs found
// on PATH, and standard output silenced while start-up prints the mesh reader's trace.
#pragma once
#include <string>
#include <vector>

// The soundtrack start-up plays, relative to the folder that holds data/.
extern const char* const soundtrackFile;

// What of the show's data a folder lacks. Names are relative to the folder ("data/wis.jpg").
struct ShowDataCheck {
    bool folderMissing = false;        // no data/ in it at all
    std::vector<std::string> pictures; // missing pictures: start-up ends the show at the first
    std::vector<std::string> meshes;   // missing meshes: the show plays on without them
    bool soundtrackMissing = false;    // the show plays on silent
};
ShowDataCheck checkShowData(const std::string& root);

// "a, b, c and 4 more": the first `shown` names, then how many are left.
std::string listNames(const std::vector<std::string>& names, size_t shown = 3);

// The path made absolute against the current folder (as given when it is already absolute).
std::string absolutePath(const std::string& path);

// A shell command that makes root/data again: the data generator by the path it really has
// (beside this program in the build tree or the installation, else as found on PATH), and
// the folder, quoted where the shell needs it.
std::string makedataCommand(const std::string& root);

// Full path of an executable `name` found on PATH, or empty.
std::string findOnPath(const char* name);

// Standard output to /dev/null until restoreStdout: the show's start-up traces every chunk
// of its meshes there, tens of thousands of lines nobody beside the show wants. Returns
// the saved descriptor (-1 when nothing could be saved; restoreStdout then does nothing).
int silenceStdout();
void restoreStdout(int saved);
