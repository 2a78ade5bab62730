#include "shell/instance/single_instance.h"

#include <sys/un.h>

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <thread>

Q_LOGGING_CATEGORY(lcInstance, "tibbly.instance")

namespace tibbly::instance {

namespace {

constexpr char kShow[] = "show\n";
constexpr char kDone[] = "ok\n";

}  // namespace

QString serverNameFor(const std::string& dataDir, const QString& runtimeDir) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(dataDir), QCryptographicHash::Sha256).toHex().left(16);
  const QString file = "tibbly-" + QString::fromLatin1(digest) + ".sock";
  const QString preferred = QDir(runtimeDir).filePath(file);
  if (!runtimeDir.isEmpty() && preferred.toLocal8Bit().size() < static_cast<int>(sizeof(sockaddr_un::sun_path))) {
    return preferred;
  }
  return QDir(QDir::tempPath()).filePath(file);
}

SingleInstance::SingleInstance(std::string lockPath, QString serverName)
    : lockPath_(std::move(lockPath)), serverName_(std::move(serverName)) {}

SingleInstance::~SingleInstance() { close(); }

bool SingleInstance::askHolder() {
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(1000)) return false;
  socket.write(kShow);
  if (!socket.waitForBytesWritten(1000)) return false;
  QByteArray answer;
  while (!answer.contains('\n') && socket.waitForReadyRead(3000)) answer += socket.readAll();
  return answer == kDone;
}

Expected<Role> SingleInstance::claim(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    auto state = lock_.tryAcquire(lockPath_);
    if (!state) return fail(state.error());
    if (*state == InstanceLock::State::Acquired) return Role::Primary;
    if (askHolder()) return Role::HandedOver;
    if (std::chrono::steady_clock::now() >= deadline) {
      return fail("another instance holds " + lockPath_ + " but does not answer on " + serverName_.toStdString());
    }
    // The holder is still starting (not serving yet) or is ending (the lock frees up soon).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

Expected<void> SingleInstance::listen(std::function<void()> onActivate) {
  if (!lock_.held()) return fail("the instance lock is not held");
  if (server_) return {};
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
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (!socket->canReadLine()) {
          // A peer that floods without a newline gets nothing.
          if (socket->bytesAvailable() > 64) socket->abort();
          return;
        }
        const QByteArray line = socket->readLine(64);
        if (line == kShow) {
          qCDebug(lcInstance) << "another start handed over";
          if (onActivate_) onActivate_();
          socket->write(kDone);
          socket->flush();
        }
        socket->disconnectFromServer();
      });
    }
  });
  return {};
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
