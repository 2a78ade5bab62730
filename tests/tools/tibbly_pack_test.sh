#!/usr/bin/env bash
# tibbly-pack on a real package directory: validate, pack, inspect, and its refusals.
set -euo pipefail
PACK="$1"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# tibbly-pack's temporary folders go here, so the test sees exactly its own.
export TMPDIR="$T/tmp"
mkdir "$TMPDIR"
no_temp_left() { [ -z "$(ls -A "$TMPDIR")" ] || fail "$1 left a temporary folder: $(ls -A "$TMPDIR")"; }

mkdir "$T/cat"
cat >"$T/cat/pet.json" <<'JSON'
{"schemaVersion":1,"id":"cat-2","name":"Cat Two","author":"Tests","license":"CC0-1.0",
 "assets":{"atlas":"atlas.png","atlasJson":"atlas.json"},"frame":{"width":64,"height":64},
 "display":{"defaultVisibleHeight":48,"sizePresets":{"S":32,"M":48,"L":64},
  "contentBox":{"x":0,"y":0,"width":64,"height":64},"anchor":{"x":32,"y":62},
  "hitbox":{"x":8,"y":8,"width":48,"height":54}},
 "states":{"idle":{"frames":["idle_0","idle_1"],"fps":4,"loop":true}}}
JSON
cat >"$T/cat/atlas.json" <<'JSON'
{"frames":{"idle_0":{"frame":{"x":0,"y":0,"w":64,"h":64}},"idle_1":{"frame":{"x":64,"y":0,"w":64,"h":64}}}}
JSON
convert -size 128x64 xc:'#f5efe0' "png32:$T/cat/atlas.png"

out="$("$PACK" validate "$T/cat")" || fail "validate refused a valid package"
grep -q '^id: *cat-2$' <<<"$out" && grep -q '^atlas size: *128x64$' <<<"$out" || fail "summary: $out"
echo "ok - validate"

# Folders, hidden files and extra files beside the package never reach the archive.
mkdir "$T/cat/.thumbnails"; touch "$T/cat/.DS_Store" "$T/cat/notes.txt"
out="$("$PACK" pack "$T/cat" -o "$T/Cat.tibbly")" || fail "pack failed"
grep -q '^revision: *[0-9a-f]\{64\}$' <<<"$out" || fail "pack summary: $out"
entries="$(unzip -Z1 "$T/Cat.tibbly" | sort | tr '\n' ' ')"
[ "$entries" = "atlas.json atlas.png pet.json " ] || fail "archive entries: $entries"
unzip -Zv "$T/Cat.tibbly" | grep 'compression method: *deflated' >/dev/null || fail "entries not deflated"
no_temp_left pack
echo "ok - pack writes exactly the three files, deflated"

out="$("$PACK" inspect "$T/Cat.tibbly")" || fail "inspect refused the packed archive"
rev_pack="$("$PACK" pack "$T/cat" -o "$T/Again.tibbly" | sed -n 's/^revision: *//p')"
grep -q "^revision: *$rev_pack\$" <<<"$out" || fail "inspect revision differs: $out"
no_temp_left inspect
echo "ok - inspect"

# Each file within its own limit, but together one byte over what extraction accepts: pack checks
# the archive it wrote as the application would, and keeps nothing. (Bytes after the PNG's end are
# never decoded; the padding is sparse and deflates to almost nothing.)
mkdir "$T/big"
cp "$T/cat/pet.json" "$T/cat/atlas.png" "$T/big/"
truncate -s 199229440 "$T/big/atlas.png"
{ cat "$T/cat/atlas.json"; head -c $((10485760 - $(stat -c %s "$T/cat/atlas.json"))) /dev/zero | tr '\0' ' '; } >"$T/big/atlas.json"
"$PACK" validate "$T/big" >/dev/null || fail "the files of the big package are each valid"
set +e
err="$("$PACK" pack "$T/big" -o "$T/big.tibbly" 2>&1)"; rc=$?
set -e
[ $rc = 1 ] && [ "$err" = "invalid package: role package extracted size exceeds limit" ] || fail "pack over the total: $rc $err"
[ ! -e "$T/big.tibbly" ] && [ ! -e "$T/big.tibbly.partial" ] || fail "pack left an archive the application refuses"
no_temp_left "a refused pack"
echo "ok - pack refuses an archive the application would refuse"

sed -i 's/"fps":4/"fps":0/' "$T/cat/pet.json"
set +e
err="$("$PACK" validate "$T/cat" 2>&1)"; rc=$?
set -e
[ $rc = 1 ] && [ "$err" = "invalid package: invalid fps for state idle: 0" ] || fail "validate on a bad package: $rc $err"
set +e
"$PACK" pack "$T/cat" -o "$T/bad.tibbly" >/dev/null 2>&1; rc=$?
set -e
[ $rc = 1 ] && [ ! -e "$T/bad.tibbly" ] || fail "pack wrote an invalid package"
set +e
"$PACK" pack "$T/cat" -o "$T/cat.zip" >/dev/null 2>&1; rc=$?
"$PACK" frobnicate >/dev/null 2>&1; rc2=$?
err="$("$PACK" inspect "$T/Cat.tibbly.zip" 2>&1)"; rc3=$?
set -e
[ $rc = 2 ] && [ $rc2 = 2 ] || fail "usage errors: $rc $rc2"
[ $rc3 = 1 ] || fail "inspect of a missing file: $rc3 $err"
"$PACK" --help | grep 'tibbly-pack validate DIR' >/dev/null || fail "--help"
echo "ok - refusals and usage"
echo "tibbly-pack: all checks passed"
