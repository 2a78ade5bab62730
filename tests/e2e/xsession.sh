# Sourced by end-to-end tests: a private X session (Xvfb, openbox, xcompmgr, trayer) with its own
# HOME and XDG folders, torn down on exit. Set E2E_DISPLAY before sourcing.
set -euo pipefail
# A command that fails outside fail() still says where.
trap 'echo "FAIL: ${BASH_SOURCE[0]##*/} line $LINENO: $BASH_COMMAND exited with $?" >&2' ERR

E2E_TMP="$(mktemp -d /tmp/tibbly-e2e.XXXXXX)"
export HOME="$E2E_TMP/home" XDG_DATA_HOME="$E2E_TMP/data" XDG_CONFIG_HOME="$E2E_TMP/config"
export XDG_RUNTIME_DIR="$E2E_TMP/runtime" XDG_CACHE_HOME="$E2E_TMP/cache"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export DISPLAY=":${E2E_DISPLAY}"
export LC_ALL=C.UTF-8 LANG=en_US.UTF-8 LANGUAGE=en_US
unset WAYLAND_DISPLAY
E2E_PIDS=()

e2e_cleanup() {
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

# On failure the program's own log says what it was doing: its last lines go with the message.
fail() {
  echo "FAIL: $*" >&2
  local log
  for log in "$E2E_TMP"/*.log; do
    case "$log" in */xvfb.log|*/openbox.log|*/xcompmgr.log|*/trayer.log) continue ;; esac
    [ -s "$log" ] && { echo "--- last lines of ${log##*/}:" >&2; tail -n 25 "$log" >&2; }
  done
  exit 1
}
pass() { echo "ok - $*"; }

# Milliseconds on the boot clock. Deadlines use it, not the wall clock: a step of the system time
# (a time sync) would otherwise end every wait under way at once, or stretch it.
e2e_now_ms() {
  local up
  read -r up _ </proc/uptime
  echo $(( 10#${up/./} * 10 ))  # two decimals: hundredths of a second
}

# wait_for SECONDS COMMAND...: polls until the command succeeds.
wait_for() {
  local deadline=$(( $(e2e_now_ms) + $1 * 1000 )); shift
  until "$@" >/dev/null 2>&1; do
    [ "$(e2e_now_ms)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

e2e_start_x() {
  local size="${1:-1280x800}"
  Xvfb "$DISPLAY" -screen 0 "${size}x24" -noreset -nolisten tcp >"$E2E_TMP/xvfb.log" 2>&1 & E2E_PIDS+=($!)
  wait_for 10 xdpyinfo || fail "Xvfb did not start on $DISPLAY"
  openbox >"$E2E_TMP/openbox.log" 2>&1 & E2E_PIDS+=($!)
  export E2E_WM_PID=$!  # tests that hold the window manager up
  xcompmgr >"$E2E_TMP/xcompmgr.log" 2>&1 & E2E_PIDS+=($!)
  wait_for 10 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window" || fail "openbox did not start"
}

e2e_start_tray() {
  trayer --edge top --align right --widthtype pixel --width 120 --height 28 --transparent false \
    >"$E2E_TMP/trayer.log" 2>&1 & E2E_PIDS+=($!)
  wait_for 10 sh -c "xwininfo -root -tree | grep -q '\"panel\"'" || fail "trayer did not start"
}

# The shown pet window ("Tibbly") whose edge is $1 pixels.
pet_window_sized() {
  local id x y w h
  for id in $(xdotool search --name '^Tibbly$' 2>/dev/null); do
    read -r x y w h <<<"$(abs_geometry "$id")"
    [ "$w" = "$1" ] && [ "$h" = "$1" ] && is_viewable "$id" && { echo "$id"; return 0; }
  done
  return 1
}

# Centre "X Y" of the docked tray icon (trayer's panel is 28 pixels high at the top).
tray_icon() {
  local id x y w h
  for id in $( (xdotool search --name '^Tibbly$'; xdotool search --classname tibbly) | sort -u); do
    read -r x y w h <<<"$(abs_geometry "$id")"
    [ "$w" -ge 8 ] && [ "$w" -le 64 ] && [ "$y" -lt 28 ] && is_viewable "$id" && { echo "$((x + w / 2)) $((y + h / 2))"; return 0; }
  done
  return 1
}

# Window id of a top-level client by exact title.
window_id() { xdotool search --name "^$1\$" 2>/dev/null | sed -n 1p; }
# The settings window, shown or not. By its UTF-8 title property: without the zh_CN locale
# installed only that reads right.
settings_window() {
  local id
  for id in $(xdotool search --classname tibbly 2>/dev/null); do
    xprop -id "$id" _NET_WM_NAME 2>/dev/null | grep -E '"Tibbly (设置|Settings)"$' >/dev/null && { echo "$id"; return 0; }
  done
  return 1
}
# The id of a question box the program shows (a dialog window of its own).
question_box() {
  local id
  for id in $(xdotool search --onlyvisible --classname tibbly 2>/dev/null); do
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG && { echo "$id"; return 0; }
  done
  return 1
}
# answer_question yes|no [SHOT]: waits for the program's question box, saves it to SHOT when given,
# and answers it from the keyboard (Return is OK, Escape is Cancel).
answer_question() {
  local id
  wait_for 30 question_box || fail "no question was asked"
  id="$(question_box)"
  sleep 0.5  # mapped and focused
  [ -z "${2:-}" ] || import -window "$id" "$2" 2>/dev/null
  xdotool windowfocus "$id" 2>/dev/null || true
  if [ "$1" = yes ]; then xdotool key Return; else xdotool key Escape; fi
  wait_for 10 sh -c "! xwininfo -id $id 2>/dev/null | grep -q IsViewable" || fail "the question box stayed open"
}
# A package opened from outside (a double click, or `tibbly FILE.tibbly` on a later start) is
# imported only once the user agrees: this agrees.
confirm_opened_package() { answer_question yes "$@"; }
is_viewable() { xwininfo -id "$1" | grep 'Map State: IsViewable' >/dev/null; }
is_unmapped() { ! is_viewable "$1"; }
abs_geometry() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'; }
# "R G B" of one screen pixel.
pixel() {
  import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null | tail -n1 |
    sed -E 's/.*\(([0-9.]+),([0-9.]+),([0-9.]+).*/\1 \2 \3/' | awk '{printf "%d %d %d\n", $1, $2, $3}'
}

# one_colour_pet DIR ID NAME COLOUR: a pet package folder with two idle frames in one colour, easy
# to recognise on screen; tibbly-pack makes the archive.
one_colour_pet() {
  mkdir -p "$1"
  cat >"$1/pet.json" <<JSON
{"schemaVersion":1,"id":"$2","name":"$3","author":"E2E","license":"CC0-1.0",
 "assets":{"atlas":"atlas.png","atlasJson":"atlas.json"},"frame":{"width":64,"height":64},
 "display":{"defaultVisibleHeight":48,"sizePresets":{"S":32,"M":48,"L":64},
  "contentBox":{"x":0,"y":0,"width":64,"height":64},"anchor":{"x":32,"y":62},
  "hitbox":{"x":8,"y":8,"width":48,"height":54}},
 "states":{"idle":{"frames":["idle_0","idle_1"],"fps":4,"loop":true}}}
JSON
  echo '{"frames":{"idle_0":{"frame":{"x":0,"y":0,"w":64,"h":64}},"idle_1":{"frame":{"x":64,"y":0,"w":64,"h":64}}}}' >"$1/atlas.json"
  convert -size 128x64 "xc:$4" "png32:$1/atlas.png"
}
