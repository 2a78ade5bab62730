#!/usr/bin/env bash
# The living pet in the real program under Xvfb with openbox and xcompmgr: the first-run notice,
# a remembered size and place, behaviours by itself, walking by moving its window, typing along
# with real key presses, falling asleep when left alone and waking on a key.
E2E_DISPLAY="${E2E_DISPLAY:-181}"
. "$(dirname "$0")/xsession.sh"
TIBBLY="$1"
DATA="$XDG_DATA_HOME/com.tibbly.tibbly"
export QT_LOGGING_RULES="tibbly.pet.debug=true;tibbly.pet.timing.debug=true"

e2e_start_x 1280x800

pet_window() { pet_window_sized "$1"; }
states() { grep -oE 'state [a-z_]+$' "$E2E_TMP/tibbly.log" | awk '{print $2}'; }
last_state() { states | tail -n1; }
saw_state_after() { states | tail -n +"$(( $1 + 1 ))" | grep -x "$2" >/dev/null; }

# First run: no settings.json, so the settings window comes up with the pet.
"$TIBBLY" >"$E2E_TMP/first.log" 2>&1 & FIRST=$!
E2E_PIDS+=($FIRST)
wait_for 15 pet_window 176 || fail "no pet window on the first run"
wait_for 10 sh -c "id=\$(xdotool search --name '^Tibbly Settings\$|^Tibbly 设置\$' | head -n1); [ -n \"\$id\" ] && xwininfo -id \$id | grep -q IsViewable" \
  || fail "the settings window did not appear on the first run"
pass "first run shows the settings window"
kill "$FIRST"; wait "$FIRST" 2>/dev/null || true

# A returning user with size L and a remembered place.
mkdir -p "$DATA"
echo '{"sizePreset":"L","position":{"x":300,"y":400},"onboardingSeen":true}' >"$DATA/settings.json"
"$TIBBLY" >"$E2E_TMP/tibbly.log" 2>&1 & TIBBLY_PID=$!
E2E_PIDS+=($TIBBLY_PID)
# On failure: every window of that name as it is, what the program read, and its log.
tibbly_windows() { for id in $(xdotool search --name '^Tibbly$' 2>/dev/null); do echo "$id: $(abs_geometry "$id")"; done; }
wait_for 15 pet_window 208 ||
  fail "no 208 x 208 pet window for size L; windows: $(tibbly_windows | tr '\n' ';') settings: $(cat "$DATA/settings.json"); log: $(cat "$E2E_TMP/tibbly.log")"
PET="$(pet_window 208)"
wait_for 5 sh -c "xwininfo -id $PET | grep -q 'Absolute upper-left X:  300'" || fail "pet window at $(abs_geometry "$PET"), expected 300 400"
read -r px py pw ph <<<"$(abs_geometry "$PET")"
[ "$py" = 400 ] || fail "pet window at ($px, $py), expected (300, 400)"
sleep 1
[ -z "$(settings_window)" ] || ! is_viewable "$(settings_window)" || fail "settings window shown although the notice was seen"
pass "size L gives a 208 x 208 window at the remembered place; no first-run notice"
# The shipped cat is drawn from its atlas, not the stand-in drawing used when an atlas fails.
wait_for 20 grep -qE "all frames cut|frames read from the cache" "$E2E_TMP/tibbly.log" || fail "the atlas was never cut: $(cat "$E2E_TMP/tibbly.log")"
! grep -F "unable to load the atlas" "$E2E_TMP/tibbly.log" || fail "the shipped atlas did not load"
pass "the shipped atlas is cut and drawn"

# Left alone, it does something else than idling within 30 s, and walks within a few minutes.
wait_for 30 sh -c "grep -oE 'state [a-z_]+\$' '$E2E_TMP/tibbly.log' | grep -qvx 'state idle'" \
  || fail "no behaviour within 30 s: $(states | tr '\n' ' ')"
pass "a behaviour other than idle runs: $(states | grep -vx idle | sed -n 1p)"
# The pet falls asleep after two quiet minutes; a small pointer move every 50 s keeps it choosing
# behaviours until one of them is a walk or a crawl.
moved() { ! xwininfo -id "$PET" | grep 'Absolute upper-left X:  300$' >/dev/null; }
walked=0
for round in 1 2 3 4 5 6 7 8; do
  if wait_for 50 moved; then walked=1; break; fi
  xdotool mousemove_relative -- 1 0
done
[ "$walked" = 1 ] || fail "the window did not move by itself: $(states | sort | uniq -c | tr '\n' ' ')"
read -r nx ny nw nh <<<"$(abs_geometry "$PET")"
[ "$ny" = 400 ] || fail "walking changed the height to $ny"
pass "the pet walked its window from x 300 to $nx"

# Typing anywhere: type, then idle again after the keys stop.
n=$(states | wc -l)
xdotool type --delay 120 "hello cat"
wait_for 5 saw_state_after "$n" type || fail "typing did not show type: $(states | tail -n 5 | tr '\n' ' ')"
wait_for 5 sh -c "[ \"\$(grep -oE 'state [a-z_]+\$' '$E2E_TMP/tibbly.log' | tail -n1)\" != 'state type' ]" \
  || fail "still typing after the keys stopped"
pass "typing along: type, then $(last_state)"

# Two quiet minutes: asleep. A key press wakes it (straight into typing).
wait_for 150 sh -c "[ \"\$(grep -oE 'state [a-z_]+\$' '$E2E_TMP/tibbly.log' | tail -n1)\" = 'state sleep' ]" \
  || fail "did not fall asleep: $(states | tail -n 5 | tr '\n' ' ')"
pass "asleep after two quiet minutes"
n=$(states | wc -l)
xdotool key a
wait_for 5 saw_state_after "$n" type || fail "a key press did not wake the pet"
pass "a key press wakes the sleeping pet"

# Its place is remembered for the next start.
grep -q '"position"' "$DATA/settings.json" || fail "no position in settings.json"
kill "$TIBBLY_PID"; wait "$TIBBLY_PID" 2>/dev/null || true
echo "pet end to end: 7 passed, 0 failed"
