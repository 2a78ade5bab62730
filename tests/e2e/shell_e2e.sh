#!/usr/bin/env bash
# The real program under Xvfb with openbox, xcompmgr and trayer: the pet window's look and place,
# the hidden settings window, close requests that only hide, the tray icon and its menu, quitting.
E2E_DISPLAY="${E2E_DISPLAY:-171}"
. "$(dirname "$0")/xsession.sh"
TIBBLY="$1"

e2e_start_x 1280x800
e2e_start_tray
# Uncover the desktop colour exactly where the pet window will be.
BG="$(pixel 1100 600)"

# A package store that cannot be opened stops start-up with a fatal error, before any tray icon.
echo "not a folder" >"$E2E_TMP/blocked"
status=0
XDG_DATA_HOME="$E2E_TMP/blocked" timeout 20 "$TIBBLY" >"$E2E_TMP/blocked.log" 2>&1 || status=$?
[ "$status" = 1 ] || fail "start-up with an unusable data folder ended with status $status"
grep -q "^tibbly: fatal: unable to open the pet package store: unable to create $E2E_TMP/blocked/com.tibbly.tibbly/pets: " \
  "$E2E_TMP/blocked.log" || fail "fatal message: $(cat "$E2E_TMP/blocked.log")"
pass "an unusable package store stops start-up with a fatal error"

# A returning user: the first-run notice was acknowledged, so the settings window stays hidden.
mkdir -p "$XDG_DATA_HOME/com.tibbly.tibbly"
echo '{"onboardingSeen":true}' >"$XDG_DATA_HOME/com.tibbly.tibbly/settings.json"
"$TIBBLY" >"$E2E_TMP/tibbly.log" 2>&1 & TIBBLY_PID=$!
E2E_PIDS+=($TIBBLY_PID)
wait_for 15 sh -c "xdotool search --name '^Tibbly\$' >/dev/null" || fail "no pet window appeared"

pet_window() { pet_window_sized 176; }
wait_for 10 pet_window || fail "no 176 x 176 pet window is shown"
PET="$(pet_window)"


# Placement: 40 px from the right edge, 80 from the bottom of the 1280 x 800 screen.
read -r px py pw ph <<<"$(abs_geometry "$PET")"
[ "$px" = 1064 ] && [ "$py" = 544 ] || fail "pet window at ($px, $py), expected (1064, 544)"
pass "pet window placed 40/80 from the right/bottom"

# Borderless, above other windows, no taskbar entry.
# A pet shown while openbox was still starting is mapped again, and asks again to stay above.
wait_for 5 sh -c "xprop -id $PET _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE" ||
  fail "pet window is not kept above: $(xprop -id "$PET"; tail -n 5 "$E2E_TMP/tibbly.log")"
props="$(xprop -id "$PET")"
motif="$(grep '_MOTIF_WM_HINTS' <<<"$props" | sed 's/.*= //')"
[ "$(cut -d, -f3 <<<"$motif" | tr -d ' ')" = 0x0 ] || fail "pet window asks for decorations: $motif"
# The window manager's frame around the pet is exactly the pet's size: no title bar, no border.
frame="$(xwininfo -children -id "$PET" | awk '/Parent window id/{print $4}')"
read -r fx fy fw fh <<<"$(abs_geometry "$frame")"
[ "$fw" = 176 ] && [ "$fh" = 176 ] || fail "pet window framed as ${fw} x ${fh}"
pass "pet window is borderless and above other windows"

# Transparent where nothing is drawn: the desktop shows through the corner; the cat is opaque.
# The cat's art is cut off the GUI thread: wait until it shows.
wait_for 10 sh -c "[ \"\$(import -window root -crop 1x1+$((px + 80))+$((py + 120)) +repage -depth 8 txt:- | tail -n1 | grep -oE '#[0-9A-F]{6}')\" != \"\$(import -window root -crop 1x1+$((px + 2))+$((py + 2)) +repage -depth 8 txt:- | tail -n1 | grep -oE '#[0-9A-F]{6}')\" ]" \
  || fail "no cat drawn at the window's centre"
corner="$(pixel $((px + 2)) $((py + 2)))"
[ "$corner" = "$BG" ] || fail "window corner shows '$corner', desktop is '$BG'"
pass "pet window is transparent around an opaque cat"

SETTINGS="$(window_id 'Tibbly 设置')"
[ -n "$SETTINGS" ] || fail "settings window does not exist"
is_unmapped "$SETTINGS" || fail "settings window is shown at start"
pass "settings window exists hidden"

wait_for 10 tray_icon || fail "tray icon did not dock"
pass "tray icon is docked"

visible_ids() { xdotool search --onlyvisible --classname tibbly 2>/dev/null | sort; }
# True once a window of the program is visible that was not in the list $1.
new_window_shown() { [ -n "$(comm -13 <(echo "$1") <(visible_ids))" ]; }

# tray_menu N: right-click the tray icon, wait for its menu to open, choose the N-th item (1-based).
tray_menu() {
  local before
  before="$(visible_ids)"
  read -r tx ty <<<"$(tray_icon)"
  xdotool mousemove "$tx" "$ty" click 3
  wait_for 5 new_window_shown "$before" || fail "the tray menu did not open"
  sleep 0.2
  for _ in $(seq "$1"); do xdotool key Down; done
  xdotool key Return
}

tray_menu 3  # Settings
wait_for 5 is_viewable "$SETTINGS" || fail "tray Settings did not show the settings window"
pass "tray menu Settings shows the settings window"

wmctrl -i -c "$SETTINGS"
wait_for 5 is_unmapped "$SETTINGS" || fail "close request did not hide the settings window"
kill -0 "$TIBBLY_PID" || fail "close request ended the process"
pass "close request hides the settings window, process keeps running"

tray_menu 3
wait_for 5 is_viewable "$SETTINGS" || fail "settings window did not come back"
pass "Settings shows the same window again"

wmctrl -i -c "$PET"
wait_for 5 is_unmapped "$PET" || fail "close request did not hide the pet"
kill -0 "$TIBBLY_PID" || fail "closing the pet ended the process"
tray_menu 1  # Show Pet
wait_for 5 is_viewable "$PET" || fail "tray Show Pet did not bring the pet back"
pass "closing the pet hides it; Show Pet brings it back"

read -r tx ty <<<"$(tray_icon)"
xdotool mousemove "$tx" "$ty" click 1
wait_for 5 is_unmapped "$PET" || fail "left click on the tray icon did not hide the pet"
sleep 1  # apart enough not to count as a double click
xdotool click 1
wait_for 5 is_viewable "$PET" || fail "second left click did not show the pet"
pass "left click on the tray icon toggles the pet"

tray_menu 6  # Quit
status=0
wait "$TIBBLY_PID" || status=$?
[ "$status" = 0 ] || fail "quit ended with status $status"
pass "Quit from the tray menu ends the process with status 0"
echo "shell e2e: all checks passed"
