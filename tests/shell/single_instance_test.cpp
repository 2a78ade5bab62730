// One instance per data folder: the lock (a second holder refused, a killed holder's lock taken
// over) and the hand-over of a second start to the running instance over the local socket.
#include "shell/instance/single_instance.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLocalSocket>
#include <QTimer>
#include <atomic>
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
  QString server = serverNameFor(dir.path, QString::fromStdString(dir.path));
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
  const QString a = serverNameFor("/home/a/.local/share/com.tibbly.tibbly", "/run/user/1000");
  const QString b = serverNameFor("/home/b/.local/share/com.tibbly.tibbly", "/run/user/1000");
  EXPECT_TRUE(a.startsWith("/run/user/1000/tibbly-")) << a.toStdString();
  EXPECT_NE(a, b);
  EXPECT_EQ(a, serverNameFor("/home/a/.local/share/com.tibbly.tibbly", "/run/user/1000")) << "stable";
  // A runtime folder too deep for a Unix socket path falls back to the temporary folder.
  const QString deep = serverNameFor("/d", "/" + QString(120, 'x'));
  EXPECT_TRUE(deep.startsWith(QDir::tempPath())) << deep.toStdString();
}

}  // namespace
}  // namespace tibbly::instance
