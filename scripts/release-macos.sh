#!/usr/bin/env bash
# Makes a macOS release on a Mac (Apple silicon, Homebrew's Qt): a Release build of Tibbly.app
# with Qt copied in, signed for distribution, an update archive the program's updater installs
# with its minisign signature, and a disk image for first installs.
#
#   scripts/release-macos.sh --secret-key PATH [--identity NAME] [--notary-profile NAME]
#                            [--base-url URL] [--out DIR]
#
#   --secret-key PATH      the release's minisign secret key (minisign asks for its password)
#   --identity NAME        codesign identity, e.g. "Developer ID Application: … (TEAMID)";
#                          "-" (ad hoc, the default) gives a build for this Mac only
#   --notary-profile NAME  a notarytool keychain profile (xcrun notarytool store-credentials):
#                          the app and the disk image are notarized and stapled
#   --base-url URL         where the archive will be served from, for the description's entry
#   --out DIR              where the results go (default: release/ in the repository)
#
# Results, for version V from CMakeLists.txt and platform darwin-aarch64:
#   tibbly-V-darwin-aarch64.app.zip          one top-level folder, Tibbly.app
#   tibbly-V-darwin-aarch64.app.zip.minisig  trusted comment "tibbly V darwin-aarch64"
#   Tibbly-V.dmg                             Tibbly.app and a link to /Applications
#   darwin-aarch64-app.json                  the release description's entry for this platform
#                                            (its url is --base-url/<archive name>)
#
# The install manifest (tibbly-install.json: version, platform, SHA-256 of every file) must be
# sealed by the code signature, so it sits in Contents/Resources and is written after the nested
# code is signed and before the bundle itself is: it lists every file but itself and what signing
# the bundle and stapling write afterwards (Contents/MacOS/Tibbly, Contents/_CodeSignature/, and
# Contents/CodeResources), which the code signature covers in its place.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

die() { echo "release-macos: $*" >&2; exit 1; }
[ "$(uname -s)" = Darwin ] || die "runs on macOS only"

secret_key="" identity="-" notary_profile="" base_url="https://RELEASE-HOST/releases" out="$root/release"
while [ $# -gt 0 ]; do
  case "$1" in
    --secret-key|-s) secret_key="${2:-}"; shift 2 ;;
    --identity) identity="${2:-}"; shift 2 ;;
    --notary-profile) notary_profile="${2:-}"; shift 2 ;;
    --base-url) base_url="${2%/}"; shift 2 ;;
    --out) out="${2:-}"; shift 2 ;;
    -h|--help) sed -n '2,30p' "$0"; exit 0 ;;
    *) die "unknown argument: $1 (see --help)" ;;
  esac
done
[ -n "$secret_key" ] || die "--secret-key PATH is required (the minisign secret key)"
[ -f "$secret_key" ] || die "no minisign secret key at $secret_key"
[ -n "$identity" ] || die "--identity needs a name"
if [ -n "$notary_profile" ] && [ "$identity" = "-" ]; then
  die "notarization needs a Developer ID identity (--identity), not an ad hoc signature"
fi
for tool in brew cmake ninja minisign codesign hdiutil ditto shasum lipo; do
  command -v "$tool" >/dev/null || die "$tool is missing (see README: Building the macOS app)"
done

version="$(sed -nE 's/^project\(Tibbly VERSION ([0-9][0-9.]*).*/\1/p' "$root/CMakeLists.txt")"
[ -n "$version" ] || die "no project version in CMakeLists.txt"
platform="darwin-aarch64"
archive_name="tibbly-$version-$platform.app.zip"
build="$root/build-release-macos"
qt="$(brew --prefix qt)"

echo "== Release build of Tibbly $version for $platform =="
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_OSX_ARCHITECTURES=arm64 \
  -DCMAKE_PREFIX_PATH="$qt;$(brew --prefix openssl@3)"
cmake --build "$build" --target tibbly tibbly-pack

stage="$(mktemp -d "${TMPDIR:-/tmp}/tibbly-release.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
app="$stage/Tibbly.app"
ditto "$build/app/Tibbly.app" "$app"
lipo -archs "$app/Contents/MacOS/Tibbly" | grep -qw arm64 || die "the program is not built for arm64"
plist_version="$(/usr/libexec/PlistBuddy -c 'Print :CFBundleShortVersionString' "$app/Contents/Info.plist")"
[ "$plist_version" = "$version" ] || die "Info.plist says $plist_version, CMakeLists.txt $version"

echo "== Qt and the other libraries into the bundle =="
"$qt/bin/macdeployqt" "$app" -verbose=1
# Finder's and editors' leftovers are unsealed contents and fail the signature check.
find "$app" -name .DS_Store -delete

echo "== Code signature ($identity) =="
sign() {
  local flags=(--force --sign "$identity")
  [ "$identity" = "-" ] || flags+=(--options runtime --timestamp)
  codesign "${flags[@]}" "$@"
}
# Inside out: every library and plug-in, then each framework, then (below) the bundle.
while IFS= read -r -d '' file; do
  if file -b "$file" | grep -q 'Mach-O'; then sign "$file"; fi
done < <(find "$app/Contents/Frameworks" "$app/Contents/PlugIns" -type f -print0 2>/dev/null)
while IFS= read -r -d '' framework; do sign "$framework"; done \
  < <(find "$app/Contents/Frameworks" -maxdepth 1 -name '*.framework' -print0 2>/dev/null)

manifest="$app/Contents/Resources/tibbly-install.json"
{
  printf '{"version":"%s","platform":"%s","files":{' "$version" "$platform"
  first=1
  while IFS= read -r -d '' file; do
    rel="${file#"$app"/}"
    case "$rel" in
      Contents/Resources/tibbly-install.json|Contents/MacOS/Tibbly|Contents/_CodeSignature/*|Contents/CodeResources) continue ;;
    esac
    hash="$(shasum -a 256 "$file" | cut -d' ' -f1)"
    escaped="$(printf '%s' "$rel" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g')"
    [ $first = 1 ] || printf ','
    printf '"%s":"%s"' "$escaped" "$hash"
    first=0
  done < <(find "$app" -type f -print0 | LC_ALL=C sort -z)
  printf '}}\n'
} >"$manifest"
sign "$app"
codesign --verify --deep --strict --verbose=2 "$app"

if [ -n "$notary_profile" ]; then
  echo "== Notarization (app) =="
  ditto -c -k --norsrc --noextattr --noacl --keepParent "$app" "$stage/notarize.zip"
  xcrun notarytool submit "$stage/notarize.zip" --keychain-profile "$notary_profile" --wait
  xcrun stapler staple "$app"
fi

echo "== Update archive and its signature =="
mkdir -p "$out"
archive="$out/$archive_name"
rm -f "$archive" "$archive.minisig"
# One top-level folder, links kept as links, no resource forks or __MACOSX folder beside it.
ditto -c -k --norsrc --noextattr --noacl --keepParent "$app" "$archive"
top="$(zipinfo -1 "$archive" | cut -d/ -f1 | sort -u)"
[ "$top" = "Tibbly.app" ] || die "the archive holds more than Tibbly.app: $top"
minisign -S -s "$secret_key" -m "$archive" -x "$archive.minisig" -t "tibbly $version $platform"
cat >"$out/darwin-aarch64-app.json" <<EOF
{"darwin-aarch64-app": {"url": "$base_url/$archive_name", "signature": "$(base64 <"$archive.minisig" | tr -d '\n')"}}
EOF

echo "== Disk image =="
dmg="$out/Tibbly-$version.dmg"
dmg_root="$stage/dmg"
mkdir -p "$dmg_root"
ditto "$app" "$dmg_root/Tibbly.app"
ln -s /Applications "$dmg_root/Applications"
rm -f "$dmg"
hdiutil create -volname "Tibbly $version" -srcfolder "$dmg_root" -fs HFS+ -format UDZO -ov "$dmg"
if [ "$identity" != "-" ]; then
  codesign --force --sign "$identity" --timestamp "$dmg"
  if [ -n "$notary_profile" ]; then
    echo "== Notarization (disk image) =="
    xcrun notarytool submit "$dmg" --keychain-profile "$notary_profile" --wait
    xcrun stapler staple "$dmg"
  fi
fi

echo "Release $version for $platform:"
ls -l "$archive" "$archive.minisig" "$dmg" "$out/darwin-aarch64-app.json"
[ "$identity" = "-" ] && echo "Signed ad hoc: for this Mac only; pass --identity to give it to others."
exit 0
