#!/usr/bin/env bash
# Desktop manners in the real program under Xvfb with openbox: the screen shrinking under the pet
# (RandR, at run time) puts it back wholly on screen, and a full-screen window on its monitor hides
# it until that window leaves full screen.
E2E_DISPLAY="${E2E_DISPLAY:-183}"
. "$(dirname "$0")/xsession.sh"
TIBBLY="$1"
DATA="$XDG_DATA_HOME/com.tibbly.tibbly"
export QT_LOGGING_RULES="tibbly.pet.debug=true"

# within MS COMMAND...: polls until the command succeeds, for at most MS milliseconds.
within() {
  local deadline=$(( $(e2e_now_ms) + $1 )); shift
  until "$@" >/dev/null 2>&1; do
    [ "$(e2e_now_ms)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
logged() { grep -qF "$1" "$E2E_TMP/tibbly.log"; }
# Whether the window lies wholly inside a W × H screen.
inside() { local x y w h; read -r x y w h <<<"$(abs_geometry "$1")"; [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$2" ] && [ $((y + h)) -le "$3" ]; }

e2e_start_x 1280x800
mkdir -p "$DATA"
# Remembered near the bottom-right corner, a spot a smaller screen no longer has.
echo '{"position":{"x":1064,"y":560},"onboardingSeen":true}' >"$DATA/settings.json"
"$TIBBLY" >"$E2E_TMP/tibbly.log" 2>&1 & E2E_PIDS+=($!)

wait_for 15 pet_window_sized 176 || fail "no pet window"
PET="$(pet_window_sized 176)"
wait_for 5 sh -c "xwininfo -id $PET | grep -q 'Absolute upper-left X:  1064'" || fail "the pet is not at its remembered place"
wait_for 5 logged "state idle" || fail "no state trace"
sleep 0.5  # the position restore reads the bounds back

# (a) The screen shrinks to 1024 × 600 under the pet.
xrandr --newmode 1024x600 0 1024 0 0 0 600 0 0 0
xrandr --addmode screen 1024x600
xrandr --output screen --mode 1024x600
within 1000 inside "$PET" 1024 600 || fail "the pet is not back on the 1024x600 screen within a second: $(abs_geometry "$PET")"
wait_for 3 logged "placed back on screen after a monitor change" || fail "no placement logged"
read -r px py _ _ <<<"$(abs_geometry "$PET")"
wait_for 3 grep -qE "\"x\": ?$px(\.0)?[,} ]" "$DATA/settings.json" || fail "new place not remembered: $(cat "$DATA/settings.json")"
pass "screen shrunk under the pet: back at $px,$py, wholly on screen, and remembered"

# (b) A plain window goes full screen on the pet's monitor, then back.
xmessage -title film "a film" & E2E_PIDS+=($!)
wait_for 5 window_id film || fail "no film window"
FILM="$(window_id film)"
xdotool windowactivate --sync "$FILM" 2>/dev/null || wmctrl -a film
wmctrl -r film -b add,fullscreen
wait_for 3 is_unmapped "$PET" || fail "the pet stayed over the full-screen window"
wait_for 3 logged "stepped aside for a full-screen window" || fail "stepping aside not logged"
pass "a full-screen window on its monitor: the pet steps aside"
wmctrl -r film -b remove,fullscreen
wait_for 3 is_viewable "$PET" || fail "the pet did not come back after full screen"
wait_for 3 logged "back after full screen" || fail "coming back not logged"
pass "the window left full screen: the pet is back"

# (c) The settings window, asked for on the small screen (here by opening a file from a second
# start), fits on it, title bar included; its content scrolls.
framed_inside() {
  local x y w h l r t b
  read -r x y w h <<<"$(abs_geometry "$1")"
  read -r l r t b <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
  [ -n "$b" ] && [ $((x - l)) -ge 0 ] && [ $((y - t)) -ge 0 ] && [ $((x + w + r)) -le "$2" ] && [ $((y + h + b)) -le "$3" ]
}
timeout 20 "$TIBBLY" "$E2E_TMP/no such pet.tibbly" >"$E2E_TMP/second.log" 2>&1 || fail "the second start failed: $(cat "$E2E_TMP/second.log")"
wait_for 10 settings_window || fail "no settings window"
SETTINGS="$(settings_window)"
wait_for 5 is_viewable "$SETTINGS" || fail "the settings window is not shown"
within 2000 framed_inside "$SETTINGS" 1024 600 ||
  fail "the settings window runs off the 1024x600 screen: $(abs_geometry "$SETTINGS"), frame $(xprop -id "$SETTINGS" _NET_FRAME_EXTENTS)"
pass "the settings window fits the small screen"
