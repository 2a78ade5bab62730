#!/usr/bin/env bash
# Updates end to end, on 127.0.0.1 with the updater tests' CA: scripts/release makes a
# self-contained folder of this build tree (the installed "version N") and a signed release N+1
# (a throwaway key, a channel file naming the local server). The installed folder finds the
# update in its settings window, installs it and restarts into it; the previous tree is gone once
# the new one has shown its pet. A second update, whose program does not start, is rolled back.
E2E_DISPLAY="${E2E_DISPLAY:-187}"
. "$(dirname "$0")/xsession.sh"
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$(dirname "$0")/../.." && pwd)"
[ -x "$BUILD/app/tibbly" ] || fail "no program in $BUILD"

# The release server and the signing key.
SRV="$E2E_TMP/srv"
mkdir -p "$SRV"
echo '{}' >"$SRV/routes.json"
minisign -G -W -p "$E2E_TMP/release.pub" -s "$E2E_TMP/release.key" >/dev/null
coproc SERVER { exec python3 "$SRC/tests/shell/updater_server.py" "$SRV"; }
E2E_PIDS+=("$SERVER_PID")
read -r -t 60 word PORT <&"${SERVER[0]}" || fail "the release server did not start"
[ "$word" = PORT ] || fail "the release server said '$word $PORT'"
BASE="https://127.0.0.1:$PORT"
python3 - "$BASE" "$E2E_TMP/release.pub" "$SRV/ca.pem" >"$E2E_TMP/channel.json" <<'PY'
import base64, json, sys
base, pub, ca = sys.argv[1:4]
print(json.dumps({"endpoint": base + "/releases/latest.json",
                  "publicKey": base64.b64encode(open(pub, "rb").read()).decode(),
                  "caCertificates": open(ca).read()}))
PY
VERSION="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$BUILD/CMakeCache.txt")"
IFS=. read -r MAJOR MINOR PATCH <<<"$VERSION"
NEXT="$MAJOR.$MINOR.$((PATCH + 1))"
BROKEN="$MAJOR.$MINOR.$((PATCH + 2))"
CPU="$(uname -m)"; [ "$CPU" = amd64 ] && CPU=x86_64; [ "$CPU" = arm64 ] && CPU=aarch64
PLATFORM="linux-$CPU"
release() {  # OUT VERSION
  "$SRC/scripts/release" --build-dir "$BUILD" --out "$1" --version "$2" --key "$E2E_TMP/release.key" \
    --url-base "$BASE" --channel "$E2E_TMP/channel.json" --notes "Naps are $2 times better." >"$E2E_TMP/release.log" 2>&1 ||
    fail "scripts/release $2: $(tail -n 5 "$E2E_TMP/release.log")"
}
manifest_version() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["version"])' "$1/tibbly-install.json"; }

# 1. Release N+1 on the server, made by scripts/release from the build tree.
release "$SRV" "$NEXT"
ZIP="tibbly-$NEXT-$PLATFORM.zip"
[ -f "$SRV/$ZIP" ] && [ -f "$SRV/$ZIP.minisig" ] || fail "scripts/release wrote no $ZIP and signature"
grep -q "\"$PLATFORM\"" "$SRV/latest.json" || fail "latest.json has no entry for $PLATFORM"
serve() {  # LATEST ZIP
  printf '{"/releases/latest.json": {"file": "%s"}, "/%s": {"file": "%s"}}' "$1" "$2" "$2" >"$SRV/routes.json"
}
serve latest.json "$ZIP"

# 2. Version N, installed: the same folder, labelled N. Everything it links that is not the base
# system's comes from the folder itself.
APPS="$E2E_TMP/apps"
APP="$APPS/Tibbly"
mkdir -p "$APPS"
cp -a "$SRV/Tibbly" "$APP"
relabel() {  # FOLDER VERSION: its manifest names VERSION and the hash its program has now
  python3 - "$@" <<'PY'
import hashlib, json, sys
folder, version = sys.argv[1:3]
path = folder + "/tibbly-install.json"
m = json.load(open(path))
m["version"] = version
m["files"]["bin/tibbly"] = hashlib.sha256(open(folder + "/bin/tibbly", "rb").read()).hexdigest()
json.dump(m, open(path, "w"))
PY
}
relabel "$APP" "$VERSION"
foreign="$(for f in "$APP/bin/tibbly" "$APP"/lib/tibbly/*.so "$APP"/plugins/*/*.so; do ldd "$f"; done | awk '$2 == "=>" {print $1, $3}' |
  grep -v -E "^(linux-vdso|ld-linux|libc|libm|libdl|librt|libpthread|libresolv|libutil|libmvec|libgcc_s|libstdc\+\+|libGL|libGLX|libEGL|libGLdispatch|libOpenGL|libGLESv2|libdrm|libgbm|libvulkan)\.so" |
  grep -v " $APP/" | sort -u || true)"
[ -z "$foreign" ] || fail "the release folder uses libraries from outside it: $foreign"
# The C library and the C++ runtime must be the machine's own: never bundled.
system_own="$(ls "$APP/lib" | grep -E '^(ld-linux[^ ]*|libc|libm|libdl|libpthread|libgcc_s|libstdc\+\+)\.so' || true)"
[ -z "$system_own" ] || fail "the release folder bundles the system's own libraries: $system_own"
pass "scripts/release laid out a self-contained folder for $PLATFORM; installed as $VERSION"

e2e_start_x 1280x900
# click_text WORD [NEXT]: scrolls the settings window (the wheel over its scroll bar) until WORD
# (followed by NEXT, when given) shows, and clicks it.
click_text() {
  local x y w h try found
  read -r x y w h <<<"$(abs_geometry "$SETTINGS")"
  for try in $(seq 12); do
    import -window root -crop "${w}x${h}+${x}+${y}" +repage -resize 300% "$E2E_TMP/settings.png"
    found="$(tesseract "$E2E_TMP/settings.png" - tsv 2>/dev/null |
      awk -F'\t' -v word="$1" -v next_word="${2:-}" '
        !done && prev == word && (next_word == "" || $12 == next_word) {print px, py; done = 1}
        !done && $12 == word && next_word == "" {print int(($7 + $9 / 2) / 3), int(($8 + $10 / 2) / 3); done = 1}
        {prev = $12; px = int(($7 + $9 / 2) / 3); py = int(($8 + $10 / 2) / 3)}')"
    if [ -n "$found" ]; then
      read -r cx cy <<<"$found"
      xdotool mousemove $((x + cx)) $((y + cy)) click 1
      return 0
    fi
    xdotool mousemove $((x + w - 6)) $((y + h / 2)) click 5 click 5 click 5
    sleep 0.3
  done
  return 1
}
settings_says() {  # PHRASE: the settings window shows it (OCR)
  import -window root -crop "$(abs_geometry "$SETTINGS" | awk '{print $3 "x" $4 "+" $1 "+" $2}')" +repage -resize 300% "$E2E_TMP/says.png"
  tesseract "$E2E_TMP/says.png" - 2>/dev/null | tr '\n' ' ' | grep -qF "$1"
}
running() { pgrep -f "^$APP/bin/tibbly" >/dev/null; }
# LIB is loaded, from the program's own folder (moved aside as the update ends, hence .previous).
loaded_from_folder() {  # LIB
  local pid where
  pid="$(pgrep -f "^$APP/bin/tibbly" | head -n 1)"
  [ -n "$pid" ] && where="$(grep -E "/$1\.so[.0-9]*\$" "/proc/$pid/maps" | awk '{print $NF}' | sort -u)" || return 1
  [ -n "$where" ] || return 1
  ! grep -v -E "^$APP(\.previous)?/lib/" <<<"$where" || fail "the program loaded $1 from outside its folder: $where"
}

# update TO: from the settings window of the running program, check, install and restart.
update() {
  wait_for 30 settings_window || fail "the settings window did not open: $(tail -n 20 "$E2E_TMP/tibbly.log")"
  SETTINGS="$(settings_window)"
  sleep 1.5
  click_text Check || fail "no Check for Updates button"
  wait_for 30 click_text Install Now || fail "no update to $1 offered: $(tail -n 20 "$E2E_TMP/tibbly.log")"
  # libzip is opened for the archive, not at start: the release bundles it all the same. (Not so
  # libcrypto: it comes with the system's libssl, which Qt's TLS plugin loads by itself.)
  wait_for 60 loaded_from_folder libzip || fail "installing the update did not load libzip from $APP/lib"
  wait_for 120 click_text Restart Now || fail "the update to $1 did not install: $(tail -n 20 "$E2E_TMP/tibbly.log")"
}

# 3. Start version N, update to N+1, restart into it.
"$APP/bin/tibbly" >"$E2E_TMP/tibbly.log" 2>&1 &
wait_for 60 pet_window_sized 176 || fail "the release folder shows no cat: $(tail -n 20 "$E2E_TMP/tibbly.log")"
pass "the self-contained $VERSION shows its cat"
update "$NEXT"
wait_for 60 test -d "$APP.previous" || true
wait_for 120 sh -c "[ ! -e '$APP.previous' ]" || fail "the previous tree is still there after the restart"
[ "$(manifest_version "$APP")" = "$NEXT" ] || fail "the installed tree is $(manifest_version "$APP"), not $NEXT"
wait_for 30 pet_window_sized 176 || fail "the updated program shows no cat"
running || fail "the updated program is not running"
ls -A "$APPS" | grep -v -x Tibbly && fail "left beside the program: $(ls -A "$APPS")"
pass "updated to $NEXT: restarted into it, the previous tree removed"

# 4. A release whose program does not start: made from N+1 with its program replaced, signed.
BAD="$E2E_TMP/bad"
cp -a "$SRV/Tibbly" "$BAD"
printf '#!/bin/sh\nexit 3\n' >"$BAD/bin/tibbly"
relabel "$BAD" "$BROKEN"
BADZIP="tibbly-$BROKEN-$PLATFORM.zip"
mkdir -p "$E2E_TMP/badzip" && mv "$BAD" "$E2E_TMP/badzip/Tibbly"
(cd "$E2E_TMP/badzip" && zip -qrX "$SRV/$BADZIP" Tibbly)
minisign -S -s "$E2E_TMP/release.key" -m "$SRV/$BADZIP" -x "$SRV/$BADZIP.minisig" -t "tibbly $BROKEN $PLATFORM" >/dev/null
python3 - "$SRV" "$BADZIP" "$BROKEN" "$PLATFORM" "$BASE" <<'PY'
import base64, json, sys
srv, zipname, version, platform, base = sys.argv[1:6]
sig = base64.b64encode(open(f"{srv}/{zipname}.minisig", "rb").read()).decode()
json.dump({"version": version, "platforms": {platform: {"url": f"{base}/{zipname}", "signature": sig}}},
          open(f"{srv}/broken.json", "w"))
PY
serve broken.json "$BADZIP"
update "$BROKEN"
wait_for 60 test -d "$APP.previous" || true
wait_for 120 sh -c "[ ! -e '$APP.previous' ]" || fail "the failed update was not rolled back"
[ "$(manifest_version "$APP")" = "$NEXT" ] || fail "after the failed update the tree is $(manifest_version "$APP")"
wait_for 60 pet_window_sized 176 || fail "the previous version did not come back"
running || fail "the previous version is not running again"
ls -A "$APPS" | grep -v -x Tibbly && fail "left beside the program: $(ls -A "$APPS")"
pass "an update whose program does not start is rolled back to $NEXT, which runs again"
echo "update e2e: all checks passed"
