#pragma once
// The release description served at the update endpoint, and how versions compare.
#include <optional>
#include <string>
#include <vector>

#include "format/json.h"
#include "format/expected.h"

namespace tibbly::updater {

struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
};

// A semantic version; any number of leading "v" characters is allowed, build metadata ignored.
Expected<Version> parseVersion(const std::string& text);
// <0, 0, >0 by semantic-version precedence.
int compareVersions(const Version& a, const Version& b);

struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pubDate;
  std::string url;        // of the archive for this platform
  std::string signature;  // the minisign signature file's text (decoded from its base64 form)
};

// Platform keys tried in order, the first present supplying url and signature; a description
// may instead carry both at its top level.
std::vector<std::string> platformKeys();

// The signed trusted comment names this version (leading "v" aside) and platform as words of
// their own, as scripts/release writes it: "tibbly 0.2.0 linux-x86_64". An archive signed for
// another release cannot be passed off as this one.
bool trustedCommentNames(const std::string& comment, const std::string& version, const std::string& platform);

Expected<Release> parseRelease(const std::string& body, const std::vector<std::string>& keys = platformKeys());

}  // namespace tibbly::updater
