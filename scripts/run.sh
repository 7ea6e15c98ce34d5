#!/usr/bin/env bash
# Sets up, builds (Release) and runs the game headless: the simulation benchmark
# plays complete games from several seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${VH_JOBS:-$(nproc)}
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVH_BENCH=ON -DVH_TESTS=OFF >/dev/null
cmake --build build/release -j "$jobs"
exec build/release/bench/sim_bench
