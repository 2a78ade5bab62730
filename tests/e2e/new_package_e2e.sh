#!/usr/bin/env bash
# A package started with `tibbly-pack new`, packed unchanged and opened with the running program:
# the pet window shows its placeholder idle frames. With SCREENSHOTS=DIR it saves the desktop.
E2E_DISPLAY="${E2E_DISPLAY:-186}"
. "$(dirname "$0")/xsession.sh"
TIBBLY="$(realpath "$1")"
PACK="$2"

e2e_start_x 1280x800
DATA="$XDG_DATA_HOME/com.tibbly.tibbly"
mkdir -p "$DATA"
echo '{"sizePreset":"L","position":{"x":900,"y":500},"onboardingSeen":true}' >"$DATA/settings.json"

QT_QPA_PLATFORM=offscreen "$PACK" new "$E2E_TMP/Pebble" >/dev/null 2>&1 || fail "tibbly-pack new"
"$PACK" pack "$E2E_TMP/Pebble" -o "$E2E_TMP/Pebble.tibbly" >/dev/null || fail "tibbly-pack refused what new wrote"

"$TIBBLY" >"$E2E_TMP/tibbly.log" 2>&1 & PID=$!; E2E_PIDS+=($PID)
wait_for 20 pet_window_sized 208 || fail "the pet window did not appear"
pass "the shipped cat is shown"
# A start opens no archive, hashes nothing and looks for no update: the libraries for that wait
# until they are needed.
loaded() { grep -qE "/$1\.so[.0-9]*\$" "/proc/$PID/maps"; }
for lib in libzip libcrypto libQt6Network libtibbly-https; do ! loaded $lib || fail "$lib was loaded at start"; done

# The placeholder idle frames are this pink; the shipped cat has none of it.
pink_pixels() {
  local id x y w h
  id="$(pet_window_sized 208)" || { echo 0; return; }
  read -r x y w h <<<"$(abs_geometry "$id")"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$E2E_TMP/pet.png" 2>/dev/null
  convert "$E2E_TMP/pet.png" -alpha off -fuzz 4% -fill black +opaque '#eb9898' -fill white -opaque '#eb9898' \
    -format '%[fx:int(mean*w*h)]' info: 2>/dev/null || echo 0
}
[ "$(pink_pixels)" -lt 50 ] || fail "pink before the package was opened"
"$TIBBLY" "$E2E_TMP/Pebble.tibbly" >"$E2E_TMP/second.log" 2>&1 || fail "handing the package over: $(cat "$E2E_TMP/second.log")"
confirm_opened_package
wait_for 20 grep -q '"selectedPetId": *"pebble"' "$DATA/settings.json" || fail "the new package was not selected: $(cat "$DATA/settings.json")"
has_pink() { [ "$(pink_pixels)" -gt 5000 ]; }
wait_for 20 has_pink || fail "the pet window does not show the placeholder frames ($(pink_pixels) pink pixels)"
! grep -q 'unable to load the atlas' "$E2E_TMP/tibbly.log" || fail "the atlas did not load: $(grep 'unable to load' "$E2E_TMP/tibbly.log")"
if [ -n "${SCREENSHOTS:-}" ]; then
  read -r x y w h <<<"$(abs_geometry "$(pet_window_sized 208)")"
  import -window root -crop "$((w + 40))x$((h + 40))+$((x - 20))+$((y - 20))" +repage "$SCREENSHOTS/new-package-on-desktop.png"
fi
pass "a package made by tibbly-pack new is shown by the pet window"
for lib in libzip libcrypto; do loaded $lib || fail "$lib is not loaded after the import"; done
! loaded libQt6Network || fail "importing a package loaded QtNetwork"
pass "libzip and libcrypto were loaded for the import, not at start; QtNetwork not at all"
