#!/usr/bin/env bash
# fuzz.sh -- builds the libFuzzer targets with clang in build-fuzz and runs each one on
# seeds from the shared test files and the kept regressions.
#   scripts/fuzz.sh --short   about 20 s a target (test.sh)
#   scripts/fuzz.sh [SECONDS] longer runs, 600 s a target unless told
# Exit status 0 when no target found a failing input; those found are in build-fuzz/artifacts/.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=600
case "${1:-}" in
--short) seconds=20 ;;
'') ;;
*[!0-9]*) echo "usage: scripts/fuzz.sh [--short | SECONDS]" >&2; exit 2 ;;
*) seconds=$1 ;;
esac

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz.sh: clang++ is missing (Debian packages clang, libclang-rt-14-dev)" >&2
    exit 1
fi
if [ ! -f build-fuzz/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DLASIKO_FUZZ=ON -DLASIKO_MAKE_DATA=OFF -DBUILD_TESTING=OFF >/dev/null || exit 1
fi
cmake --build build-fuzz --target fuzz_mesh3ds fuzz_jpeg || exit 1

# The team's shared sample files lie beside the repository, or where LASIKO_TESTDATA says.
shared=${LASIKO_TESTDATA:-../shared/testdata}
status=0
run() {
    local target=$1 seeds=$2 regressions=$3
    local corpus=build-fuzz/corpus/$target
    mkdir -p "$corpus" build-fuzz/artifacts
    local dirs=("$corpus")
    [ -d "$shared/$seeds" ] && dirs+=("$shared/$seeds")
    [ -d "fuzz/regressions/$regressions" ] && dirs+=("fuzz/regressions/$regressions")
    echo "== $target for ${seconds}s"
    # leak checks stay on; one input may take at most 10 s
    if ! ASAN_OPTIONS=detect_leaks=1 "build-fuzz/fuzz/$target" "${dirs[@]}" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/artifacts/$target-" 2>"build-fuzz/$target.log"; then
        echo "$target found a failing input:" >&2
        grep -E 'ERROR|SUMMARY|Test unit written' "build-fuzz/$target.log" >&2
        status=1
    else
        grep -E 'stat::number_of_executed_units|cov:' "build-fuzz/$target.log" | tail -n 2
    fi
}
run fuzz_mesh3ds 3ds mesh3ds
run fuzz_jpeg jpeg jpeg
exit $status
