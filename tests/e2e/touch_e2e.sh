#!/usr/bin/env bash
# The pet under a real pointer, in the real program under Xvfb with openbox and xcompmgr: petting
# by holding on the head (ended by any button's release), a double tap on the body, a drag by the
# window manager with the fall and landing, the context menu with feeding, and tease mode chasing
# the pointer.
E2E_DISPLAY="${E2E_DISPLAY:-182}"
. "$(dirname "$0")/xsession.sh"
TIBBLY="$1"
DATA="$XDG_DATA_HOME/com.tibbly.tibbly"
export QT_LOGGING_RULES="tibbly.pet.debug=true"

e2e_start_x 1280x800
mkdir -p "$DATA"
echo '{"position":{"x":300,"y":400},"onboardingSeen":true}' >"$DATA/settings.json"
"$TIBBLY" >"$E2E_TMP/tibbly.log" 2>&1 & TIBBLY_PID=$!
E2E_PIDS+=($TIBBLY_PID)

pet_window() { pet_window_sized 176; }
states() { grep -oE 'state [a-z_]+$' "$E2E_TMP/tibbly.log" | awk '{print $2}'; }
mark() { states | wc -l; }
saw_after() { states | tail -n +"$(( $1 + 1 ))" | grep -x "$2" >/dev/null; }
# at CANVAS_X CANVAS_Y: the screen point of a canvas point of the pet window now
at() { read -r wx wy ww wh <<<"$(abs_geometry "$PET")"; echo "$((wx + $1)) $((wy + $2))"; }

wait_for 15 pet_window || fail "no pet window"
PET="$(pet_window)"
wait_for 5 sh -c "xwininfo -id $PET | grep -q 'Absolute upper-left X:  300'" || fail "pet not at its remembered place"
wait_for 10 grep -q "state idle" "$E2E_TMP/tibbly.log" || fail "no state trace"
sleep 1.5  # the art is cut

# Press and hold on the head (canvas 88, 50): petting, then petting_happy on release.
n=$(mark)
read -r hx hy <<<"$(at 88 50)"
xdotool mousemove "$hx" "$hy" mousedown 1
wait_for 3 saw_after "$n" petting || { xdotool mouseup 1; fail "holding the head did not pet: $(states | tail -n 5 | tr '\n' ' ')"; }
sleep 0.5
xdotool mouseup 1
wait_for 3 saw_after "$n" petting_happy || fail "release after petting: $(states | tail -n 5 | tr '\n' ' ')"
pass "press and hold on the head: petting, then petting_happy"
wait_for 8 sh -c "[ \"\$(grep -oE 'state [a-z_]+\$' '$E2E_TMP/tibbly.log' | tail -n1)\" = 'state idle' ]" || fail "petting did not end"

# Holding the head again, the middle button's release ends the petting as the left one's does.
n=$(mark)
xdotool mousemove "$hx" "$hy" mousedown 1
wait_for 3 saw_after "$n" petting || { xdotool mouseup 1; fail "holding the head again did not pet"; }
xdotool click 2
wait_for 3 saw_after "$n" petting_happy || { xdotool mouseup 1; fail "the middle button's release: $(states | tail -n 5 | tr '\n' ' ')"; }
xdotool mouseup 1
pass "another button's release ends a pending press"
wait_for 8 sh -c "[ \"\$(grep -oE 'state [a-z_]+\$' '$E2E_TMP/tibbly.log' | tail -n1)\" = 'state idle' ]" || fail "petting did not end"

# A double tap on the body (canvas 88, 94): roll.
n=$(mark)
read -r bx by <<<"$(at 88 94)"
xdotool mousemove "$bx" "$by" click --repeat 2 --delay 120 1
wait_for 3 saw_after "$n" roll || fail "double tap on the body: $(states | tail -n 5 | tr '\n' ' ')"
pass "double tap on the body: roll"
wait_for 8 sh -c "[ \"\$(grep -oE 'state [a-z_]+\$' '$E2E_TMP/tibbly.log' | tail -n1)\" = 'state idle' ]" || fail "roll did not end"

# Drag 300 px to the right by the body: the window manager moves it; drag, fall, land follow.
n=$(mark)
read -r bx by <<<"$(at 88 94)"
xdotool mousemove "$bx" "$by" mousedown 1
for i in $(seq 1 30); do xdotool mousemove "$((bx + 10 * i))" "$by"; sleep 0.02; done
sleep 0.3
xdotool mouseup 1
wait_for 3 saw_after "$n" drag || fail "no drag: $(states | tail -n 5 | tr '\n' ' ')"
wait_for 3 saw_after "$n" fall || fail "no fall after the drop"
wait_for 3 saw_after "$n" land || fail "no landing after the fall"
read -r dx dy dw dh <<<"$(abs_geometry "$PET")"
[ "$dx" -ge 560 ] && [ "$dx" -le 640 ] || fail "the drag moved the window to x $dx, expected about 600"
wait_for 3 grep -qE "\"x\": ?$dx(\.0)?[,} ]?\$" "$DATA/settings.json" || fail "drop position not remembered: $(cat "$DATA/settings.json")"
pass "dragged 300 px: drag, fall, land, and x $dx remembered"

# Right click on the body: the menu; Feed: eat, then happy.
sleep 1
n=$(mark)
read -r bx by <<<"$(at 88 94)"
xdotool mousemove "$bx" "$by" click 3
sleep 0.5
import -window root -crop "176x176+$dx+$dy" +repage "$E2E_TMP/menu.png"
[ -n "${E2E_SHOTS:-}" ] && cp "$E2E_TMP/menu.png" "$E2E_SHOTS/pet-menu.png"
# The menu's dark box is at canvas (58, 94); its second item (Feed) is centred at (116, 143).
read -r r g b <<<"$(pixel "$((dx + 110))" "$((dy + 100))")"
[ "$r" -lt 80 ] && [ "$g" -lt 80 ] && [ "$b" -lt 80 ] || fail "no dark menu at the right click: $r $g $b"
read -r fx fy <<<"$(at 116 143)"
xdotool mousemove "$fx" "$fy" click 1
wait_for 3 saw_after "$n" eat || fail "Feed did not start eating: $(states | tail -n 5 | tr '\n' ' ')"
wait_for 6 saw_after "$n" happy || fail "no happy after eating"
pass "right click shows the menu; Feed plays eat, then happy"

# Tease mode from the menu: the window runs toward the pointer.
sleep 2
read -r bx by <<<"$(at 88 94)"
xdotool mousemove "$bx" "$by" click 3
sleep 0.3
read -r tx ty <<<"$(at 116 113)"
xdotool mousemove "$tx" "$ty" click 1
sleep 0.3
xdotool mousemove 100 150
# Running or crawling (the gait changes every few seconds), it closes in on the pointer.
closer() { read -r ex ey ew eh <<<"$(abs_geometry "$PET")"; [ "$ex" -lt "$((dx - 300))" ] && [ "$ey" -lt "$((dy - 200))" ]; }
wait_for 10 closer || fail "tease mode did not chase the pointer: from ($dx, $dy) to $(abs_geometry "$PET")"
read -r ex ey ew eh <<<"$(abs_geometry "$PET")"
states | grep -E '^(run|crawl|pounce)$' >/dev/null || fail "no chase states: $(states | tail -n 8 | tr '\n' ' ')"
[ -n "${E2E_SHOTS:-}" ] && import -window root "$E2E_SHOTS/pet-tease.png"
pass "tease mode chases the pointer: from ($dx, $dy) to ($ex, $ey)"
kill "$TIBBLY_PID"; wait "$TIBBLY_PID" 2>/dev/null || true
echo "touch end to end: 6 passed, 0 failed"
