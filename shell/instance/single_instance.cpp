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

// One request per line: any number of "open <percent-encoded path>", then "show"; the answer is "ok".
constexpr char kShow[] = "show\n";
constexpr char kOpen[] = "open ";
constexpr char kDone[] = "ok\n";
constexpr qint64 kMaxLine = 16 * 1024;  // a long path, percent-encoded
constexpr int kMaxFiles = 64;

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

bool SingleInstance::askHolder(const std::vector<std::string>& openFiles) {
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(1000)) return false;
  QByteArray request;
  for (const std::string& file : openFiles) {
    request += kOpen + QByteArray::fromStdString(file).toPercentEncoding() + '\n';
  }
  socket.write(request + kShow);
  if (!socket.waitForBytesWritten(1000)) return false;
  QByteArray answer;
  while (!answer.contains('\n') && socket.waitForReadyRead(3000)) answer += socket.readAll();
  return answer == kDone;
}

Expected<Role> SingleInstance::claim(std::chrono::milliseconds patience, const std::vector<std::string>& openFiles) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    auto state = lock_.tryAcquire(lockPath_);
    if (!state) return fail(state.error());
    if (*state == InstanceLock::State::Acquired) return Role::Primary;
    if (askHolder(openFiles)) return Role::HandedOver;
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
