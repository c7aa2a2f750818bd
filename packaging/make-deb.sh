#!/usr/bin/env bash
# make-deb.sh -- installs what building the package needs, builds the show and its data,
# and writes the Debian package build/lasiko_VERSION_ARCH.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
ensure_packages $packages_build $packages_package
configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_targets build package
deb=$(ls -t build/lasiko_*.deb | head -n 1)
echo "The package is $PWD/$deb; install it as root (or with sudo) with: apt install ./$deb" >&2
