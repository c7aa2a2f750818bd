#!/usr/bin/env bash
# terminal_test.sh LASIKO DATA_ROOT -- the show started at a terminal shows a line or two,
# not its mesh trace; redirected, the trace is all there.
set -u
show=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
cd "$root" || exit 1

# Plays for a few seconds (start-up is done by then), then ends it as a desktop would. The
# show is the started process itself or, under script(1), its child.
run_for_a_while() {
    "$@" &
    local pid=$!
    sleep 4
    pkill -TERM -P "$pid" 2>/dev/null || kill -TERM "$pid"
    wait "$pid"
}

failed=0
# At a terminal: script(1) gives the show a pseudo-terminal and keeps what it printed.
run_for_a_while script -qfec "$show" "$work/terminal.txt" >/dev/null
# script(1) frames what it kept with a "Script started/done" line of its own.
lines=$(grep -v '^Script \(started\|done\)' "$work/terminal.txt" | grep -c .)
if [ "$lines" -gt 2 ]; then
    echo "at a terminal the show printed $lines lines:"; head -5 "$work/terminal.txt"; failed=1
fi
# Redirected: the trace as it always was.
run_for_a_while "$show" >"$work/trace.txt" 2>"$work/stderr.txt"
traced=$(wc -l <"$work/trace.txt")
if [ "$traced" -lt 1000 ]; then
    echo "redirected, the trace has only $traced lines"; failed=1
fi
if [ -s "$work/stderr.txt" ]; then
    echo "redirected, the show said on standard error:"; cat "$work/stderr.txt"; failed=1
fi
[ "$failed" -eq 0 ] && echo "terminal: $lines line(s); redirected trace: $traced lines"
exit "$failed"
