#!/usr/bin/env bash
# Sets up, builds everything (Release) and runs the game.
#   bash scripts/run.sh             the client: with a display it opens the lobby; without one it
#                                   plays a local hero game in a virtual X server for a few seconds
#                                   and saves the last frame as varnholt.ppm
#   bash scripts/run.sh --headless  a whole game without a window (scripts/headless.sh): the dedicated
#                                   server with its scripted ruler, a ruler bot and three hero bots on
#                                   loopback, chronicle on the console, played to victory or defeat at
#                                   40 times game speed in a few minutes
# Further arguments go to the client (for example --ruler, --host, --connect HOST:PORT).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${VH_JOBS:-$(nproc)}

bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVH_TESTS=OFF >/dev/null
cmake --build build/release -j "$jobs"
bin=build/release/src

if [ "${1:-}" = "--headless" ]; then
  exec bash scripts/headless.sh "$bin"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/client/varnholt" "$@"
fi
echo "No display: playing a local hero game in a virtual X server; the last frame goes to varnholt.ppm."
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$bin/client/varnholt" --hero --skip-minutes 5 \
  --frames 600 --screenshot varnholt.ppm "$@"
