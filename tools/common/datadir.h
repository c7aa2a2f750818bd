// datadir.h -- where the programs beside the show find the folder that holds data/ when
// none is given: the current folder, else the installed copy beside the program.
#pragma once
#include <string>

// The installed data folder for a program at `programPath`: PREFIX/share/games/lasiko for a
// program in PREFIX/games (the installed layout, wherever PREFIX is). Pure path arithmetic.
std::string installedDataRootFor(const std::string& programPath);

// The folder that holds data/: `cwdRoot` ("." for the current folder) when it has a data/
// folder, else the installed one beside this program when that has data/, else `fallback`.
// When it picks the installed folder it says so on standard error in one line, led by
// `program`, so that nobody wonders which pictures were used.
std::string chooseDataRoot(const char* program, const std::string& cwdRoot, const std::string& fallback);
