#include "shell/instance/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSocketNotifier>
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


// Plain Unix stream sockets: QtNetwork is not loaded for this at every start. Each is
// non-blocking, not inherited by what the program starts, and never raises SIGPIPE.
// Where the flags cannot be given at once (macOS), a program starting meanwhile on another
// thread could inherit the socket: none does.
void prepare([[maybe_unused]] int fd) {
#ifndef SOCK_CLOEXEC
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
#endif
#ifdef SO_NOSIGPIPE
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
}

int streamSocket() {
#ifdef SOCK_CLOEXEC
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
#else
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
#endif
  if (fd >= 0) prepare(fd);
  return fd;
}

int acceptOne(int listening) {
#ifdef SOCK_CLOEXEC
  const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
#else
  const int fd = ::accept(listening, nullptr, nullptr);
#endif
  if (fd >= 0) prepare(fd);
  return fd;
}

bool addressOf(const QString& path, sockaddr_un& address) {
  const QByteArray bytes = path.toLocal8Bit();
  if (bytes.isEmpty() || bytes.size() >= static_cast<int>(sizeof address.sun_path)) return false;
  address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

bool fitsSocketPath(const QString& path) {
  sockaddr_un address{};
  return addressOf(path, address);
}

// Waits up to `ms` for `events` on `fd`; false on a timeout or an error.
bool waitFor(int fd, short events, qint64 ms) {
  if (ms <= 0) return false;
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, static_cast<int>(ms));
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && (p.revents & (events | POLLHUP)) != 0;
  }
}

// A peer that went away is an error like any other.
ssize_t sendSome(int fd, const char* data, size_t size) {
#ifdef MSG_NOSIGNAL
  return ::send(fd, data, size, MSG_NOSIGNAL);
#else
  return ::send(fd, data, size, 0);
#endif
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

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
  sockaddr_un address{};
  if (!addressOf(serverName_, address)) return false;
  const FdCloser socket{streamSocket()};
  if (socket.fd < 0) return false;
  if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Nobody listening (yet, or any more), or a full queue: the caller tries again.
    if (errno != EINPROGRESS) return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (!waitFor(socket.fd, POLLOUT, 1000) || ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
        error != 0) {
      return false;
    }
  }
  // The paths go only to a holder of this user: anyone else's socket here is an impostor.
  auto uid = peerUid(socket.fd);
  if (!uid) return fail(uid.error());
  if (*uid != ::geteuid()) {
    return fail("the instance socket " + serverName_.toStdString() + " belongs to user " + std::to_string(*uid));
  }
  QByteArray request;
  for (const std::string& file : openFiles) {
    request += kOpen + QByteArray::fromStdString(file).toPercentEncoding() + '\n';
  }
  request += kShow;
  QElapsedTimer elapsed;
  elapsed.start();
  for (qsizetype sent = 0; sent < request.size();) {
    const ssize_t n = sendSome(socket.fd, request.constData() + sent, static_cast<size_t>(request.size() - sent));
    if (n > 0) {
      sent += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN && waitFor(socket.fd, POLLOUT, 1000 - elapsed.elapsed())) {
      continue;
    } else {
      return false;
    }
  }
  // The answer is one short line, within the same deadline the holder gives us.
  elapsed.restart();
  QByteArray answer;
  while (!answer.contains('\n') && answer.size() <= 16) {
    char buffer[32];
    const ssize_t n = ::read(socket.fd, buffer, sizeof buffer);
    if (n > 0) {
      answer.append(buffer, n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN && waitFor(socket.fd, POLLIN, kConnectionDeadline.count() - elapsed.elapsed())) {
      continue;
    } else {
      break;
    }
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
  sockaddr_un address{};
  if (!addressOf(serverName_, address)) return fail("the socket path " + serverName_.toStdString() + " is too long");
  const int fd = streamSocket();
  if (fd < 0) return fail("unable to make a socket: " + files::osError(errno));
  auto failed = [&](const char* what) -> Expected<void> {
    const std::string why = files::osError(errno);
    ::close(fd);
    return fail("unable to listen on " + serverName_.toStdString() + ": " + what + ": " + why);
  };
  // This user's only, from the moment the file exists (Linux takes the mode from the socket).
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  // Whatever is there was left by a holder that died: we hold the lock now.
  ::unlink(address.sun_path);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return failed("bind");
  if (::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0) return failed("chmod");
  if (::listen(fd, 16) != 0) return failed("listen");
  onActivate_ = std::move(onActivate);
  listening_ = fd;
  server_ = new QObject(this);
  auto* incoming = new QSocketNotifier(fd, QSocketNotifier::Read, server_);
  connect(incoming, &QSocketNotifier::activated, this, [this, incoming] {
    for (;;) {
      const int peer = acceptOne(listening_);
      if (peer >= 0) {
        serve(peer);
        continue;
      }
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // Out of descriptors, say: the connection waits in the queue, and the notice would come
      // back at once for as long. Looked at again in a moment instead.
      qCWarning(lcInstance).noquote() << "unable to accept a connection:" << QString::fromStdString(files::osError(errno));
      incoming->setEnabled(false);
      QTimer::singleShot(200, incoming, [incoming] { incoming->setEnabled(true); });
      return;
    }
  });
  return {};
}

void SingleInstance::serve(int fd) {
  // Only this user's processes may hand us files or bring the pet up.
  auto uid = peerUid(fd);
  if (!uid || *uid != ::geteuid()) {
    qCWarning(lcInstance) << "refused a connection from another user";
    ::close(fd);
    return;
  }
  if (connections_ >= kMaxConnections) {
    qCWarning(lcInstance) << "too many connections at once; refused one";
    ::close(fd);
    return;
  }
  ++connections_;
  // The connection is this object and its children; the socket closes when it goes.
  auto* connection = new QObject(server_);
  auto* readable = new QSocketNotifier(fd, QSocketNotifier::Read, connection);
  connect(connection, &QObject::destroyed, this, [this, readable, fd] {
    readable->setEnabled(false);
    ::close(fd);
    --connections_;
  });
  auto end = [connection, readable] {
    readable->setEnabled(false);
    connection->deleteLater();
  };
  // Everything happens on the event loop: a slow peer only holds its own connection, and not
  // for longer than this.
  auto* deadline = new QTimer(connection);
  deadline->setSingleShot(true);
  connect(deadline, &QTimer::timeout, connection, [end] {
    qCDebug(lcInstance) << "a connection ran out of time";
    end();
  });
  deadline->start(deadline_);
  auto received = std::make_shared<QByteArray>();
  auto files = std::make_shared<std::vector<std::string>>();
  connect(readable, &QSocketNotifier::activated, connection, [this, fd, end, received, files] {
    char buffer[4096];
    bool ended = false;  // by the peer: what it sent before still counts
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        received->append(buffer, n);
        if (received->size() > 4 * kMaxLine) break;  // looked at below; no more is needed
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n < 0) return end();  // the socket failed
      ended = true;
      break;
    }
    // Taken off the front once, after the loop: a buffer of many short lines costs its length.
    qsizetype start = 0;
    for (qsizetype newline; (newline = received->indexOf('\n', start)) >= 0; start = newline + 1) {
      const QByteArray line = received->mid(start, newline + 1 - start);
      if (line.size() > kMaxLine) return end();  // longer than any request
      if (line.startsWith(kOpen)) {
        const QByteArray path = QByteArray::fromPercentEncoding(line.mid(5).chopped(1));
        if (!path.isEmpty() && !path.contains('\0') && files->size() < kMaxFiles) files->push_back(path.toStdString());
        continue;
      }
      if (line == kShow) {
        qCDebug(lcInstance) << "another start handed over" << files->size() << "file(s)";
        if (onActivate_) onActivate_(*files);
        (void)sendSome(fd, kDone, sizeof kDone - 1);
      }
      return end();
    }
    received->remove(0, start);
    // A peer that floods without a newline gets nothing.
    if (ended || received->size() > kMaxLine) end();
  });
}

void SingleInstance::close() {
  if (server_) {
    delete server_;  // every connection with it
    server_ = nullptr;
    ::close(listening_);
    listening_ = -1;
    // Gone with the server, as the next start would remove it anyway.
    ::unlink(serverName_.toLocal8Bit().constData());
  }
  lock_.release();
}

}  // namespace tibbly::instance
