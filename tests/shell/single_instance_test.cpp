// One instance per data folder: the lock (a second holder refused, a killed holder's lock taken
// over) and the hand-over of a second start to the running instance over the local socket.
#include "shell/instance/single_instance.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/support/qt_wait.h"

namespace tibbly::instance {
namespace {

using namespace std::chrono_literals;

struct TempDir {
  QTemporaryDir dir;
  std::string path = dir.path().toStdString();
};

TEST(InstanceLock, OneHolderAtATimeAndAKilledHoldersLockIsTakenOver) {
  TempDir dir;
  const std::string path = dir.path + "/.tibbly-instance.lock";
  {
    InstanceLock first;
    InstanceLock second;
    ASSERT_EQ(*first.tryAcquire(path), InstanceLock::State::Acquired);
    EXPECT_EQ(*second.tryAcquire(path), InstanceLock::State::HeldElsewhere);
    first.release();
    EXPECT_EQ(*second.tryAcquire(path), InstanceLock::State::Acquired) << "released means free";
  }

  // A holder killed with SIGKILL never cleans up: its file stays, its lock does not.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls after fork() in a threaded process: take the lock as InstanceLock does.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const bool ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    (void)!::write(ready[1], ok ? "y" : "n", 1);
    for (;;) ::pause();
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  InstanceLock mine;
  EXPECT_EQ(*mine.tryAcquire(path), InstanceLock::State::HeldElsewhere) << "the child holds it";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path))) << "the stale file is still there";
  EXPECT_EQ(*mine.tryAcquire(path), InstanceLock::State::Acquired);
}

TEST(InstanceLock, UnusableFolderIsAnErrorNotAHolder) {
  TempDir dir;
  InstanceLock lock;
  auto r = lock.tryAcquire(dir.path + "/missing/folder/.lock");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("unable to open " + dir.path + "/missing/folder/.lock: No such file or directory"),
            std::string::npos)
      << r.error();
}

struct HandOver : ::testing::Test {
  TempDir dir;
  std::string lockPath = dir.path + "/.tibbly-instance.lock";
  QString server = *serverNameFor(dir.path, QString::fromStdString(dir.path));
};

// The second start blocks in claim(), so it runs on its own thread while this one serves.
Expected<Role> claimOnThread(const std::string& lockPath, const QString& server, std::chrono::milliseconds patience,
                             const std::vector<std::string>& files = {},
                             const std::function<bool()>& serving = [] { return true; }) {
  std::atomic<bool> done{false};
  Expected<Role> result = fail("not run");
  std::thread second([&] {
    SingleInstance other(lockPath, server);
    result = other.claim(patience, files);
    done = true;
  });
  test::processEventsUntil([&] { return done.load() && serving(); }, 20000);
  second.join();
  return result;
}

TEST_F(HandOver, SecondStartAsksTheFirstToShowAndIsToldToEnd) {
  SingleInstance first(lockPath, server);
  ASSERT_EQ(*first.claim(1s), Role::Primary);
  int shown = 0;
  ASSERT_TRUE(first.listen([&](const auto&) { ++shown; }).ok());
  for (int start = 1; start <= 2; ++start) {
    auto role = claimOnThread(lockPath, server, 5s);
    ASSERT_TRUE(role.ok()) << role.error();
    EXPECT_EQ(*role, Role::HandedOver);
    EXPECT_EQ(shown, start);
  }
}

// Paths reach the holder byte for byte, whatever they contain; each start's files only its own.
TEST_F(HandOver, FilesToOpenReachTheHolderIntact) {
  SingleInstance first(lockPath, server);
  ASSERT_EQ(*first.claim(1s), Role::Primary);
  std::vector<std::vector<std::string>> received;
  ASSERT_TRUE(first.listen([&](const std::vector<std::string>& files) { received.push_back(files); }).ok());
  const std::vector<std::string> odd = {"/tmp/a b/pet.tibbly", "/tmp/line\nbreak.tibbly", "/tmp/ümlaut 猫 %41+.tibbly",
                                        "/" + std::string(3000, 'x') + ".tibbly"};
  ASSERT_EQ(*claimOnThread(lockPath, server, 5s, odd), Role::HandedOver);
  ASSERT_EQ(*claimOnThread(lockPath, server, 5s), Role::HandedOver);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], odd);
  EXPECT_TRUE(received[1].empty());
}

// A local peer that never ends its line, or sends nonsense, is dropped without activating.
TEST_F(HandOver, MalformedRequestsActivateNothing) {
  SingleInstance first(lockPath, server);
  ASSERT_EQ(*first.claim(1s), Role::Primary);
  int shown = 0;
  ASSERT_TRUE(first.listen([&](const auto&) { ++shown; }).ok());
  for (const QByteArray& request : {QByteArray(20000, 'o'), QByteArray("hello\nshow\n"),
                                    QByteArray("open ") + QByteArray(17000, 'p') + "\nshow\n"}) {
    std::atomic<bool> closed{false};
    std::thread peer([&] {
      QLocalSocket socket;
      socket.connectToServer(server);
      if (!socket.waitForConnected(2000)) return;
      socket.write(request);
      socket.waitForBytesWritten(2000);
      socket.waitForDisconnected(5000);
      closed = true;
    });
    test::processEventsUntil([&] { return closed.load(); }, 10000);
    peer.join();
    EXPECT_TRUE(closed) << "the peer was not let go";
  }
  EXPECT_EQ(shown, 0);
}

// A start that sends its whole request and closes its side at once is still heard and answered.
TEST_F(HandOver, ARequestWhoseSenderStopsWritingIsStillServed) {
  SingleInstance first(lockPath, server);
  ASSERT_EQ(*first.claim(1s), Role::Primary);
  std::vector<std::vector<std::string>> received;
  ASSERT_TRUE(first.listen([&](const std::vector<std::string>& files) { received.push_back(files); }).ok());
  std::atomic<bool> done{false};
  std::string answer;
  std::thread peer([&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = server.toLocal8Bit();
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      const std::string request = "open %2Ftmp%2Fa.tibbly\nshow\n";
      if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        ::shutdown(fd, SHUT_WR);
        char buffer[16];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
      }
    }
    ::close(fd);
    done = true;
  });
  test::processEventsUntil([&] { return done.load(); }, 10000);
  peer.join();
  EXPECT_EQ(answer, "ok\n");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], std::vector<std::string>{"/tmp/a.tibbly"});
}

TEST_F(HandOver, HolderThatDoesNotServeYetIsWaitedForThenTheErrorNamesIt) {
  SingleInstance first(lockPath, server);
  ASSERT_EQ(*first.claim(1s), Role::Primary);
  auto role = claimOnThread(lockPath, server, 300ms);
  ASSERT_FALSE(role.ok());
  EXPECT_EQ(role.error(), "another instance holds " + lockPath + " but does not answer on " + server.toStdString());

  // Serving a moment later, within the patience of the next start, is soon enough.
  int shown = 0;
  QTimer::singleShot(300, [&] { ASSERT_TRUE(first.listen([&](const auto&) { ++shown; }).ok()); });
  role = claimOnThread(lockPath, server, 10s);
  ASSERT_TRUE(role.ok()) << role.error();
  EXPECT_EQ(*role, Role::HandedOver);
  EXPECT_EQ(shown, 1);
}

TEST_F(HandOver, AfterTheHolderEndsTheNextStartIsPrimaryDespiteTheLeftoverSocket) {
  auto first = std::make_unique<SingleInstance>(lockPath, server);
  ASSERT_EQ(*first->claim(1s), Role::Primary);
  ASSERT_TRUE(first->listen([](const auto&) {}).ok());
  // A dead holder leaves its socket file behind; simulate by creating one after close.
  first->close();
  QFile leftover(server);
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();
  SingleInstance next(lockPath, server);
  ASSERT_EQ(*next.claim(1s), Role::Primary);
  EXPECT_TRUE(next.listen([](const auto&) {}).ok()) << "the leftover socket file is replaced";
}

TEST(ServerName, ShortPrivatePathPerDataFolder) {
  const QString a = *serverNameFor("/home/a/.local/share/com.tibbly.tibbly", "/run/user/1000");
  const QString b = *serverNameFor("/home/b/.local/share/com.tibbly.tibbly", "/run/user/1000");
  EXPECT_TRUE(a.startsWith("/run/user/1000/tibbly-")) << a.toStdString();
  EXPECT_NE(a, b);
  EXPECT_EQ(a, *serverNameFor("/home/a/.local/share/com.tibbly.tibbly", "/run/user/1000")) << "stable";
}

// A runtime folder too deep for a socket path: the socket goes into a folder of this user's own,
// 0700, below the temporary folder. One that someone else made first is refused, not used.
TEST(ServerName, TooLongARuntimePathUsesAPrivateFolderWhoseOwnerIsChecked) {
  TempDir tmp;
  const QByteArray oldTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QByteArray::fromStdString(tmp.path));
  const QString deepRuntime = "/" + QString(120, 'x');
  auto deep = serverNameFor("/d", deepRuntime);
  ASSERT_TRUE(deep.ok()) << deep.error();
  const std::string folder = tmp.path + "/tibbly-" + std::to_string(::geteuid());
  EXPECT_EQ(deep->toStdString(), folder + "/" + QFileInfo(*deep).fileName().toStdString());
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(*serverNameFor("/d", deepRuntime), *deep) << "the next start finds the same name";

  // Served there, a second start reaches the first.
  SingleInstance first(tmp.path + "/.lock", *deep);
  ASSERT_EQ(*first.claim(1s), Role::Primary);
  ASSERT_TRUE(first.listen([](const auto&) {}).ok());
  auto role = claimOnThread(tmp.path + "/.lock", *deep, 5s);
  ASSERT_TRUE(role.ok()) << role.error();
  EXPECT_EQ(*role, Role::HandedOver);
  first.close();

  // Opened up to others, replaced by a link, or a plain file: refused.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  auto open = serverNameFor("/d", deepRuntime);
  ASSERT_FALSE(open.ok());
  EXPECT_EQ(open.error(), folder + " is open to other users");
  std::filesystem::remove_all(folder);
  ASSERT_EQ(::symlink(tmp.path.c_str(), folder.c_str()), 0);
  EXPECT_EQ(serverNameFor("/d", deepRuntime).error(), folder + " is not a folder");
  ASSERT_EQ(::unlink(folder.c_str()), 0);
  if (::geteuid() == 0) {
    // Made by another user (root can play that user here).
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(serverNameFor("/d", deepRuntime).error(), folder + " belongs to another user");
  }
  if (oldTmp.isNull()) {
    qunsetenv("TMPDIR");
  } else {
    qputenv("TMPDIR", oldTmp);
  }
}

// A peer that connects and then says nothing is let go at the deadline; meanwhile the holder's
// event loop goes on, and other starts are served.
TEST_F(HandOver, ASlowPeerIsDroppedAtTheDeadlineWithoutHoldingUpOthers) {
  SingleInstance first(lockPath, server);
  ASSERT_EQ(*first.claim(1s), Role::Primary);
  first.setConnectionDeadline(500ms);
  int shown = 0;
  ASSERT_TRUE(first.listen([&](const auto&) { ++shown; }).ok());
  QLocalSocket slow;
  slow.connectToServer(server);
  ASSERT_TRUE(slow.waitForConnected(2000));
  slow.write("open /tmp/a.tibbly\n");  // and never "show"
  slow.flush();
  ASSERT_TRUE(test::processEventsUntil([&] { return first.openConnections() == 1; }));
  // Another start meanwhile is served at once.
  ASSERT_EQ(*claimOnThread(lockPath, server, 5s), Role::HandedOver);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(test::processEventsUntil([&] { return slow.state() == QLocalSocket::UnconnectedState; }, 10000))
      << "the slow peer was never let go";
  EXPECT_TRUE(test::processEventsUntil([&] { return first.openConnections() == 0; }));
  EXPECT_EQ(shown, 1) << "the slow peer activated nothing";
}

// Connections beyond the cap are closed at once; those within it, and later ones, are served.
TEST_F(HandOver, TooManyConnectionsAtOnceAreRefused) {
  SingleInstance first(lockPath, server);
  ASSERT_EQ(*first.claim(1s), Role::Primary);
  first.setConnectionDeadline(60s);
  int shown = 0;
  ASSERT_TRUE(first.listen([&](const auto&) { ++shown; }).ok());
  std::vector<std::unique_ptr<QLocalSocket>> idle;
  for (int i = 0; i < kMaxConnections + 3; ++i) {
    idle.push_back(std::make_unique<QLocalSocket>());
    idle.back()->connectToServer(server);
    ASSERT_TRUE(idle.back()->waitForConnected(2000));
  }
  ASSERT_TRUE(test::processEventsUntil([&] {
    return std::count_if(idle.begin(), idle.end(), [](const auto& s) {
             return s->state() == QLocalSocket::UnconnectedState;
           }) == 3;
  })) << "the connections over the cap stay";
  EXPECT_EQ(first.openConnections(), kMaxConnections);
  // Those under the cap are still served.
  idle.front()->write("show\n");
  ASSERT_TRUE(test::processEventsUntil([&] { return shown == 1; }));
  idle.clear();
  ASSERT_TRUE(test::processEventsUntil([&] { return first.openConnections() == 0; }));
  ASSERT_EQ(*claimOnThread(lockPath, server, 5s), Role::HandedOver);
  EXPECT_EQ(shown, 2);
}

// The peer's user comes from the kernel, for either end of a connection.
TEST(PeerCredentials, TheKernelNamesThePeersUser) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_EQ(*peerUid(pair[0]), ::geteuid());
  EXPECT_EQ(*peerUid(pair[1]), ::geteuid());
  ::close(pair[0]);
  ::close(pair[1]);
  EXPECT_FALSE(peerUid(-1).ok());
  if (::geteuid() != 0) GTEST_SKIP() << "another user's peer needs root to set up";
  // A socket made by a process running as another user.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pair[0]);
    if (::setuid(65534) != 0) ::_exit(1);
    int theirs[2];
    // The child's new socket pair is made as user 65534; it hands one end over.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, theirs) != 0) ::_exit(1);
    char byte = 'x';
    iovec io{&byte, 1};
    char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &theirs[1], sizeof(int));
    ::_exit(::sendmsg(pair[1], &msg, 0) == 1 ? 0 : 1);
  }
  ::close(pair[1]);
  char byte = 0;
  iovec io{&byte, 1};
  char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ASSERT_EQ(::recvmsg(pair[0], &msg, 0), 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(status, 0);
  int received = -1;
  std::memcpy(&received, CMSG_DATA(CMSG_FIRSTHDR(&msg)), sizeof(int));
  // This end's peer is the child's other end, whose owner is user 65534.
  EXPECT_EQ(*peerUid(received), 65534u);
  ::close(received);
  ::close(pair[0]);
}

}  // namespace
}  // namespace tibbly::instance
