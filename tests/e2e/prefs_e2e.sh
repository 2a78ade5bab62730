#!/usr/bin/env bash
# Preferences in the real program on a Chinese system: the stored language reaches the tray menu,
# a change survives quitting from the tray and SIGTERM right after it, and a damaged file is kept.
E2E_DISPLAY="${E2E_DISPLAY:-173}"
. "$(dirname "$0")/xsession.sh"
TIBBLY="$1"
export QT_LOGGING_RULES="tibbly.platform.debug=true"

e2e_start_x 1280x800
e2e_start_tray
DATA="$XDG_DATA_HOME/com.tibbly.tibbly"
SETTINGS_FILE="$DATA/settings.json"
mkdir -p "$DATA"
EN_MENU='tray menu: Show Pet | Hide Pet | Settings | Visit Website | Check for Updates | Quit'
ZH_MENU='tray menu: 显示宠物 | 隐藏宠物 | 设置 | 访问官网 | 升级 | 退出'

visible_ids() { xdotool search --onlyvisible --classname tibbly 2>/dev/null | sort; }
new_window() { comm -13 <(echo "$1") <(visible_ids) | sed -n 1p; }
# open_tray_menu: right-clicks the tray icon and prints the id of the menu window that opens.
open_tray_menu() {
  local before
  before="$(visible_ids)"
  read -r tx ty <<<"$(tray_icon)"
  xdotool mousemove "$tx" "$ty" click 3
  local id=""
  for _ in $(seq 50); do id="$(new_window "$before")"; [ -n "$id" ] && break; sleep 0.1; done
  [ -n "$id" ] || fail "the tray menu did not open"
  sleep 0.3
  echo "$id"
}
choose() { for _ in $(seq "$1"); do xdotool key Down; done; xdotool key Return; }
count() { grep -cF "$1" "$2" || true; }

start_tibbly() {
  LOG="$E2E_TMP/tibbly-$1.log"
  # A Chinese system locale for the program only; the tools keep the session's.
  env -u LC_ALL -u LANGUAGE LANG=zh_CN.UTF-8 "$TIBBLY" >"$LOG" 2>&1 & TIBBLY_PID=$!
  E2E_PIDS+=($TIBBLY_PID)
  wait_for 15 tray_icon || fail "tray icon did not dock"
  SETTINGS="$(settings_window)" || fail "settings window does not exist"
}

# 1. The stored "en" wins over the Chinese system language, in both windows' hydration.
printf '%s' '{"languagePreference":"en","theme":{"keep":true}}' >"$SETTINGS_FILE"
start_tibbly quit
wait_for 10 sh -c "[ \$(grep -cF '$EN_MENU' '$LOG') -ge 2 ]" || fail "the tray menu was not switched to English twice: $(cat "$LOG")"
grep -qF "tray menu: 显示" "$LOG" && fail "a window switched the tray menu to Chinese: $(cat "$LOG")"
MENU="$(open_tray_menu)"
read -r mx my mw mh <<<"$(abs_geometry "$MENU")"
import -window root -crop "${mw}x${mh}+${mx}+${my}" +repage -resize 300% "$E2E_TMP/menu.png"
OCR="$(tesseract "$E2E_TMP/menu.png" - 2>/dev/null)"
for text in "Show Pet" "Hide Pet" "Settings" "Visit Website" "Check for Updates" "Quit"; do
  grep -qF "$text" <<<"$OCR" || fail "the tray menu does not show '$text'; it reads: $OCR"
done
xdotool key Escape
pass "stored English on a Chinese system: the tray menu shows the English texts"

# 2. Change the language in the settings window, then quit from the tray right away.
MENU="$(open_tray_menu)"; choose 3  # Settings
wait_for 5 is_viewable "$SETTINGS" || fail "tray Settings did not show the settings window"
sleep 0.5
before="$(count "$ZH_MENU" "$LOG")"
xdotool key Up  # the language selector has the focus: English -> 简体中文
wait_for 5 sh -c "[ \$(grep -cF '$ZH_MENU' '$LOG') -gt $before ]" || fail "choosing Chinese did not switch the tray menu"
MENU="$(open_tray_menu)"; choose 6  # 退出
status=0
wait "$TIBBLY_PID" || status=$?
[ "$status" = 0 ] || fail "quit ended with status $status"
grep -q '"languagePreference": "zh"' "$SETTINGS_FILE" && grep -q '"keep": true' "$SETTINGS_FILE" ||
  fail "after quitting: $(cat "$SETTINGS_FILE")"
pass "a language change right before Quit is in the file, the unknown member kept"

# 3. The same right before SIGTERM.
start_tibbly term
wait_for 10 grep -qF "$ZH_MENU" "$LOG" || fail "the stored Chinese did not reach the tray menu"
MENU="$(open_tray_menu)"; choose 3
wait_for 5 is_viewable "$SETTINGS" || fail "tray Settings did not show the settings window"
sleep 0.5
xdotool key Down  # 简体中文 -> English
for _ in $(seq 500); do grep -qF "$EN_MENU" "$LOG" && break; sleep 0.01; done
kill -TERM "$TIBBLY_PID"
status=0
wait "$TIBBLY_PID" || status=$?
[ "$status" = 143 ] || fail "SIGTERM ended the program with status $status"
grep -q '"languagePreference": "en"' "$SETTINGS_FILE" || fail "after SIGTERM: $(cat "$SETTINGS_FILE")"
pass "a change right before SIGTERM is in the file"

# 4. A damaged file is moved aside, never overwritten, and the program starts from the defaults.
printf '%s' '{"languagePreference":"en","sizePre' >"$SETTINGS_FILE"
start_tibbly corrupt
wait_for 10 sh -c "ls '$DATA' | grep -q '^settings.json.corrupt-'" || fail "the damaged file was not moved aside: $(ls "$DATA")"
ASIDE="$(ls "$DATA"/settings.json.corrupt-*)"
[ "$(cat "$ASIDE")" = '{"languagePreference":"en","sizePre' ] || fail "the kept file changed: $(cat "$ASIDE")"
wait_for 5 grep -qF "moved it aside as $ASIDE" "$LOG" || fail "the move was not logged: $(cat "$LOG")"
wait_for 10 grep -qF "$ZH_MENU" "$LOG" || fail "defaults on a Chinese system should give Chinese menus"
kill -TERM "$TIBBLY_PID"
wait "$TIBBLY_PID" || true
pass "a damaged settings.json is kept aside and logged"
echo "prefs e2e: all checks passed"
