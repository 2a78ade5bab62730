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
// The same for the next opened file, without a dialog. Nothing = no file is waiting.
Expected<Json> import_opened_pet_package(OpenedPackages& opened, packages::PetPackageStore& store);

void registerPackageCommands(bridge::Bridge& bridge, platform::Platform& platform, packages::PetPackageStore& store,
                             OpenedPackages& opened);

}  // namespace tibbly::core
