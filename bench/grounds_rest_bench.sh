#!/usr/bin/env bash
# The real program under Xvfb (openbox, xcompmgr): CPU time of a resting cat standing on another
# program's window (walking on windows on) against a resting cat on the monitor's bottom (on and
# off), from the process's own on-CPU time in /proc/<pid>/schedstat. Each round starts the program,
# waits for the cat to land and rest, then measures the seconds before its first automatic
# behaviour (10 s after the landing). The machine running it may be shared: compare rounds, not
# single numbers.
#   bench/grounds_rest_bench.sh build/app/tibbly [rounds]
E2E_DISPLAY="${E2E_DISPLAY:-199}"  # none the tests use
. "$(dirname "$0")/../tests/e2e/xsession.sh"
TIBBLY="$(realpath "$1")"
ROUNDS="${2:-3}"
MEASURE_S=7
DATA="$XDG_DATA_HOME/com.tibbly.tibbly"
e2e_start_x 1280x800
mkdir -p "$DATA"
xmessage -title "Ground" -geometry 600x300+300+350 "a window to stand on" >/dev/null 2>&1 & E2E_PIDS+=($!)
wait_for 10 window_id "Ground" || fail "no window to stand on"

on_cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }

# round NAME SETTINGS_JSON -> "NAME: x.xx ms of CPU per second at rest"
round() {
  local log="$E2E_TMP/bench.log"
  echo "$2" >"$DATA/settings.json"
  QT_LOGGING_RULES="tibbly.pet.debug=true" "$TIBBLY" >"$log" 2>&1 & local pid=$!
  # Resting: the last state is idle and a landing (or the start) is at least a second old.
  wait_for 15 sh -c "grep -oE 'state [a-z_]+\$' '$log' | tail -n1 | grep -qx 'state idle'" || { kill $pid; fail "$1: no rest"; }
  sleep 1.5
  local a b
  a=$(on_cpu_ns $pid); sleep "$MEASURE_S"; b=$(on_cpu_ns $pid)
  local states; states=$(grep -oE 'state [a-z_]+$' "$log" | tail -n1)
  kill $pid; wait $pid 2>/dev/null || true
  [ "$states" = "state idle" ] || echo "# $1: the cat did something else meanwhile ($states)"
  awk -v n="$1" -v d="$((b - a))" -v s="$MEASURE_S" 'BEGIN { printf "%s: %.2f ms of CPU per second at rest\n", n, d / 1e6 / s }'
}

for r in $(seq 1 "$ROUNDS"); do
  # Remembered above the window: with the setting on it lands on the window's top.
  round "on, on a window's top " '{"onboardingSeen":true,"walkOnWindows":true,"position":{"x":500,"y":100}}'
  round "on, on the monitor's bottom" '{"onboardingSeen":true,"walkOnWindows":true,"position":{"x":1000,"y":624}}'
  round "off, on the monitor's bottom" '{"onboardingSeen":true,"walkOnWindows":false,"position":{"x":1000,"y":624}}'
done
