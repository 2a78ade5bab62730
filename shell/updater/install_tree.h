#pragma once
// What an installed copy of the program is, and the install manifest of a self-contained folder.
//
// A self-contained folder (made by scripts/release) holds bin/tibbly, its libraries, plugins and
// resources, and at its top `tibbly-install.json`: {"version", "platform", "files": {path: sha256}}
// listing every regular file below the folder but itself. Only such a folder is ever replaced by
// an update. A program under a system prefix (…/usr/bin) or owned by the package manager is the
// system's to update; anything else (a build tree, a copied binary) is not updated at all.
#include <map>
#include <optional>
#include <string>

#include "format/expected.h"

namespace tibbly::updater {

inline constexpr const char* kManifestName = "tibbly-install.json";
#ifdef __APPLE__
inline constexpr const char* kProgramPath = "Contents/MacOS/Tibbly";
#else
inline constexpr const char* kProgramPath = "bin/tibbly";
#endif
// Optional, among the resources: another release channel {"endpoint", "publicKey", "caCertificates"}.
inline constexpr const char* kChannelName = "update-channel.json";

// Relative, with no empty, "." or ".." components: a path that stays inside the folder it names.
bool safeRelative(const std::string& path);

// "linux-<cpu>" from the CPU this process runs on (not the one it was built for).
std::string currentPlatform();
// The kernel's machine name in the spelling release names use: x86_64, aarch64, armv7l, …
std::string normaliseCpu(const std::string& machine);

struct InstallManifest {
  std::string version;
  std::string platform;
  std::map<std::string, std::string> files;  // relative path -> lower-case hex SHA-256
};

Expected<InstallManifest> parseManifest(const std::string& text);
Expected<InstallManifest> readManifest(const std::string& folder);

// The tree at `folder` is exactly what its manifest lists, for `version` on `platform`, and its
// program is executable. Every refusal names what is wrong.
Expected<InstallManifest> verifyTree(const std::string& folder, const std::string& version, const std::string& platform);

enum class InstallKind { SystemManaged, SelfContained, Unsupported };

struct Installation {
  InstallKind kind = InstallKind::Unsupported;
  std::string folder;  // the self-contained folder; empty otherwise
  std::string reason;  // why this copy does not update itself (the other kinds)
};

// `executable` is the program's own path with links resolved; `packageFiles` is the package
// manager's list of the files it installed for this program (dpkg's <package>.list), may be empty.
Installation classifyInstall(const std::string& executable, const std::string& packageFiles);

// classifyInstall for the running program, reading dpkg's list of the tibbly package.
Installation currentInstallation(const std::string& executable);

const char* installKindName(InstallKind kind);  // "self", "system", "none"

}  // namespace tibbly::updater
