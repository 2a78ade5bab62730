#pragma once
// One running instance per data folder. The first start holds the folder's lock and serves a
// local socket; a later start finds the lock held, hands the holder the files it was asked to open,
// asks it to show itself and ends.
// No two processes ever open the same package store or preferences file.
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "format/expected.h"
#include "shell/instance/instance_lock.h"

class QLocalServer;

namespace tibbly::instance {

enum class Role { Primary, HandedOver };

// A socket path for the data folder: short enough for a Unix socket, private to the user.
QString serverNameFor(const std::string& dataDir, const QString& runtimeDir);

class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  SingleInstance(std::string lockPath, QString serverName);
  ~SingleInstance() override;

  // Primary: this process holds the lock. HandedOver: the running instance took the request (and
  // `openFiles`, absolute paths) and this one should end. While the holder is still starting (not
  // listening yet) or ending, keeps trying for `patience`; an error when neither worked by then.
  Expected<Role> claim(std::chrono::milliseconds patience, const std::vector<std::string>& openFiles = {});

  // Primary only: from now on each later start runs `onActivate` on this thread, with the files
  // that start was asked to open (often none).
  using Activate = std::function<void(const std::vector<std::string>& openFiles)>;
  Expected<void> listen(Activate onActivate);
  // Stops serving and drops the lock: a new start becomes the primary.
  void close();

 private:
  bool askHolder(const std::vector<std::string>& openFiles);

  std::string lockPath_;
  QString serverName_;
  InstanceLock lock_;
  QLocalServer* server_ = nullptr;
  Activate onActivate_;
};

}  // namespace tibbly::instance
