#include "shell/instance/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>
#include <thread>

#include "shell/files/atomic_file.h"

Q_LOGGING_CATEGORY(lcInstance, "tibbly.instance")

namespace tibbly::instance {

namespace {

// One request per line: any number of "open <percent-encoded path>", then "show"; the answer is "ok".
constexpr char kShow[] = "show\n";
constexpr char kOpen[] = "open ";
constexpr char kDone[] = "ok\n";
constexpr qint64 kMaxLine = 16 * 1024;  // a long path, percent-encoded
constexpr int kMaxFiles = 64;

}  // namespace

Expected<uid_t> peerUid(int socketFd) {
#ifdef __APPLE__
  uid_t uid = 0;
  gid_t gid = 0;
  if (::getpeereid(socketFd, &uid, &gid) != 0) return fail("unable to read the peer's credentials: " + files::osError(errno));
  return uid;
#else
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
    return fail("unable to read the peer's credentials: " + files::osError(errno));
  }
  return credentials.uid;
#endif
}

namespace {

bool fitsSocketPath(const QString& path) {
  return path.toLocal8Bit().size() < static_cast<int>(sizeof(sockaddr_un::sun_path));
}

// <temporary folder>/tibbly-<uid>: made by us with 0700, or refused. Anyone may create names in
// the temporary folder, so what is found there is checked, not trusted.
Expected<QString> privateFolder(const QString& parent) {
  const std::string path = QDir(parent).filePath("tibbly-" + QString::number(::geteuid())).toStdString();
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail("unable to create " + path + ": " + files::osError(errno));
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail("unable to inspect " + path + ": " + files::osError(errno));
  if (!S_ISDIR(st.st_mode)) return fail(path + " is not a folder");
  if (st.st_uid != ::geteuid()) return fail(path + " belongs to another user");
  if ((st.st_mode & 077) != 0) return fail(path + " is open to other users");
  return QString::fromStdString(path);
}

}  // namespace

Expected<QString> serverNameFor(const std::string& dataDir, const QString& runtimeDir) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(dataDir), QCryptographicHash::Sha256).toHex().left(16);
  const QString file = "tibbly-" + QString::fromLatin1(digest) + ".sock";
  const QString preferred = QDir(runtimeDir).filePath(file);
  if (!runtimeDir.isEmpty() && fitsSocketPath(preferred)) return preferred;
  // The temporary folder may be too deep as well; /tmp is short everywhere.
  for (const QString& parent : {QDir::tempPath(), QStringLiteral("/tmp")}) {
    if (!fitsSocketPath(QDir(parent).filePath("tibbly-4294967295/" + file))) continue;
    auto folder = privateFolder(parent);
    if (!folder) return fail(folder.error());
    return QDir(*folder).filePath(file);
  }
  return fail("no folder short enough for the instance socket");
}

SingleInstance::SingleInstance(std::string lockPath, QString serverName)
    : lockPath_(std::move(lockPath)), serverName_(std::move(serverName)) {}

SingleInstance::~SingleInstance() { close(); }

Expected<bool> SingleInstance::askHolder(const std::vector<std::string>& openFiles) {
  if (serverName_.isEmpty()) return false;  // no socket to ask on
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(1000)) return false;
  // The paths go only to a holder of this user: anyone else's socket here is an impostor.
  auto uid = peerUid(static_cast<int>(socket.socketDescriptor()));
  if (!uid) return fail(uid.error());
  if (*uid != ::geteuid()) {
    return fail("the instance socket " + serverName_.toStdString() + " belongs to user " + std::to_string(*uid));
  }
  QByteArray request;
  for (const std::string& file : openFiles) {
    request += kOpen + QByteArray::fromStdString(file).toPercentEncoding() + '\n';
  }
  socket.write(request + kShow);
  if (!socket.waitForBytesWritten(1000)) return false;
  // The answer is one short line, within the same deadline the holder gives us.
  QElapsedTimer elapsed;
  elapsed.start();
  QByteArray answer;
  while (!answer.contains('\n') && answer.size() <= 16) {
    const qint64 left = kConnectionDeadline.count() - elapsed.elapsed();
    if (left <= 0 || !socket.waitForReadyRead(static_cast<int>(left))) break;
    answer += socket.read(32);
  }
  return answer == kDone;
}

Expected<Role> SingleInstance::claim(std::chrono::milliseconds patience, const std::vector<std::string>& openFiles) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    auto state = lock_.tryAcquire(lockPath_);
    if (!state) return fail(state.error());
    if (*state == InstanceLock::State::Acquired) return Role::Primary;
    auto asked = askHolder(openFiles);
    if (!asked) return fail(asked.error());
    if (*asked) return Role::HandedOver;
    if (std::chrono::steady_clock::now() >= deadline) {
      return fail("another instance holds " + lockPath_ + " but does not answer on " + serverName_.toStdString());
    }
    // The holder is still starting (not serving yet) or is ending (the lock frees up soon).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

Expected<void> SingleInstance::listen(Activate onActivate) {
  if (!lock_.held()) return fail("the instance lock is not held");
  if (server_) return {};
  if (serverName_.isEmpty()) return fail("no socket to listen on");
  onActivate_ = std::move(onActivate);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // Whatever is there was left by a holder that died: we hold the lock now.
  QLocalServer::removeServer(serverName_);
  if (!server_->listen(serverName_)) {
    const std::string why = server_->errorString().toStdString();
    delete server_;
    server_ = nullptr;
    return fail("unable to listen on " + serverName_.toStdString() + ": " + why);
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) serve(socket);
  });
  return {};
}

void SingleInstance::serve(QLocalSocket* socket) {
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  // Only this user's processes may hand us files or bring the pet up.
  auto uid = peerUid(static_cast<int>(socket->socketDescriptor()));
  if (!uid || *uid != ::geteuid()) {
    qCWarning(lcInstance) << "refused a connection from another user";
    socket->abort();
    socket->deleteLater();
    return;
  }
  if (connections_ >= kMaxConnections) {
    qCWarning(lcInstance) << "too many connections at once; refused one";
    socket->abort();
    socket->deleteLater();
    return;
  }
  ++connections_;
  connect(socket, &QObject::destroyed, this, [this] { --connections_; });
  // Everything happens on the event loop: a slow peer only holds its own connection, and not
  // for longer than this.
  auto* deadline = new QTimer(socket);
  deadline->setSingleShot(true);
  connect(deadline, &QTimer::timeout, socket, [socket] {
    qCDebug(lcInstance) << "a connection ran out of time";
    socket->abort();
    socket->deleteLater();
  });
  deadline->start(deadline_);
  auto files = std::make_shared<std::vector<std::string>>();
  connect(socket, &QLocalSocket::readyRead, socket, [this, socket, files] {
    while (socket->canReadLine()) {
      const QByteArray line = socket->readLine(kMaxLine + 1);
      if (!line.endsWith('\n')) return socket->abort();  // longer than any request
      if (line.startsWith(kOpen)) {
        const QByteArray path = QByteArray::fromPercentEncoding(line.mid(5).chopped(1));
        if (!path.isEmpty() && !path.contains('\0') && files->size() < kMaxFiles) files->push_back(path.toStdString());
        continue;
      }
      if (line == kShow) {
        qCDebug(lcInstance) << "another start handed over" << files->size() << "file(s)";
        if (onActivate_) onActivate_(*files);
        socket->write(kDone);
        socket->flush();
      }
      return socket->disconnectFromServer();
    }
    // A peer that floods without a newline gets nothing.
    if (socket->bytesAvailable() > kMaxLine) socket->abort();
  });
}

void SingleInstance::close() {
  if (server_) {
    server_->close();
    delete server_;
    server_ = nullptr;
  }
  lock_.release();
}

}  // namespace tibbly::instance
