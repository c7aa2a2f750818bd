// profile.cpp -- placeholder until this table lands.
#include "bench/bench.h"

void benchProfile(const BenchOptions&) {}
