// The protection's own lines start the user's event command too, each with its key.

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include "core/core_rig.h"

namespace tesmo {
namespace {

// Checks that the battery-low countdown's start, its cancellation by the mains and the final
// shutdown each run the configured event command. The script appends the event key and unit number
// to the log.
TEST(ProtectionEventCommand, CountdownsAndTheHibernationCallRunTheCommandWithTheirKeys) {
  test::CoreRig rig;
  const QString log = rig.dir.filePath(QStringLiteral("events.log"));
  const QString script = rig.dir.filePath(QStringLiteral("on-event"));
  {
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho \"$TESMO_EVENT $TESMO_UPS\" >> \"$1\"\n");
  }
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The log path becomes the script's first argument, so each run appends a line such as "shutdown
  // 1".
  rig.core->settings.EventCommand = script + QStringLiteral(" ") + log;
  rig.core->StartPolling();

  auto logged = [&] {
    QFile f(log);
    return f.open(QIODevice::ReadOnly)
               ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
               : QStringList();
  };

  // Battery low arms the countdown, the mains end it.
  rig.Status(1, kRunStateBattery, 1 << kBatteryLowBit);
  rig.Status(1, kRunStateBattery, 1 << kBatteryLowBit);
  rig.Status(1, 3);
  // Low again until the countdown runs out.
  for (int s = 0; s <= 32; ++s) {
    rig.Status(1, kRunStateBattery, 1 << kBatteryLowBit);
    rig.core->CountdownTick();
    rig.clock.Advance(1000);
  }
  ASSERT_EQ(rig.Power->Requests, 1);
  const EventCommandRunner& runner = rig.core->EventCommands();
  // The commands run apart from the test, so the log is read only once none is running or waiting,
  // with up to 10 s allowed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return runner.Running() + runner.Waiting() == 0; }, 10000));
  const QStringList events = logged();
  for (const char* key : {"countdown-started 1", "countdown-cancelled 1", "shutdown 1"}) {
    EXPECT_TRUE(events.contains(QLatin1String(key)))
        << key << " in " << events.join(QLatin1Char(',')).toStdString();
  }
  // Started twice: once before the mains came back and once after.
  EXPECT_EQ(events.count(QStringLiteral("countdown-started 1")), 2);
}

}  // namespace
}  // namespace tesmo
