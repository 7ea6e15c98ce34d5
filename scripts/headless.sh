#!/usr/bin/env bash
# A whole game without a window, on loopback: the dedicated server with its scripted
# ruler, a ruler bot and three hero bots, the chronicle on the console. It plays to
# victory or defeat at VH_SPEED times game speed (default 40: a whole game takes a few
# minutes). Faster, the hero bots cannot steer: snapshots come 20 times a second
# of real time, and at 200x a hero runs 30 tiles between two of them. A game still
# running after VH_MINUTES game minutes (default 240, longer than a game lasts) is
# conceded. VH_SEED picks the world (default 2026) and
# VH_PORT the UDP port (default 29475; 0 lets the system choose a free one).
#   bash scripts/headless.sh [PROGRAMS]   PROGRAMS: the build's src folder (default build/release/src)
set -euo pipefail
bin=${1:-build/release/src}

coproc SERVER { exec "$bin/server/varnholt_server" --port "${VH_PORT:-29475}" --seed "${VH_SEED:-2026}" \
  --speed "${VH_SPEED:-40}" --auto-ruler --max-minutes "${VH_MINUTES:-240}" --exit-when-over; }
server=$SERVER_PID
pids=("$server")
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
exec 3<&"${SERVER[0]}"
# The banner comes once the server listens, and names the port it bound.
if ! read -r banner <&3; then
  wait "$server" || exit
  exit 1
fi
echo "$banner"
port=${banner#*UDP port }
port=${port%% *}
cat <&3 &

for name in Ada Bram Esk; do
  "$bin/bot/varnholt_bot" --role hero --connect "127.0.0.1:$port" --name "$name" &
  pids+=($!)
done
"$bin/bot/varnholt_bot" --role ruler --connect "127.0.0.1:$port" --name "Queen Ysolde" &
pids+=($!)
status=0
for p in "${pids[@]:1}"; do wait "$p" || status=1; done
wait "$server" || status=1
trap - EXIT
exit $status
