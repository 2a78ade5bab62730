#!/usr/bin/env bash
# Start-up and shutdown of the real program: started before, while and after the window manager
# starts (as at login), with the window manager restarted and replaced under it; one instance per
# user; quitting while input floods in.
E2E_DISPLAY="${E2E_DISPLAY:-176}"
. "$(dirname "$0")/xsession.sh"
TIBBLY="$1"
ROUNDS="${STARTUP_ROUNDS:-12}"

Xvfb "$DISPLAY" -screen 0 1280x800x24 -noreset -nolisten tcp >"$E2E_TMP/xvfb.log" 2>&1 & E2E_PIDS+=($!)
wait_for 10 xdpyinfo || fail "Xvfb did not start on $DISPLAY"
mkdir -p "$XDG_DATA_HOME/com.tibbly.tibbly"
echo '{"onboardingSeen":true}' >"$XDG_DATA_HOME/com.tibbly.tibbly/settings.json"

# The shown pet window: 176 x 176, viewable, managed by the window manager when one runs.
pet_shown() { pet_window_sized 176; }
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep window >/dev/null; }
# A window manager that manages the pet has given it a frame: its parent is no longer the root.
pet_framed() {
  local id parent root
  id="$(pet_shown)" || return 1
  root="$(xwininfo -root | awk '/Window id:/{print $4}')"
  parent="$(xwininfo -children -id "$id" | awk '/Parent window id/{print $4}')"
  [ "$parent" != "$root" ]
}
# ...and keeps it above the other windows, however often it had to be mapped again.
pet_kept_above() { xprop -id "$(pet_shown)" _NET_WM_STATE | grep -q '_NET_WM_STATE_ABOVE'; }
start_wm() { openbox "$@" >>"$E2E_TMP/openbox.log" 2>&1 & WM=$!; }
stop_wm() { kill "$WM" 2>/dev/null || true; wait "$WM" 2>/dev/null || true; wait_for 10 sh -c '! xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window' || true; }
start_pet() { "$TIBBLY" >>"$E2E_TMP/tibbly.log" 2>&1 & PET=$!; }
# Ends the program with SIGTERM; a crash would show as another status than 143.
end_pet() {
  local status=0
  kill -TERM "$PET" 2>/dev/null || true
  wait "$PET" || status=$?
  [ "$status" = 143 ] || fail "SIGTERM ended the program with status $status: $(tail -n 20 "$E2E_TMP/tibbly.log")"
}

# 1. The window manager starts before, with and after the program, at many offsets.
delays=(0 0.05 0.1 0.2 0.3 0.5 0.8)
for round in $(seq "$ROUNDS"); do
  d="${delays[$(( round % ${#delays[@]} ))]}"
  if [ $(( round % 3 )) = 0 ]; then
    start_wm; sleep "$d"; start_pet
  else
    start_pet; sleep "$d"; start_wm
  fi
  wait_for 15 pet_framed || fail "round $round (wm offset $d): the pet window is not shown and managed"
  wait_for 5 pet_kept_above || fail "round $round (wm offset $d): the pet window is not kept above: $(tail -n 5 "$E2E_TMP/tibbly.log")"
  end_pet
  stop_wm
done
pass "pet shown in $ROUNDS starts with the window manager starting around it"

# 2. The window manager restarts, is replaced, and is gone for a while: the pet stays shown.
start_pet
wait_for 15 pet_shown || fail "no pet without a window manager"
start_wm
wait_for 15 pet_framed || fail "the pet is not managed after the window manager started"
openbox --restart
sleep 1
wait_for 15 pet_framed || fail "the pet is gone after the window manager restarted"
OLD_WM="$WM"; start_wm --replace
wait "$OLD_WM" 2>/dev/null || true
wait_for 15 pet_framed || fail "the pet is gone after the window manager was replaced"
stop_wm
wait_for 15 pet_shown || fail "the pet is gone after the window manager quit"
start_wm
wait_for 15 pet_framed || fail "the pet is not managed by the next window manager"
wait_for 5 pet_kept_above || fail "the pet is not kept above under the next window manager"
pass "the pet stays shown while the window manager restarts, is replaced, quits and comes back"

# 3. One instance: a second start shows the running pet and ends with status 0.
PET_ID="$(pet_shown)"
wmctrl -i -c "$PET_ID"
wait_for 5 is_unmapped "$PET_ID" || fail "close request did not hide the pet"
status=0
timeout 20 "$TIBBLY" >"$E2E_TMP/second.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the second start ended with status $status: $(cat "$E2E_TMP/second.log")"
wait_for 5 is_viewable "$PET_ID" || fail "the second start did not show the running pet"
kill -0 "$PET" || fail "the first instance ended"
[ "$(xdotool search --name '^Tibbly$' | while read -r id; do abs_geometry "$id"; done | grep -c ' 176 176$')" = 1 ] ||
  fail "more than one pet window exists"
pass "a second start hands over to the running instance and ends with status 0"

# Several starts at once while one runs: all hand over.
pids=()
for _ in 1 2 3; do "$TIBBLY" >>"$E2E_TMP/many.log" 2>&1 & pids+=($!); done
for pid in "${pids[@]}"; do
  status=0; wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "a concurrent start ended with status $status: $(cat "$E2E_TMP/many.log")"
done
pass "concurrent starts all hand over"

# A killed instance leaves its lock file and socket behind; the next start takes them over.
kill -KILL "$PET"; wait "$PET" 2>/dev/null || true
[ -e "$XDG_DATA_HOME/com.tibbly.tibbly/.tibbly-instance.lock" ] || fail "no lock file was left behind"
start_pet
wait_for 15 pet_shown || fail "no pet after a killed instance: $(tail -n 5 "$E2E_TMP/tibbly.log")"
kill -0 "$PET" || fail "the new instance ended"
pass "the lock of a killed instance is taken over"

# Both start at the same moment with no instance running: exactly one stays.
end_pet
"$TIBBLY" >>"$E2E_TMP/race.log" 2>&1 & A=$!
"$TIBBLY" >>"$E2E_TMP/race.log" 2>&1 & B=$!
status=0
wait -n -p DONE "$A" "$B" || status=$?
[ "$status" = 0 ] || fail "one of two simultaneous starts ended with status $status: $(cat "$E2E_TMP/race.log")"
PET=$A; [ "$DONE" = "$A" ] && PET=$B
kill -0 "$PET" || fail "neither of two simultaneous starts keeps running"
wait_for 15 pet_shown || fail "no pet after two simultaneous starts"
pass "two simultaneous starts leave exactly one instance"

# 4. Quitting while input floods in never crashes.
for round in 1 2 3 4 5; do
  (for i in $(seq 400); do xdotool mousemove $(( (i * 37) % 1200 )) $(( (i * 53) % 760 )) key --delay 0 a; done) \
    >/dev/null 2>&1 & FLOOD=$!
  sleep 0.3
  end_pet
  kill "$FLOOD" 2>/dev/null || true; wait "$FLOOD" 2>/dev/null || true
  start_pet
  wait_for 15 pet_shown || fail "no pet for the next round"
done
end_pet
pass "SIGTERM while input floods in ends cleanly, five times"
echo "startup e2e: all checks passed"
