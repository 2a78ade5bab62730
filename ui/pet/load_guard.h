#pragma once
// Keeps one bad pet package from taking every start down with it. Before a start loads the selected
// package it notes the package's id; once the package is on screen (or refused with an error, which
// falls back the usual way) the note goes. A note still there at the next start means the process
// died while loading that package: that start shows the shipped cat instead, leaves the selection
// alone and remembers the package as failed until the user asks to use it again.
#include <optional>
#include <string>

namespace tibbly::ui {

class PetLoadGuard {
 public:
  // dir: the application data folder; empty turns the guard off (a UI layer without the core).
  explicit PetLoadGuard(std::string dir) : dir_(std::move(dir)) {}

  // At start, once: a package still noted as loading becomes the failed one. Returns its id.
  std::optional<std::string> takeOverLeftover() const;
  // The package that did not finish loading last time, if any.
  std::optional<std::string> failedLastTime() const;
  // The user asked to try it again.
  void clearFailed() const;

  void loading(const std::string& id) const;
  // Loading ended without the process dying: shown, refused, or replaced by another package.
  void loaded() const;

  std::string loadingPath() const { return dir_ + "/pet-loading"; }
  std::string failedPath() const { return dir_ + "/pet-load-failed"; }

 private:
  std::string dir_;
};

}  // namespace tibbly::ui
