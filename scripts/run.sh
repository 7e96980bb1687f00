#!/usr/bin/env bash
# Installs what is missing and builds the release configuration: the libraries and the benchmarks, in
# build/release (or $RAVELOX_RELEASE_BUILD), with $RAVELOX_JOBS parallel jobs (default: every core).
# There is no program yet: the script lists the benchmarks to run. Once the app folder builds the program
# ($build/app/ravelox), the script starts it with its own arguments instead.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
./scripts/install-deps.sh

build=${RAVELOX_RELEASE_BUILD:-build/release}
jobs=${RAVELOX_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVELOX_TESTS=OFF
cmake --build "$build" -j "$jobs"

program="$build/app/ravelox"
if [ -x "$program" ]; then
  exec "$program" "$@"
fi

echo "There is no program to start yet. Built the libraries and the benchmarks in $build."
shopt -s nullglob
benches=()
for bench in "$build"/bench/bench_*; do
  [ -f "$bench" ] && [ -x "$bench" ] && benches+=("$bench")
done
if [ ${#benches[@]} -gt 0 ]; then
  echo "Run a benchmark:"
  printf '  %s\n' "${benches[@]}"
fi
