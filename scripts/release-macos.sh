#!/usr/bin/env bash
# Makes a macOS release on a Mac (Apple silicon, Homebrew's Qt; scripts/release hands over to this
# script there, with the same options): Tibbly.app with Qt copied in and signed, the update archive
# the program's updater installs, its minisign signature, the release description and a disk
# image for first installs.
#
#   scripts/release-macos.sh --key SECRET_KEY --url-base https://host/path [options]
#     --key FILE             the minisign secret key (minisign asks for its password)
#     --url-base URL         where the archive will be served; its URL is URL/<archive name>
#     --build-dir DIR        take Tibbly.app from this existing build tree instead of making a
#                            release build in build-release-macos/
#     --out DIR              where to write the results (default: <build dir>/release)
#     --version V            the version the release is labelled with (default: the build's)
#     --notes TEXT           release notes for latest.json
#     --channel FILE         an update-channel.json to ship among the resources
#     --identity NAME        codesign identity, e.g. "Developer ID Application: … (TEAMID)";
#                            "-" (ad hoc, the default) makes a build for this Mac only
#     --notary-profile NAME  a notarytool keychain profile (xcrun notarytool store-credentials):
#                            the app and the disk image are notarized and stapled
#
# It writes, for version V and the platform darwin-aarch64:
#   tibbly-V-darwin-aarch64.zip          Tibbly.app as its one top-level folder
#   tibbly-V-darwin-aarch64.zip.minisig  trusted comment "tibbly V darwin-aarch64"
#   latest.json                          the release description; its entry for this platform is
#                                        "darwin-aarch64-app" (other platforms' entries of the
#                                        same version are kept)
#   Tibbly-V.dmg                         Tibbly.app and a link to /Applications
#
# The install manifest (version, platform, the SHA-256 of every file and the target of every link)
# must be sealed by the code signature like every other resource, so it is
# Contents/Resources/tibbly-install.json, written after the nested code is signed and before the
# bundle itself is. It lists everything but itself and what signing the bundle and stapling write
# afterwards: Contents/MacOS/Tibbly, Contents/_CodeSignature/ and Contents/CodeResources, which the
# code signature covers instead. Frameworks keep their symbolic links (their signatures need them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

die() { echo "scripts/release-macos.sh: $*" >&2; exit 1; }
[ "$(uname -s)" = Darwin ] || die "runs on macOS only"

key="" url_base="" build="" out="" version="" notes="" channel="" identity="-" notary_profile=""
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || die "$1 needs a value (see the comment at the top of this script)"
  case "$1" in
    --key) key="$2" ;;
    --url-base) url_base="${2%/}" ;;
    --build-dir) build="$2" ;;
    --out) out="$2" ;;
    --version) version="$2" ;;
    --notes) notes="$2" ;;
    --channel) channel="$2" ;;
    --identity) identity="$2" ;;
    --notary-profile) notary_profile="$2" ;;
    *) die "unknown option $1 (see the comment at the top of this script)" ;;
  esac
  shift 2
done
[ -n "$key" ] || die "--key names the minisign secret key file"
[ -f "$key" ] || die "no secret key at $key"
[[ "$url_base" == https://* ]] || die "--url-base must be an https:// URL"
[ -z "$channel" ] || [ -f "$channel" ] || die "no channel file at $channel"
[ -n "$identity" ] || die "--identity needs a name (or - for an ad hoc signature)"
if [ -n "$notary_profile" ] && [ "$identity" = "-" ]; then
  die "notarization needs a Developer ID identity (--identity), not an ad hoc signature"
fi
for tool in brew cmake ninja minisign codesign hdiutil ditto zipinfo lipo python3 xcrun; do
  command -v "$tool" >/dev/null || die "$tool is missing (README: Building the macOS app)"
done

qt="$(brew --prefix qt)"
if [ -z "$build" ]; then
  build="$root/build-release-macos"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_OSX_ARCHITECTURES=arm64 \
    -DCMAKE_PREFIX_PATH="$qt;$(brew --prefix openssl@3)"
  cmake --build "$build" --target tibbly tibbly-pack
fi
build="$(cd "$build" && pwd)"
[ -x "$build/app/Tibbly.app/Contents/MacOS/Tibbly" ] || die "$build holds no built Tibbly.app"
[ -n "$version" ] || version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")"
[[ "$version" =~ ^v*[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.+-]*)?$ ]] || die "not a version: '$version'"
platform="darwin-aarch64"
[ -n "$out" ] || out="$build/release"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

stage="$(mktemp -d "${TMPDIR:-/tmp}/tibbly-release.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
app="$stage/Tibbly.app"
ditto "$build/app/Tibbly.app" "$app"
lipo -archs "$app/Contents/MacOS/Tibbly" | grep -qw arm64 || die "Tibbly is not built for arm64"
[ -z "$channel" ] || cp "$channel" "$app/Contents/Resources/update-channel.json"

echo "== Qt and the other libraries into the bundle =="
"$qt/bin/macdeployqt" "$app" -verbose=1
# Leftovers of Finder and editors are unsealed contents and fail the signature check.
find "$app" -name .DS_Store -delete

echo "== Code signature: nested code ($identity) =="
sign() {
  local flags=(--force --sign "$identity")
  [ "$identity" = "-" ] || flags+=(--options runtime --timestamp)
  codesign "${flags[@]}" "$@"
}
# Inside out: every library and plug-in, then each framework; the bundle itself comes last.
while IFS= read -r -d '' file; do
  if file -b "$file" | grep -q 'Mach-O'; then sign "$file"; fi
done < <(find "$app/Contents/Frameworks" "$app/Contents/PlugIns" -type f -print0 2>/dev/null)
while IFS= read -r -d '' framework; do sign "$framework"; done \
  < <(find "$app/Contents/Frameworks" -maxdepth 1 -name '*.framework' -print0 2>/dev/null)

echo "== Install manifest =="
python3 - "$app" "$version" "$platform" <<'PY'
import hashlib, json, os, sys
app, version, platform = sys.argv[1:4]
manifest = "Contents/Resources/tibbly-install.json"
# Written when the bundle is signed or stapled, after this manifest: the signature covers them.
later = ("Contents/MacOS/Tibbly", "Contents/CodeResources")
files, links = {}, {}
for folder, dirs, names in os.walk(app):
    dirs.sort()
    for name in sorted(names) + sorted(d for d in dirs if os.path.islink(os.path.join(folder, d))):
        path = os.path.join(folder, name)
        rel = os.path.relpath(path, app)
        if rel == manifest or rel in later or rel.startswith("Contents/_CodeSignature/"):
            continue
        if os.path.islink(path):
            target = os.readlink(path)
            if target.startswith("/") or ".." in target.split("/"):
                sys.exit(f"scripts/release-macos.sh: {rel} links outside the bundle ({target})")
            links[rel] = target
            continue
        with open(path, "rb") as f:
            files[rel] = hashlib.sha256(f.read()).hexdigest()
with open(os.path.join(app, manifest), "w") as f:
    json.dump({"version": version, "platform": platform, "files": files, "links": links}, f, indent=1,
              sort_keys=True)
    f.write("\n")
PY

echo "== Code signature: the bundle =="
sign "$app"
codesign --verify --deep --strict --verbose=2 "$app"
if [ -n "$notary_profile" ]; then
  echo "== Notarization: the app =="
  ditto -c -k --norsrc --noextattr --noacl --keepParent "$app" "$stage/notarize.zip"
  xcrun notarytool submit "$stage/notarize.zip" --keychain-profile "$notary_profile" --wait
  xcrun stapler staple "$app"
fi

echo "== Update archive, signature and release description =="
archive="tibbly-${version#"${version%%[!v]*}"}-$platform.zip"
rm -f "$out/$archive" "$out/$archive.minisig"
# One top-level folder, links stored as links, no resource forks or __MACOSX folder beside it.
ditto -c -k --norsrc --noextattr --noacl --keepParent "$app" "$out/$archive"
top="$(zipinfo -1 "$out/$archive" | cut -d/ -f1 | sort -u)"
[ "$top" = "Tibbly.app" ] || die "the archive holds more than Tibbly.app: $top"
minisign -S -s "$key" -m "$out/$archive" -x "$out/$archive.minisig" -t "tibbly $version $platform" >/dev/null
python3 - "$out" "$archive" "$version" "$platform-app" "$url_base" "$notes" <<'PY'
import base64, datetime, json, os, sys
out, archive, version, key, url_base, notes = sys.argv[1:7]
path = os.path.join(out, "latest.json")
description = {}
if os.path.exists(path):
    with open(path) as f:
        description = json.load(f)
    if description.get("version") != version:
        description = {}
with open(os.path.join(out, archive + ".minisig"), "rb") as f:
    signature = base64.b64encode(f.read()).decode()
description["version"] = version
if notes:
    description["notes"] = notes
description["pub_date"] = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
description.setdefault("platforms", {})[key] = {"url": f"{url_base}/{archive}", "signature": signature}
with open(path, "w") as f:
    json.dump(description, f, indent=2)
    f.write("\n")
PY

echo "== Disk image =="
dmg="$out/Tibbly-${version#"${version%%[!v]*}"}.dmg"
mkdir -p "$stage/dmg"
ditto "$app" "$stage/dmg/Tibbly.app"
ln -s /Applications "$stage/dmg/Applications"
rm -f "$dmg"
hdiutil create -volname Tibbly -srcfolder "$stage/dmg" -fs HFS+ -format UDZO -ov "$dmg" >/dev/null
if [ "$identity" != "-" ]; then
  codesign --force --sign "$identity" --timestamp "$dmg"
  if [ -n "$notary_profile" ]; then
    echo "== Notarization: the disk image =="
    xcrun notarytool submit "$dmg" --keychain-profile "$notary_profile" --wait
    xcrun stapler staple "$dmg"
  fi
else
  echo "Signed ad hoc: for this Mac only; give --identity to make a release for others." >&2
fi
echo "$out/$archive"
echo "$out/latest.json"
echo "$dmg"
