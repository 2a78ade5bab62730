#!/usr/bin/env bash
# The one list of Debian packages Tibbly needs to build, run and test.
# Sourced by scripts/run and scripts/test; installs only what is missing.
set -euo pipefail

TIBBLY_PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev
  nlohmann-json3-dev libzip-dev libpng-dev libssl-dev
  libx11-dev libxtst-dev libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # run on a machine without a display, and end-to-end tests
  xvfb openbox xcompmgr trayer xdotool wmctrl x11-utils x11-xserver-utils imagemagick fonts-wqy-microhei fonts-noto-color-emoji
  zip unzip
  # updater tests: signing with the real tool, a local HTTPS server with its own test CA
  minisign python3 openssl
  # start at login and preferences tests: desktop entry checks, a real launcher, reading the tray menu
  desktop-file-utils libglib2.0-bin tesseract-ocr tesseract-ocr-eng
  # Wayland sessions end to end: a headless compositor with XWayland, and Qt's Wayland plugin
  weston xwayland qt6-wayland
  # the Debian package (scripts/package) and its test: dependencies from the linked libraries,
  # package, desktop entry and metadata checks, the file type database and xdg-mime (the menu
  # icons are scaled with imagemagick, above); the macOS icon is made with png2icns
  dpkg-dev lintian appstream shared-mime-info xdg-utils icnsutils
  # the self-contained release (scripts/release): library search paths set in the copied libraries
  patchelf
  # fuzzing: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # checking the CI workflow definitions (YAML)
  python3-yaml
)

tibbly_install_deps() {
  local missing=()
  for p in "${TIBBLY_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep "install ok installed" >/dev/null; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
