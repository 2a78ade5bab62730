#pragma once
// The UI side of the package commands (list, import, delete) and of the pet selection. Every
// completion runs later on the main thread, never inside the call. Detached (no core) the client
// serves the shipped package alone and changes nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/pet_manifest.h"
#include "format/expected.h"
#include "ui/shared/bridge_client.h"

namespace tibbly::ui {

// A file the program was asked to open, as its pet.json describes it: what the user is asked about
// before it is installed.
struct OpenedPackageInfo {
  uint32_t ticket = 0;
  std::string id;
  std::string name;
  std::string author;
  std::string license;
  std::optional<std::string> installedName;  // the installed package it would replace
};

class PetPackageClient {
 public:
  template <typename T>
  using Done = std::function<void(Expected<T>)>;

  // shippedRoot: where the shipped package's files are read from when detached.
  explicit PetPackageClient(bridge::PageContext context, std::string shippedRoot = ":/pets/cat-demo/runtime");

  void list(Done<std::vector<InstalledPetPackage>> done);
  // Nothing when the user cancelled the dialog.
  void importPackage(Done<std::optional<InstalledPetPackage>> done);
  // The next file the program was asked to open; nothing when none is waiting. One that is not a
  // package is dropped with its error.
  void inspectOpenedPackage(Done<std::optional<OpenedPackageInfo>> done);
  // Installs the waiting file of that ticket, or drops it unread.
  void importOpenedPackage(uint32_t ticket, Done<std::optional<InstalledPetPackage>> done);
  void dismissOpenedPackage(uint32_t ticket, Done<void> done);
  void deletePackage(const std::string& id, Done<void> done);

 private:
  void importWith(const char* command, const Json& args, Done<std::optional<InstalledPetPackage>> done);
  BridgeClient client_;
  std::string shippedRoot_;
};

// The selected pet: read it, or write it and tell every window (the pet window reloads on it).
class PetSelection {
 public:
  explicit PetSelection(bridge::PageContext context) : client_(std::move(context)) {}
  void get(std::function<void(Expected<std::string>)> done);
  void select(const std::string& id, std::function<void(Expected<void>)> done);

 private:
  BridgeClient client_;
};

// The listing from the command's answer.
Expected<std::vector<InstalledPetPackage>> packageListFromJson(const Json& answer);

}  // namespace tibbly::ui
