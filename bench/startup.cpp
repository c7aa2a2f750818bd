// startup.cpp -- placeholder until this table lands.
#include "bench/bench.h"

void benchStartup(const BenchOptions&) {}
