#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
./scripts/install-deps.sh

build=${RAVELOX_RELEASE_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVELOX_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

program="$build/app/ravelox"
if [ -x "$program" ]; then
  exec "$program" "$@"
fi
echo "built the libraries, benchmarks and tools in $build"
