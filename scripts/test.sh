#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and end-to-end tests under
# AddressSanitizer and UndefinedBehaviorSanitizer (window tests on the software
# Vulkan driver inside a virtual X server), the fuzz targets for a bounded time,
# and a Release build of the benchmarks (built, not run).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${VH_JOBS:-$(nproc)}
fuzz_seconds=${VH_FUZZ_SECONDS:-30}

bash scripts/setup.sh

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVH_SANITIZE=ON -DVH_TESTS=ON >/dev/null
cmake --build build/asan -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
# Window and end-to-end tests are an entry each; ctest lists those programs as it starts.
log=build/asan/ctest.log
# -noreset: an X server resets when its last client goes, and a window test that
# connects during the reset fails to open the display.
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  ctest --test-dir build/asan --output-on-failure --no-tests=error -j "$jobs" --timeout 600 2>&1 \
  | tee "$log" || status=1
# Here every test can run (a display, the software Vulkan driver): a skip would
# hide one that did not.
if grep -q '(Skipped)$' "$log"; then
  echo "Skipped tests fail this run: every test must run here."
  grep '(Skipped)$' "$log"
  status=1
fi

if [ -f fuzz/CMakeLists.txt ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVH_FUZZ=ON -DVH_TESTS=OFF -DVH_PROGRAMS=OFF >/dev/null
  cmake --build build/fuzz -j "$jobs"
  pids=()
  for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="build/fuzz/corpus/$name"; mkdir -p "$corpus"
    seeds="$root/fuzz/seeds/${name#fuzz_}"
    ( "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=1024 -print_final_stats=0 -artifact_prefix=build/fuzz/ \
        "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) > "build/fuzz/$name.log" 2>&1 \
      && echo "fuzz $name: clean" || { echo "fuzz $name: FAILED"; tail -n 40 "build/fuzz/$name.log"; exit 1; } ) &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || status=1; done
fi

if [ -f bench/CMakeLists.txt ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVH_BENCH=ON -DVH_TESTS=OFF >/dev/null
  benches=$(cd bench && ls *.cpp | sed -E 's/_.*//' | sort -u | sed 's/$/_bench/')
  cmake --build build/release -j "$jobs" --target $benches
fi

exit $status
