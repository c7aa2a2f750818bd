#!/usr/bin/env bash
# play.sh -- builds the show and its tools (installing what they need), makes data/ and
# plays the show; on a machine without a display it records it to captures/lasiko.mp4
# instead. The show's mesh trace goes to logs/lasiko.log, not to the terminal.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
ensure_packages $packages_build
configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The tools too, so that the README's commands work after this script alone.
build_targets build lasiko showdata lasiko-capture lasiko-bench lasiko-makedata

capture=./build/tools/capture/lasiko-capture

# True when a display answers: X11 through xdpyinfo when that is all there is, otherwise
# (Wayland, or no xdpyinfo) SDL itself, asked through the capture tool.
display_answers() {
    case "${SDL_VIDEODRIVER:-}" in offscreen | dummy) return 1 ;; esac
    [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || return 1
    if [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xdpyinfo >/dev/null 2>&1; then
        timeout 10 xdpyinfo >/dev/null 2>&1
        return
    fi
    timeout 10 "$capture" --check-display >/dev/null 2>&1
}

if display_answers; then
    # Start-up traces every chunk of the meshes on standard output (tens of thousands of
    # lines): kept, but in a file. Standard error, where the show says what is wrong, stays here.
    mkdir -p logs
    echo "Playing the show (Escape ends it, F1 switches fullscreen); its trace goes to logs/lasiko.log" >&2
    exec ./build/lasiko >logs/lasiko.log
fi

video=captures/lasiko.mp4
echo "No display to show it on (DISPLAY/WAYLAND_DISPLAY unset or not answering): recording the show to $video instead." >&2
ensure_packages $packages_capture
mkdir -p captures
# Rendering without a GPU is slower than the show: at 30 frames a second recording the
# show's 3:35 takes about six minutes on two cores. LASIKO_CAPTURE_FPS=60 is smoother and
# takes twice as long.
status=0
"$capture" --video "$video" --fps "${LASIKO_CAPTURE_FPS:-30}" --data . || status=$?
if [ "$status" -eq 0 ]; then
    echo "The show is recorded in $PWD/$video" >&2
elif [ "$status" -ge 128 ] && [ -s "$video" ]; then
    echo "Stopped early: $PWD/$video holds what was recorded." >&2
fi
exit "$status"
