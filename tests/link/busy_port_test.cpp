// A port held by another program (the service) at start: the desktop program tries it again
// every 10 s without asking anybody, polls nobody meanwhile, and starts polling as soon as it
// opens.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryFile>

#include <sys/file.h>
#include <unistd.h>

#include "link/link_rig.h"
#include "link/serial_link.h"

namespace tesmo {
namespace {

using test::LinkRig;
using Kind = PortOpenFailure::Kind;

TEST(BusyPortTest, OnlyABusyPortIsWaitedForAndOnlyWhenAsked) {
  struct Case {
    const char* name;
    Kind failure;
    bool retry;
    bool waits;
  };
  const Case cases[] = {
      {"busy, desktop", Kind::Busy, true, true},
      {"busy, service", Kind::Busy, false, false},
      {"missing device, desktop", Kind::NoSuchDevice, true, false},
      {"permission, desktop", Kind::PermissionDenied, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.line.OpenSucceeds = false;
    rig.line.FailWith = c.failure;
    rig.core.Port().SetRetryBusyPort(c.retry);
    rig.Start();
    EXPECT_EQ(rig.core.Port().WaitingForBusyPort(), c.waits);
    // The user is asked for another port unless the port is only busy.
    EXPECT_EQ(rig.screen.Count(QStringLiteral("parameters")), c.waits ? 0 : 1);
    rig.RunFor(35000);
    EXPECT_EQ(rig.line.OpenCalls, c.waits ? 4 : 1);  // at 0, 10, 20 and 30 s
    if (c.waits) {
      EXPECT_EQ(rig.line.Dropped, 0) << "nobody is polled on a port that is not open";
      EXPECT_EQ(rig.ports.Count(QStringLiteral("mode 11")), 0);
      EXPECT_EQ(rig.ports.Count(QStringLiteral("comm off")), 0);
    } else {
      EXPECT_GT(rig.line.Dropped, 0);  // the poll cycle runs as it always did
    }
  }
}

TEST(BusyPortTest, PollingStartsOnTheTickThePortOpens) {
  LinkRig rig;
  rig.line.OpenSucceeds = false;
  rig.line.FailWith = Kind::Busy;
  rig.Answering[1] = true;
  int told = 0;
  rig.core.Port().SetRetryBusyPort(true);
  rig.core.Port().SetBusyPortListener([&told] { ++told; });
  rig.Start();
  EXPECT_EQ(told, 1);
  rig.RunFor(15000);  // one more try, failed
  EXPECT_EQ(told, 2);
  EXPECT_TRUE(rig.Sent.empty());

  rig.line.OpenSucceeds = true;  // the service stopped
  const qint64 freed = rig.Now();
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.Sent.empty(); }, 10000));
  EXPECT_LE(rig.Now() - freed, 10000);
  EXPECT_EQ(rig.Sent.front().Label, "machine 1");
  EXPECT_FALSE(rig.core.Port().WaitingForBusyPort());
  EXPECT_EQ(told, 3);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.InContact(1); }, 20000));
  EXPECT_EQ(rig.line.OpenCalls, 3);
}

TEST(BusyPortTest, APortTakenWhileLostIsWaitedForAndNewSettingsEndTheWait) {
  LinkRig rig;
  rig.Answering[1] = true;
  rig.core.Port().SetRetryBusyPort(true);
  rig.Start();
  ASSERT_TRUE(rig.RunUntil([&] { return rig.InContact(1); }, 20000));
  // The device goes away and another program has it when it comes back.
  rig.line.LoseDevice();
  rig.line.OpenSucceeds = false;
  rig.line.FailWith = Kind::Busy;
  ASSERT_TRUE(rig.RunUntil([&] { return rig.core.Port().WaitingForBusyPort(); }, 60000));
  const int opens = rig.line.OpenCalls;
  rig.RunFor(9000);
  EXPECT_EQ(rig.line.OpenCalls, opens);  // not before 10 s

  rig.line.OpenSucceeds = true;  // the user picked another port
  EXPECT_TRUE(rig.core.ApplyPortSettings());
  EXPECT_FALSE(rig.core.Port().WaitingForBusyPort());
}

TEST(PortHolderTest, NamesTheProgramHoldingTheLock) {
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  EXPECT_TRUE(PortHolder(file.fileName()).isEmpty());
  ASSERT_EQ(::flock(file.handle(), LOCK_EX | LOCK_NB), 0);
  QFile comm(QStringLiteral("/proc/self/comm"));
  ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
  const QString name = QString::fromLocal8Bit(comm.readAll().trimmed());
  EXPECT_EQ(PortHolder(file.fileName()), QStringLiteral("%1 (pid %2)").arg(name).arg(::getpid()));
  EXPECT_EQ(PortOpenFailureText({Kind::Busy, QStringLiteral("/dev/ttyS0"), QStringLiteral("x"),
                                 QStringLiteral("tesmod (pid 9)")},
                                false),
            QStringLiteral("/dev/ttyS0 is in use by tesmod (pid 9) (x)."));
  EXPECT_TRUE(PortHolder(QStringLiteral("/nonexistent/device")).isEmpty());
}

}  // namespace
}  // namespace tesmo
