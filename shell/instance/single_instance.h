#pragma once
// One running instance per data folder. The first start holds the folder's lock and serves a
// local socket; a later start finds the lock held, asks the holder to show itself and ends.
// No two processes ever open the same package store or preferences file.
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <string>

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

  // Primary: this process holds the lock. HandedOver: the running instance took the request and
  // this one should end. While the holder is still starting (not listening yet) or ending, keeps
  // trying for `patience`; an error when neither worked by then.
  Expected<Role> claim(std::chrono::milliseconds patience);

  // Primary only: from now on each later start runs `onActivate` on this thread.
  Expected<void> listen(std::function<void()> onActivate);
  // Stops serving and drops the lock: a new start becomes the primary.
  void close();

 private:
  bool askHolder();

  std::string lockPath_;
  QString serverName_;
  InstanceLock lock_;
  QLocalServer* server_ = nullptr;
  std::function<void()> onActivate_;
};

}  // namespace tibbly::instance
