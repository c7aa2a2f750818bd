#!/usr/bin/env bash
# play.sh -- builds the show (installing what it needs), makes data/ and plays it.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
ensure_packages $packages_build
configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target lasiko showdata >/dev/null
exec ./build/lasiko
