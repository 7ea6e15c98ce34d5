#!/usr/bin/env bash
# Sets up, builds everything (Release) and runs the game.
#   bash scripts/run.sh             the client: with a display it opens the lobby; without one it
#                                   plays a local hero game in a virtual X server for a few seconds
#                                   and saves the last frame as varnholt.ppm
#   bash scripts/run.sh --headless  a complete headless game: the dedicated server with its scripted
#                                   ruler, a ruler bot and three hero bots on loopback, chronicle on
#                                   the console; it ends by itself after at most VH_MINUTES game
#                                   minutes (default 20) at VH_SPEED times real time (default 20)
# Further arguments go to the client (for example --ruler, --host, --connect HOST:PORT).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${VH_JOBS:-$(nproc)}

bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVH_TESTS=OFF >/dev/null
cmake --build build/release -j "$jobs"
bin=build/release/src

if [ "${1:-}" = "--headless" ]; then
  port=${VH_PORT:-29475}
  "$bin/server/varnholt_server" --port "$port" --seed "${VH_SEED:-2026}" --speed "${VH_SPEED:-20}" \
    --auto-ruler --max-minutes "${VH_MINUTES:-20}" --exit-when-over &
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
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/client/varnholt" "$@"
fi
echo "No display: playing a local hero game in a virtual X server; the last frame goes to varnholt.ppm."
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$bin/client/varnholt" --hero --skip-minutes 5 \
  --frames 600 --screenshot varnholt.ppm "$@"
