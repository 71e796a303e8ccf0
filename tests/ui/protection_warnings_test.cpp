// Warnings a user cannot miss: the protection line above the main UPS's pages, the
// notifications of each change on the desktop, and the tray icon that shows the worst unit.
// Each case feeds answers to the whole program on simulated time.

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>

#include "main_window_support.h"
#include "monitor_fixture.h"
#include "power/windows/countdown_notices.h"
#include "ui/protection_line.h"
#include "ui/protection_tray.h"

namespace tesmo {
namespace {

// Colours compared pixel for pixel against the painted line and the tray icons, as ARGB with full
// alpha.
constexpr QRgb kGreen = 0xFF137333;
constexpr QRgb kAmber = 0xFFF9AB00;
constexpr QRgb kRed = 0xFFC5221F;
constexpr QRgb kGrey = 0xFF5F6368;

// Bits that the tests put in the second of the four alarm words passed to Status.
constexpr int kPreAlarm = 0x0100;
constexpr int kBatteryLow = 0x0400;

// Measurements on the wire with 64 % charge and 17 minutes of battery time.
std::array<int, 24> Charge(int percent, int minutes) {
  // Only indexes 17 and 18 carry values; the other 22 measurements stay zero.
  std::array<int, 24> m{};
  m[17] = percent;
  m[18] = minutes;
  return m;
}

// Language 1 selects Chinese and 0 English. The extra text is appended as given, so callers pass
// whole sections, each line ending in a newline.
QString Ini(bool chinese, const char* extra = "") {
  return QStringLiteral("[COM]\nComName=/nonexistent/tesmo-test-port\n[Language]\nSelectLan=") +
         QLatin1Char(chinese ? '1' : '0') + QLatin1Char('\n') + QString::fromLatin1(extra);
}

// The colour of a widget at a point, as it is drawn.
QRgb PaintedAt(QWidget& widget, QPoint at) { return widget.grab().toImage().pixel(at); }

// Unit 1 is made the main UPS and fed one answer. After three simulated minutes and one
// housekeeping tick, both the line's text and its fill colour are checked.
TEST(ProtectionLine, SaysTheMainUpsStateInEveryRunStateAlarmAndContactCase) {
  struct Case {
    const char* Name;
    bool Chinese;
    std::function<void(test::MonitorFixture&)> Feed;
    const char* Expected;  // after three minutes
    QRgb Fill;
  };
  // Returns a feed that sends a single answer with the given run state and second alarm word, at
  // 64 % and 17 minutes.
  auto status = [](int runState, int alarm2 = 0) {
    return [=](test::MonitorFixture& m) {
      m.Status(1, runState, 0x0048, 0x6028, {0, alarm2, 0, 0}, Charge(64, 17));
    };
  };
  // clang-format off
  const Case cases[] = {
      {"nothing answered yet", false, [](test::MonitorFixture&) {}, "UPS 1: No data yet", kGrey},
      {"no output", false, status(1), "UPS 1: Load NOT protected: Non-Output (for 3 min)", kRed},
      {"bypass", false, status(2), "UPS 1: Load NOT protected: Bypass Status (for 3 min)", kRed},
      {"mains", false, status(3), "UPS 1: Load protected (for 3 min)", kGreen},
      {"battery", false, status(4),
       "UPS 1: On battery: 64 % charge, about 17 min left (for 3 min)", kAmber},
      {"battery, pre-alarm", false, status(4, kPreAlarm),
       "UPS 1: Battery low: 64 % charge, about 17 min left (for 3 min)", kRed},
      {"battery, battery low", false, status(4, kBatteryLow | kPreAlarm),
       "UPS 1: Battery low: 64 % charge, about 17 min left (for 3 min)", kRed},
      {"mains with a battery-low bit", false, status(3, kBatteryLow),
       "UPS 1: Load protected (for 3 min)", kGreen},
      {"self-test", false, status(5), "UPS 1: Load protected (for 3 min)", kGreen},
      {"inverter starting", false, status(6),
       "UPS 1: Load NOT protected: Inverter In Soft Starting (for 3 min)", kRed},
      {"ECO", false, status(7), "UPS 1: Load protected (for 3 min)", kGreen},
      {"EPO", false, status(8), "UPS 1: Load NOT protected: EPO Status (for 3 min)", kRed},
      {"maintenance bypass", false, status(9),
       "UPS 1: Load NOT protected: Maintain Bypass Status (for 3 min)", kRed},
      {"fault", false, status(10), "UPS 1: Load NOT protected: Fault Status (for 3 min)", kRed},
      {"card reports no connection", false, status(11), "UPS 1: Contact lost (for 3 min)", kGrey},
      {"no answer any more", false,
       [](test::MonitorFixture& m) {
         // One answer first makes the unit known before contact is given up; the line then reads
         // as contact lost, like run state 11.
         m.Status(1, 3);
         m.GiveUp(1);
       },
       "UPS 1: Contact lost (for 3 min)", kGrey},
      {"battery in Chinese", true, status(4), "1号UPS: 电池供电: 电量 64%, 约剩 17 分钟（已持续 3 分钟）",
       kAmber},
      {"bypass in Chinese", true, status(2), "1号UPS: 负载未受保护: 旁路状态（已持续 3 分钟）", kRed},
      {"lost in Chinese", true, status(11), "1号UPS: 通讯中断（已持续 3 分钟）", kGrey},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    test::MonitorFixture monitor(Ini(c.Chinese));
    monitor.SelectMain(1);
    c.Feed(monitor);
    // 180'000 ms is three minutes, which is the "(for 3 min)" every case expects.
    monitor.Clock.Advance(180'000);
    // The tick re-renders the elapsed time; without it the text would still show the duration from
    // the moment of the feed.
    monitor.Main().HousekeepingTick();
    ProtectionLine& line = *monitor.Ui().ProtectionBar;
    EXPECT_EQ(line.text(), QString::fromUtf8(c.Expected));
    // A fixed size makes point (2, 15) fall inside the line's fill, near its left edge and at half
    // its height.
    line.resize(400, 30);
    EXPECT_EQ(PaintedAt(line, {2, 15}), c.Fill);
  }
}

TEST(ProtectionLine, FollowsTheMainUpsAndCountsFromTheChange) {
  test::MonitorFixture monitor(Ini(false));
  monitor.Status(1, 3);  // the first to answer becomes the main UPS
  // (on mains: a unit in danger would take the line whichever unit is the main one)
  monitor.Status(2, 3, 0x0048, 0x6028, {}, Charge(90, 40));
  ProtectionLine& line = *monitor.Ui().ProtectionBar;
  // The simulated clock has not moved since the state began, so the duration is 0 s.
  EXPECT_EQ(line.text(), QStringLiteral("UPS 1: Load protected (for 0 s)"));

  monitor.Clock.Advance(45'000);
  monitor.Status(1, 3);  // the same state again: it still counts from its start
  monitor.Main().HousekeepingTick();
  // 45'000 ms reads as 45 s. The repeated answer at 303 did not restart the count.
  EXPECT_EQ(line.text(), QStringLiteral("UPS 1: Load protected (for 45 s)"));

  monitor.SelectMain(2);
  // After unit 2 is selected and the layout applied, the line follows unit 2. It also reads 45 s,
  // because unit 2 began its state at the same simulated moment as unit 1.
  monitor.Main().ApplyMainUpsLayout();
  EXPECT_EQ(line.text(), QStringLiteral("UPS 2: Load protected (for 45 s)"));
  EXPECT_EQ(line.State(), Protection::Protected);

  monitor.App->SwitchLanguage(true);
  // The language switch re-renders the line at once, without a housekeeping tick.
  EXPECT_EQ(line.text(), QStringLiteral("2号UPS: 负载受保护（已持续 45 秒）"));
}

// Durations show whole units only. Under a minute they are in seconds, under an hour in minutes,
// under a day in hours and minutes, and beyond that in days and hours. For example, 7384 s = 2 h +
// 184 s gives "2 h 3 min", 90061 s = 1 d + 3661 s gives "1 d 1 h", and -5 gives "0 s".
TEST(ProtectionLine, TellsHowLongInWholeUnits) {
  const struct {
    qint64 Seconds;
    bool Chinese;
    const char* Expected;
  } cases[] = {
      {0, false, "for 0 s"},          {59, false, "for 59 s"},
      {60, false, "for 1 min"},       {3599, false, "for 59 min"},
      {3600, false, "for 1 h 0 min"}, {7384, false, "for 2 h 3 min"},
      {90061, false, "for 1 d 1 h"},  {-5, false, "for 0 s"},
      {125, true, "已持续 2 分钟"},   {90061, true, "已持续 1 天 1 小时"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LastedText(c.Seconds, c.Chinese), QString::fromUtf8(c.Expected)) << c.Seconds;
}

using Kind = AlertKind;

// A Body of nullptr skips the body check for that notification.
struct Expected {
  int Address;
  Kind What;
  const char* Summary;
  const char* Body;  // nullptr: not checked
};

// The count must match exactly and the notifications are compared in order. Sent is cleared
// afterwards, so each call sees only what was sent since the previous one.
void ExpectSent(test::RecordingNotifier& notifier, std::initializer_list<Expected> expected) {
  ASSERT_EQ(notifier.Sent.size(), expected.size());
  std::size_t i = 0;
  for (const Expected& e : expected) {
    const DesktopNotification& n = notifier.Sent[i++];
    SCOPED_TRACE(e.Summary);
    EXPECT_EQ(n.Address, e.Address);
    EXPECT_EQ(n.Kind, e.What);
    EXPECT_EQ(n.Summary, QString::fromUtf8(e.Summary));
    if (e.Body) {
      EXPECT_EQ(n.Body, QString::fromUtf8(e.Body));
    }
  }
  notifier.Sent.clear();
}

// The settings give a 5-minute countdown after the battery pre-alarm and 2.5 minutes after battery
// low; the notifications below quote those numbers.
TEST(ProtectionNotifications, OnePerChangeNeverOnePerAnswer) {
  test::MonitorFixture monitor(
      Ini(false, "[AboutDormancy]\nbNeedDormancy=1\nTimeAfterBattMode=5\nTimeAfterBattVLow=2.5\n"));
  test::RecordingNotifier& sent = *monitor.Notifier;
  // Each repetition advances the clock 2 s and sends the same answer, so repeats show that only a
  // change of state is news.
  auto answer = [&](int address, int runState, int alarm2 = 0, int times = 1) {
    for (int i = 0; i < times; ++i) {
      monitor.Clock.Advance(2000);
      monitor.Status(address, runState, 0x0048, 0x6028, {0, alarm2, 0, 0}, Charge(64, 17));
    }
  };

  answer(1, 3, 0, 3);  // a unit that is fine from the start is no news
  ExpectSent(sent, {});

  // Four answers on battery bring a single OnBattery notification.
  answer(1, 4, 0x0040, 4);
  ExpectSent(sent, {{1, Kind::OnBattery, "UPS 1 on battery",
                     "The mains failed. 64 % charge, about 17 min left."}});

  // The pre-alarm brings both the BatteryLow warning and the 5-minute countdown, in that order.
  answer(1, 4, 0x0040 | kPreAlarm, 3);
  ExpectSent(sent,
             {{1, Kind::BatteryLow, "UPS 1: battery low",
               "64 % charge, about 17 min left. Save your work."},
              {1, Kind::CountdownStarted, "UPS 1: the computer hibernates in 5 min", nullptr}});

  // Battery low on top of the pre-alarm: the state stays, a second countdown starts.
  answer(1, 4, 0x0040 | kPreAlarm | kBatteryLow, 3);
  // This countdown uses the 2.5 minutes set for battery low.
  ExpectSent(sent, {{1, Kind::CountdownStarted, "UPS 1: the computer hibernates in 2.5 min",
                     "Battery low. The countdown notice can cancel the hibernation."}});

  // The alarms clear while the battery still carries the load: no news in that.
  answer(1, 4, 0x0040, 2);
  ExpectSent(sent, {});

  answer(1, 3, 0, 2);
  // The body of ProtectedAgain names the run state that came back.
  ExpectSent(sent, {{1, Kind::ProtectedAgain, "UPS 1: load protected again", "Mains Status."}});

  answer(1, 2, 0, 3);
  ExpectSent(sent, {{1, Kind::NotProtected, "UPS 1: load NOT protected",
                     "Bypass Status. The inverter does not protect the load."}});
  answer(1, 10, 0, 3);  // from bypass to a fault: still unprotected, for a new reason
  ExpectSent(sent, {{1, Kind::NotProtected, "UPS 1: load NOT protected",
                     "Fault Status. The inverter does not protect the load."}});

  // Two GiveUp calls produce a single ContactLost.
  monitor.GiveUp(1);
  monitor.GiveUp(1);
  ExpectSent(sent, {{1, Kind::ContactLost, "UPS 1: contact lost",
                     "The UPS does not answer; its state is unknown."}});
  // Run state 3 after contact was lost counts as protected again.
  answer(1, 3, 0, 2);
  ExpectSent(sent, {{1, Kind::ProtectedAgain, "UPS 1: load protected again", nullptr}});

  // Another unit, first seen on battery, in the language chosen meanwhile.
  monitor.App->SwitchLanguage(true);
  // Unit 3 is first seen on battery, and that is news, unlike unit 1, which was first seen on
  // mains.
  answer(3, 4, 0x0040, 2);
  answer(3, 11, 0, 2);  // its card reports the unit not connected, last seen on battery
  // Losing contact while last seen on battery starts the 2.5-minute countdown, with its body in
  // the language now chosen.
  ExpectSent(sent, {{3, Kind::OnBattery, "3号UPS 电池供电", "市电中断。电量 64%, 约剩 17 分钟。"},
                    {3, Kind::ContactLost, "3号UPS 通讯中断", nullptr},
                    {3, Kind::CountdownStarted, "3号UPS: 2.5 分钟后计算机将休眠",
                     "UPS在电池供电时通讯中断。在倒计时窗口中可以取消休眠。"}});
}

// Contact lost while on battery starts the countdown set by TimeAfterBattVLow, here 2 minutes.
TEST(ProtectionNotifications, ContactLostOnBatteryStartsItsCountdown) {
  test::MonitorFixture monitor(
      Ini(false, "[AboutDormancy]\nbNeedDormancy=1\nTimeAfterBattVLow=2\n"));
  test::RecordingNotifier& sent = *monitor.Notifier;
  monitor.Status(1, 4, 0x0048, 0x6028, {0, 0x0040, 0, 0}, Charge(64, 17));
  // Clears the OnBattery notification from the first answer, so only what the lost contact sends
  // is checked.
  sent.Sent.clear();
  monitor.GiveUp(1);
  monitor.GiveUp(1);
  ExpectSent(sent,
             {{1, Kind::ContactLost, "UPS 1: contact lost", nullptr},
              {1, Kind::CountdownStarted, "UPS 1: the computer hibernates in 2 min",
               "Contact lost while the UPS was on battery. The countdown notice can cancel the "
               "hibernation."}});
}

// Going on battery is sent as critical, while the return to mains is not.
TEST(ProtectionNotifications, CriticalWhileTheLoadIsAtRisk) {
  test::MonitorFixture monitor(Ini(false));
  monitor.Status(1, 4);
  monitor.Status(1, 3);
  ASSERT_EQ(monitor.Notifier->Sent.size(), 2u);
  EXPECT_TRUE(monitor.Notifier->Sent[0].Critical);
  EXPECT_FALSE(monitor.Notifier->Sent[1].Critical);
}

// Run states 3, 4 and 2 would each be news, yet nothing is sent when DesktopNotifications is 0.
TEST(ProtectionNotifications, NoneWhenTheSettingsTurnThemOff) {
  test::MonitorFixture monitor(Ini(false, "[Notify]\nDesktopNotifications=0\n"));
  monitor.Status(1, 3);
  monitor.Status(1, 4);
  monitor.Status(1, 2);
  EXPECT_TRUE(monitor.Notifier->Sent.empty());
  // The line and the tray still say it.
  EXPECT_EQ(monitor.Ui().ProtectionBar->State(), Protection::NotProtected);
  ASSERT_NE(monitor.App->Tray(), nullptr);
  EXPECT_EQ(monitor.App->Tray()->Shown(), Protection::NotProtected);
}

// The system says this computer cannot hibernate: said before any trouble, on the line,
// in the tray's tooltip and in one critical notification, in the chosen language.
TEST(ProtectionNotifications, CannotHibernateIsSaidBeforeAnyTrouble) {
  struct Case {
    bool Chinese;
    const char* Line;
    const char* Summary;
  };
  const Case cases[] = {
      {false, "No UPS chosen yet — this computer CANNOT hibernate",
       "This computer cannot hibernate"},
      {true, "尚未选择UPS；此计算机不能休眠", "此计算机不能休眠"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Chinese ? "Chinese" : "English");
    test::MonitorFixture monitor(Ini(c.Chinese, "[AboutDormancy]\nbNeedDormancy=1\n"));
    // The power stub refuses hibernation and gives its reason text, which must reappear in the
    // notification's body.
    monitor.Power->CanAnswer = {HibernateResult::Refused, QStringLiteral("CanHibernate: na")};
    monitor.App->Core().CheckHibernation();
    EXPECT_EQ(monitor.Ui().ProtectionBar->text(), QString::fromUtf8(c.Line));
    ASSERT_NE(monitor.App->Tray(), nullptr);
    // section(separator, 1) keeps the text after the first separator, for example "this computer
    // CANNOT hibernate"; the tooltip must end with it.
    EXPECT_TRUE(monitor.App->Tray()->Icon().toolTip().endsWith(
        QString::fromUtf8(c.Line).section(QString::fromUtf8(c.Chinese ? "；" : " — "), 1)))
        << monitor.App->Tray()->Icon().toolTip().toStdString();
    ASSERT_EQ(monitor.Notifier->Sent.size(), 1u);
    const DesktopNotification& n = monitor.Notifier->Sent[0];
    EXPECT_EQ(n.Kind, Kind::CannotHibernate);
    EXPECT_TRUE(n.Critical);
    EXPECT_EQ(n.Summary, QString::fromUtf8(c.Summary));
    EXPECT_TRUE(n.Body.contains(QStringLiteral("CanHibernate: na"))) << n.Body.toStdString();

    // Asked again with the same answer: nothing new to tell.
    monitor.App->Core().CheckHibernation();
    // The same refusal a second time sends nothing new.
    EXPECT_EQ(monitor.Notifier->Sent.size(), 1u);
    // Once an answer came in, the unit's line carries the warning too.
    monitor.Status(1, 3);
    // Once a unit has answered, its state leads the line and the same warning ends it.
    EXPECT_TRUE(monitor.Ui().ProtectionBar->text().endsWith(
        QString::fromUtf8(c.Line).section(QString::fromUtf8(c.Chinese ? "；" : " — "), 1)))
        << monitor.Ui().ProtectionBar->text().toStdString();
  }
}

// The countdown's critical notification leaves the screen when its countdown ends: mains
// back, or the user's "Cancel dormancy".
TEST(ProtectionNotifications, CountdownNotificationIsClosedWhenTheCountdownEnds) {
  test::MonitorFixture monitor(
      Ini(false, "[AboutDormancy]\nbNeedDormancy=1\nTimeAfterBattVLow=2\n"));
  test::RecordingNotifier& sent = *monitor.Notifier;
  monitor.Status(1, 4, 0x0048, 0x6028, {0, kBatteryLow, 0, 0}, Charge(64, 17));
  ASSERT_EQ(sent.Sent.back().Kind, Kind::CountdownStarted);
  monitor.Status(1, 4, 0x0048, 0x6028, {0, 0, 0, 0}, Charge(64, 17));  // the bit flickers
  EXPECT_TRUE(sent.Closed.empty());
  monitor.Status(1, 3);
  // Closed records the address of each countdown notification taken off the screen. Mains back on
  // unit 1 closes its notification.
  EXPECT_EQ(sent.Closed, std::vector<int>{1});

  monitor.Status(2, 4, 0x0048, 0x6028, {0, kBatteryLow, 0, 0}, Charge(64, 17));
  ASSERT_EQ(sent.Sent.back().Kind, Kind::CountdownStarted);
  // With BatteryLowCancelled set, the next CountdownTick ends unit 2's countdown and closes its
  // notification.
  monitor.App->dormancy.BatteryLowCancelled = true;
  monitor.App->Core().CountdownTick();
  EXPECT_EQ(sent.Closed, (std::vector<int>{1, 2}));
}

// A refused hibernation with the fallback on: the user is told, critically, that the computer
// powers off instead.
TEST(ProtectionNotifications, RefusedActionTellsOfThePowerOffBeforeIt) {
  // TimeAfterBattVLow=0.25 is a 15-second countdown. The loop sends 17 answers one second apart,
  // enough for it to run out.
  test::MonitorFixture monitor(
      Ini(false, "[AboutDormancy]\nbNeedDormancy=1\nTimeAfterBattVLow=0.25\n"));
  monitor.Power->Outcome = {HibernateResult::Refused, QStringLiteral("CanHibernate: na")};
  monitor.Power->PowerOffOutcome = {HibernateResult::Started, QString()};
  test::RecordingNotifier& sent = *monitor.Notifier;
  for (int s = 0; s <= 16; ++s) {
    monitor.Status(1, 4, 0x0048, 0x6028, {0, kBatteryLow, 0, 0}, Charge(20, 2));
    // Lets queued work run between answers, so the hibernation and the power-off can start from
    // the event loop.
    QCoreApplication::processEvents();
    monitor.Clock.Advance(1000);
  }
  // The refused hibernation is followed by exactly one power-off request, in that order.
  ASSERT_EQ(monitor.Power->Actions,
            (std::vector<PowerAction>{PowerAction::Hibernate, PowerAction::PowerOff}));
  std::vector<DesktopNotification> poweringOff;
  for (const DesktopNotification& n : sent.Sent)
    if (n.Kind == Kind::PoweringOff) poweringOff.push_back(n);
  ASSERT_EQ(poweringOff.size(), 1u);
  EXPECT_TRUE(poweringOff[0].Critical);
  EXPECT_EQ(poweringOff[0].Summary, QStringLiteral("UPS 1: the computer is powering off"));
  EXPECT_EQ(poweringOff[0].Body,
            QStringLiteral("The hibernation did not happen: asking the "
                           "system to power the computer off cleanly instead"));
}

// A hibernation that fails: a critical notification says so, the countdown notice no longer
// promises it, and the retry's countdown brings no fresh "hibernates in" notification.
TEST(ProtectionNotifications, FailedHibernationIsCriticalAndTheRetryIsQuiet) {
  // Fallback=none, so a failed hibernation leads to no power-off and Calls stays at 1.
  test::MonitorFixture monitor(
      Ini(false, "[AboutDormancy]\nbNeedDormancy=1\nTimeAfterBattVLow=0.25\nFallback=none\n"));
  monitor.Power->Outcome = {HibernateResult::Failed,
                            QStringLiteral("Hibernate: Sleep verb not supported")};
  test::RecordingNotifier& sent = *monitor.Notifier;
  for (int s = 0; s <= 16; ++s) {
    monitor.Status(1, 4, 0x0048, 0x6028, {0, kBatteryLow, 0, 0}, Charge(20, 2));
    QCoreApplication::processEvents();  // the network server's gate lets it go from the loop
    monitor.Clock.Advance(1000);
  }
  ASSERT_EQ(monitor.Power->Calls, 1);
  std::vector<DesktopNotification> failures;
  int countdowns = 0;
  for (const DesktopNotification& n : sent.Sent) {
    if (n.Kind == Kind::HibernationFailed) failures.push_back(n);
    if (n.Kind == Kind::CountdownStarted) ++countdowns;
  }
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].Critical);
  EXPECT_EQ(failures[0].Summary, QStringLiteral("UPS 1: the computer did NOT hibernate"));
  EXPECT_TRUE(failures[0].Body.contains(QStringLiteral("Sleep verb not supported")));
  EXPECT_EQ(countdowns, 1);  // the first countdown's; the retry's is not sent
  EXPECT_TRUE(monitor.Ui().ProtectionBar->text().endsWith(QStringLiteral("hibernation FAILED")))
      << monitor.Ui().ProtectionBar->text().toStdString();
  const QString notice =
      monitor.App->Notices().Window(NoticeWindow::BatteryLow).WarningLabel->text();
  EXPECT_TRUE(notice.contains(QStringLiteral("will NOT hibernate"))) << notice.toStdString();
}

QRgb IconCentre(const QIcon& icon) {
  // The icon is drawn at 32×32 and its centre pixel read, so only the colour is compared.
  const QImage image = icon.pixmap(32, 32).toImage();
  return image.pixel(image.width() / 2, image.height() / 2);
}

// Each step is 5 s after the previous one. The tooltip's second line is the worst unit, followed
// by the others, and each unit's duration counts from its own last change. For example, at the
// fifth step unit 3 on battery low is listed before unit 1 on bypass; both are red.
TEST(ProtectionTray, ColourAndTooltipFollowTheWorstUnit) {
  test::MonitorFixture monitor(Ini(false));
  ProtectionTray* tray = monitor.App->Tray();
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->Shown(), Protection::NoData);
  EXPECT_EQ(IconCentre(tray->Icon().icon()), kGrey);
  EXPECT_EQ(tray->Icon().toolTip(), QStringLiteral("ZOV Izideve\nNo UPS has answered yet"));

  const struct {
    int Address;
    int RunState;
    int Alarm2;
    Protection Line;
    QRgb Colour;
    const char* ToolTip;
  } steps[] = {
      {1, 3, 0, Protection::Protected, kGreen, "ZOV Izideve\nUPS 1: Load protected (for 0 s)"},
      {3, 3, 0, Protection::Protected, kGreen,
       "ZOV Izideve\nUPS 1: Load protected (for 5 s)\nUPS 3: Load protected (for 0 s)"},
      {3, 4, 0, Protection::OnBattery, kAmber,
       "ZOV Izideve\nUPS 3: On battery: 64 % charge, about 17 min left (for 0 s)\n"
       "UPS 1: Load protected (for 10 s)"},
      {1, 2, 0, Protection::NotProtected, kRed,
       "ZOV Izideve\nUPS 1: Load NOT protected: Bypass Status (for 0 s)\n"
       "UPS 3: On battery: 64 % charge, about 17 min left (for 5 s)"},
      {3, 4, kBatteryLow, Protection::BatteryLow, kRed,
       "ZOV Izideve\nUPS 3: Battery low: 64 % charge, about 17 min left (for 0 s)\n"
       "UPS 1: Load NOT protected: Bypass Status (for 5 s)"},
      {3, 3, 0, Protection::NotProtected, kRed,
       "ZOV Izideve\nUPS 1: Load NOT protected: Bypass Status (for 10 s)\n"
       "UPS 3: Load protected (for 0 s)"},
      {1, 3, 0, Protection::Protected, kGreen,
       "ZOV Izideve\nUPS 1: Load protected (for 0 s)\nUPS 3: Load protected (for 5 s)"},
  };
  // The first step does not advance the clock, so unit 1 starts at 0 s.
  bool first = true;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.ToolTip);
    if (!first) monitor.Clock.Advance(5000);
    first = false;
    monitor.Status(s.Address, s.RunState, 0x0048, 0x6028, {0, s.Alarm2, 0, 0}, Charge(64, 17));
    EXPECT_EQ(tray->Shown(), s.Line);
    EXPECT_EQ(IconCentre(tray->Icon().icon()), s.Colour);
    EXPECT_EQ(tray->Icon().toolTip(), QString::fromUtf8(s.ToolTip));
  }

  // A unit lost beside a protected one: nobody knows whether its load is protected.
  monitor.GiveUp(3);
  // Contact lost on unit 3 outranks unit 1's protected state, and the icon turns grey.
  EXPECT_EQ(tray->Shown(), Protection::ContactLost);
  EXPECT_EQ(IconCentre(tray->Icon().icon()), kGrey);
}

TEST(ProtectionTray, MenuListsEachUnitAndOpensTheWindow) {
  // A pty gives the monitor a port it can open, so polling can start once the window is shown.
  test::PtyPort pty;
  ASSERT_FALSE(pty.Path.isEmpty());
  test::MonitorFixture monitor(test::IniWithPort(pty.Path));
  ProtectionTray* tray = monitor.App->Tray();
  ASSERT_NE(tray, nullptr);
  monitor.Status(2, 4, 0x0048, 0x6028, {}, Charge(80, 30));
  monitor.Status(4, 3);
  // Only units that have answered get a visible menu line; units 1 and 3 never answered.
  EXPECT_FALSE(tray->UnitAction(1)->isVisible());
  EXPECT_FALSE(tray->UnitAction(3)->isVisible());
  ASSERT_TRUE(tray->UnitAction(2)->isVisible());
  EXPECT_EQ(tray->UnitAction(2)->text(),
            QStringLiteral("UPS 2: On battery: 80 % charge, about 30 min left (for 0 s)"));
  EXPECT_EQ(IconCentre(tray->UnitAction(2)->icon()), kAmber);
  EXPECT_EQ(tray->UnitAction(4)->text(), QStringLiteral("UPS 4: Load protected (for 0 s)"));
  EXPECT_EQ(IconCentre(tray->UnitAction(4)->icon()), kGreen);
  EXPECT_EQ(tray->OpenAction()->text(), QStringLiteral("Open the window"));
  EXPECT_EQ(tray->Icon().contextMenu(), &tray->Menu());

  // A minimised window comes back from the menu, from a unit's line as well.
  monitor.Main().show();
  ASSERT_TRUE(test::WaitFor([&] { return monitor.Main().PollStarted; }));
  // Both the open action and unit 2's line must restore the window from minimised.
  for (QAction* action : {tray->OpenAction(), tray->UnitAction(2)}) {
    monitor.Main().showMinimized();
    ASSERT_TRUE(monitor.Main().isMinimized());
    action->trigger();
    EXPECT_FALSE(monitor.Main().isMinimized()) << action->objectName().toStdString();
    EXPECT_TRUE(monitor.Main().isVisible());
  }
  monitor.Main().hide();

  monitor.App->SwitchLanguage(true);
  // The language switch retranslates the menu texts too.
  EXPECT_EQ(tray->OpenAction()->text(), QStringLiteral("打开主窗口"));
  EXPECT_EQ(tray->UnitAction(4)->text(), QStringLiteral("4号UPS: 负载受保护（已持续 0 秒）"));
}

TEST(ProtectionTray, NoneWhenTheSettingsTurnItOff) {
  test::MonitorFixture monitor(Ini(false, "[Notify]\nTrayIcon=0\n"));
  EXPECT_EQ(monitor.App->Tray(), nullptr);
  monitor.Status(1, 4);
  // The first answer on battery still sends its one notification with no tray.
  EXPECT_EQ(monitor.Notifier->Sent.size(), 1u);  // notifications do not need the tray
}

}  // namespace
}  // namespace tesmo
