#!/usr/bin/env bash
# Configures and builds one build tree: build.sh DIR [extra cmake args...]
# TIBBLY_BUILD_TARGETS (space-separated) limits the build to those targets.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
# Rebuilds reuse earlier compilations through ccache, also from another checkout of the project.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root"
  # Debug information would otherwise tie every entry to its build folder, so no other tree or
  # clone could ever reuse it.
  export CCACHE_NOHASHDIR=true
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${TIBBLY_BUILD_TYPE:-RelWithDebInfo}" "${launcher[@]}" "$@" >/dev/null
targets=()
for t in ${TIBBLY_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
