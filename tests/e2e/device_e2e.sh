#!/usr/bin/env bash
# The global input listener against a real X server: xdotool's keys, clicks, warps, relative
# moves and wheel, seen through RECORD and forwarded as events; then the error path without X.
E2E_DISPLAY="${E2E_DISPLAY:-172}"
. "$(dirname "$0")/xsession.sh"
PROBE="$1"

e2e_start_x 1024x768
OUT="$E2E_TMP/probe.out"
mkfifo "$E2E_TMP/probe.in"
"$PROBE" <"$E2E_TMP/probe.in" >"$OUT" 2>"$E2E_TMP/probe.err" & E2E_PIDS+=($!)
exec 3>"$E2E_TMP/probe.in"
say() { echo "$1" >&3; }
lines() { grep -c "$1" "$OUT" || true; }

say start
wait_for 5 grep -q '^start null$' "$OUT" || fail "start_device_listening did not answer null"
# Wait until the hook delivers: nudge the pointer until a move arrives.
for i in $(seq 100); do
  xdotool mousemove 3 $((i % 7 + 3))
  [ "$(lines mouseMove)" -gt 0 ] && break
  sleep 0.1
done
[ "$(lines mouseMove)" -gt 0 ] || fail "no pointer move ever arrived: $(cat "$E2E_TMP/probe.err")"
sleep 0.3
say diag
wait_for 5 grep -q '^diagnostics' "$OUT" || fail "no diagnostics"
before="$(grep '^diagnostics' "$OUT" | tail -n1)"
mark=$(wc -l <"$OUT")

xdotool key a
xdotool key shift
xdotool click 1
xdotool click 3
xdotool click 2          # middle: nothing
xdotool mousemove 100 200
xdotool mousemove_relative 5 5
xdotool click 4          # wheel: nothing
xdotool click 5
xdotool key Escape       # end marker
wait_for 5 grep -q '"keyboardRelease","value":"Escape"' "$OUT" || fail "events did not arrive: $(tail -n5 "$OUT")"
say diag
wait_for 5 sh -c "[ \$(grep -c '^diagnostics' '$OUT') -ge 2 ]" || fail "no second diagnostics"

got="$(tail -n +"$((mark + 1))" "$OUT" | grep '^event')"
expected='event device-changed {"kind":"keyboardPress","value":"KeyA"}
event device-changed {"kind":"keyboardRelease","value":"KeyA"}
event device-changed {"kind":"keyboardPress","value":"ShiftLeft"}
event device-changed {"kind":"keyboardRelease","value":"ShiftLeft"}
event device-changed {"kind":"mousePress","value":"Left"}
event device-changed {"kind":"mouseRelease","value":"Left"}
event device-changed {"kind":"mousePress","value":"Right"}
event device-changed {"kind":"mouseRelease","value":"Right"}
event device-changed {"kind":"mouseMove","value":{"x":100.0,"y":200.0}}
event device-changed {"kind":"mouseMove","value":{"x":105.0,"y":205.0}}
event device-changed {"kind":"keyboardPress","value":"Escape"}
event device-changed {"kind":"keyboardRelease","value":"Escape"}'
[ "$got" = "$expected" ] || fail "events differ:
--- got
$got
--- expected
$expected"
pass "keys, Shift alone, left and right clicks, warps and relative moves arrive; middle and wheel do not"

after="$(grep '^diagnostics' "$OUT" | tail -n1)"
count() { sed -E "s/.*\"$2\":([0-9]+).*/\1/" <<<"$1"; }
for pair in mousePressCount:2 mouseReleaseCount:2 mouseMoveCount:2 keyboardPressCount:3 keyboardReleaseCount:3; do
  key="${pair%%:*}"; want="${pair##*:}"
  delta=$(( $(count "$after" "$key") - $(count "$before" "$key") ))
  [ "$delta" = "$want" ] || fail "$key grew by $delta, expected $want ($before -> $after)"
done
grep -q '"isListening":true' <<<"$after" || fail "not listening: $after"
grep -q '"lastEventKind":"keyboardRelease","lastError":""' <<<"$after" || fail "last kind/error wrong: $after"
pass "diagnostics count exactly what was forwarded"

# Stopping joins the listener thread: nothing arrives afterwards, and the probe then quits cleanly.
say stop
wait_for 10 grep -q '^stopped' "$OUT" || fail "stop did not return: $(cat "$E2E_TMP/probe.err")"
events_before="$(grep -c '^event' "$OUT")"
xdotool key a mousemove 50 50 click 1
say diag
wait_for 10 sh -c "[ \$(grep -c '^diagnostics' '$OUT') -ge 3 ]" || fail "no diagnostics after stop"
[ "$(grep -c '^event' "$OUT")" = "$events_before" ] || fail "events arrived after stop"
pass "a stopped listener forwards nothing"
say quit
exec 3>&-

# Quitting while input floods in: the listener stops and the probe ends, every time. Replies still
# pending when the connection closes must not reach a listener that is gone.
for round in $(seq 15); do
  IN="$E2E_TMP/flood$round.in" FOUT="$E2E_TMP/flood$round.out"
  mkfifo "$IN"
  "$PROBE" <"$IN" >"$FOUT" 2>>"$E2E_TMP/flood.err" & P=$!
  exec 5>"$IN"
  echo start >&5
  wait_for 5 grep -q '^start null$' "$FOUT" || fail "round $round: no start"
  (for i in $(seq 300); do xdotool mousemove $(( (i * 37) % 1000 )) $(( (i * 53) % 700 )) key --delay 0 b; done) \
    >/dev/null 2>&1 & FLOOD=$!
  wait_for 5 grep -q mouseMove "$FOUT" || fail "round $round: the flood never arrived"
  echo quit >&5; exec 5>&-
  wait_for 10 sh -c "! kill -0 $P 2>/dev/null" || { kill -KILL "$P"; fail "round $round: the probe hung while quitting"; }
  status=0; wait "$P" || status=$?
  kill "$FLOOD" 2>/dev/null || true; wait "$FLOOD" 2>/dev/null || true
  [ "$status" = 0 ] || fail "round $round: the probe ended with status $status: $(tail -n5 "$E2E_TMP/flood.err")"
done
pass "quitting while input floods in ends cleanly, 15 times"

# No X server: the failure path.
OUT2="$E2E_TMP/probe2.out"
mkfifo "$E2E_TMP/probe2.in"
DISPLAY=":$((E2E_DISPLAY + 50))" "$PROBE" <"$E2E_TMP/probe2.in" >"$OUT2" 2>"$E2E_TMP/probe2.err" & E2E_PIDS+=($!)
exec 4>"$E2E_TMP/probe2.in"
echo start >&4
wait_for 5 grep -q '^event device-error ".\+"' "$OUT2" || fail "no device-error without an X server: $(cat "$OUT2")"
# The answer and the listener thread's error travel separately: either may come first.
wait_for 5 grep -q '^start null$' "$OUT2" || fail "start did not answer null"
grep -q '^input listener error: unable to open X display' "$E2E_TMP/probe2.err" || fail "stderr: $(cat "$E2E_TMP/probe2.err")"
echo diag >&4
wait_for 5 grep -q '^diagnostics' "$OUT2" || fail "no diagnostics after the failure"
diag="$(grep '^diagnostics' "$OUT2")"
grep -q '"isListening":false,"mousePressCount":0,"mouseReleaseCount":0,"mouseMoveCount":0,"keyboardPressCount":0,"keyboardReleaseCount":0,"lastEventKind":"","lastError":"unable to open X display' <<<"$diag" || fail "diagnostics after failure: $diag"
# A later start tries again (and fails again the same way).
echo start >&4
wait_for 5 sh -c "[ \$(grep -c '^event device-error' '$OUT2') -ge 2 ]" || fail "a second start made no new attempt"
pass "without an X server: device-error, lastError, not listening, stderr line; a later start retries"
echo quit >&4
exec 4>&-
echo "device e2e: all checks passed"
