#pragma once
// One running instance per data folder. The first start holds the folder's lock and serves a
// local socket; a later start finds the lock held, hands the holder the files it was asked to open,
// asks it to show itself and ends.
// No two processes ever open the same package store or preferences file.
#include <QObject>
#include <QString>
#include <sys/types.h>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "format/expected.h"
#include "shell/instance/instance_lock.h"

namespace tibbly::instance {

enum class Role { Primary, HandedOver };

// A socket path for the data folder: short enough for a Unix socket, private to the user. In the
// runtime folder when the path fits; otherwise in a folder of the user's own below the temporary
// folder (created 0700; refused when someone else owns it or may write to it).
Expected<QString> serverNameFor(const std::string& dataDir, const QString& runtimeDir);

// The user id of the process at the other end of a connected Unix socket.
Expected<uid_t> peerUid(int socketFd);

// How long one connection may take, and how many may be open at once: a peer that connects and
// says nothing (or floods us with connections) costs little and goes away.
inline constexpr std::chrono::milliseconds kConnectionDeadline{3000};
inline constexpr int kMaxConnections = 8;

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
  // Tests shorten the deadline rather than wait seconds for it.
  void setConnectionDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }
  int openConnections() const { return connections_; }

 private:
  // True when the holder took the request; an error when the socket is not the user's own.
  Expected<bool> askHolder(const std::vector<std::string>& openFiles);
  void serve(int fd);

  std::string lockPath_;
  QString serverName_;
  InstanceLock lock_;
  QObject* server_ = nullptr;  // the listening socket's notifier and each connection
  int listening_ = -1;
  Activate onActivate_;
  std::chrono::milliseconds deadline_ = kConnectionDeadline;
  int connections_ = 0;
};

}  // namespace tibbly::instance
