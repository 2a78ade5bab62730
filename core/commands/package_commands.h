#pragma once
// The package commands: list, import (with the open-file dialog, or a file the program was asked
// to open) and delete.
#include <string>

#include "core/context.h"
#include "core/opened_packages.h"
#include "core/pet_packages/store.h"

namespace tibbly::core {

Expected<void> validate_package_extension(const std::string& path);
// The import flow after the dialog: local file, extension, installation. Nothing = cancelled.
Expected<Json> import_pet_package(platform::Dialogs& dialogs, packages::PetPackageStore& store);
// A file the program was asked to open is imported only once the user agreed, having seen what it
// is. The next waiting file: {ticket, id, name, author, license, installedName (null when the id is
// not installed)}, or nothing when none is waiting. A file that cannot be read as a package is
// dropped with its error.
Expected<Json> inspect_opened_pet_package(OpenedPackages& opened, packages::PetPackageStore& store);
// Installs the waiting file with this ticket, without a dialog (an error when it is not waiting).
Expected<Json> import_opened_pet_package(OpenedPackages& opened, packages::PetPackageStore& store, uint32_t ticket);

void registerPackageCommands(bridge::Bridge& bridge, platform::Platform& platform, packages::PetPackageStore& store,
                             OpenedPackages& opened);

}  // namespace tibbly::core
