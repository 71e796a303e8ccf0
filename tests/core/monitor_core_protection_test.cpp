// Protection inside the monitor's core: a loss of contact reported by the poll cycle or by
// a "no connect" answer reaches the countdowns with the unit's last answer still in its
// snapshot, the countdown timer drives them, and waking up from sleep drops them.

#include <gtest/gtest.h>

#include <QTest>

#include "core_rig.h"
#include "events/event_texts.h"
#include "state/status_texts.h"

namespace tesmo {
namespace {

constexpr int kLowWord = 1 << kBatteryLowBit;

class MonitorCoreProtectionTest : public ::testing::Test, protected test::CoreRig {};

TEST_F(MonitorCoreProtectionTest, EitherWayOfLosingAUnitOnBatteryArmsWithAnEventLine) {
  struct Case {
    const char* name;
    bool byGiveUp;
    bool chinese;
    const char* line;
  };
  const Case cases[] = {
      {"give-up", true, false,
       "UPS 2   Contact lost while on battery; the computer will hibernate in 0.5 minutes"},
      {"no connect", false, true, "UPS 2   电池供电时通讯中断，计算机将在0.5分钟后休眠"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core->settings.Language = c.chinese;
    Status(2, kRunStateBattery);
    views.Lines.clear();
    if (c.byGiveUp)
      GiveUp(2);
    else
      Status(2, kRunStateNotConnected);
    EXPECT_TRUE(LostArmed(2));
    EXPECT_EQ(notices.Ups(NoticeWindow::LostOnBattery), QStringLiteral("UPS 2"));
    EXPECT_EQ(notices.Living(NoticeWindow::LostOnBattery), QStringLiteral("0.5"));
    ASSERT_EQ(views.Lines.size(), 2) << views.Lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(views.Lines[0].endsWith(CommunicationText(false, c.chinese)));
    EXPECT_TRUE(views.Lines[1].endsWith(QString::fromUtf8(c.line))) << views.Lines[1].toStdString();
    EXPECT_TRUE(
        views.Lines[1].startsWith(clock.Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))))
        << views.Lines[1].toStdString() << " at " << clock.Now().toString().toStdString();

    // It answers again off battery: the countdown ends.
    notices.Showing[NoticeWindow::LostOnBattery] = true;
    Status(2, 3);
    EXPECT_FALSE(LostArmed(2));
    EXPECT_FALSE(notices.IsShowing(NoticeWindow::LostOnBattery));
    notices.LivingTime.clear();
  }
  EXPECT_EQ(Power->Requests, 0);
}

TEST_F(MonitorCoreProtectionTest, NoCountdownWhenTheLastAnswerWasOnMainsOrTheRuleIsOff) {
  Status(1, 3);
  GiveUp(1);
  EXPECT_FALSE(LostArmed(1));
  core->settings.bLostOnBattery = false;
  Status(1, kRunStateBattery);
  views.Lines.clear();
  GiveUp(1);
  EXPECT_FALSE(LostArmed(1));
  EXPECT_EQ(views.Lines.size(), 1);  // only the loss itself
  EXPECT_TRUE(notices.Calls.isEmpty());
}

TEST_F(MonitorCoreProtectionTest, CountdownTimerBringsTheSilentUnitsCountdownToItsEnd) {
  EXPECT_EQ(core->CountdownTimer.interval(), 1000);
  EXPECT_EQ(core->CountdownTimer.timerType(), Qt::PreciseTimer);
  Status(3, kRunStateBattery, kLowWord);
  GiveUp(3);
  clock.Advance(30 * 1000);
  // The core's own timer, run fast, does what its one-second ticks do.
  core->CountdownTimer.start(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Power->Requests > 0; }, 2000));
  core->CountdownTimer.stop();
  EXPECT_EQ(Power->Requests, 1);
}

TEST_F(MonitorCoreProtectionTest, WakingUpDropsTheCountdowns) {
  Status(1, kRunStateBattery, kLowWord);
  Status(2, kRunStateBattery);
  GiveUp(2);
  core->dormancy.BatteryLowCancelled = true;
  ASSERT_TRUE(core->dormancy.CountdownState[1].BatteryLowArmed && LostArmed(2));
  core->ResumedFromSleep();
  EXPECT_FALSE(core->dormancy.CountdownState[1].BatteryLowArmed);
  EXPECT_FALSE(LostArmed(2));
  EXPECT_FALSE(core->dormancy.BatteryLowCancelled);
  EXPECT_FALSE(notices.IsShowing(NoticeWindow::BatteryLow));
  EXPECT_FALSE(notices.IsShowing(NoticeWindow::LostOnBattery));
  clock.Advance(10 * 60 * 1000);
  core->Dormancy().Tick();
  EXPECT_EQ(Power->Requests, 0);
}

}  // namespace
}  // namespace tesmo
