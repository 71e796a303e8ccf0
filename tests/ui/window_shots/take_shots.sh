#!/usr/bin/env bash
# Screenshots of the main window and its boxes as a user meets them, taken of the real program
# on a real X server (Xvfb with the openbox window manager) against tesmo-sim playing
# window.scenario, in English and in Chinese:
#
#   start          the parallel panel before its first answer (empty)
#   module         unit 1 on mains: the module diagram with a full battery
#   question-clear the Clear Log question, then question-rated: the longer rated-parameters
#                  question in the same box
#   ports          the port list of the software parameters
#   trace          the communication trace window
#   pick-2-box     unit 2 (not connected) picked, its message; pick-2-after, pick-2-tick: the
#                  line and the pages after OK and after the next second
#   unit-3, meter-unit-3  unit 3 (three-phase input): the left panel and the meter page
#   unit-1-danger  unit 3 main while unit 1 runs on battery, low; battery-low: unit 1 main
#   dark-module, dark-unit-3  the qt6ct "darker" palette with a 12 pt font
#
#   tests/ui/window_shots/take_shots.sh OUTDIR [BUILDDIR]
#
# TESMO_SHOT_LANGUAGES ("0 1") and TESMO_SHOT_PALETTES ("light dark") pick the runs. Needs xvfb, openbox, xdotool, imagemagick,
# qt6ct, bc and fonts-wqy-zenhei. Power protection stays off and the system bus is out of
# reach: nothing here can hibernate the machine.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${1:?usage: take_shots.sh OUTDIR [BUILDDIR]}
build=${2:-$root/build}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export DISPLAY=$display
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/tesmo-no-system-bus
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

mkdir -p "$work/config/qt6ct"
cat >"$work/config/qt6ct/qt6ct.conf" <<EOF
[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
[Fonts]
general="DejaVu Sans,12,-1,5,50,0,0,0,0,0"
fixed="DejaVu Sans Mono,12,-1,5,50,0,0,0,0,0"
EOF

shot() { import -window root "$out/$1.png"; echo "  $1.png"; }

window_id() { xdotool search --name "$1" 2>/dev/null | head -n 1; }

# The main window's inside: its left edge and the top of its menu bar (openbox reports the
# position below the title bar).
main_at() {
  eval "$(xdotool getwindowgeometry --shell "$(window_id '^ZOV Izideve$')")"
  MX=$X
  MY=$((Y - 21))
}

focus_main() {
  xdotool windowactivate --sync "$(window_id '^ZOV Izideve$')" >/dev/null 2>&1 || true
  sleep 0.3
}

# Picks unit $1 in the main UPS selector as a user does: open it, walk to the entry, Return.
pick() {
  main_at
  xdotool mousemove $((MX + 112)) $((MY + 73)) click 1
  sleep 0.5
  xdotool key Home
  for ((i = 1; i < $1; i++)); do xdotool key Down; done
  xdotool key Return
  sleep 0.8
}

# Clicks the page tab at x offset $1 (the tabs differ in width between the languages).
page() {
  main_at
  xdotool mousemove $((MX + $1)) $((MY + 130)) click 1
  sleep 1
}

# One run: the monitor in language $1 (0 English, 1 Chinese), light or dark ($2).
run() {
  local lang=$1 palette=$2 tag
  tag=$([ "$lang" = 1 ] && echo zh || echo en)
  [ "$palette" = dark ] && tag=$tag-dark
  local dir=$work/$tag
  mkdir -p "$dir/runtime"
  chmod 700 "$dir/runtime"
  cp "$build/tesmo" "$dir/tesmo"
  printf '[COM]\nComName=%s\nBaudRate=115200\n[Language]\nSelectLan=%s\n' "$dir/ups" "$lang" >"$dir/UpsIni.ini"
  "$build/tesmo-sim" --link "$dir/ups" --scenario "$here/window.scenario" --log "$dir/sim.log" &
  local sim=$!
  pids+=("$sim")
  for _ in $(seq 50); do [ -e "$dir/ups" ] && break; sleep 0.1; done
  local t0
  t0=$(date +%s.%N)
  if [ "$palette" = dark ]; then
    (cd "$dir" && XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORMTHEME=qt6ct XDG_RUNTIME_DIR=$dir/runtime \
      HOME=$dir QT_QPA_PLATFORM=xcb exec ./tesmo >"$dir/tesmo.log" 2>&1) &
  else
    (cd "$dir" && XDG_RUNTIME_DIR=$dir/runtime HOME=$dir QT_QPA_PLATFORM=xcb exec ./tesmo \
      >"$dir/tesmo.log" 2>&1) &
  fi
  local monitor=$!
  pids+=("$monitor")
  for _ in $(seq 100); do window_id '^ZOV Izideve$' >/dev/null && [ -n "$(window_id '^ZOV Izideve$')" ] && break; sleep 0.1; done
  at() { # waits until $1 seconds after the monitor started
    local left
    left=$(echo "$1 - ($(date +%s.%N) - $t0)" | bc)
    if [ "$(echo "$left > 0" | bc)" = 1 ]; then sleep "$left"; fi
  }
  echo "$tag:"
  local meter module
  if [ "$lang" = 1 ]; then meter=450 module=264; else meter=514 module=268; fi

  if [ "$palette" = dark ]; then
    at 25
    shot "$tag-module"
    pick 3
    shot "$tag-unit-3"
  else
    at 3
    shot "$tag-start"
    at 14
    shot "$tag-module"

    # The short question, then the long one in the same box.
    focus_main
    xdotool key alt+l
    sleep 0.4
    xdotool key e
    sleep 1.5
    eval "$(xdotool getwindowgeometry --shell "$(window_id '^(Log|日志)$')")"
    xdotool mousemove $((X + WIDTH - 55)) $((Y - 21 + HEIGHT - 24)) click 1
    sleep 1
    shot "$tag-question-clear"
    xdotool key Escape
    sleep 0.4
    xdotool key Escape
    sleep 0.5
    focus_main
    xdotool key alt+t
    sleep 0.4
    xdotool key u
    sleep 0.4
    xdotool key r
    sleep 1.5
    eval "$(xdotool getwindowgeometry --shell "$(window_id '^(Rated Parameter|UPS额定参数|UPS [0-9] 用户设置)')")"
    local bottom=$((Y - 21 + HEIGHT))
    xdotool mousemove $((X + 94)) $((bottom - 27)) click 1
    sleep 0.5
    xdotool mousemove $((X + WIDTH - 53)) $((bottom - 36)) click 1
    sleep 1
    shot "$tag-question-rated"
    xdotool key Escape
    sleep 0.4
    xdotool key Escape
    sleep 0.5

    # The port list.
    focus_main
    xdotool key alt+t
    sleep 0.4
    xdotool key s
    sleep 1.5
    xdotool key alt+Down
    sleep 0.8
    shot "$tag-ports"
    xdotool key Escape
    sleep 0.3
    xdotool key Escape
    sleep 0.5

    # The trace window.
    focus_main
    xdotool key ctrl+shift+t
    sleep 2
    shot "$tag-trace"
    xdotool key Escape
    sleep 0.5

    # A unit that is not connected.
    pick 2
    shot "$tag-pick-2-box"
    xdotool key Return
    sleep 0.3
    shot "$tag-pick-2-after"
    sleep 1.5
    shot "$tag-pick-2-tick"

    # Unit 3: three-phase input.
    pick 3
    shot "$tag-unit-3"
    page "$meter"
    shot "$tag-meter-unit-3"
    page "$module"

    # Unit 1 runs low while unit 3 is the main UPS; then unit 1 itself.
    at 46
    shot "$tag-unit-1-danger"
    pick 1
    sleep 1
    shot "$tag-battery-low"
  fi
  kill "$monitor" "$sim" 2>/dev/null || true
  wait "$monitor" "$sim" 2>/dev/null || true
}

for palette in ${TESMO_SHOT_PALETTES:-light dark}; do
  for lang in ${TESMO_SHOT_LANGUAGES:-0 1}; do run "$lang" "$palette"; done
done
