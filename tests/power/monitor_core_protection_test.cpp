// Protection inside the monitor's core: a loss of contact reported by the poll cycle or by
// a "no connect" answer reaches the countdowns with the unit's last answer still in its
// snapshot, the countdown timer drives them, and waking up from sleep drops them.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "codec/frame_codec.h"
#include "core/monitor_core.h"
#include "events/event_texts.h"
#include "state/status_texts.h"
#include "power_fakes.h"
#include "qt_app.h"
#include "support/fakes.h"
#include "support/frames.h"

namespace tesmo {
namespace {

// A single bit at the battery-low position, passed as the second alarm word to mark the unit's
// battery as low.
constexpr int kLowWord = 1 << kBatteryLowBit;

// Every view but the notices; the event list is kept.
class QuietViews final : public EventListView,
                         public MonitorView,
                         public ScanView,
                         public MainUpsView,
                         public LinkPrompts,
                         public ProgramWindowState,
                         public AnswerView {
 public:
  // The only output kept: each line appended to the event list, in order.
  void AppendEventLine(const QString& line) override { Lines << line; }
  void RemoveFirstEventLine() override {}
  void ReplaceEventLines(const QStringList&) override {}
  void SetAttentionLed(bool, int) override {}
  void ShowStatusMessage(const QString&) override {}
  void ShowModeIndicator(int) override {}
  void SetOnlineLed(int, bool) override {}
  void SetCommunicationLed(bool) override {}
  void ShowScanWindow(const QString&) override {}
  void SetScanProgress(int, const QString&) override {}
  void CloseScanWindow() override {}
  void ShowSelector(const MainUpsSelector&) override {}
  void ShowScanResult(const QString&, LabelColour) override {}
  void SetMainUpsTitle(const QString&) override {}
  void ApplyMainUpsLayout() override {}
  void ShowOkMessage(const QString&) override {}
  void ShowSoftwareParameters() override {}
  bool IsProgramMinimised() const override { return false; }
  void AnswerTaken(AnswerKind, int) override {}
  void MainUpsChosen(int) override {}
  QStringList Lines;
};

// Waits inside the core (reopening the port) move the simulated clock on.
class FakeClockPump final : public EventPump {
 public:
  explicit FakeClockPump(test::FakeClock& clock) : clock_(clock) {}
  // Waits move the fake clock on instead of spinning an event loop, so a wait of any length
  // returns at once in simulated time.
  void ProcessEventsFor(std::uint32_t milliseconds) override { clock_.Advance(milliseconds); }

 private:
  test::FakeClock& clock_;
};

class MonitorCoreProtectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApplication(); }

  // Every output is redirected: the ini file and logs go to a temporary directory, time comes from
  // the fake clock, waits from the pump, and power actions from the recording fake. Nothing here
  // touches the real machine.
  MonitorCoreProtectionTest() {
    CoreEnvironment environment;
    environment.IniFile = dir.filePath(QStringLiteral("UpsIni.ini"));
    environment.LogDirectory = dir.filePath(QStringLiteral("Record/"));
    environment.ClockOverride = &clock;
    environment.PumpOverride = &pump;
    // The raw pointer is taken before ownership moves into the environment and then into the core;
    // it stays valid while core lives.
    auto power = std::make_unique<test::FakePowerControl>();
    Power = power.get();
    environment.PowerOverride = std::move(power);
    core = std::make_unique<MonitorCore>(std::move(environment));
    // The recording notices fill the sixth slot; every other slot is the quiet views object.
    core->Attach(CoreViews{views, views, views, views, views, notices, views, views});
    core->settings.LogDirectory = dir.filePath(QStringLiteral("Record/"));
    // The port path does not exist, so reopening the port can never reach a device.
    core->settings.ComName = QStringLiteral("/nonexistent/tesmo-test-port");
    core->settings.bNeedDormancy = true;
    // Read as minutes by the texts checked below: 0.5 appears as "0.5 minutes" and as the notice's
    // living time "0.5".
    core->settings.TimeAfterBattVLow = 0.5;
  }

  // A status answer of that unit, as the dispatcher gets it for the raised request.
  void Status(int address, int runState, int alarmWord2 = 0) {
    UpsStateStore& s = core->store;
    s.PendingFlags.fill(0);
    s.Raise(RequestKind::Status);
    s.TargetAddress = static_cast<std::uint8_t>(address);
    s.AwaitingResponse = kRaised;
    // A two-hex-digit run state, then fixed four-digit words with alarmWord2 as the fifth of them,
    // padded with zeros to the frame's length.
    const std::string info = FormatHex2(runState) + "0000" + "0048" + "6028" + "0000" +
                             FormatHex4(alarmWord2) + "0000" + "0000" + std::string(96, '0');
    core->Link().Dispatcher().HandleResponseFrame(test::AnswerFrame(address, info));
  }

  // The status request to that unit goes unanswered twice: the poll cycle gives it up.
  void GiveUp(int address) {
    UpsStateStore& s = core->store;
    s.PendingFlags.fill(0);
    s.Raise(RequestKind::Status);
    s.TargetAddress = static_cast<std::uint8_t>(address);
    s.AwaitingResponse = kRaised;
    s.RetryCount = 1;
    core->Link().Poll().PollTick();
  }

  // True while the lost-on-battery countdown of that address is running.
  bool LostArmed(int address) const {
    return core->dormancy.CountdownState[address].LostOnBatteryArmed;
  }

  QTemporaryDir dir;
  test::FakeClock clock;
  FakeClockPump pump{clock};
  QuietViews views;
  test::RecordingNotices notices;
  test::FakePowerControl* Power = nullptr;
  // Declared last so it is destroyed first, while the views, notices, pump and clock it was given
  // still exist.
  std::unique_ptr<MonitorCore> core;
};

// Each case first records a battery answer, so the snapshot holds "on battery" when contact is
// lost. Two event lines are expected: the communication-lost line, then the countdown line stamped
// with the fake clock's time. Then an answer off battery must disarm the countdown and close its
// notice.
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
    // Selects the Chinese texts when true, as the second case's expected line shows.
    core->settings.Language = c.chinese;
    Status(2, kRunStateBattery);
    views.Lines.clear();
    if (c.byGiveUp)
      GiveUp(2);
    else
      Status(2, kRunStateNotConnected);
    EXPECT_TRUE(LostArmed(2));
    EXPECT_EQ(notices.Ups(NoticeWindow::FrmDormancy3), QStringLiteral("UPS 2"));
    EXPECT_EQ(notices.Living(NoticeWindow::FrmDormancy3), QStringLiteral("0.5"));
    ASSERT_EQ(views.Lines.size(), 2) << views.Lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(views.Lines[0].endsWith(CommunicationText(false, c.chinese)));
    EXPECT_TRUE(views.Lines[1].endsWith(QString::fromUtf8(c.line))) << views.Lines[1].toStdString();
    EXPECT_TRUE(views.Lines[1].startsWith(clock.Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))))
        << views.Lines[1].toStdString() << " at " << clock.Now().toString().toStdString();

    // It answers again off battery: the countdown ends.
    notices.Showing[NoticeWindow::FrmDormancy3] = true;
    // Run state 3 serves here as an answer off battery; the notice is marked showing just before,
    // so its closing can be observed.
    Status(2, 3);
    EXPECT_FALSE(LostArmed(2));
    EXPECT_FALSE(notices.IsShowing(NoticeWindow::FrmDormancy3));
    // Cleared so the next case's living-time check cannot pass on this case's text.
    notices.LivingTime.clear();
  }
  // Neither arming nor disarming may request any power action.
  EXPECT_EQ(Power->Requests, 0);
}

// First: contact lost after an answer on mains must not arm. Second: with the lost-on-battery rule
// off, even a loss on battery leaves just the loss line and no notice calls.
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

// Thirty simulated seconds match the 0.5-minute setting. The timer is then restarted at 1 ms so
// its ticks come quickly in real time. Exactly one request is expected even if the timer ticked
// again before it was stopped.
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

// Arms a battery-low countdown on unit 1 and a lost-on-battery countdown on unit 2, and sets the
// cancel flag. After waking, all three must be cleared and both notices closed. Ten more simulated
// minutes and a tick must still request nothing, so the countdowns do not resume.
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
  EXPECT_FALSE(notices.IsShowing(NoticeWindow::FrmDormancy2));
  EXPECT_FALSE(notices.IsShowing(NoticeWindow::FrmDormancy3));
  clock.Advance(10 * 60 * 1000);
  core->Dormancy().Tick();
  EXPECT_EQ(Power->Requests, 0);
}

}  // namespace
}  // namespace tesmo
