#!/usr/bin/env bash
# Installs what is missing, builds the release configuration in build/release (or $RAVELOX_RELEASE_BUILD)
# with $RAVELOX_JOBS parallel jobs (default: every core) and starts the program, app/ravelox, with this
# script's arguments (size words, a mix URL or a mix file). Without a display it says so and prints the
# command that starts it under a virtual one.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
./scripts/install-deps.sh

build=${RAVELOX_RELEASE_BUILD:-build/release}
jobs=${RAVELOX_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVELOX_TESTS=OFF
cmake --build "$build" -j "$jobs"

program="$here/$build/app/ravelox"
case "$build" in /*) program="$build/app/ravelox" ;; esac
if [ -z "${DISPLAY:-}" ]; then
  echo "There is no display (DISPLAY is not set). Start the program under a virtual one:"
  printf '  RAVELOX_AUDIO=null xvfb-run -a %q' "$program"
  [ $# -gt 0 ] && printf ' %q' "$@"
  echo
  exit 1
fi
exec "$program" "$@"
