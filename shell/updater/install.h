#pragma once
// Replaces an installed program folder (or app bundle) with the one in a verified ZIP archive.
// The archive holds exactly one top-level folder whose contents become the new program. It is
// unpacked beside the target and swapped in with one rename; the old copy is removed only after
// the swap succeeded, so a failure at any step leaves the installed program as it was.
#include <string>

#include "format/expected.h"

namespace tibbly::updater {

Expected<void> installArchive(const std::string& archivePath, const std::string& targetFolder);

}  // namespace tibbly::updater
