#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/single_instance.h"
#include "config/env_guard.h"

namespace tesmo {
namespace {

using test::EnvGuard;

// A key of its own, so a monitor running on this machine is never disturbed.
QString TestKey() {
  return QStringLiteral("Tesmo test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

mode_t ModeOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode;
}

bool IsSocket(const QString& path) { return S_ISSOCK(ModeOf(path)); }

// A raw client of the socket: connects and, unless told otherwise, sends nothing.
int ConnectTo(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray p = QFile::encodeName(path);
  std::memcpy(address.sun_path, p.constData(), static_cast<std::size_t>(p.size()));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A socket file nobody listens on, as a copy that was killed leaves it.
bool LeaveDeadSocket(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray p = QFile::encodeName(path);
  std::memcpy(address.sun_path, p.constData(), static_cast<std::size_t>(p.size()));
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  QTemporaryDir dir;  // mode 0700, like the runtime directory
  QString key = TestKey();
  SingleInstanceLimits fast{/*MaxConnections=*/4, /*ConnectionTimeoutMs=*/100, /*RetryMs=*/20,
                            /*WatchMs=*/20, /*ConnectTimeoutMs=*/500};
};

TEST_F(SingleInstanceTest, SecondCopyStepsBackAndAsksTheFirstToComeForward) {
  SingleInstance first(key, dir.path(), fast);
  ASSERT_TRUE(first.Claim());
  EXPECT_TRUE(first.IsListening());
  EXPECT_TRUE(first.ServerName().startsWith(dir.path() + QLatin1Char('/')));
  EXPECT_TRUE(IsSocket(first.ServerName()));
  QSignalSpy raised(&first, &SingleInstance::RaiseRequested);

  // Every further start steps back and asks again.
  for (int start = 1; start <= 2; ++start) {
    SingleInstance next(key, dir.path(), fast);
    EXPECT_EQ(next.ServerName(), first.ServerName());
    EXPECT_FALSE(next.Claim());
    EXPECT_TRUE(QTest::qWaitFor([&] { return raised.count() == start; }, 5000)) << start;
  }
  // Another title is another program.
  SingleInstance other(TestKey(), dir.path(), fast);
  EXPECT_TRUE(other.Claim());
}

TEST_F(SingleInstanceTest, NameIsFreeOnceTheFirstCopyHasGoneOrDied) {
  QString path;
  {
    SingleInstance first(key, dir.path(), fast);
    ASSERT_TRUE(first.Claim());
    path = first.ServerName();
  }
  EXPECT_FALSE(QFileInfo::exists(path));  // an orderly end removes the socket

  // A socket left behind by a copy that was killed: nobody answers there, so it is taken.
  ASSERT_TRUE(LeaveDeadSocket(path));
  SingleInstance next(key, dir.path(), fast);
  EXPECT_TRUE(next.Claim());
  EXPECT_TRUE(next.IsListening());
  SingleInstance third(key, dir.path(), fast);
  EXPECT_FALSE(third.Claim());
}

TEST_F(SingleInstanceTest, SocketGoesToThePrivateRuntimeDirectoryOrToOneOfOurOwn) {
  const QString uid = QString::number(::geteuid());
  const QString tmp = dir.filePath(QStringLiteral("tmp"));
  const QString own = tmp + QStringLiteral("/tesmo-") + uid;
  const QString runtime = dir.filePath(QStringLiteral("runtime"));
  struct Case {
    const char* name;
    QString xdg;                    // XDG_RUNTIME_DIR; empty = unset
    mode_t runtimeMode;             // of the runtime directory
    std::function<void()> prepare;  // what lies in the temporary directory beforehand
    QString expected;               // empty = no trusted directory
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"private runtime directory", runtime, 0700, {}, runtime},
      {"runtime directory others may enter", runtime, 0755, {}, own},
      {"runtime directory others may write", runtime, 0777, {}, own},
      {"no runtime directory", QString(), 0700, {}, own},
      {"a relative runtime directory", QStringLiteral("runtime"), 0700, {}, own},
      {"our own directory left too open is closed again", QString(), 0700,
       [&] { QDir().mkpath(own); ::chmod(QFile::encodeName(own).constData(), 0755); }, own},
      {"a link in place of our own directory", QString(), 0700,
       [&] { QDir().mkpath(runtime); QFile::link(runtime, own); }, QString()},
      {"a file in place of our own directory", QString(), 0700,
       [&] { QFile f(own); (void)f.open(QIODevice::WriteOnly); }, QString()},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(runtime).removeRecursively();
    QDir(tmp).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(tmp));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ::chmod(QFile::encodeName(runtime).constData(), c.runtimeMode);
    if (c.prepare) c.prepare();
    EnvGuard xdg("XDG_RUNTIME_DIR", c.xdg);
    EnvGuard tmpdir("TMPDIR", tmp);

    const QString chosen = SingleInstanceDirectory();
    EXPECT_EQ(chosen, c.expected);
    if (!chosen.isEmpty()) {
      EXPECT_EQ(ModeOf(chosen) & 0777, 0700u);
    }

    // Without a trusted directory the program runs unguarded rather than not at all.
    SingleInstance instance(key);
    EXPECT_EQ(instance.ServerName().isEmpty(), c.expected.isEmpty());
    EXPECT_TRUE(instance.Claim());
    EXPECT_EQ(instance.IsListening(), !c.expected.isEmpty());
  }

  if (::geteuid() == 0) {
    // Our own directory owned by someone else is someone else's.
    QDir(tmp).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(own));
    ::chmod(QFile::encodeName(own).constData(), 0700);
    ASSERT_EQ(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
    EnvGuard xdg("XDG_RUNTIME_DIR");
    EnvGuard tmpdir("TMPDIR", tmp);
    EXPECT_EQ(SingleInstanceDirectory(), QString());
  }
}

TEST_F(SingleInstanceTest, ListenerOfAnotherUserDoesNotStopTheStart) {
  if (::geteuid() != 0) GTEST_SKIP() << "listening as another user needs root";
  // The directory has to let the other user in; only a test can name such a directory.
  ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
  SingleInstance instance(key, dir.path(), fast);
  const QByteArray path = QFile::encodeName(instance.ServerName());

  int ready[2];
  int stop[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(stop), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only plain system calls between fork and _exit.
    ::close(ready[0]);
    ::close(stop[1]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0)
      ::_exit(3);
    char c = 1;
    if (::write(ready[1], &c, 1) != 1) ::_exit(4);
    (void)::read(stop[0], &c, 1);  // until the parent closes its end
    ::unlink(path.constData());
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(stop[0]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);

  // Someone else answers where only a copy of ours may: start normally, unguarded.
  EXPECT_TRUE(instance.Claim());
  EXPECT_FALSE(instance.IsListening());

  ::close(stop[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(SingleInstanceTest, IdlePeersAreCappedAndTimedOutAndTheNextCopyIsStillHeard) {
  SingleInstanceLimits limits = fast;
  limits.MaxConnections = 2;
  SingleInstance first(key, dir.path(), limits);
  ASSERT_TRUE(first.Claim());
  QSignalSpy raised(&first, &SingleInstance::RaiseRequested);

  // Five peers that connect and say nothing.
  std::vector<int> idle;
  for (int i = 0; i < 5; ++i) idle.push_back(ConnectTo(first.ServerName()));
  for (int fd : idle) ASSERT_GE(fd, 0);
  int most = 0;
  auto watch = [&] {
    most = std::max(most, first.ConnectionCount());
    return false;
  };
  (void)QTest::qWaitFor(watch, 50);
  EXPECT_EQ(first.ConnectionCount(), 2);

  // A real second copy still gets through once the silent ones have timed out.
  SingleInstance second(key, dir.path(), limits);
  EXPECT_FALSE(second.Claim());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        watch();
        return raised.count() == 1;
      },
      5000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        watch();
        return first.ConnectionCount() == 0;
      },
      5000));
  EXPECT_LE(most, 2);
  for (int fd : idle) ::close(fd);
}

TEST_F(SingleInstanceTest, RunningOutOfDescriptorsPausesAcceptingButNeverEndsListening) {
  SingleInstance first(key, dir.path(), fast);
  ASSERT_TRUE(first.Claim());
  const QString path = first.ServerName();
  QSignalSpy raised(&first, &SingleInstance::RaiseRequested);

  // Use up every descriptor under a lowered limit, keeping one for the client.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> fillers;
  for (int fd; (fd = ::dup(0)) >= 0;) fillers.push_back(fd);
  ASSERT_FALSE(fillers.empty());
  ::close(fillers.back());
  fillers.pop_back();
  const int client = ConnectTo(path);
  ASSERT_GE(client, 0);
  ASSERT_EQ(::write(client, "raise\n", 6), 6);

  // The accept fails for want of a descriptor, again and again while none is free.
  QTest::qWait(100);
  const bool stillListening = first.IsListening();
  const bool fileThere = IsSocket(path);

  for (int fd : fillers) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(stillListening);
  EXPECT_TRUE(fileThere);

  // With descriptors back the waiting peer is heard, and later copies too.
  EXPECT_TRUE(QTest::qWaitFor([&] { return raised.count() == 1; }, 5000));
  ::close(client);
  SingleInstance second(key, dir.path(), fast);
  EXPECT_FALSE(second.Claim());
  EXPECT_TRUE(QTest::qWaitFor([&] { return raised.count() == 2; }, 5000));
}

TEST_F(SingleInstanceTest, SocketFileThatWentAwayIsMadeAgain) {
  SingleInstance first(key, dir.path(), fast);
  ASSERT_TRUE(first.Claim());
  const QString path = first.ServerName();
  ASSERT_TRUE(QFile::remove(path));  // a cleaner of the temporary directory
  EXPECT_TRUE(QTest::qWaitFor([&] { return IsSocket(path); }, 5000));

  QSignalSpy raised(&first, &SingleInstance::RaiseRequested);
  SingleInstance second(key, dir.path(), fast);
  EXPECT_FALSE(second.Claim());
  EXPECT_TRUE(QTest::qWaitFor([&] { return raised.count() == 1; }, 5000));
}

}  // namespace
}  // namespace tesmo
