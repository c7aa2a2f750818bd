# setup.sh -- sourced by play.sh and test.sh: Debian packages, configure and build.

# Debian 12 packages, by what needs them.
packages_build="cmake ninja-build pkg-config g++ libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libegl-mesa0
 libjpeg62-turbo-dev libvorbis-dev libogg-dev libfreetype-dev libpng-dev zlib1g-dev fonts-dejavu-core libpulse-dev"
packages_test="libgtest-dev libbenchmark-dev clang libclang-rt-14-dev ffmpeg"
packages_capture="ffmpeg"
# Making and checking the Debian package (cmake --build build --target package).
packages_package="dpkg-dev lintian desktop-file-utils help2man man-db"
# The sound tier's private sound servers (PulseAudio; PipeWire with its session manager, its
# PulseAudio server and a session bus of its own), parec and pactl.
packages_sound="pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber dbus-daemon"
# The desktop tests: a real X server, a window manager that honours fullscreen requests,
# and Xlib with XTEST for the program that drives them.
packages_desktop="xvfb openbox libx11-dev libxtst-dev"

# Installs whichever of the named packages are missing, as root or through sudo.
ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing Debian packages: ${missing[*]}" >&2
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
            sudo=(sudo)
        elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
            sudo=(sudo)
        else
            echo "Cannot install packages (not root, no sudo). Please install: ${missing[*]}" >&2
            return 1
        fi
    fi
    "${sudo[@]}" apt-get update -qq >&2 || true
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 || {
        echo "apt-get could not install: ${missing[*]}" >&2
        return 1
    }
}

# configure_build DIR [cmake options...]: configures DIR with Ninja, the options the first time.
# Configures again when the folder exists (a second or so): a tool installed since the last
# configure, such as help2man after ./play.sh, is then found instead of staying "not found".
configure_build() {
    local dir=$1
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    else
        cmake "$dir" >/dev/null
    fi
}

# build_targets DIR TARGET...: builds quietly; when the build fails, its output is shown.
build_targets() {
    local dir=$1
    shift
    if ! cmake --build "$dir" --target "$@" >"$dir/build.log" 2>&1; then
        cat "$dir/build.log" >&2
        echo "The build failed (its output is above and in $dir/build.log)." >&2
        return 1
    fi
}
