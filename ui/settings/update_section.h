#pragma once
// The update section: check, offer, download with a percentage, installed, failed. The work is
// the core's self-updater, reached through an UpdaterPort.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "format/json.h"
#include "format/expected.h"
#include "ui/shared/bridge_client.h"

class QLabel;
class QPushButton;

namespace tibbly::ui {

struct UpdateDescriptor {
  std::string version;
  std::string currentVersion;
  std::optional<std::string> date;
  std::optional<std::string> body;
  Json handle;  // what the core needs to download this release
  // Who installs it: "self" (this copy replaces itself), "system" (the package manager) or "none".
  std::string install = "self";
};

struct UpdateProgressEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Progress;
  std::optional<uint64_t> contentLength;  // Started only; absent when the server gives no size
  uint64_t chunkLength = 0;               // Progress only
};

class UpdaterPort {
 public:
  virtual ~UpdaterPort() = default;
  // Nothing when no update is offered. Completions run later on the main thread.
  virtual void checkForUpdate(std::function<void(Expected<std::optional<UpdateDescriptor>>)> done) = 0;
  virtual void installUpdate(const UpdateDescriptor& update, std::function<void(const UpdateProgressEvent&)> progress,
                             std::function<void(Expected<void>)> done) = 0;
};

// The core's updater over the bridge: "check_for_update", "install_update" and its
// "update-progress" events.
std::shared_ptr<UpdaterPort> bridgeUpdater(const bridge::PageContext& context);

// Downloaded share of the expected size as a whole percentage; 0 while the size is unknown.
int downloadPercent(uint64_t downloaded, uint64_t expected);

class UpdateSection final : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { Idle, Checking, Available, UpToDate, Downloading, Done, Error };

  UpdateSection(bridge::PageContext context, std::shared_ptr<UpdaterPort> updater, QWidget* parent = nullptr);

  void retranslate(const std::string& language);
  Kind kind() const { return kind_; }
  int percent() const { return percent_; }
  const std::string& errorText() const { return error_; }

  // The idle button and the menus' check-for-updates item.
  void check();
  void install();

 private:
  void setKind(Kind kind);
  void render();

  BridgeClient client_;
  std::shared_ptr<UpdaterPort> updater_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::string language_ = "en";
  Kind kind_ = Kind::Idle;
  std::optional<UpdateDescriptor> offered_;
  int percent_ = 0;
  std::string error_;
  uint64_t downloaded_ = 0, expected_ = 0;
  bool installing_ = false;  // one download at a time, even before its first progress

  QLabel* title_ = nullptr;
  QLabel* text_ = nullptr;
  QLabel* notes_ = nullptr;
  QLabel* installNote_ = nullptr;  // instead of Install Now when this copy does not install updates
  QPushButton* check_ = nullptr;
  QPushButton* install_ = nullptr;
  QPushButton* later_ = nullptr;
  QPushButton* relaunch_ = nullptr;

 public:
  ~UpdateSection() override { *alive_ = false; }
};

}  // namespace tibbly::ui
