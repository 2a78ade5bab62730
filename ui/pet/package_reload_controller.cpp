#include "ui/pet/package_reload_controller.h"

#include <optional>

namespace tibbly::ui {

Expected<InstalledPetPackage> pickPetPackage(const std::vector<InstalledPetPackage>& list, const std::string& selectedId) {
  for (const auto& p : list) {
    if (p.id == selectedId) return p;
  }
  for (const auto& p : list) {
    if (p.id == kShippedPetId) return p;
  }
  return fail("Bundled Zodir package is unavailable");
}

namespace {
// The two answers of step 2, gathered before going on.
struct Gathered {
  std::optional<Expected<std::vector<InstalledPetPackage>>> list;
  std::optional<Expected<std::string>> selected;
  bool ready() const { return list && selected; }
};

void report(const std::function<void(Expected<bool>)>& done, Expected<bool> result) {
  if (done) done(std::move(result));
}
}  // namespace

void PetPackageReloadController::reload(std::function<void(Expected<bool>)> done) {
  const int number = ++generation_;
  auto gathered = std::make_shared<Gathered>();
  std::weak_ptr<bool> alive = alive_;
  auto proceed = [this, alive, number, gathered, done] {
    if (alive.expired() || !gathered->ready()) return;
    if (stale(number)) return report(done, false);
    if (!*gathered->list) return useFallback(number, gathered->list->error(), done);
    if (!*gathered->selected) return useFallback(number, gathered->selected->error(), done);
    const std::string selectedId = **gathered->selected;
    auto picked = pickPetPackage(**gathered->list, selectedId);
    if (!picked) return useFallback(number, picked.error(), done);
    if (picked->id == selectedId && picked->id != kShippedPetId && ops_.failedLastTime && ops_.failedLastTime(picked->id)) {
      ops_.warn("[pet-package] " + picked->id +
                " did not finish loading last time (the program stopped while loading it), showing Zodir "
                "instead; the selection is kept");
      return showFallback(number, done);
    }
    if (picked->id == selectedId) return usePicked(number, *picked, done);
    // An uninstalled selection is repaired quietly: nothing is broadcast.
    ops_.repairSelectedId(picked->id, [this, alive, number, picked = *picked, done](Expected<bool> repaired) {
      if (alive.expired()) return;
      if (stale(number)) return report(done, false);
      if (!repaired) return useFallback(number, repaired.error(), done);
      usePicked(number, picked, done);
    });
  };
  ops_.listPackages([gathered, proceed](Expected<std::vector<InstalledPetPackage>> list) {
    gathered->list.emplace(std::move(list));
    proceed();
  });
  ops_.getSelectedId([gathered, proceed](Expected<std::string> id) {
    gathered->selected.emplace(std::move(id));
    proceed();
  });
}

void PetPackageReloadController::usePicked(int number, const InstalledPetPackage& picked,
                                           std::function<void(Expected<bool>)> done) {
  std::weak_ptr<bool> alive = alive_;
  ops_.prepare(picked, [this, alive, number, done](Expected<PreparedPetPackage> prepared) {
    if (alive.expired()) return;
    if (stale(number)) return report(done, false);
    if (!prepared) return useFallback(number, prepared.error(), done);
    replaceGame(number, *prepared, done);
  });
}

void PetPackageReloadController::replaceGame(int number, const PreparedPetPackage& prepared,
                                             std::function<void(Expected<bool>)> done) {
  game_.reset();
  fallbackShown_ = false;
  loadingPackage(prepared.manifest.id == kShippedPetId ? std::string() : prepared.manifest.id);
  auto created = ops_.createGame(prepared);
  if (!created) return useFallback(number, created.error(), done);
  game_ = std::move(*created);
  report(done, true);
}

void PetPackageReloadController::useFallback(int number, const std::string& error,
                                             std::function<void(Expected<bool>)> done) {
  if (stale(number)) return report(done, false);
  ops_.warn("[pet-package] selected role failed, using Zodir: " + error);
  std::weak_ptr<bool> alive = alive_;
  ops_.repairSelectedId(kShippedPetId, [this, alive, number, done](Expected<bool> repaired) {
    if (alive.expired()) return;
    // An unwritable preference must not leave the window without a pet.
    if (!repaired) ops_.warn("[pet-package] unable to repair the selected role: " + repaired.error());
    showFallback(number, done);
  });
}

void PetPackageReloadController::showFallback(int number, std::function<void(Expected<bool>)> done) {
  loadingPackage({});
  const PreparedPetPackage fallback = ops_.loadFallback();
  if (stale(number)) return report(done, false);
  game_.reset();
  auto created = ops_.createGame(fallback);
  if (!created) return report(done, fail(created.error()));
  game_ = std::move(*created);
  fallbackShown_ = true;
  report(done, true);
}

void PetPackageReloadController::gameFailed(const PetGame* game, const std::string& error) {
  if (disposed_ || !game || game != game_.get() || fallbackShown_) return;
  useFallback(++generation_, error, {});
}

void PetPackageReloadController::dispose() {
  disposed_ = true;
  ++generation_;
  game_.reset();
}

}  // namespace tibbly::ui
