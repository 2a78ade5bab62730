#pragma once
// The one open preferences store of the process, shared by every window: opened on first use,
// saved shortly after each change, and flushed before the process ends.
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>

#include "shell/preferences/store.h"

namespace tibbly::preferences {

class PreferencesService {
 public:
  // Main thread only (the save timer lives there).
  explicit PreferencesService(std::string path, std::chrono::milliseconds saveDelay = std::chrono::milliseconds(100));
  ~PreferencesService();

  // The same store for every caller; an open that failed is tried again next time.
  Expected<PreferencesStore*> store();
  // Saves pending changes now; a failure is logged and answered.
  Expected<void> flush();

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<PreferencesStore> store_;
  QTimer saveTimer_;
};

}  // namespace tibbly::preferences
