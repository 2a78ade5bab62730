#!/usr/bin/env bash
# The Debian package: its control data and contents, lintian, the desktop entry, AppStream
# metadata and icons; the .tibbly file type in a MIME database; then the program installed into a
# throwaway root (dpkg -x) started under Xvfb: it shows the cat and opens the notices it ships.
E2E_DISPLAY="${E2E_DISPLAY:-185}"
. "$(dirname "$0")/xsession.sh"
DEB="$1"
[ -f "$DEB" ] || fail "no package at $DEB"

# 1. Control data.
field() { dpkg-deb --field "$DEB" "$1"; }
[ "$(field Package)" = tibbly ] || fail "package name: $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture: $(field Architecture)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "maintainer: $(field Maintainer)"
DEPENDS="$(field Depends)"
depends_on() { tr ',|' '\n\n' <<<"$DEPENDS" | sed -E 's/^ *//; s/ .*//' | grep -x "$1" >/dev/null; }
depends_on qt6-qpa-plugins || fail "no dependency on Qt's platform plugins: $DEPENDS"
pass "control data: $(field Package) $(field Version) $(field Architecture)"

# 2. Contents: everything below /usr, owned by root, and the files the desktop needs.
LISTING="$E2E_TMP/contents"
dpkg-deb --contents "$DEB" >"$LISTING"
awk '$2 != "root/root" {print; bad=1} END {exit bad}' "$LISTING" || fail "entries not owned by root"
awk '{print $NF}' "$LISTING" | grep -v -e '^\./$' -e '^\./usr/' && fail "entries outside /usr"
expected=(
  usr/bin/tibbly usr/bin/tibbly-pack usr/lib/tibbly/libtibbly-https.so
  usr/share/tibbly/_up_/THIRD_PARTY_NOTICES.md
  usr/share/applications/com.tibbly.tibbly.desktop
  usr/share/metainfo/com.tibbly.tibbly.metainfo.xml
  usr/share/mime/packages/com.tibbly.tibbly.xml
  usr/share/man/man1/tibbly.1.gz usr/share/man/man1/tibbly-pack.1.gz
  usr/share/doc/tibbly/copyright usr/share/doc/tibbly/changelog.gz
)
SIZES=(16 24 32 48 64 128 256 512)
for s in "${SIZES[@]}"; do
  expected+=("usr/share/icons/hicolor/${s}x${s}/apps/com.tibbly.tibbly.png"
             "usr/share/icons/hicolor/${s}x${s}/mimetypes/application-x-tibbly-package.png")
done
for f in "${expected[@]}"; do
  grep -q " \./$f\$" "$LISTING" || fail "the package lacks /$f"
done
pass "the package holds the ${#expected[@]} files of the program and its desktop integration"

ROOT="$E2E_TMP/root"
dpkg -x "$DEB" "$ROOT"

# 3. Depends covers every library the programs link (as dpkg-shlibdeps found them), and those the
# program opens only when it first needs them (their names are in the program, not linked).
LIBS="$({ for exe in "$ROOT/usr/bin/tibbly" "$ROOT/usr/bin/tibbly-pack" "$ROOT/usr/lib/tibbly/libtibbly-https.so"; do
            objdump -p "$exe"
          done |
          awk '$1 == "NEEDED" {print $2}'
        strings "$ROOT/usr/bin/tibbly" | grep -xE 'lib[A-Za-z0-9_+-]+\.so\.[0-9]+'; } | sort -u)"
ldconfig -p >"$E2E_TMP/ldconfig"
declare -A LIB_PATH
for lib in $LIBS; do
  path="$(awk -v l="$lib" '$1 == l && !found {print $NF; found = 1}' "$E2E_TMP/ldconfig")"
  [ -n "$path" ] || fail "the programs need $lib, which is not installed here"
  LIB_PATH[$lib]="$path"
done
# One dpkg query for all (it reads every package's file list); a library's own path or, through
# symbolic links, the file it names.
OWNERS="$(for p in "${LIB_PATH[@]}"; do echo "$p"; readlink -f "$p"; done | sort -u | xargs dpkg -S 2>/dev/null || true)"
for lib in $LIBS; do
  pkg="$(awk -v a="${LIB_PATH[$lib]}" -v b="$(readlink -f "${LIB_PATH[$lib]}")" \
    '($2 == a || $2 == b) && !found {sub(/:.*/, "", $1); print $1; found = 1}' <<<"$OWNERS")"
  [ -n "$pkg" ] || fail "no package owns $lib (${LIB_PATH[$lib]})"
  depends_on "$pkg" || fail "the programs need $lib from $pkg, which Depends does not name: $DEPENDS"
done
pass "Depends names the package of every linked library ($(wc -w <<<"$LIBS") libraries)"

# 4. Icons: each as large as its folder says.
for s in "${SIZES[@]}"; do
  for icon in "$ROOT/usr/share/icons/hicolor/${s}x${s}"/*/*.png; do
    [ "$(identify -format '%wx%h' "$icon")" = "${s}x${s}" ] || fail "$icon is $(identify -format '%wx%h' "$icon")"
  done
done
pass "icons at ${SIZES[*]} pixels"

# 5. The desktop entry, the AppStream metadata (with the entry and icon it names) and the changelog.
desktop-file-validate "$ROOT/usr/share/applications/com.tibbly.tibbly.desktop" || fail "desktop-file-validate"
grep -qx 'Exec=tibbly %f' "$ROOT/usr/share/applications/com.tibbly.tibbly.desktop" || fail "Exec line"
appstreamcli validate --no-net "$ROOT/usr/share/metainfo/com.tibbly.tibbly.metainfo.xml" || fail "appstreamcli validate"
# The whole tree: the metadata's desktop entry is there too.
appstreamcli validate-tree --no-net "$ROOT" || fail "appstreamcli validate-tree"
changelog_version="$(zcat "$ROOT/usr/share/doc/tibbly/changelog.gz" | sed -n '1s/^tibbly (\([^)]*\)).*/\1/p')"
[ "$changelog_version" = "$(field Version)" ] || fail "changelog's newest entry $changelog_version, package $(field Version)"
grep -qF "release version=\"$(field Version)\"" "$ROOT/usr/share/metainfo/com.tibbly.tibbly.metainfo.xml" ||
  fail "the metainfo has no release $(field Version)"
pass "desktop entry and AppStream metadata valid"

# 6. lintian: no errors (its warnings are printed).
lintian --fail-on error --tag-display-limit 0 "$DEB" || fail "lintian reports errors"
pass "lintian: no errors"

# 7. The file type: a .tibbly made by the real tibbly-pack is a pet package that opens with
# Tibbly; the same bytes under another name or none stay a plain ZIP. xdg-mime asks GIO (the
# shared-mime-info database) when the desktop is GNOME; other desktops would use file(1).
XDG_DATA_DIRS="$ROOT/usr/share:/usr/share" update-mime-database "$ROOT/usr/share/mime"
update-desktop-database "$ROOT/usr/share/applications"
PKG="$E2E_TMP/pkg"
one_colour_pet "$PKG" e2e-cat "Plum Cat" "#c83cc8"
"$ROOT/usr/bin/tibbly-pack" pack "$PKG" -o "$E2E_TMP/Plum.tibbly" >/dev/null || fail "the installed tibbly-pack refused the fixture"
cp "$E2E_TMP/Plum.tibbly" "$E2E_TMP/plum.zip"
cp "$E2E_TMP/Plum.tibbly" "$E2E_TMP/plum"
mime() {
  XDG_CURRENT_DESKTOP=GNOME XDG_DATA_DIRS="$ROOT/usr/share:/usr/share" xdg-mime query "$@"
}
while read -r file type; do
  [ "$(mime filetype "$E2E_TMP/$file")" = "$type" ] || fail "$file is $(mime filetype "$E2E_TMP/$file"), not $type"
done <<'CASES'
Plum.tibbly application/x-tibbly-package
plum.zip application/zip
plum application/zip
CASES
[ "$(mime default application/x-tibbly-package)" = com.tibbly.tibbly.desktop ] ||
  fail ".tibbly files open with '$(mime default application/x-tibbly-package)'"
pass "a .tibbly file is a Tibbly pet package and opens with Tibbly; other ZIP files stay ZIP files"

# A release channel naming a local server (127.0.0.1, the updater tests' CA) that offers a newer
# version: the packaged program must report it and leave the installing to the package manager.
SRV="$E2E_TMP/srv"
mkdir -p "$SRV"
echo '{}' >"$SRV/routes.json"
minisign -G -W -p "$E2E_TMP/release.pub" -s "$E2E_TMP/release.key" >/dev/null
coproc SERVER { exec python3 "$(dirname "$0")/../shell/updater_server.py" "$SRV"; }
E2E_PIDS+=("$SERVER_PID")
read -r -t 60 word PORT <&"${SERVER[0]}" || fail "the release server did not start"
python3 - "https://127.0.0.1:$PORT" "$E2E_TMP/release.pub" "$SRV/ca.pem" "$SRV" <<'PY'
import base64, json, sys
base, pub, ca, srv = sys.argv[1:5]
json.dump({"endpoint": base + "/releases/latest.json", "publicKey": base64.b64encode(open(pub, "rb").read()).decode(),
           "caCertificates": open(ca).read()}, open(srv + "/channel.json", "w"))
json.dump({"version": "99.0.0", "notes": "Packaged naps.",
           "platforms": {"linux-x86_64": {"url": base + "/tibbly.zip", "signature": "eA=="},
                         "linux-aarch64": {"url": base + "/tibbly.zip", "signature": "eA=="}}},
          open(srv + "/latest.json", "w"))
json.dump({"/releases/latest.json": {"file": "latest.json"}}, open(srv + "/routes.json", "w"))
PY
cp "$SRV/channel.json" "$ROOT/usr/share/tibbly/update-channel.json"

# 8. The installed program, started from the throwaway root: it shows the cat, and About's
# notices button hands the opener the notices file the package installed.
e2e_start_x 1280x800
BIN="$E2E_TMP/bin"
mkdir -p "$BIN"
cat >"$BIN/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >>"$E2E_TMP/opened"
EOF
chmod +x "$BIN/xdg-open"
PATH="$BIN:$PATH" "$ROOT/usr/bin/tibbly" >"$E2E_TMP/tibbly.log" 2>&1 & E2E_PIDS+=($!)
wait_for 20 pet_window_sized 176 || fail "the installed program shows no cat: $(tail -n 20 "$E2E_TMP/tibbly.log")"
pass "the installed program shows the cat"

# The settings window opens on a first start. Its controls are found by their English text.
wait_for 20 settings_window || fail "the settings window did not open on the first start"
SETTINGS="$(settings_window)"
sleep 1.5  # the package list and the first diagnostics arrive
# click_text WORD: scrolls the settings window down (the wheel over its scroll bar, never over a
# selector) until WORD shows, and clicks it.
click_text() {
  local x y w h try found
  read -r x y w h <<<"$(abs_geometry "$SETTINGS")"
  for try in $(seq 12); do
    import -window root -crop "${w}x${h}+${x}+${y}" +repage -resize 300% "$E2E_TMP/settings.png"
    found="$(tesseract "$E2E_TMP/settings.png" - tsv 2>/dev/null |
      awk -F'\t' -v word="$1" '$12 == word && !done {print int(($7 + $9 / 2) / 3), int(($8 + $10 / 2) / 3); done = 1}')"
    if [ -n "$found" ]; then
      read -r cx cy <<<"$found"
      xdotool mousemove $((x + cx)) $((y + cy)) click 1
      return 0
    fi
    xdotool mousemove $((x + w - 6)) $((y + h / 2)) click 5 click 5 click 5
    sleep 0.3
  done
  fail "no '$1' in the settings window"
}

# Start at login names the installed program.
AUTOSTART="$XDG_CONFIG_HOME/autostart/com.tibbly.tibbly.desktop"
click_text Launch
wait_for 10 test -f "$AUTOSTART" || fail "switching on start at login wrote no $AUTOSTART"
grep -qxF "Exec=\"$ROOT/usr/bin/tibbly\"" "$AUTOSTART" || fail "the autostart entry does not start $ROOT/usr/bin/tibbly: $(cat "$AUTOSTART")"
desktop-file-validate "$AUTOSTART" || fail "the autostart entry is not valid"
pass "start at login starts the installed program"

# The notices: what the opener gets is the file the package installed.
click_text Third-Party
wait_for 10 test -s "$E2E_TMP/opened" || fail "the notices button opened nothing: $(tail -n 20 "$E2E_TMP/tibbly.log")"
opened="$(head -n1 "$E2E_TMP/opened")"
[ "$opened" = "file://$ROOT/usr/share/tibbly/_up_/THIRD_PARTY_NOTICES.md" ] || fail "the notices button opened $opened"
cmp -s "${opened#file://}" "$(dirname "$0")/../../THIRD_PARTY_NOTICES.md" || fail "$opened is not the project's notices"
pass "About opens the installed notices"

# The update check reports the new version and that the package manager installs it.
settings_text() {
  local x y w h
  read -r x y w h <<<"$(abs_geometry "$SETTINGS")"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage -resize 300% "$E2E_TMP/update.png"
  tesseract "$E2E_TMP/update.png" - 2>/dev/null | tr '\n' ' '
}
click_text Check
text=""
for _ in $(seq 30); do
  text="$(settings_text)"
  grep -qF "99.0.0" <<<"$text" && grep -qF "package manager" <<<"$text" && break
  sleep 1
done
grep -qF "99.0.0" <<<"$text" || fail "the packaged program did not report version 99.0.0: $text"
grep -qF "package manager" <<<"$text" || fail "no word that the package manager updates it: $text"
grep -qF "Install Now" <<<"$text" && fail "the packaged program offers to install the update: $text"
pass "the packaged program reports the update and leaves it to the package manager"
echo "package e2e: all checks passed"
