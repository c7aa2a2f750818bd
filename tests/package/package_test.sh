#!/usr/bin/env bash
# package_test.sh BUILD_DIR BUILD_CAPTURE DATA_ROOT -- builds the Debian package from a
# built tree, checks it with lintian and desktop-file-validate, installs it with dpkg into
# a scratch root (its own dpkg database, so the machine's own packages are never touched
# and an installed lasiko does not matter), plays the installed show headless from an
# unrelated folder through its menu entry's command (standard output on a file, then on a
# socket, as a desktop session gives it: the start-up trace must reach neither), compares
# the installed capture's first-second still with the build tree's, and removes the package
# again.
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
socket_pid=
cleanup() {
    [ -n "$show_pid" ] && kill -KILL "$show_pid" 2>/dev/null
    [ -n "$socket_pid" ] && kill -KILL "$socket_pid" 2>/dev/null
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
for library in libsdl2 libjpeg libvorbisfile libpulse0 libpng libgl1 libc6; do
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
# A desktop session gives a program started from its menu a standard output that is the
# session's journal (a socket) or ~/.xsession-errors (a file): the mesh reader's trace of
# some 75,000 lines must go to the show's own log in the XDG state folder instead.
elsewhere=$work/elsewhere
home=$work/home
mkdir -p "$elsewhere" "$home"
trace_log=$home/.local/state/lasiko/trace.log
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/lasiko.desktop")
[ "$exec_line" = "/usr/games/lasiko --trace-log" ] ||
    fail "the menu entry runs '$exec_line', not the installed launcher with --trace-log"
read -r -a command <<<"$exec_line"
# The entry names the installed path; here that is inside the scratch root.
[[ ${command[0]} == /* ]] && command[0]=$root${command[0]}
sound=$work/sound.raw
meshes_traced() {
    grep -c '^ChunkID: 4d4d$' "$trace_log" 2>/dev/null || echo 0
}
# Waits until the show has played: its three meshes read (the trace is complete then) and
# its soundtrack run a second (44100 frames of 16-bit stereo); the show runs 215 s, so it
# must still be running a second later. $1 is the process to watch.
wait_until_played() {
    local pid=$1
    for _ in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || return 1
        if [ "$(meshes_traced)" -ge 3 ] && [ "$(stat -c %s "$sound" 2>/dev/null || echo 0)" -ge 176400 ]; then
            sleep 1
            kill -0 "$pid" 2>/dev/null
            return
        fi
        sleep 0.1
    done
    return 1
}
# Ends the show (a child of this shell) with SIGTERM; its status in $status, none when it
# would not end.
stop_show() {
    local pid=$1
    kill -0 "$pid" 2>/dev/null && kill -TERM "$pid"
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        status=none
    else
        wait "$pid"
        status=$?
    fi
}

# First with standard output on a file and XDG_STATE_HOME unset: the log goes to
# ~/.local/state.
(
    cd "$elsewhere" || exit 1
    HOME=$home SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$sound" \
        exec env -u XDG_STATE_HOME "${command[@]}" >"$work/show.out" 2>"$work/show.err"
) &
show_pid=$!
played=false
wait_until_played "$show_pid" && played=true
stop_show "$show_pid"
[ "$status" = none ] && fail "the show did not end within 10 s of SIGTERM"
show_pid=
if ! $played; then
    echo "--- standard error:"; cat "$work/show.err"
    echo "--- the trace log (last lines):"; tail -n 5 "$trace_log" 2>/dev/null
    fail "'$exec_line' from an unrelated folder did not play (meshes traced in $trace_log: $(meshes_traced), sound bytes: $(stat -c %s "$sound" 2>/dev/null || echo 0))"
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
if [ -s "$work/show.out" ]; then
    fail "the menu entry's command wrote $(wc -l <"$work/show.out") lines to a file on its standard output"
else
    ok "standard output on a file: nothing written; the trace is in $trace_log ($(wc -l <"$trace_log") lines)"
fi
first_log_bytes=$(stat -c %s "$trace_log" 2>/dev/null || echo 0)

# Then with standard output on a socket, as the journal gives it, and XDG_STATE_HOME set
# (to the same folder, so the second run's log must replace the first's, not add to it).
# perl (essential on Debian) holds the other end and counts what arrives.
rm -f "$sound"
(
    cd "$elsewhere" || exit 1
    HOME=$home XDG_STATE_HOME=$home/.local/state SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk \
        SDL_DISKAUDIOFILE="$sound" SHOW_PID_FILE=$work/show.pid exec perl -MSocket -e '
        socketpair(my $mine, my $theirs, AF_UNIX, SOCK_STREAM, PF_UNSPEC) or die "socketpair: $!";
        my $pid = fork() // die "fork: $!";
        if ($pid == 0) {
            close $mine;
            open(STDOUT, ">&", $theirs) or die "dup: $!";
            exec @ARGV or die "exec: $!";
        }
        close $theirs;
        open(my $f, ">", $ENV{SHOW_PID_FILE}) or die; print $f "$pid\n"; close $f;
        my ($bytes, $got, $buffer) = (0);
        $bytes += $got while ($got = sysread($mine, $buffer, 65536));
        waitpid($pid, 0);
        print "$bytes\n";
        exit($? >> 8);' "${command[@]}" >"$work/socket.count" 2>"$work/socket.err"
) &
socket_pid=$!
for _ in $(seq 1 50); do
    [ -s "$work/show.pid" ] && break
    sleep 0.1
done
show_pid=$(cat "$work/show.pid" 2>/dev/null)
if [ -z "$show_pid" ]; then
    cat "$work/socket.err"
    fail "the show could not be started with its standard output on a socket"
    show_pid=
else
    played=false
    wait_until_played "$show_pid" && played=true
    # The show is perl's child, not this shell's: end it and let perl reap it.
    kill -TERM "$show_pid" 2>/dev/null
    for _ in $(seq 1 100); do
        kill -0 "$socket_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$show_pid" 2>/dev/null && fail "the show did not end within 10 s of SIGTERM"
    kill -KILL "$show_pid" 2>/dev/null
    show_pid=
    wait "$socket_pid"
    status=$?
    socket_pid=
    $played || { cat "$work/socket.err"; fail "'$exec_line' with standard output on a socket did not play"; }
    [ "$status" = 0 ] || fail "the show's status after SIGTERM with output on a socket is $status, not 0"
    bytes=$(cat "$work/socket.count")
    if [ "$bytes" != 0 ]; then
        fail "the menu entry's command wrote ${bytes:-?} bytes to a socket on its standard output"
    else
        ok "standard output on a socket: nothing written"
    fi
    second_log_bytes=$(stat -c %s "$trace_log" 2>/dev/null || echo 0)
    if [ "$second_log_bytes" -gt 0 ] && [ "$second_log_bytes" = "$first_log_bytes" ]; then
        ok "XDG_STATE_HOME names the log's folder; each run replaces the log ($second_log_bytes bytes)"
    else
        fail "the trace log is $second_log_bytes bytes after the second run, $first_log_bytes after the first: not replaced"
    fi
fi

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
