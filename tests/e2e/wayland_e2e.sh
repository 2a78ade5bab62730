#!/usr/bin/env bash
# Wayland sessions under a headless weston. With XWayland the program runs on X11 although Qt's
# Wayland plugin is installed, and its pet window is mapped and drawn; without XWayland it refuses
# with one message and exit status 1, having written nothing.
E2E_DISPLAY="${E2E_DISPLAY:-173}"
. "$(dirname "$0")/xsession.sh"
TIBBLY="$1"
# weston's XWayland takes the first free X display number itself; E2E_DISPLAY names the sockets.
unset DISPLAY
export XDG_SESSION_TYPE=wayland

compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-*.so" >/dev/null ||
  fail "Qt's Wayland platform plugin is not installed (qt6-wayland)"
# weston crashes instead of failing when this folder is missing (normally made by an X server).
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix 2>/dev/null || true

# start_weston NAME [--xwayland]: a headless weston on its own socket in XDG_RUNTIME_DIR.
start_weston() {
  local socket="tibbly-$E2E_DISPLAY-$1"; shift
  weston --backend=headless-backend.so --no-config --width=1280 --height=800 --socket="$socket" "$@" \
    >"$E2E_TMP/$socket.log" 2>&1 & E2E_PIDS+=($!)
  wait_for 10 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start: $(cat "$E2E_TMP/$socket.log")"
  WESTON_LOG="$E2E_TMP/$socket.log"
  export WAYLAND_DISPLAY="$socket"
}

only_entries_of() { find "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" -mindepth 1; }

# Without XWayland: one clear line, status 1, nothing written.
start_weston plain
status=0
timeout 20 "$TIBBLY" >"$E2E_TMP/plain.out" 2>"$E2E_TMP/plain.err" || status=$?
[ "$status" = 1 ] || fail "without XWayland the program ended with status $status: $(cat "$E2E_TMP/plain.err")"
[ "$(wc -l <"$E2E_TMP/plain.err")" = 1 ] && [ ! -s "$E2E_TMP/plain.out" ] ||
  fail "expected one line on stderr only, got: $(cat "$E2E_TMP/plain.out" "$E2E_TMP/plain.err")"
grep -q "^tibbly: Tibbly needs X11 or XWayland on Linux, but this Wayland session has no XWayland (DISPLAY is not set)\. Install XWayland" \
  "$E2E_TMP/plain.err" || fail "message: $(cat "$E2E_TMP/plain.err")"
[ -z "$(only_entries_of)" ] || fail "files written: $(only_entries_of)"
pass "a Wayland session without XWayland: one message, exit status 1, nothing written"

# With XWayland: the X11 platform, a mapped and drawn pet window.
start_weston xwayland --xwayland
wait_for 10 grep -q "xserver listening on display" "$WESTON_LOG" || fail "XWayland did not start: $(cat "$WESTON_LOG")"
export DISPLAY="$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$WESTON_LOG" | tail -n1)"
"$TIBBLY" >"$E2E_TMP/tibbly.log" 2>&1 & TIBBLY_PID=$!
E2E_PIDS+=($TIBBLY_PID)
expected="platform xcb (X11 through XWayland in a Wayland session); session: XDG_SESSION_TYPE=\"wayland\" WAYLAND_DISPLAY=\"$WAYLAND_DISPLAY\" DISPLAY=\"$DISPLAY\""
wait_for 15 grep -qF "$expected" "$E2E_TMP/tibbly.log" || fail "start-up log: $(cat "$E2E_TMP/tibbly.log")"
pass "runs on the X11 platform with Qt's Wayland plugin installed, and logs the session"

pet_window() { pet_window_sized 176; }
wait_for 15 pet_window || fail "no 176 x 176 pet window is mapped: $(cat "$E2E_TMP/tibbly.log")"
PET="$(pet_window)"
pass "the pet window exists and is mapped"

# Drawn: XWayland hands out the window's own pixels with the alpha dropped, so transparent
# (premultiplied) pixels read black and the cat does not.
window_pixel() {
  import -window "$PET" -crop "1x1+$1+$2" +repage txt:- 2>/dev/null | tail -n1 |
    sed -E 's/.*\(([0-9.]+),([0-9.]+),([0-9.]+).*/\1 \2 \3/' | awk '{printf "%d %d %d\n", $1, $2, $3}'
}
drawn() { [ "$(window_pixel 2 2)" = "0 0 0" ] && [ "$(window_pixel 80 120)" != "0 0 0" ]; }
wait_for 10 drawn || fail "pet window not drawn: corner '$(window_pixel 2 2)', centre '$(window_pixel 80 120)'"
pass "the pet window is drawn: a cat in a transparent window"
kill -0 "$TIBBLY_PID" || fail "the program ended"
echo "wayland e2e: all checks passed"
