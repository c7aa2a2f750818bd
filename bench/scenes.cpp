// scenes.cpp -- placeholder until this table lands.
#include "bench/bench.h"

void benchScenes(const BenchOptions&) {}
