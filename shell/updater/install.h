#pragma once
// Replaces a self-contained program folder with the one in a verified ZIP archive.
// The archive holds exactly one top-level folder whose contents become the new program. It is
// unpacked beside the target, checked against its install manifest and swapped in with one
// atomic exchange. The old tree stays as <target>.previous until the new version has shown its
// pet (confirmUpdate); an update that never got that far is undone by rollBack. A failure at any
// step before the exchange leaves the installed program as it was, with nothing left beside it.
#include <cstdint>
#include <functional>
#include <string>

#include "format/expected.h"

namespace tibbly::updater {

struct InstallExpectation {
  std::string version;   // the offered version the manifest must name
  std::string platform;  // this machine's, e.g. "linux-x86_64"
};

// Exchanges two paths; a seam for tests of a failed swap.
using ExchangeFn = std::function<Expected<void>(const std::string& a, const std::string& b)>;
Expected<void> exchangePaths(const std::string& a, const std::string& b);
// The same in three renames, for file systems that cannot exchange in one step; a failed second
// rename puts `b` back.
Expected<void> exchangeByRenames(const std::string& a, const std::string& b);

Expected<void> installArchive(const std::string& archivePath, const std::string& targetFolder,
                              const InstallExpectation& expect, const ExchangeFn& exchange = exchangePaths);

std::string previousFolder(const std::string& target);  // <target>.previous
// Temporary names beside the target: "." + name + "." + kind + "-XXXXXX".
std::string scratchPattern(const std::string& target, const std::string& kind);

// Downloads, staging folders and discarded trees left beside `target` by a killed update.
void removeLeftovers(const std::string& target);
// The new version works: its predecessor goes (first renamed away in one step, then removed).
Expected<void> confirmUpdate(const std::string& target);
// The new version did not get as far as showing its pet: the previous tree goes back in place.
Expected<void> rollBack(const std::string& target);

}  // namespace tibbly::updater
