#!/usr/bin/env bash
# test.sh -- installs what it needs, builds the show plainly and with the sanitizers,
# and runs every test (headless, or on servers each test starts). The last line is the
# summary of all runs.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
ensure_packages $packages_build $packages_test $packages_package $packages_sound $packages_desktop

configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
configure_build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLASIKO_SANITIZE=ON -DLASIKO_MAKE_DATA=OFF
cmake --build build-asan

passed=0
skipped=0
failed=0
run_ctest() {
    local dir=$1 log
    log=$(mktemp)
    ctest --test-dir "$dir" -j2 --output-on-failure --timeout 1500 2>&1 | tee "$log" || true
    local line
    line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
    # ctest counts a skipped test as passed; its closing list names each one "(Skipped)".
    local s
    s=$(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)$' "$log" || true)
    local failed_names
    failed_names=$(sed -n '/^The following tests FAILED:/,$p' "$log" | sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+) \(.*\)$/\1/p')
    if [ -z "$line" ]; then
        echo "ctest in $dir ran no test or did not finish" >&2
        rm -f "$log"
        failed=$((failed + 1))
        return
    fi
    local f total
    f=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
    total=$(echo "$line" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
    # The desktop and sound tiers run the real show in real time beside other tests on a
    # machine they share: a window manager busy for a moment, or a sound server starved of
    # the processor, can fail one of them now and then. When only such tests failed, they
    # get one second try, and the summary names them; any other failure stands.
    if [ "$f" -gt 0 ] && [ -n "$failed_names" ] && ! grep -qvE '^(desktop_|SoundTier\.)' <<<"$failed_names"; then
        echo "== second try of the real-time tests that failed: $(echo $failed_names)"
        if ctest --test-dir "$dir" --rerun-failed --output-on-failure --timeout 1500 2>&1 | tee "$log" &&
            grep -qE '100% tests passed' "$log"; then
            echo "passed on a second try: $(echo $failed_names)"
            f=0
        fi
    fi
    rm -f "$log"
    passed=$((passed + total - f - s))
    skipped=$((skipped + s))
    failed=$((failed + f))
}
echo "== tests (plain build)"
run_ctest build
echo "== tests (address and undefined-behaviour sanitizers)"
run_ctest build-asan
if [ -x scripts/fuzz.sh ]; then
    echo "== fuzzing (short)"
    if scripts/fuzz.sh --short; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
fi
echo "all tests: $passed passed, $skipped skipped, $failed failed"
[ "$failed" -eq 0 ]
