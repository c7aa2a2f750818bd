#!/usr/bin/env bash
# package_test.sh BUILD_DIR BUILD_CAPTURE DATA_ROOT -- builds the Debian package from a
# built tree, checks it with lintian and desktop-file-validate, installs it with dpkg into
# a scratch root (its own dpkg database, so the machine's own packages are never touched
# and an installed lasiko does not matter), plays the installed show headless from an
# unrelated folder through its menu entry's command, compares the installed capture's
# first-second still with the build tree's, and removes the package again.
# Exit 77 (skipped) when a tool it needs is missing.
set -uo pipefail

build=$1
build_capture=$2
data_root=$3

for tool in dpkg-deb dpkg-shlibdeps lintian desktop-file-validate help2man man cpack; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is missing (apt-get install dpkg-dev lintian desktop-file-utils help2man man-db)"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/lasiko-package.XXXXXX")
show_pid=
cleanup() {
    [ -n "$show_pid" ] && kill -KILL "$show_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
ok() {
    echo "ok: $*"
}
now() {
    date +%s.%N
}
took() {
    awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f s", b - a }'
}

# --- the package builds
t=$(now)
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack could not build the package"
    exit 1
fi
deb=$(ls "$work"/out/lasiko_*.deb 2>/dev/null | head -n 1)
[ -f "$deb" ] || { fail "cpack made no lasiko_*.deb"; exit 1; }
ok "package built: $(basename "$deb") ($(stat -c %s "$deb") bytes, $(took "$t"))"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2 libjpeg libvorbisfile libpng libgl1 libc6; do
    [[ $depends == *"$library"* ]] || fail "Depends does not name $library: $depends"
done
ok "library dependencies from dpkg-shlibdeps: $depends"

# Debian's compression of manual pages and the changelog: gzip -9n, so no name or time inside.
contents=$(dpkg-deb -c "$deb")
for page in lasiko lasiko-capture lasiko-makedata lasiko-bench; do
    grep -q "usr/share/man/man6/$page.6.gz\$" <<<"$contents" || fail "no manual page $page.6.gz"
done

# --- lintian: no errors (warnings are printed for the reader)
t=$(now)
lintian --pedantic "$deb" >"$work/lintian.txt" 2>&1
grep -E '^[EW]: ' "$work/lintian.txt"
if grep -q '^E: ' "$work/lintian.txt"; then
    fail "lintian reports errors"
else
    ok "lintian: no errors, $(grep -c '^W: ' "$work/lintian.txt") warnings ($(took "$t"))"
fi

# --- install into a scratch root through dpkg itself
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# --path-include: a machine whose dpkg leaves out manual pages or docs (as slim images do)
# would otherwise fail the checks of those files.
dpkg_root=(dpkg --root="$root" --force-depends --force-not-root --path-include="*")
# The libraries live on this machine, not in the scratch root: check them here.
if command -v apt-get >/dev/null 2>&1; then
    apt-get install -s -qq "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "the package's dependencies cannot be met here"; }
fi
if ! "${dpkg_root[@]}" -i "$deb" >"$work/dpkg.log" 2>&1; then
    cat "$work/dpkg.log"
    fail "dpkg -i into the scratch root failed"
    exit 1
fi
listed=$("${dpkg_root[@]}" -L lasiko)
for path in /usr/games/lasiko /usr/games/lasiko-capture /usr/games/lasiko-makedata /usr/games/lasiko-bench \
    /usr/lib/games/lasiko/lasiko /usr/share/games/lasiko/data/qel-logo.jpg \
    /usr/share/games/lasiko/data/driftsong.ogg /usr/share/games/lasiko/data/lapio/lapio28.jpg \
    /usr/share/applications/lasiko.desktop /usr/share/icons/hicolor/48x48/apps/lasiko.png \
    /usr/share/doc/lasiko/copyright /usr/share/doc/lasiko/changelog.gz; do
    grep -qx "$path" <<<"$listed" || fail "the package does not install $path"
    [ -e "$root$path" ] || fail "$path is listed but not on disk"
done
[ -e "$root/usr/share/games/lasiko/data/.generated" ] && fail "the build's stamp file is installed"
ok "installed into a scratch root: $(grep -c . <<<"$listed") paths"

# The icons are PNGs of the sizes their folders say.
for side in 48 64 128; do
    icon=$root/usr/share/icons/hicolor/${side}x${side}/apps/lasiko.png
    header=$(od -An -tx1 -N24 "$icon" | tr -d ' \n')
    want=89504e470d0a1a0a0000000d49484452$(printf '%08x%08x' "$side" "$side")
    [ "$header" = "$want" ] || fail "$icon is not a ${side}x${side} PNG ($header)"
done

# --- the desktop entry
if desktop-file-validate "$root/usr/share/applications/lasiko.desktop" >"$work/desktop.log" 2>&1; then
    ok "desktop entry valid"
else
    cat "$work/desktop.log"
    fail "desktop-file-validate rejects the desktop entry"
fi

# --- the manual pages read through man itself
for page in lasiko lasiko-capture lasiko-makedata lasiko-bench; do
    text=$(MANWIDTH=80 man -M "$root/usr/share/man" -P cat 6 "$page" 2>"$work/man.err")
    if [[ $text != *NAME* ]] || [ -s "$work/man.err" ]; then
        cat "$work/man.err"
        fail "man $page shows no page or complains"
    fi
done
MANWIDTH=80 man -M "$root/usr/share/man" -P cat 6 lasiko 2>/dev/null | grep -q 'Escape' ||
    fail "man lasiko does not tell the keys"
ok "manual pages readable with man"

# --- the installed show, started headless from an unrelated folder by the menu entry's command
elsewhere=$work/elsewhere
mkdir -p "$elsewhere"
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/lasiko.desktop")
[ "$exec_line" = /usr/games/lasiko ] || fail "the menu entry runs '$exec_line', not the installed launcher"
read -r -a command <<<"$exec_line"
# The entry names the installed path; here that is inside the scratch root.
[[ ${command[0]} == /* ]] && command[0]=$root${command[0]}
sound=$work/sound.raw
(
    cd "$elsewhere" || exit 1
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$sound" \
        exec "${command[@]}" >"$work/show.out" 2>"$work/show.err"
) &
show_pid=$!
# It has played once its three meshes are read and its soundtrack has run a second
# (44100 frames of 16-bit stereo); the show runs 215 s, so it must still be running then.
played=false
for _ in $(seq 1 300); do
    kill -0 "$show_pid" 2>/dev/null || break
    meshes=$(grep -c '^ChunkID: 4d4d$' "$work/show.out" 2>/dev/null)
    bytes=$(stat -c %s "$sound" 2>/dev/null || echo 0)
    if [ "${meshes:-0}" -ge 3 ] && [ "$bytes" -ge 176400 ]; then
        played=true
        break
    fi
    sleep 0.1
done
if $played && kill -0 "$show_pid" 2>/dev/null; then
    sleep 1
    kill -0 "$show_pid" 2>/dev/null || played=false
fi
status=none
if kill -0 "$show_pid" 2>/dev/null; then
    kill -TERM "$show_pid"
    for _ in $(seq 1 100); do
        kill -0 "$show_pid" 2>/dev/null || break
        sleep 0.1
    done
fi
if kill -0 "$show_pid" 2>/dev/null; then
    fail "the show did not end within 10 s of SIGTERM"
else
    wait "$show_pid"
    status=$?
fi
show_pid=
if ! $played; then
    echo "--- standard error:"; cat "$work/show.err"
    echo "--- standard output (last lines):"; tail -n 5 "$work/show.out"
    fail "'$exec_line' from an unrelated folder did not play (meshes traced: $(grep -c '^ChunkID: 4d4d$' "$work/show.out"), sound bytes: $(stat -c %s "$sound" 2>/dev/null || echo 0))"
else
    ok "'$exec_line' played from $elsewhere: meshes read, soundtrack going, still running"
fi
[ "$status" = 0 ] || fail "the show's status after SIGTERM is $status, not 0"
# The soundtrack was found (silence is all zero bytes).
[ "$(head -c 176400 "$sound" 2>/dev/null | tr -d '\000' | head -c 64 | wc -c)" -gt 0 ] ||
    fail "the soundtrack was silent: data/driftsong.ogg not found?"
if grep -qiE 'missing|cannot' "$work/show.err"; then
    cat "$work/show.err"
    fail "the show complained while starting"
fi
[ -z "$(ls -A "$elsewhere")" ] || fail "the show left files in the folder it was started from: $(ls -A "$elsewhere")"

# --- the installed capture finds the installed data and draws the same first second
t=$(now)
(cd "$elsewhere" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    "$root/usr/games/lasiko-capture" --at 1 --png "$work/installed.png" >"$work/capture.out" 2>"$work/capture.err")
capture_status=$?
"$build_capture" --at 1 --png "$work/reference.png" --data "$data_root" >/dev/null 2>"$work/reference.err" ||
    { cat "$work/reference.err"; fail "the build tree's capture failed"; }
if [ "$capture_status" -ne 0 ]; then
    cat "$work/capture.err"
    fail "the installed lasiko-capture --at 1 --png failed with status $capture_status"
elif ! cmp -s "$work/installed.png" "$work/reference.png"; then
    fail "the installed capture's still differs from the build tree's"
else
    ok "installed lasiko-capture --at 1 --png matches the build tree's still ($(took "$t") for both)"
fi
grep -qF "using the installed data in $root/usr/share/games/lasiko" "$work/capture.err" ||
    { cat "$work/capture.err"; fail "the installed capture did not say it uses the installed data"; }

# --- removal leaves nothing behind
if ! "${dpkg_root[@]}" -r lasiko >"$work/remove.log" 2>&1; then
    cat "$work/remove.log"
    fail "dpkg -r failed"
fi
"${dpkg_root[@]}" -L lasiko >/dev/null 2>&1 && fail "dpkg still lists lasiko's files after removal"
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg' \
    -not -path './var/lib/dpkg/*')
if [ -n "$left" ]; then
    fail "removal left behind: $(echo $left)"
else
    ok "removed: nothing left outside dpkg's database"
fi

echo "$failures failed checks"
[ "$failures" -eq 0 ]
