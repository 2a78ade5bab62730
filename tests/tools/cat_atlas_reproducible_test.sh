#!/usr/bin/env bash
# The shipped atlas kept in the repository is exactly what the generator draws today.
set -euo pipefail
GEN="$1"; RUNTIME="$2"; PNG_DIFF="$3"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
QT_QPA_PLATFORM=offscreen "$GEN" "$RUNTIME/pet.json" "$T" 2>/dev/null
cmp "$T/atlas.json" "$RUNTIME/atlas.json" || { echo "FAIL: atlas.json differs; regenerate with tools/make_cat_atlas"; exit 1; }
cmp "$T/preview.html" "$RUNTIME/preview.html" || { echo "FAIL: preview.html differs; regenerate"; exit 1; }
diff=$("$PNG_DIFF" "$T/atlas.png" "$RUNTIME/atlas.png" || true)
[ "$diff" = 0 ] || { echo "FAIL: atlas.png differs in $diff pixels; regenerate with tools/make_cat_atlas"; exit 1; }
echo "shipped atlas is reproducible: 1 passed, 0 failed"
