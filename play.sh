#!/usr/bin/env bash
# play.sh -- builds the show (installing what it needs), makes data/ and plays it; on a
# machine without a display it records the show to captures/lasiko.mp4 instead.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
ensure_packages $packages_build
configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_targets build lasiko showdata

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
    build_targets build lasiko-capture || return 1
    timeout 10 "$capture" --check-display >/dev/null 2>&1
}

if display_answers; then
    exec ./build/lasiko
fi

video=captures/lasiko.mp4
echo "No display to show it on (DISPLAY/WAYLAND_DISPLAY unset or not answering): recording the show to $video instead." >&2
ensure_packages $packages_capture
build_targets build lasiko-capture
mkdir -p captures
# Rendering without a GPU is slower than the show: at 30 frames a second the recording
# takes a few times the show's 3:35 on two cores. LASIKO_CAPTURE_FPS=60 is smoother and
# takes twice as long.
status=0
"$capture" --video "$video" --fps "${LASIKO_CAPTURE_FPS:-30}" --data . || status=$?
if [ "$status" -eq 0 ]; then
    echo "The show is recorded in $PWD/$video" >&2
elif [ "$status" -ge 128 ] && [ -s "$video" ]; then
    echo "Stopped early: $PWD/$video holds what was recorded." >&2
fi
exit "$status"
