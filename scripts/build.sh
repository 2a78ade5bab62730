#!/usr/bin/env bash
# Configures and builds one build tree: build.sh DIR [extra cmake args...]
# TIBBLY_BUILD_TARGETS (space-separated) limits the build to those targets.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${TIBBLY_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
targets=()
for t in ${TIBBLY_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
