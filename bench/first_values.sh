#!/usr/bin/env bash
# Start-up to first values: how long after its start the monitor draws the main UPS. Runs the
# given tesmo binary (default build/tesmo) under Xvfb with openbox against the simulator
# (units 1 and 3), grabs the module diagram's area every 100 ms and reports when it first
# shows a picture. The window is placed by the window manager at the same spot every run.
#
#   bash bench/first_values.sh [TESMO_BINARY] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
binary=$(readlink -f "${1:-build/tesmo}")
runs=${2:-5}
sim="$root/build/tesmo-sim"
for tool in Xvfb openbox import convert xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/setup installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
display=":$((70 + RANDOM % 200))"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
Xvfb "$display" -screen 0 1280x900x24 >/dev/null 2>&1 & pids+=($!)
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 & pids+=($!)
sleep 1

for run in $(seq "$runs"); do
  dir="$work/run$run"
  mkdir -p "$dir/runtime" && chmod 700 "$dir/runtime"
  cp "$binary" "$dir/tesmo"
  "$sim" --link "$dir/tty" --scenario "$root/data/sim/two-units.scenario" --log "$dir/sim.log" 2>/dev/null &
  simpid=$!
  for _ in $(seq 50); do [ -e "$dir/tty" ] && break; sleep 0.1; done
  printf '[COM]\nComName=%s\nBaudRate=115200\n' "$dir/tty" > "$dir/UpsIni.ini"
  start=$(date +%s.%N)
  (cd "$dir" && DISPLAY=$display XDG_RUNTIME_DIR="$dir/runtime" HOME="$dir" \
      DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/no-bus" exec ./tesmo >/dev/null 2>&1) &
  monpid=$!
  shown=""
  while [ -z "$shown" ]; do
    now=$(date +%s.%N)
    if (( $(echo "$now - $start > 30" | bc) )); then shown="none"; break; fi
    win=$(DISPLAY=$display xdotool search --name "ZOV Izideve" 2>/dev/null | head -1 || true)
    if [ -n "$win" ]; then
      # The diagram's frame, below the page tabs of the window.
      eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$win")"
      sd=$(DISPLAY=$display import -window root -crop 560x260+$((X + 270))+$((Y + 140)) png:- 2>/dev/null |
           convert png:- -colorspace gray -format '%[fx:standard_deviation]' info: 2>/dev/null || echo 0)
      if (( $(echo "$sd > 0.05" | bc) )); then shown=$(echo "$now - $start" | bc); fi
    fi
    sleep 0.1
  done
  kill "$monpid" "$simpid" 2>/dev/null || true
  wait "$monpid" "$simpid" 2>/dev/null || true
  printf 'run %d: first values after %s s\n' "$run" "$shown"
done
