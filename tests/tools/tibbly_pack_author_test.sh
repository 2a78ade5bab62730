#!/usr/bin/env bash
# tibbly-pack for authors: `new` writes a package the application accepts; `preview` draws the
# contact sheet and one state's animation from the pet window's loader, and refuses what the
# program would refuse with the program's own message.
set -euo pipefail
PACK="$1"
SHIPPED="$2"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export TMPDIR="$T/tmp" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$T/runtime"
mkdir "$TMPDIR"; mkdir -m 700 "$XDG_RUNTIME_DIR"
STATES="idle idle_blink type walk sleep_enter sleep wake drag fall land idle_look idle_groom annoyed sit stretch happy eat crawl climb jump petting petting_happy tail_annoyed roll knead run pounce swat"
# "R G B" of one pixel.
pixel() { convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- | tail -n1 | sed -E 's/.*\(([0-9.]+),([0-9.]+),([0-9.]+).*/\1 \2 \3/' | awk '{printf "%d %d %d\n", $1, $2, $3}'; }
# near "R G B" "R G B" TOLERANCE
near() {
  local a b; read -r -a a <<<"$1"; read -r -a b <<<"$2"
  for i in 0 1 2; do [ $(( a[i] > b[i] ? a[i] - b[i] : b[i] - a[i] )) -le "$3" ] || return 1; done
}
# run VAR_RC VAR_ERR COMMAND...: stdout to $T/out, stderr and status captured.
run() { set +e; "${@:3}" >"$T/out" 2>"$T/err"; printf -v "$1" %d $?; set -e; printf -v "$2" %s "$(grep -v XDG_RUNTIME_DIR "$T/err" || true)"; }

# 1. new -> validate, unchanged.
"$PACK" new "$T/Whiskers" >/dev/null || fail "new"
out="$("$PACK" validate "$T/Whiskers")" || fail "validate refused what new wrote: $out"
grep -q '^id: *whiskers$' <<<"$out" && grep -q '^states: *28 ' <<<"$out" || fail "summary of a new package: $out"
python3 - "$T/Whiskers/pet.json" "$STATES" <<'PY' || fail "pet.json of a new package"
import json, sys
m = json.load(open(sys.argv[1]))
states = sys.argv[2].split()
assert list(m["states"]) == states, list(m["states"])
for name, a in m["states"].items():
    assert a["frames"] == [f"{name}_{i}" for i in range(len(a["frames"]))], a["frames"]
assert m["states"]["walk"]["fps"] == 8 and len(m["states"]["walk"]["frames"]) == 8
assert [z["id"] for z in m["display"]["interactionZones"]] == ["tail", "head", "legs", "flank_left", "flank_right", "body"]
PY
echo "ok - new writes every state and validate accepts it unchanged"

# The frames are labelled with their state and number (read back with OCR, as a person would).
if command -v tesseract >/dev/null; then
  read -r x y < <(python3 -c "import json;f=json.load(open('$T/Whiskers/atlas.json'))['frames']['walk_2']['frame'];print(f['x'],f['y'])")
  convert "$T/Whiskers/atlas.png" -crop "256x256+$x+$y" +repage -background white -flatten -colorspace gray -resize 200% "$T/walk_2.png"
  text="$(tesseract "$T/walk_2.png" - --psm 11 2>/dev/null | tr -s ' \n' ' ')"
  grep -q 'walk' <<<"$text" && grep -Eq '3 ?/ ?8' <<<"$text" || fail "walk_2 reads: $text"
  echo "ok - placeholder frames are labelled with state and number"
fi

# new: its options and refusals. Columns: arguments | status | text on stderr (or "-").
while IFS='|' read -r args want msg; do
  rm -rf "$T/case"; mkdir "$T/case"
  # shellcheck disable=SC2086
  run rc err "$PACK" new $args
  [ "$rc" = "$want" ] || fail "new $args: status $rc, wanted $want ($err)"
  [ "$msg" = - ] || grep -qF -- "$msg" <<<"$err" || fail "new $args: $err"
  if [ "$want" != 0 ]; then
    [ -z "$(ls -A "$T/case" | grep -v '^kept$')" ] || fail "new $args left files: $(ls -A "$T/case")"
  else
    "$PACK" validate "$T/case/p" >/dev/null || fail "new $args wrote an invalid package"
  fi
done <<EOF2
$T/case/p --frame 320x180 --name Wide --id wide-one|0|-
$T/case/p --frame 1x1|0|-
$T/case/p --frame 1024x1024|0|-
$T/case/p --id Bad_Id|1|invalid package: invalid pet id: Bad_Id
$T/case/p --id zizer-izuzari|1|invalid package: reserved pet id: zizer-izuzari
$T/case/p --frame 2048x2048|2|too large for an atlas
$T/case/p --frame 0x64|2|--frame wants WIDTHxHEIGHT
$T/case/p --frame 64|2|--frame wants WIDTHxHEIGHT
--name x|2|no folder given
EOF2
rm -rf "$T/case"; mkdir "$T/case"
run rc err "$PACK" new "$T/case/p" --name $'Tab\tby'
[ "$rc" = 1 ] && [ "$err" = 'invalid package: invalid name: "Tab\tby"' ] && [ -z "$(ls -A "$T/case")" ] || fail "a name with a tab: $rc $err"
mkdir -p "$T/case/kept"; echo mine >"$T/case/kept/pet.json"
run rc err "$PACK" new "$T/case/kept"
[ "$rc" = 1 ] && [ "$(cat "$T/case/kept/pet.json")" = mine ] || fail "new over an existing folder: $rc $err"
python3 -c "
import json; m = json.load(open('$T/Whiskers/pet.json'))
assert m['display']['sizePresets'] == {'S': 128, 'M': 160, 'L': 192}"
"$PACK" new "$T/wide" --frame 320x180 >/dev/null
python3 -c "
import json; p = json.load(open('$T/wide/pet.json'))['display']['sizePresets']
# a 16:9 frame at these heights is no wider than its window less a margin
assert all(h * 320 / 180 <= e - 16 for h, e in zip((p['S'], p['M'], p['L']), (144, 176, 208))), p"
echo "ok - new: frame sizes, ids and names, refusals leave nothing behind"

# 2. Contact sheets: the shipped cat and a new package.
check_sheet() {  # check_sheet PNG: size as announced, rows in the known order, top to bottom
  local png="$1" size
  size="$(identify -format '%wx%h' "$png")"
  grep -q "^wrote $png: $size, 28 state rows\$" "$T/out" || fail "size of $png: $size vs $(head -n1 "$T/out")"
  [ "$(sed -n 's/^row \([a-z_]*\) .*/\1/p' "$T/out" | tr '\n' ' ')" = "$STATES " ] || fail "row order: $(grep ^row "$T/out")"
  awk -v h="${size#*x}" '/^row/ { split($3, a, "="); split($4, b, "="); if (a[2] < last || a[2] + b[2] > h) exit 1; last = a[2] + b[2] }' "$T/out" ||
    fail "rows overlap or leave the image: $(grep ^row "$T/out")"
}
run rc err "$PACK" preview "$SHIPPED" -o "$T/cat.png" --list
[ "$rc" = 0 ] || fail "preview of the shipped cat: $err"
check_sheet "$T/cat.png"
grep -q '^row walk .* plays=walk frames=8 ' "$T/out" && grep -q '^row eat .* plays=eat frames=12 ' "$T/out" || fail "cat rows: $(grep ^row "$T/out")"
# The first idle frame is drawn in its cell: the cat's dark outline is there.
read -r cx cy < <(sed -n 's/^row idle .*first=\([0-9]*\),\([0-9]*\)$/\1 \2/p' "$T/out")
dark="$(convert "$T/cat.png" -crop "96x96+$((cx - 48))+$((cy - 48))" +repage -colorspace gray -threshold 35% -negate -format '%[fx:int(mean*w*h)]' info:)"
[ "$dark" -gt 100 ] || fail "the idle cell of the cat holds no outline ($dark dark pixels)"
run rc err "$PACK" preview "$T/Whiskers" -o "$T/new.png" --list
[ "$rc" = 0 ] || fail "preview of a new package: $err"
check_sheet "$T/new.png"
grep -q '^row swat .* plays=swat frames=6 ' "$T/out" || fail "new package rows: $(grep ^row "$T/out")"
echo "ok - contact sheets of the shipped cat and of a new package: size, every row in order"

# 3. A package of one-colour frames: each row's first cell shows its state's own colour, and
# states the package lacks show what they fall back to, dimmed.
mkdir "$T/colours"
cat >"$T/colours/pet.json" <<'JSON'
{"schemaVersion":1,"id":"colours","name":"Colours","author":"Tests","license":"CC0-1.0",
 "assets":{"atlas":"atlas.png","atlasJson":"atlas.json"},"frame":{"width":32,"height":32},
 "display":{"defaultVisibleHeight":160,"sizePresets":{"S":128,"M":160,"L":192},
  "contentBox":{"x":0,"y":0,"width":32,"height":32},"anchor":{"x":16,"y":30},
  "hitbox":{"x":2,"y":2,"width":28,"height":28}},
 "states":{"idle":{"frames":["red"],"fps":4,"loop":true},
  "walk":{"frames":["green","blue","red"],"fps":3,"loop":true},
  "happy":{"frames":["blue","blue","green"],"fps":5,"loop":false,"holdMs":300},
  "sleep":{"frames":["yellow"],"fps":2,"loop":true},
  "annoyed":{"frames":["magenta","red"],"fps":5,"loop":false}}}
JSON
echo '{"frames":{"red":{"frame":{"x":0,"y":0,"w":32,"h":32}},"green":{"frame":{"x":32,"y":0,"w":32,"h":32}},
 "blue":{"frame":{"x":64,"y":0,"w":32,"h":32}},"yellow":{"frame":{"x":96,"y":0,"w":32,"h":32}},
 "magenta":{"frame":{"x":128,"y":0,"w":32,"h":32}}}}' >"$T/colours/atlas.json"
convert -size 32x32 'xc:rgb(255,0,0)' 'xc:rgb(0,200,0)' 'xc:rgb(0,0,255)' 'xc:rgb(230,200,0)' 'xc:rgb(220,0,220)' +append "png32:$T/colours/atlas.png"
"$PACK" validate "$T/colours" >/dev/null || fail "the colour fixture is invalid"
run rc err "$PACK" preview "$T/colours" -o "$T/colours.png" --list
[ "$rc" = 0 ] || fail "preview of the colour package: $err"
check_sheet "$T/colours.png"
declare -A RGB=([idle]="255 0 0" [walk]="0 200 0" [happy]="0 0 255" [sleep]="230 200 0" [annoyed]="220 0 220")
BG="247 245 240"  # the light square of the cell's checkerboard, under the cell's centre
# state | plays
while IFS='|' read -r state plays; do
  line="$(grep "^row $state " "$T/out")" || fail "no row for $state"
  grep -q " plays=$plays " <<<"$line" || fail "$state: $line"
  read -r cx cy < <(sed -n 's/.*first=\([0-9]*\),\([0-9]*\)$/\1 \2/p' <<<"$line")
  want="${RGB[$plays]}"
  if [ "$state" != "$plays" ]; then  # drawn at 40 % over the checkerboard
    want="$(paste -d' ' <(tr ' ' '\n' <<<"$want") <(tr ' ' '\n' <<<"$BG") | awk '{printf "%d ", $1 * 0.4 + $2 * 0.6 + 0.5}')"
  fi
  got="$(pixel "$T/colours.png" "$cx" "$cy")"
  near "$got" "$want" 4 || fail "$state (plays $plays): colour $got, wanted $want"
done <<'EOF2'
idle|idle
walk|walk
happy|happy
sleep|sleep
annoyed|annoyed
petting|happy
petting_happy|happy
tail_annoyed|annoyed
sleep_enter|sleep
idle_blink|idle
run|idle
swat|idle
EOF2
echo "ok - rows show their own frames; a missing state shows its fallback"

# 4. Animations: frame count, delays (1/100 s), looping or played once with its hold.
gif_info() {  # frames, delays and whether it loops, parsed from the GIF's own blocks
  python3 - "$1" <<'PY'
import sys
d = open(sys.argv[1], "rb").read()
assert d[:6] == b"GIF89a", d[:6]
flags = d[10]
i = 13 + (3 * 2 ** ((flags & 7) + 1) if flags & 0x80 else 0)
delays, loops = [], False
def skip_blocks(i):
    while d[i]:
        i += d[i] + 1
    return i + 1
while d[i] != 0x3B:
    if d[i] == 0x21 and d[i + 1] == 0xF9:
        delays.append(d[i + 4] | d[i + 5] << 8); i = skip_blocks(i + 2)
    elif d[i] == 0x21 and d[i + 1] == 0xFF:
        loops = loops or d[i + 3:i + 14] == b"NETSCAPE2.0"; i = skip_blocks(i + 2)
    elif d[i] == 0x21:
        i = skip_blocks(i + 2)
    elif d[i] == 0x2C:
        lflags = d[i + 9]; i += 10
        if lflags & 0x80: i += 3 * 2 ** ((lflags & 7) + 1)
        i = skip_blocks(i + 1)
    else:
        raise SystemExit("bad block at %d" % i)
print(len(delays), " ".join(map(str, delays)), "loop" if loops else "once")
PY
}
# source | state | frames | delays | loop | plays
while IFS='|' read -r src state frames delays loop plays; do
  [ "$src" = cat ] && src="$SHIPPED" || src="$T/$src"
  run rc err "$PACK" preview "$src" --state "$state" --gif "$T/$state.gif"
  [ "$rc" = 0 ] || fail "gif of $state: $err"
  info="$(gif_info "$T/$state.gif")"
  [ "$info" = "$frames $delays $loop" ] || fail "gif of $state: $info, wanted $frames $delays $loop"
  [ "$(identify "$T/$state.gif" | wc -l)" = "$frames" ] || fail "ImageMagick reads $(identify "$T/$state.gif" | wc -l) frames of $state"
  [ "$state" = "$plays" ] || grep -q "^$state is not in this package: it plays $plays\$" "$T/out" || fail "$state: $(cat "$T/out")"
done <<'EOF2'
cat|walk|8|13 12 13 12 13 12 13 12|loop|walk
cat|sit|3|33 34 93|once|sit
cat|swat|6|8 9 8 8 9 8|once|swat
colours|walk|3|33 34 33|loop|walk
colours|happy|3|20 20 50|once|happy
colours|petting|3|20 20 50|once|happy
EOF2
# The frames in play order, each in the pet's place at size M (scale 2): green, blue, red.
WALK=("0 200 0" "0 0 255" "255 0 0")
for k in 0 1 2; do
  convert "$T/walk.gif[$k]" "$T/frame.png"
  near "$(pixel "$T/frame.png" 176 196)" "${WALK[$k]}" 10 || fail "walk frame $k is $(pixel "$T/frame.png" 176 196), wanted ${WALK[$k]}"
done
echo "ok - animations: frame count, delays, looping, fallbacks and the frames' order"

# 5. What the program would refuse: the same message, status 1, nothing written.
# case | how the package is broken | message on stderr
cp -r "$T/colours" "$T/base"
break_pkg() {
  rm -rf "$T/bad"; cp -r "$T/base" "$T/bad"
  case "$1" in
    fps) sed -i 's/"fps":4/"fps":0/' "$T/bad/pet.json" ;;
    nopng) rm "$T/bad/atlas.png" ;;
    frame) sed -i 's/"frames":\["magenta"/"frames":["violet"/' "$T/bad/pet.json" ;;
    shipped) sed -i 's/"id":"colours"/"id":"zizer-izuzari"/; s/"idle":/"idle2":/' "$T/bad/pet.json" ;;
  esac
}
for c in fps nopng frame shipped; do
  break_pkg "$c"
  run rc err "$PACK" preview "$T/bad" -o "$T/bad.png" --state idle --gif "$T/bad.gif"
  [ "$rc" = 1 ] || fail "preview of a broken package ($c): status $rc"
  [ ! -e "$T/bad.png" ] && [ ! -e "$T/bad.gif" ] || fail "preview of a broken package ($c) wrote a file"
  case "$c" in
    shipped) [ "$err" = "[pet-package] using bundled fallback: Pet manifest must provide an idle animation" ] || fail "shipped: $err" ;;
    *) set +e; want="$("$PACK" validate "$T/bad" 2>&1 >/dev/null)"; set -e
       [ "$err" = "$want" ] && [[ "$err" == "invalid package: "* ]] || fail "$c: preview says '$err', validate '$want'" ;;
  esac
done
grep -qx 'invalid package: invalid fps for state idle: 0' <<<"$(break_pkg fps; "$PACK" preview "$T/bad" -o "$T/x.png" 2>&1 | grep -v XDG_RUNTIME_DIR)" || fail "fps message"
# An archive is checked as an import is, then previewed.
"$PACK" pack "$T/colours" -o "$T/Colours.tibbly" >/dev/null
run rc err "$PACK" preview "$T/Colours.tibbly" -o "$T/archive.png"
[ "$rc" = 0 ] && cmp -s "$T/archive.png" "$T/colours.png" || fail "preview of the archive: $rc $err"
cp "$T/Colours.tibbly" "$T/Colours.zip"
run rc err "$PACK" preview "$T/Colours.zip" -o "$T/archive.png"
[ "$rc" = 1 ] && [[ "$err" == "invalid package: "* ]] || fail "preview of a .zip: $rc $err"
[ -z "$(ls -A "$TMPDIR")" ] || fail "preview left temporary folders: $(ls -A "$TMPDIR")"
# Usage: status 2. arguments
while read -r args; do
  # shellcheck disable=SC2086
  run rc err "$PACK" preview $args
  [ "$rc" = 2 ] || fail "preview $args: status $rc"
done <<EOF2
$T/colours
$T/colours --gif $T/a.gif
$T/colours -o $T/a.png --state idle
$T/colours --state dance --gif $T/a.gif
-o $T/a.png
EOF2
echo "ok - broken packages: the program's message, status 1, nothing written; usage errors"
echo "tibbly-pack for authors: all checks passed"
