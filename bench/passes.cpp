// passes.cpp -- placeholder until this table lands.
#include "bench/bench.h"

void benchPasses(const BenchOptions&) {}
