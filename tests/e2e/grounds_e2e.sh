#!/usr/bin/env bash
# Walking on windows, in the real program under Xvfb with openbox: with the setting on the pet
# stands on the top edge of another program's window (its frame as openbox draws it) and falls to
# the monitor's bottom when that window is minimised, a drop above a window lands on that window's
# top, and when the window is moved away the pet falls to the monitor's bottom. With the setting off the same drop stays where it was let go.
E2E_DISPLAY="${E2E_DISPLAY:-189}"
. "$(dirname "$0")/xsession.sh"
TIBBLY="$1"
DATA="$XDG_DATA_HOME/com.tibbly.tibbly"
export QT_LOGGING_RULES="tibbly.pet.debug=true"

# A failure shows what the pet did last.
fail() { echo "FAIL: $*" >&2; tail -n 15 "$E2E_TMP/tibbly.log" >&2 2>/dev/null; exit 1; }
e2e_start_x 1280x800
mkdir -p "$DATA"

# Two windows of different heights: A low and wide on the left, B higher up on the right. A window
# mapped while openbox is still starting may stay undecorated: such a one is opened again.
has_frame() { xprop -id "$(window_id "$1")" _NET_FRAME_EXTENTS | grep -q ' = '; }
open_ground() {
  local pid
  for attempt in 1 2 3; do
    xmessage -title "$1" -geometry "$2" "$1" >/dev/null 2>&1 & pid=$!
    E2E_PIDS+=($pid)
    wait_for 10 window_id "$1" || fail "no window $1"
    wait_for 3 has_frame "$1" && return 0
    kill "$pid"; wait "$pid" 2>/dev/null || true
    wait_for 5 sh -c "! xdotool search --name '^$1\$'"
  done
  fail "openbox never framed window $1"
}
open_ground "Ground A" 520x200+60+430
open_ground "Ground B" 420x330+720+300
# Top edge "LEFT RIGHT Y" of a window's frame, decorations included.
frame_top() {
  local id x y w h l r t b
  id="$(window_id "$1")"
  read -r x y w h <<<"$(abs_geometry "$id")"
  read -r l r t b <<<"$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -E 's/.*= //; s/,//g')"
  echo "$((x - l)) $((x + w + r)) $((y - t))"
}
sleep 0.5
read -r al ar ay <<<"$(frame_top "Ground A")"
read -r bl br by <<<"$(frame_top "Ground B")"
[ "$ay" -ne "$by" ] || fail "the two windows' tops are at the same height"
echo "# window A top: $al..$ar at $ay; window B top: $bl..$br at $by"

start_pet() {
  "$TIBBLY" >>"$E2E_TMP/tibbly.log" 2>&1 & TIBBLY_PID=$!
  E2E_PIDS+=($TIBBLY_PID)
  wait_for 15 pet_window_sized 176 || fail "no pet window"
  PET="$(pet_window_sized 176)"
}
stop_pet() { kill "$TIBBLY_PID"; wait "$TIBBLY_PID" 2>/dev/null || true; }
states() { grep -oE 'state [a-z_]+$' "$E2E_TMP/tibbly.log" | awk '{print $2}'; }
mark() { states | wc -l; }
saw_after() { states | tail -n +"$(( $1 + 1 ))" | grep -x "$2" >/dev/null; }
pet_y() { read -r px py pw ph <<<"$(abs_geometry "$PET")"; echo "$py"; }
pet_x() { read -r px py pw ph <<<"$(abs_geometry "$PET")"; echo "$px"; }
# The feet stand 8 px above the window's bottom: a pet on a top at Y has its window at Y - 168.
stands_at() { [ "$(pet_y)" -ge "$(( $1 - 168 - 2 ))" ] && [ "$(pet_y)" -le "$(( $1 - 168 + 2 ))" ]; }
resting() { [ "$(states | tail -n1)" = idle ]; }
# drag DX DY: presses on the body, moves the pointer by (DX, DY) and lets go.
drag() {
  local sx sy
  read -r px py pw ph <<<"$(abs_geometry "$PET")"
  sx=$((px + 88)); sy=$((py + 94))
  xdotool mousemove "$sx" "$sy" mousedown 1
  for i in $(seq 1 20); do xdotool mousemove "$((sx + $1 * i / 20))" "$((sy + $2 * i / 20))"; sleep 0.02; done
  sleep 0.3
  xdotool mouseup 1
}

# 1. On: the pet, remembered above window A, comes down onto A's top edge.
echo '{"position":{"x":200,"y":60},"onboardingSeen":true,"walkOnWindows":true}' >"$DATA/settings.json"
start_pet
wait_for 10 stands_at "$ay" || fail "the pet did not come down onto window A's top at $ay: window at $(abs_geometry "$PET")"
wait_for 5 resting || fail "no rest after landing on A: $(states | tail -n 5 | tr '\n' ' ')"
states | grep -x fall >/dev/null && states | grep -x land >/dev/null || fail "no fall and landing: $(states | tr '\n' ' ')"
pass "setting on: the pet stands on window A's top edge (window y $(pet_y))"

# 2. Window A is minimised: the pet falls to the monitor's bottom.
n=$(mark)
xdotool windowminimize "$(window_id "Ground A")"
wait_for 10 sh -c "[ \"\$(xwininfo -id $PET | awk '/Absolute upper-left Y/{print \$NF}')\" = 624 ]" ||
  fail "window A was minimised, but the pet stays at $(abs_geometry "$PET")"
wait_for 5 saw_after "$n" land || fail "no landing after A was minimised"
wait_for 5 resting || fail "no rest after A was minimised"
pass "window A minimised: the pet falls to the monitor's bottom"

# 3. Dropped above window B, it falls onto B's top edge and remembers standing there.
n=$(mark)
drag $(( (bl + br) / 2 - $(pet_x) - 88 )) $(( 60 - $(pet_y) ))
wait_for 3 saw_after "$n" drag || fail "no drag"
wait_for 10 stands_at "$by" || fail "the drop above B did not land on its top at $by: window at $(abs_geometry "$PET")"
wait_for 5 saw_after "$n" land || fail "no landing on B"
wait_for 5 grep -qE "\"y\": ?$(pet_y)([,} ]|$)" "$DATA/settings.json" || fail "not remembered standing on B: $(cat "$DATA/settings.json")"
[ -n "${E2E_SHOTS:-}" ] && import -window root "$E2E_SHOTS/pet-on-window.png"
import -window root "$E2E_TMP/on-window.png"
pass "dropped above window B: lands on its top edge at $by and remembers it"

# 4. Window B moves away: the pet falls to the monitor's bottom.
wait_for 5 resting || true
n=$(mark)
wmctrl -r "Ground B" -e "0,60,60,-1,-1"
wait_for 10 sh -c "[ \"\$(xwininfo -id $PET | awk '/Absolute upper-left Y/{print \$NF}')\" = 624 ]" ||
  fail "window B moved away, but the pet stays at $(abs_geometry "$PET")"
wait_for 5 saw_after "$n" fall || fail "no fall when B moved away"
wait_for 5 saw_after "$n" land || fail "no landing on the monitor's bottom"
pass "window B moved away: the pet falls to the monitor's bottom (window y 624)"

# 5. Off: the same drop above window B stays where it was let go.
stop_pet
wmctrl -r "Ground B" -e "0,720,300,-1,-1"
sleep 0.5
read -r bl br by <<<"$(frame_top "Ground B")"
sed -i 's/"walkOnWindows":true/"walkOnWindows":false/; s/"walkOnWindows": true/"walkOnWindows": false/' "$DATA/settings.json"
grep -q '"walkOnWindows": \?false' "$DATA/settings.json" || fail "could not switch the setting off: $(cat "$DATA/settings.json")"
start_pet
wait_for 5 sh -c "[ \"\$(xwininfo -id $PET | awk '/Absolute upper-left Y/{print \$NF}')\" = 624 ]" || fail "not at its remembered place"
sleep 1
n=$(mark)
drag $(( (bl + br) / 2 - $(pet_x) - 88 )) -400
wait_for 3 saw_after "$n" drag || fail "no drag with the setting off"
wait_for 5 saw_after "$n" land || fail "no landing with the setting off"
dropY="$(pet_y)"
sleep 1.5
# Dragged about 400 px up from 624 (the window manager's drag starts a little late) and left there.
[ "$dropY" -le 300 ] || fail "the drop went back down to y $dropY"
[ "$(pet_y)" = "$dropY" ] || fail "the pet moved after landing, from y $dropY to $(pet_y)"
stands_at "$by" && fail "with the setting off the pet still went to window B's top"
pass "setting off: the same drop stays where it was let go (window y $dropY), B's top is ignored"
stop_pet
echo "walking on windows end to end: 5 passed, 0 failed"
