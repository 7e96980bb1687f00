#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test build, runs every test, runs the tests of the threaded
# folders again under ThreadSanitizer, and every fuzz target for a few seconds. Exits non-zero on any failure
# or report.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
./scripts/install-deps.sh
./scripts/check-layers.sh

build=${RAVELOX_TEST_BUILD:-build/test}
jobs=${RAVELOX_JOBS:-$(nproc)}
fuzz_seconds=${RAVELOX_FUZZ_SECONDS:-5}

# Line tables keep the sanitizers' stacks readable (file, line, inlined frames) at a fraction of the size that full
# debug information takes in 200-odd test programs. A compiler cache, where the machine has one, is used.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only" \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" \
  -DRAVELOX_SANITIZE=ON -DRAVELOX_FUZZ=OFF
cmake --build "$build" -j "$jobs"
echo "test build size: $(du -s --block-size=1M "$build" | cut -f1) MB ($build)"

# The fuzz targets have a build of their own: optimised, with the same sanitizers and the assertions kept, so a
# long run tries inputs at a useful rate, and without the coverage hooks slowing the tests down. Line tables
# alone keep the reports' stacks readable at a fraction of the size.
fuzz_build=${RAVELOX_FUZZ_BUILD:-build/fuzz}
fuzz_flags="-O2 -gline-tables-only"
cmake -S . -B "$fuzz_build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$fuzz_flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$fuzz_flags" \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" \
  -DRAVELOX_SANITIZE=ON -DRAVELOX_FUZZ=ON -DRAVELOX_TESTS=OFF -DRAVELOX_BENCH=OFF
cmake --build "$fuzz_build" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$here/scripts/lsan.supp
export RAVELOX_AUDIO=null
# The GUI tests open windows: the whole run shares one virtual display.
(cd "$build" && xvfb-run -a ctest --output-on-failure -j "$jobs" --timeout 600)

# The threaded folders again under ThreadSanitizer: the mixer, the sound system, the synth, the composer, the
# players, the user interface and the MIDI queues (the lock-free ring, pool and queues), each folder's tests
# whole; and the threaded test programs of other folders (the base library's threads and lists, the sharing
# server and update check, the plug-in's instances, processor and device bridges, the capture's input FX).
# Built with their tests only (no benchmarks, no fuzz targets); scripts/tsan.supp names, each with its reason, the
# only reports let pass: any other race or lock-order inversion fails the run.
tsan_build=${RAVELOX_TSAN_BUILD:-build/tsan}
tsan_folders="mixer sound synth composer players ui midi"
tsan_programs="base_test_threads base_test_lists app_test_sharing_server app_test_update_check
  plugin_test_instances plugin_test_processor plugin_test_device_juce plugin_test_bridge_allocations
  fx_test_capture"
cmake -S . -B "$tsan_build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" \
  -DRAVELOX_TSAN=ON -DRAVELOX_SANITIZE=OFF -DRAVELOX_FUZZ=OFF -DRAVELOX_TESTS=ON -DRAVELOX_BENCH=OFF
tsan_targets=$(ninja -C "$tsan_build" -t targets all |
  sed -nE "s#^tests/($(echo "$tsan_folders" | tr ' ' '|'))/([a-z0-9_]+_test_[a-z0-9_]+):.*#\2#p" | sort -u)
# shellcheck disable=SC2086
cmake --build "$tsan_build" -j "$jobs" --target $tsan_targets $tsan_programs
for folder in $tsan_folders; do
  (cd "$tsan_build" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/scripts/tsan.supp" \
    xvfb-run -a ctest --test-dir "tests/$folder" --output-on-failure -j "$jobs" --timeout 900)
done
# A program of a folder not run whole runs on its own, in its folder as ctest would run it.
for program in $tsan_programs; do
  (cd "$tsan_build/tests/${program%%_test_*}" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/scripts/tsan.supp" \
    timeout 900 xvfb-run -a "./$program")
done

# Every fuzz target runs briefly over its seed corpus; a crash, hang or report fails. The seed is
# fixed, so every run tries the same inputs (a slower machine tries fewer of them) and a finding
# can be replayed; longer runs with other seeds are for the desk, not for landing.
fuzz_seed=${RAVELOX_FUZZ_SEED:-1}
shopt -s nullglob
for target in "$fuzz_build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="fuzz/corpus/$name"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "== fuzzing $name for ${fuzz_seconds}s"
  "$target" -seed="$fuzz_seed" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=0 "$work" 2>"$work.log" || { tail -n 60 "$work.log"; rm -rf "$work" "$work.log"; exit 1; }
  rm -rf "$work" "$work.log"
done
echo "all tests passed"
