#!/usr/bin/env bash
# Sets up, builds (Release) and runs a complete headless game: the dedicated
# server with its scripted ruler, a ruler bot and three hero bots on loopback.
# The server prints the chronicle; everything ends by itself after at most
# VH_MINUTES game minutes (default 20) at VH_SPEED times real time (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${VH_JOBS:-$(nproc)}
port=${VH_PORT:-29475}
speed=${VH_SPEED:-20}
minutes=${VH_MINUTES:-20}

bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVH_TESTS=OFF >/dev/null
cmake --build build/release -j "$jobs" --target varnholt_server varnholt_bot

bin=build/release/src
"$bin/server/varnholt_server" --port "$port" --seed "${VH_SEED:-2026}" --speed "$speed" --auto-ruler \
  --max-minutes "$minutes" --exit-when-over &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
sleep 0.5
bots=()
for name in Ada Bram Esk; do
  "$bin/bot/varnholt_bot" --role hero --connect "127.0.0.1:$port" --name "$name" &
  bots+=($!)
done
"$bin/bot/varnholt_bot" --role ruler --connect "127.0.0.1:$port" --name "Queen Ysolde" &
bots+=($!)
status=0
for b in "${bots[@]}"; do wait "$b" || status=1; done
wait "$server" || status=1
trap - EXIT
exit $status
