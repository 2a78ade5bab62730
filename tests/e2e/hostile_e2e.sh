#!/usr/bin/env bash
# A package built to exhaust the pet window's atlas loader, opened the way a download is
# (`tibbly FILE.tibbly` handed to the running program): the program stays up with bounded memory and
# shows the shipped cat. A start that died while loading the selected package is followed by one
# that shows the shipped cat and keeps the selection.
E2E_DISPLAY="${E2E_DISPLAY:-188}"
. "$(dirname "$0")/xsession.sh"
TIBBLY="$1"
PACK="$2"
DATA="$XDG_DATA_HOME/com.tibbly.tibbly"
ID=greedy-cat

logged() { grep -F "$1" "$E2E_TMP/$2" >/dev/null; }
pet_window() { pet_window_sized 176; }
# Pixels of the pet window that are not the compositor's grey desktop: something is drawn.
drawn_pixels() {
  local x y w h
  read -r x y w h <<<"$(abs_geometry "$(pet_window)")"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$E2E_TMP/pet.png" 2>/dev/null
  convert "$E2E_TMP/pet.png" -alpha off -fuzz 3% -fill black -opaque '#808080' -fill white +opaque black \
    -format '%[fx:int(mean*w*h)]' info: 2>/dev/null
}
shows_a_pet() { [ "$(drawn_pixels)" -gt 500 ]; }
peak_kib() { awk '/^VmHWM:/{print $2}' "/proc/$1/status"; }
# Hands FILE to the running program, answering its open-file question if this build asks one.
open_file() {
  timeout 20 "$TIBBLY" "$1" >"$E2E_TMP/second.log" 2>&1 || fail "the second start failed: $(cat "$E2E_TMP/second.log")"
  local deadline=$(( $(e2e_now_ms) + 30000 )) w
  until [ -d "$DATA/pets/$ID" ]; do
    [ "$(e2e_now_ms)" -lt "$deadline" ] || return 1
    for w in $(xdotool search --classname tibbly 2>/dev/null); do
      if is_viewable "$w" && xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -F DIALOG >/dev/null; then
        xdotool windowactivate --sync "$w" key --clearmodifiers Return 2>/dev/null || true
      fi
    done
    sleep 0.3
  done
}

# 600 frames of 2048 x 2048 pixels one pixel apart: a valid package of 2648 x 2048 pixels (a few
# kilobytes zipped) whose frames, each cut on its own, would need gigabytes.
PKG="$E2E_TMP/greedy"
mkdir -p "$PKG"
states="" frames="" n=0
for state in idle walk sit; do
  names=""
  for i in $(seq 0 199); do
    names+="${names:+,}\"f$n\""
    frames+="${frames:+,}\"f$n\":{\"frame\":{\"x\":$n,\"y\":0,\"w\":2048,\"h\":2048}}"
    n=$((n + 1))
  done
  states+="${states:+,}\"$state\":{\"frames\":[$names],\"fps\":8,\"loop\":true}"
done
cat >"$PKG/pet.json" <<JSON
{"schemaVersion":1,"id":"$ID","name":"Greedy Cat","author":"E2E","license":"CC0-1.0",
 "assets":{"atlas":"atlas.png","atlasJson":"atlas.json"},"frame":{"width":2048,"height":2048},
 "display":{"defaultVisibleHeight":160,"sizePresets":{"S":128,"M":160,"L":192},
  "contentBox":{"x":0,"y":0,"width":2048,"height":2048},"anchor":{"x":1024,"y":2040},
  "hitbox":{"x":0,"y":0,"width":2048,"height":2048}},
 "states":{$states}}
JSON
echo "{\"frames\":{$frames}}" >"$PKG/atlas.json"
convert -size 2648x2048 xc:none -fill '#c83cc8' -draw 'rectangle 200,200,2400,1900' "png32:$PKG/atlas.png"
"$PACK" pack "$PKG" -o "$E2E_TMP/Greedy Cat.tibbly" >/dev/null || fail "tibbly-pack refused the package"
pass "a valid package of $(stat -c %s "$E2E_TMP/Greedy Cat.tibbly") bytes with 600 distinct 2048 x 2048 frames"

e2e_start_x 1280x800
mkdir -p "$DATA"
echo '{"onboardingSeen":true}' >"$DATA/settings.json"
"$TIBBLY" >"$E2E_TMP/first.log" 2>&1 & FIRST=$!
E2E_PIDS+=($FIRST)
wait_for 15 pet_window || fail "no pet window"
wait_for 20 shows_a_pet || fail "the shipped cat is not drawn: $(cat "$E2E_TMP/first.log")"

open_file "$E2E_TMP/Greedy Cat.tibbly" || fail "the package was not imported: $(cat "$E2E_TMP/first.log")"
wait_for 20 logged "[pet-package] selected role failed, using Zodir: atlas needs" first.log ||
  fail "the loader did not refuse the package: $(cat "$E2E_TMP/first.log")"
sleep 2
kill -0 "$FIRST" 2>/dev/null || fail "the program ended: $(tail -5 "$E2E_TMP/first.log")"
peak="$(peak_kib "$FIRST")"
[ "$peak" -lt 409600 ] || fail "the program peaked at $peak KiB"
wait_for 10 shows_a_pet || fail "no pet drawn after the refusal"
pass "opened: refused with its error, the program stays up (peak $((peak / 1024)) MiB) and shows a pet"

# A start that died while loading the selected package leaves its note behind.
kill "$FIRST"; wait "$FIRST" 2>/dev/null || true
echo "{\"onboardingSeen\":true,\"selectedPetId\":\"$ID\"}" >"$DATA/settings.json"
echo "$ID" >"$DATA/pet-loading"
"$TIBBLY" >"$E2E_TMP/next.log" 2>&1 & NEXT=$!
E2E_PIDS+=($NEXT)
wait_for 15 pet_window || fail "no pet window on the next start"
wait_for 20 shows_a_pet || fail "the next start shows no pet: $(cat "$E2E_TMP/next.log")"
logged "[pet-package] the last start stopped while loading $ID" next.log || fail "the reason is not logged: $(cat "$E2E_TMP/next.log")"
logged "$ID did not finish loading last time" next.log || fail "the fallback is not logged"
! logged "atlas needs" next.log || fail "the package was loaded again"
sleep 1
grep -F "\"selectedPetId\":\"$ID\"" <(tr -d ' \n' <"$DATA/settings.json") >/dev/null ||
  fail "the selection was changed: $(cat "$DATA/settings.json")"
[ "$(cat "$DATA/pet-load-failed")" = "$ID" ] || fail "the failed package is not remembered"
kill -0 "$NEXT" 2>/dev/null || fail "the next start ended"
pass "the next start shows the shipped cat, logs why and keeps the selection"
