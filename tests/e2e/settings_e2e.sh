#!/usr/bin/env bash
# The settings window in the real program: it greets a new user in the stored language, switches
# to English at once together with the tray and application menus, imports a package made with
# tibbly-pack through the real file dialog (the pet window then shows it), deletes it after the
# confirmation (the shipped cat returns), and imports a package named on a later start's command
# line once the user agreed. With SCREENSHOTS=DIR it also saves the window in both languages there.
E2E_DISPLAY="${E2E_DISPLAY:-175}"
. "$(dirname "$0")/xsession.sh"
TIBBLY="$(realpath "$1")"
PACK="$2"

export QT_LOGGING_RULES="tibbly.platform.debug=true"
e2e_start_x 1280x800
e2e_start_tray
DATA="$XDG_DATA_HOME/com.tibbly.tibbly"
mkdir -p "$DATA"
echo '{"languagePreference":"zh","sizePreset":"L"}' >"$DATA/settings.json"

# A one-colour pet, easy to recognise on screen.
PKG="$E2E_TMP/pkg"
one_colour_pet "$PKG" e2e-cat "Plum Cat" "#c83cc8"
"$PACK" pack "$PKG" -o "$E2E_TMP/Plum.tibbly" >/dev/null || fail "tibbly-pack refused the fixture"
# A second one in teal, to be opened from the command line.
one_colour_pet "$PKG" e2e-teal "Teal Cat" "#20a0a0"
mkdir -p "$E2E_TMP/downloads"
"$PACK" pack "$PKG" -o "$E2E_TMP/downloads/Teal Cat.tibbly" >/dev/null || fail "tibbly-pack refused the teal fixture"

"$TIBBLY" >"$E2E_TMP/tibbly.log" 2>&1 & E2E_PIDS+=($!)

settings_shown() { local id; id="$(settings_window)" && is_viewable "$id"; }
pet_window() {
  for id in $(xdotool search --classname tibbly 2>/dev/null); do
    [ "$id" = "$(settings_window)" ] && continue
    is_viewable "$id" || continue
    read -r _ _ w h <<<"$(abs_geometry "$id")"
    [ "$w" -ge 64 ] && [ "$h" -ge 64 ] && { echo "$id"; return 0; }
  done
  return 1
}
# Pixels of the pet window close to the package's plum colour.
plum_pixels() {
  local x y w h
  read -r x y w h <<<"$(abs_geometry "$(pet_window)")"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$E2E_TMP/pet.png" 2>/dev/null
  only_colour "$E2E_TMP/pet.png" '#c83cc8' 12% -format '%[fx:int(mean*w*h)]' info: 2>/dev/null
}
# only_colour FILE COLOUR FUZZ ARGS...: the image with that colour white and everything else black.
only_colour() {
  local file="$1" colour="$2" fuzz="$3"; shift 3
  convert "$file" -alpha off -fuzz "$fuzz" -fill '#00ff00' -opaque "$colour" -fuzz 0 -fill black +opaque '#00ff00' \
    -fill white -opaque '#00ff00' "$@"
}
has_plum() { [ "$(plum_pixels)" -gt 200 ]; }
no_plum() { [ "$(plum_pixels)" -lt 20 ]; }
has_teal() {
  local x y w h
  read -r x y w h <<<"$(abs_geometry "$(pet_window)")"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$E2E_TMP/pet.png" 2>/dev/null
  [ "$(only_colour "$E2E_TMP/pet.png" '#20a0a0' 12% -format '%[fx:int(mean*w*h)]' info: 2>/dev/null)" -gt 200 ]
}
text_of_title() { xprop -id "$1" _NET_WM_NAME; }

# 1. A new user: the settings window opens with the first-run notice, in Chinese.
wait_for 20 settings_shown || fail "the settings window did not open for a new user"
SETTINGS="$(settings_window)"
sleep 1.5  # let the package list and the first diagnostics poll arrive
if [ -n "${SCREENSHOTS:-}" ]; then import -window "$SETTINGS" "$SCREENSHOTS/settings-zh.png"; fi
pass "first run shows the settings window"

# 2. The language selector has the focus: English, at once.
xdotool windowactivate --sync "$SETTINGS" 2>/dev/null || xdotool windowfocus --sync "$SETTINGS"
sleep 0.3
xdotool key Down  # 简体中文 -> English
wait_for 5 grep -q '"languagePreference": *"en"' "$DATA/settings.json" || fail "the language did not change"
sleep 1
if [ -n "${SCREENSHOTS:-}" ]; then import -window "$SETTINGS" "$SCREENSHOTS/settings-en.png"; fi
LOG="$E2E_TMP/tibbly.log"
for menu in 'tray menu: Show Pet | Hide Pet | Settings | Visit Website | Check for Updates | Quit' \
            'app menu: Settings... | Show Pet | Hide Pet | Visit Website | Check for Updates... | Quit Tibbly'; do
  wait_for 5 grep -qF "$menu" "$LOG" || fail "not switched: $menu ($(grep 'menu:' "$LOG"))"
done
pass "the settings window, the tray menu and the application menu switch to English"

# 3. Import through the real open dialog: the next control is the import button.
xdotool key Tab space
wait_for 10 sh -c "xdotool search --onlyvisible --classname tibbly | wc -l | grep -qv '^2$'" || true
sleep 1
xdotool type --delay 20 "$E2E_TMP/Plum.tibbly"
xdotool key Return
wait_for 20 grep -q '"selectedPetId": *"e2e-cat"' "$DATA/settings.json" || fail "the imported pet was not selected: $(cat "$DATA/settings.json")"
[ -f "$DATA/pets/e2e-cat/pet.json" ] || fail "the package was not installed"
wait_for 20 has_plum || fail "the pet window does not show the imported pet ($(plum_pixels) plum pixels; $(for i in $(xdotool search --classname tibbly); do echo "$i $(abs_geometry "$i") $(xprop -id "$i" WM_NAME)"; done))"
pass "an imported package is chosen and shown by the pet window"

# 4. Delete it: a click on the card's red Delete button, then the confirmation.
xdotool windowactivate --sync "$SETTINGS" 2>/dev/null || true
sleep 0.5
read -r sx sy _ _ <<<"$(abs_geometry "$SETTINGS")"
import -window "$SETTINGS" "$E2E_TMP/settings.png"
# The bounding box of the danger red: "+X+Y" of its top-left corner and its size.
box="$(only_colour "$E2E_TMP/settings.png" '#e03131' 10% -trim -format '%w %h %X %Y' info:)"
read -r bw bh bx by <<<"$box"
[ "$bw" -gt 5 ] && [ "$bw" -lt 200 ] || fail "no Delete button found ($box)"
xdotool mousemove $(( sx + ${bx#+} + bw / 2 )) $(( sy + ${by#+} + bh / 2 )) click 1
wait_for 10 sh -c "[ \$(xdotool search --onlyvisible --classname tibbly | wc -l) -ge 3 ]" ||
  fail "no confirmation dialog"
sleep 0.5
xdotool key Return
wait_for 20 grep -q '"selectedPetId": *"zizer-izuzari"' "$DATA/settings.json" || fail "the shipped pet was not chosen again"
wait_for 10 sh -c "[ ! -e '$DATA/pets/e2e-cat' ]" || fail "the package was not removed"
wait_for 20 no_plum || fail "the pet window still shows the deleted pet"
pass "deleting the chosen pet after the confirmation brings the shipped cat back"

# 5. Open with: a later start named a package (relative to its own folder) and ended at once. The
# running pet asks first; no leaves everything as it was, yes imports it.
for answer in no yes; do
  status=0
  (cd "$E2E_TMP/downloads" && timeout 20 "$TIBBLY" "Teal Cat.tibbly") >"$E2E_TMP/second.log" 2>&1 || status=$?
  [ "$status" = 0 ] || fail "the start with a file ended with status $status: $(cat "$E2E_TMP/second.log")"
  if [ "$answer" = no ]; then
    answer_question no "${SCREENSHOTS:-$E2E_TMP}/open-confirm.png"
    sleep 1
    [ ! -e "$DATA/pets/e2e-teal" ] || fail "the package was installed although the user said no"
    grep -q '"selectedPetId": *"zizer-izuzari"' "$DATA/settings.json" || fail "saying no changed the chosen pet"
    pass "an opened package the user declines changes nothing"
  else
    confirm_opened_package
  fi
done
wait_for 20 grep -q '"selectedPetId": *"e2e-teal"' "$DATA/settings.json" || fail "the opened package was not chosen"
wait_for 20 has_teal || fail "the pet window does not show the opened package"
settings_shown || fail "the settings window is not shown after opening a package"
pass "a package named on a later start is imported, chosen and shown"
# What the user sees: the application menu in the window's menu bar, read back from the screen.
read -r sx sy _ _ <<<"$(abs_geometry "$SETTINGS")"
before="$(xdotool search --onlyvisible --classname tibbly | sort)"
xdotool mousemove $(( sx + 20 )) $(( sy + 8 )) click 1
wait_for 5 sh -c "[ \"\$(xdotool search --onlyvisible --classname tibbly | sort)\" != '$before' ]" || fail "the application menu did not open"
sleep 0.5
MENU_ID="$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --classname tibbly | sort) | sed -n 1p)"
import -window "$MENU_ID" -resize 300% "$E2E_TMP/app-menu.png"
OCR="$(tesseract "$E2E_TMP/app-menu.png" - 2>/dev/null)"
xdotool key Escape
for text in "Settings" "Show Pet" "Quit Tibbly"; do
  grep -qF "$text" <<<"$OCR" || fail "the application menu does not show '$text'; it reads: $OCR"
done
pass "the application menu on screen reads English"
echo "settings e2e: all checks passed"
