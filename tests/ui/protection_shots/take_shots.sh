#!/usr/bin/env bash
# Screenshots of the warnings a user cannot miss, taken of the real program on a real X
# server: Xvfb with the openbox window manager, a system tray (trayer) and a notification
# service (dunst) on a private session bus. The monitor watches tesmo-sim playing
# tour.scenario; each run is one language on one desktop palette (light: Qt's own; dark:
# the qt6ct platform theme with its "darker" colours).
#
#   tests/ui/protection_shots/take_shots.sh OUTDIR [BUILDDIR]
#
# Writes OUTDIR/<lang>-<palette>-<state>.png for the states normal, on-battery,
# notification, bypass, tray-menu and contact-lost, and en-light-balloon.png: the tray's
# own message where no notification service runs. TESMO_SHOT_PALETTES ("light dark") and
# TESMO_SHOT_LANGUAGES ("0 1") pick the runs; TESMO_SHOT_NO_BALLOON=1 leaves that one out.
# Needs the Debian packages xvfb, openbox, trayer, dunst, qt6ct, dbus, xdotool, imagemagick
# and fonts-wqy-zenhei. Power protection stays off (no countdown can start) and the system
# bus is out of reach: nothing here can hibernate the machine.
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
xsetroot -solid '#3A5F7A' 2>/dev/null || true

dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/bus" ] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

openbox >/dev/null 2>&1 &
pids+=($!)
trayer --edge top --align right --widthtype request --height 28 --SetDockType true \
  --transparent false --tint 0x303030 --distance 0 >/dev/null 2>&1 &
pids+=($!)
sleep 1

cat >"$work/dunstrc" <<'EOF'
[global]
    origin = top-right
    offset = 12x40
    width = 360
    font = WenQuanYi Zen Hei 10
    frame_width = 2
    format = "<b>%s</b>\n%b"
[urgency_normal]
    background = "#202124"
    foreground = "#E8EAED"
    frame_color = "#137333"
    timeout = 0
[urgency_critical]
    background = "#202124"
    foreground = "#E8EAED"
    frame_color = "#C5221F"
    timeout = 0
EOF

dunst_pid=""
start_dunst() {
  dunst -config "$work/dunstrc" >/dev/null 2>&1 &
  dunst_pid=$!
  pids+=("$dunst_pid")
  sleep 0.5
}
stop_dunst() {
  if [ -n "$dunst_pid" ]; then kill "$dunst_pid" 2>/dev/null || true; wait "$dunst_pid" 2>/dev/null || true; fi
  dunst_pid=""
}

mkdir -p "$work/config/qt6ct"
cat >"$work/config/qt6ct/qt6ct.conf" <<EOF
[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
EOF

shot() { import -window root "$out/$1.png"; echo "  $1.png"; }

# Waits until the monitor's main window is mapped.
wait_window() {
  for _ in $(seq 100); do
    xdotool search --name '^ZOV Izideve$' >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "the monitor's window did not appear" >&2
  return 1
}

# The tray icon's middle: trayer's visible window at the top of the screen (it has hidden
# ones too), or else the top right corner where trayer docks.
tray_icon_at() {
  local id
  for id in $(xdotool search --onlyvisible --class trayer 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if [ "$WIDTH" -gt 1 ] && [ "$Y" -lt 40 ]; then
      echo "$((X + WIDTH - 14)) $((Y + HEIGHT / 2))"
      return
    fi
  done
  local width
  width=$(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1]}')
  echo "$((width - 14)) 14"
}

# One run: the monitor in language $1 (0 English, 1 Chinese) on palette $2, against the
# tour from its start. $3: the states to take (default all).
run() {
  local lang=$1 palette=$2 tag states=${3:-all}
  tag=$([ "$lang" = 1 ] && echo zh || echo en)-$palette
  local dir=$work/$tag
  mkdir -p "$dir"
  cp "$build/tesmo" "$dir/tesmo"
  printf '[COM]\nComName=%s\nBaudRate=115200\n[Language]\nSelectLan=%s\n' "$dir/ups" "$lang" >"$dir/UpsIni.ini"
  "$build/tesmo-sim" --link "$dir/ups" --scenario "$here/tour.scenario" --log "$dir/sim.log" &
  local sim=$!
  pids+=("$sim")
  for _ in $(seq 50); do [ -e "$dir/ups" ] && break; sleep 0.1; done
  local t0
  t0=$(date +%s.%N)
  if [ "$palette" = dark ]; then
    XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORMTHEME=qt6ct QT_QPA_PLATFORM=xcb "$dir/tesmo" >"$dir/tesmo.log" 2>&1 &
  else
    QT_QPA_PLATFORM=xcb "$dir/tesmo" >"$dir/tesmo.log" 2>&1 &
  fi
  local monitor=$!
  pids+=("$monitor")
  wait_window
  at() { # waits until $1 seconds after the tour began
    local left
    left=$(echo "$1 - ($(date +%s.%N) - $t0)" | bc)
    if [ "$(echo "$left > 0" | bc)" = 1 ]; then sleep "$left"; fi
  }
  echo "$tag:"
  if [ "$states" = balloon ]; then
    at 18
    shot "$tag-balloon"
  else
    at 12
    shot "$tag-normal"
    at 18
    shot "$tag-notification"
    dunstctl close-all 2>/dev/null || true
    at 30
    shot "$tag-on-battery"
    dunstctl close-all 2>/dev/null || true
    at 50
    shot "$tag-bypass"
    dunstctl close-all 2>/dev/null || true
    read -r x y < <(tray_icon_at)
    xdotool mousemove "$x" "$y" click 3
    sleep 1
    shot "$tag-tray-menu"
    xdotool key Escape
    at 72
    dunstctl close-all 2>/dev/null || true
    sleep 0.5
    shot "$tag-contact-lost"
  fi
  kill "$monitor" "$sim" 2>/dev/null || true
  wait "$monitor" "$sim" 2>/dev/null || true
  dunstctl close-all 2>/dev/null || true
}

start_dunst
for palette in ${TESMO_SHOT_PALETTES:-light dark}; do
  for lang in ${TESMO_SHOT_LANGUAGES:-0 1}; do run "$lang" "$palette"; done
done
# Without a notification service the tray icon brings the message itself.
stop_dunst
[ -n "${TESMO_SHOT_NO_BALLOON:-}" ] || run 0 light balloon
