#include "shell/updater/release.h"

#include <QByteArray>
#include <cctype>
#include <charconv>

#include "shell/updater/install_tree.h"

namespace tibbly::updater {

namespace {

bool numeric(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool parseNumber(const std::string& s, unsigned long long& out) {
  if (!numeric(s) || (s.size() > 1 && s[0] == '0')) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

std::optional<std::string> text(const Json& j, const char* key) {
  if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
  return j[key].get<std::string>();
}

}  // namespace

Expected<Version> parseVersion(const std::string& input) {
  std::string s = input;
  s.erase(0, s.find_first_not_of('v'));
  if (const size_t plus = s.find('+'); plus != std::string::npos) s.erase(plus);
  Version v;
  std::string core = s;
  if (const size_t dash = s.find('-'); dash != std::string::npos) {
    core = s.substr(0, dash);
    v.prerelease = split(s.substr(dash + 1), '.');
    for (const auto& id : v.prerelease) {
      if (id.empty()) return fail("invalid version: " + input);
    }
  }
  const auto parts = split(core, '.');
  if (parts.size() != 3 || !parseNumber(parts[0], v.major) || !parseNumber(parts[1], v.minor) ||
      !parseNumber(parts[2], v.patch)) {
    return fail("invalid version: " + input);
  }
  return v;
}

int compareVersions(const Version& a, const Version& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // A release ranks above its pre-releases.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    return a.prerelease.empty() == b.prerelease.empty() ? 0 : (a.prerelease.empty() ? 1 : -1);
  }
  for (size_t i = 0; i < std::min(a.prerelease.size(), b.prerelease.size()); ++i) {
    const std::string &x = a.prerelease[i], &y = b.prerelease[i];
    if (x == y) continue;
    const bool nx = numeric(x), ny = numeric(y);
    if (nx && ny) {
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      return x < y ? -1 : 1;
    }
    if (nx != ny) return nx ? -1 : 1;
    return x < y ? -1 : 1;
  }
  if (a.prerelease.size() == b.prerelease.size()) return 0;
  return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

std::vector<std::string> platformKeys() {
#if defined(__APPLE__)
  return {"darwin-aarch64-app", "darwin-aarch64"};
#else
  const std::string platform = currentPlatform();
  return {platform + "-app", platform};
#endif
}

bool trustedCommentNames(const std::string& comment, const std::string& version, const std::string& platform) {
  auto bare = [](const std::string& v) { return v.substr(std::min(v.size(), v.find_first_not_of('v'))); };
  bool hasVersion = false, hasPlatform = false;
  size_t start = 0;
  while (start < comment.size()) {
    const size_t end = std::min(comment.size(), comment.find_first_of(" \t", start));
    const std::string word = comment.substr(start, end - start);
    if (!word.empty() && bare(word) == bare(version) && !bare(version).empty()) hasVersion = true;
    if (word == platform) hasPlatform = true;
    start = end + 1;
  }
  return hasVersion && hasPlatform;
}

Expected<Release> parseRelease(const std::string& body, const std::vector<std::string>& keys) {
  const Json j = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return fail("release description is not a JSON object");
  Release r;
  auto version = text(j, "version");
  if (!version) return fail("release description has no version");
  if (auto v = parseVersion(*version); !v) return fail(v.error());
  r.version = *version;
  r.notes = text(j, "notes");
  r.pubDate = text(j, "pub_date");
  const Json* entry = nullptr;
  if (j.contains("platforms") && j["platforms"].is_object()) {
    for (const auto& key : keys) {
      if (j["platforms"].contains(key)) {
        entry = &j["platforms"][key];
        break;
      }
    }
  }
  if (!entry && j.contains("url") && j.contains("signature")) entry = &j;
  if (!entry || !entry->is_object()) return fail("release description has no entry for this platform");
  auto url = text(*entry, "url");
  auto signature = text(*entry, "signature");
  if (!url || !signature) return fail("release entry lacks url or signature");
  r.url = *url;
  const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(*signature),
                                                    QByteArray::AbortOnBase64DecodingErrors);
  if (decoded.isEmpty()) return fail("release signature is not base64 text");
  r.signature = decoded.toStdString();
  return r;
}

}  // namespace tibbly::updater
