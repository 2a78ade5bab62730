#pragma once
// Picks the active pet package and rebuilds the pet's game when the selection changes. Overlapping
// reloads are safe: each takes a generation number and a reload that finds itself stale after any
// wait leaves the game alone; after dispose() none may create one.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "format/pet_manifest.h"
#include "ui/pet/pet_definition.h"

namespace tibbly::ui {

inline constexpr const char* kShippedPetId = "zizer-izuzari";

// One running pet: its scene, renderer and loaded art. Destroying it removes it from the window.
class PetGame {
 public:
  virtual ~PetGame() = default;
};

Expected<InstalledPetPackage> pickPetPackage(const std::vector<InstalledPetPackage>& list, const std::string& selectedId);

class PetPackageReloadController {
 public:
  template <typename T>
  using Done = std::function<void(Expected<T>)>;
  struct Operations {
    std::function<void(Done<std::vector<InstalledPetPackage>>)> listPackages;
    std::function<void(Done<std::string>)> getSelectedId;
    std::function<void(const std::string& id, Done<bool>)> repairSelectedId;
    std::function<void(const InstalledPetPackage&, Done<PreparedPetPackage>)> prepare;
    std::function<PreparedPetPackage()> loadFallback;
    std::function<Expected<std::unique_ptr<PetGame>>(const PreparedPetPackage&)> createGame;
    std::function<void(const std::string& line)> warn;
    // Optional. Whether the process died while loading this package last time: then the shipped
    // pet is shown instead and the selection is left as it is.
    std::function<bool(const std::string& id)> failedLastTime;
    // Optional. Told which selected package is about to load, or "" when only the shipped pet is.
    std::function<void(const std::string& id)> loadingPackage;
  };

  explicit PetPackageReloadController(Operations ops) : ops_(std::move(ops)) {}
  ~PetPackageReloadController() { dispose(); }

  void reload(std::function<void(Expected<bool>)> done = {});
  void dispose();
  // The running game could not load its art (refused, or out of memory): the selected package
  // falls back like a failed reload. Ignored for a game that is not the current one, and for the
  // fallback itself (it draws the code-drawn cat).
  void gameFailed(const PetGame* game, const std::string& error);
  PetGame* game() const { return game_.get(); }
  int generation() const { return generation_; }

 private:
  bool stale(int number) const { return disposed_ || number != generation_; }
  void usePicked(int number, const InstalledPetPackage& picked, std::function<void(Expected<bool>)> done);
  void replaceGame(int number, const PreparedPetPackage& prepared, std::function<void(Expected<bool>)> done);
  void useFallback(int number, const std::string& error, std::function<void(Expected<bool>)> done);
  void showFallback(int number, std::function<void(Expected<bool>)> done);
  void loadingPackage(const std::string& id) {
    if (ops_.loadingPackage) ops_.loadingPackage(id);
  }

  Operations ops_;
  std::unique_ptr<PetGame> game_;
  int generation_ = 0;
  bool disposed_ = false;
  bool fallbackShown_ = false;  // the current game is the fallback
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tibbly::ui
