/*
 * Exercises the six CountdownNotices windows alone and under a DormancySupervisor: the language of
 * their texts at each showing, the UPS named in the warning, placement, window flags and sizes,
 * the Close and Cancel dormancy buttons, and the text that replaces the warning when the computer
 * will not hibernate. The fixture builds the notices over its own Settings and DormancyState, so a
 * test switches settings.Language or reads the state flags directly. The supervisor tests put a
 * store, a fake clock and other fakes around the same notices and check the labels it sets. Tests
 * close each notice they show, because showing one that is already up is not a new showing.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "power/dormancy_supervisor.h"
#include "power/windows/countdown_notices.h"
#include "power_fakes.h"
#include "qt_app.h"
#include "support/fakes.h"

namespace tesmo {
namespace {

using W = NoticeWindow;
// The six windows, in the order Showing() lists their names.
constexpr W kAll[] = {W::PreAlarm,        W::BatteryLow,    W::PreAlarmPlain,
                      W::BatteryLowPlain, W::LostOnBattery, W::LostOnBatteryPlain};

class CountdownNoticesTest : public ::testing::Test {
 protected:
  // One QApplication for the whole suite, made before any widget.
  static void SetUpTestSuite() { test::EnsureApplication(); }

  // Names of the notices that are up, in kAll order, so an expected list must follow that order.
  QStringList Showing() const {
    QStringList names;
    for (W w : kAll) {
      if (notices.IsShowing(w)) names << test::NoticeName(w);
    }
    return names;
  }

  Settings settings;
  DormancyState state;
  QWidget owner;
  // After settings, state and owner, which it takes; owner becomes the parent of the buttoned
  // notices.
  CountdownNotices notices{settings, state, &owner};
};

TEST_F(CountdownNoticesTest, FixedTextsFollowTheLanguageAtEveryShowing) {
  struct Case {
    W window;
    bool chinese;
    const char* caption;
    const char* warning;
  };
  const Case cases[] = {
      {W::PreAlarm, false, "information",
       "battery voltage PreAlarm,the computer will be entered dormancy"},
      {W::PreAlarm, true, "提示", "电池电压预告警, 电脑将进入休眠状态"},
      {W::BatteryLow, false, "information",
       "battery voltage is low,the computer will be entered dormancy"},
      {W::BatteryLow, true, "提示", "电池欠压, 电脑将进入休眠状态"},
      {W::PreAlarmPlain, false, "ZOVIzideve information",
       "battery voltage PreAlarm,the computer will be entered dormancy"},
      {W::PreAlarmPlain, true, "ZOVIzideve提示", "电池电压预告警, 电脑将进入休眠状态"},
      {W::BatteryLowPlain, false, "ZOVIzideve information",
       "battery voltage is low,the computer will be entered dormancy"},
      {W::BatteryLowPlain, true, "ZOVIzideve提示", "电池欠压, 电脑将进入休眠状态"},
      {W::LostOnBattery, false, "information",
       "Contact with UPS 4 was lost while it ran on battery; the computer will hibernate"},
      {W::LostOnBattery, true, "提示", "与4号UPS的通讯在电池供电时中断，计算机即将休眠"},
      {W::LostOnBatteryPlain, false, "ZOVIzideve information",
       "Contact with UPS 4 was lost while it ran on battery; the computer will hibernate"},
      {W::LostOnBatteryPlain, true, "ZOVIzideve提示",
       "与4号UPS的通讯在电池供电时中断，计算机即将休眠"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << test::NoticeName(c.window).toStdString() << " zh " << c.chinese);
    // The language and the address are set before showing, since the fixed texts are taken at each
    // showing; only the contact-lost warnings put the address 4 into their sentence.
    settings.Language = c.chinese;
    notices.SetUpsAddress(c.window, 4);
    notices.ShowNotice(c.window);
    const CountdownNotice& w = notices.Window(c.window);
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_EQ(w.WarningLabel->text(), QString::fromUtf8(c.warning));
    EXPECT_EQ(w.TimeLeftLabel->text(),
              c.chinese ? QString::fromUtf8("离休眠剩余时间:") : QStringLiteral("Time left :"));
    EXPECT_EQ(w.MinuteLabel->text(),
              c.chinese ? QString::fromUtf8("分钟") : QStringLiteral("Minute"));
    // Only the three notices that have a parent have Close and Cancel buttons.
    const bool buttoned =
        c.window == W::PreAlarm || c.window == W::BatteryLow || c.window == W::LostOnBattery;
    // An ASSERT, since the lines below dereference the buttons.
    ASSERT_EQ(w.CloseButton != nullptr, buttoned);
    ASSERT_EQ(w.CancelButton != nullptr, buttoned);
    if (buttoned) {
      EXPECT_EQ(w.CloseButton->text(),
                c.chinese ? QString::fromUtf8("关闭") : QStringLiteral("Close"));
      EXPECT_EQ(w.CancelButton->text(),
                c.chinese ? QString::fromUtf8("取消休眠") : QStringLiteral("Cancel dormancy"));
    }
    // Closed so that the next case is a new showing and takes the new language.
    notices.CloseNotice(c.window);
  }
}

TEST_F(CountdownNoticesTest, LanguageSwitchReachesAShowingNoticeOnlyAtItsNextShowing) {
  notices.ShowNotice(W::PreAlarm);
  settings.Language = true;
  // The switch to Chinese came after the showing, so the button still reads in English.
  EXPECT_EQ(notices.Window(W::PreAlarm).CloseButton->text(), QStringLiteral("Close"));
  notices.ShowNotice(W::PreAlarm);  // already up: not a new showing
  EXPECT_EQ(notices.Window(W::PreAlarm).CloseButton->text(), QStringLiteral("Close"));
  notices.CloseNotice(W::PreAlarm);
  notices.ShowNotice(W::PreAlarm);
  EXPECT_EQ(notices.Window(W::PreAlarm).CloseButton->text(), QString::fromUtf8("关闭"));
}

// The address arrives after the showing; a notice that is up shows it at once, in the
// language it was shown in.
TEST_F(CountdownNoticesTest, WarningNamesTheUpsGivenWhileItIsUp) {
  notices.ShowNotice(W::LostOnBattery);
  notices.SetUpsAddress(W::LostOnBattery, 2);
  // An address given while the notice is up goes into its warning at once.
  EXPECT_EQ(notices.Window(W::LostOnBattery).WarningLabel->text(),
            QStringLiteral("Contact with UPS 2 was lost while it ran on battery; the computer will "
                           "hibernate"));
  // The switch to Chinese does not reach a notice already up: the new address appears, but in the
  // English sentence.
  settings.Language = true;
  notices.SetUpsAddress(W::LostOnBattery, 3);
  EXPECT_TRUE(notices.Window(W::LostOnBattery)
                  .WarningLabel->text()
                  .startsWith(QStringLiteral("Contact with UPS 3 ")));
  // The alarm notices name no UPS in their sentence.
  notices.SetUpsAddress(W::BatteryLow, 3);
  // Shown after the switch, so its warning is in Chinese.
  notices.ShowNotice(W::BatteryLow);
  EXPECT_EQ(notices.Window(W::BatteryLow).WarningLabel->text(),
            QString::fromUtf8("电池欠压, 电脑将进入休眠状态"));
}

TEST_F(CountdownNoticesTest, IsShowingLastsFromShowingUntilClosing) {
  EXPECT_TRUE(Showing().isEmpty());
  notices.ShowNotice(W::BatteryLowPlain);
  EXPECT_EQ(Showing(), QStringList{QStringLiteral("BatteryLowPlainNotice")});
  EXPECT_TRUE(notices.Window(W::BatteryLowPlain).isVisible());
  notices.CloseNotice(W::BatteryLowPlain);
  EXPECT_TRUE(Showing().isEmpty());
  EXPECT_FALSE(notices.Window(W::BatteryLowPlain).isVisible());
  notices.CloseNotice(W::BatteryLowPlain);  // closing a closed notice is harmless
  EXPECT_TRUE(Showing().isEmpty());
}

TEST_F(CountdownNoticesTest, PlacementInScreenPixels) {
  notices.ShowNotice(W::PreAlarm);
  notices.ShowNotice(W::BatteryLow);
  // The buttoned notices have fixed places, whatever else is up.
  EXPECT_EQ(notices.Window(W::PreAlarm).pos(), QPoint(256, 264));
  EXPECT_EQ(notices.Window(W::BatteryLow).pos(), QPoint(546, 264));

  notices.ShowNotice(W::BatteryLowPlain);  // alone: the very corner
  EXPECT_EQ(notices.Window(W::BatteryLowPlain).pos(), QPoint(0, 0));
  notices.ShowNotice(W::PreAlarmPlain);  // beside the one already there
  // x 285: beside the first plain notice, which holds the corner.
  EXPECT_EQ(notices.Window(W::PreAlarmPlain).pos(), QPoint(285, 0));
  notices.CloseNotice(W::BatteryLowPlain);
  notices.ShowNotice(W::BatteryLowPlain);
  // PreAlarmPlain still holds the corner, so the reshown notice takes the place beside it.
  EXPECT_EQ(notices.Window(W::BatteryLowPlain).pos(), QPoint(285, 0));
  notices.CloseNotice(W::PreAlarmPlain);
  notices.CloseNotice(W::BatteryLowPlain);
  notices.ShowNotice(W::PreAlarmPlain);
  // With both plain notices closed, the corner is free again.
  EXPECT_EQ(notices.Window(W::PreAlarmPlain).pos(), QPoint(0, 0));

  // The contact-lost notices have places of their own, below the others.
  notices.ShowNotice(W::LostOnBatteryPlain);
  notices.ShowNotice(W::LostOnBattery);
  EXPECT_EQ(notices.Window(W::LostOnBatteryPlain).pos(), QPoint(0, 150));
  EXPECT_EQ(notices.Window(W::LostOnBattery).pos(), QPoint(393, 460));
}

TEST_F(CountdownNoticesTest, WindowKindSizeAndOwnership) {
  struct Case {
    W window;
    QSize size;
    bool owned;
  };
  for (const Case& c :
       {Case{W::PreAlarm, {288, 153}, true}, Case{W::BatteryLow, {295, 153}, true},
        Case{W::PreAlarmPlain, {283, 114}, false}, Case{W::BatteryLowPlain, {290, 114}, false},
        Case{W::LostOnBattery, {310, 153}, true}, Case{W::LostOnBatteryPlain, {310, 114}, false}}) {
    SCOPED_TRACE(test::NoticeName(c.window).toStdString());
    const CountdownNotice& w = notices.Window(c.window);
    const Qt::WindowFlags f = w.windowFlags();
    // Tool windows that stay on top.
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(f.testFlag(Qt::WindowCloseButtonHint), !c.owned);  // buttoned: no close box
    EXPECT_EQ(f.testFlag(Qt::WindowMinimizeButtonHint), c.owned);
    // Fixed sizes, whatever the language.
    EXPECT_EQ(w.size(), c.size);
    // The plain notices have no parent, so they stay up while the main window is minimised.
    EXPECT_EQ(w.parentWidget(), c.owned ? &owner : nullptr);
  }
}

TEST_F(CountdownNoticesTest, CancelDormancyClosesItsKindAndSetsItsFlag) {
  struct Case {
    W buttoned;
    QStringList left;
    bool preCancelled;
    bool lowCancelled;
    bool lostCancelled;
  };
  const QString frm = QStringLiteral("PreAlarmNotice"), frm2 = QStringLiteral("BatteryLowNotice"),
                frm3 = QStringLiteral("LostOnBatteryNotice"),
                f1 = QStringLiteral("PreAlarmPlainNotice"),
                f2 = QStringLiteral("BatteryLowPlainNotice"),
                f3 = QStringLiteral("LostOnBatteryPlainNotice");
  const Case cases[] = {
      {W::PreAlarm, {frm2, f2, frm3, f3}, true, false, false},
      {W::BatteryLow, {frm, f1, frm3, f3}, false, true, false},
      {W::LostOnBattery, {frm, frm2, f1, f2}, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::NoticeName(c.buttoned).toStdString());
    // Fresh flags for each case; all six notices are up before the click.
    state = DormancyState{};
    for (W w : kAll) notices.ShowNotice(w);
    QTest::mouseClick(notices.Window(c.buttoned).CancelButton, Qt::LeftButton);
    // Cancel closes the buttoned notice and its plain twin, leaving the other four up.
    EXPECT_EQ(Showing(), c.left);
    EXPECT_EQ(state.PreAlarmCancelled, c.preCancelled);
    EXPECT_EQ(state.BatteryLowCancelled, c.lowCancelled);
    EXPECT_EQ(state.LostOnBatteryCancelled, c.lostCancelled);
    // All closed, so the next case shows each one anew.
    for (W w : kAll) notices.CloseNotice(w);
  }
}

TEST_F(CountdownNoticesTest, CloseButtonClosesOnlyItsOwnNotice) {
  for (W w : kAll) notices.ShowNotice(w);
  // Close hides only its own window: the plain pre-alarm notice stays up, unlike after Cancel, and
  // no cancel flag is set.
  QTest::mouseClick(notices.Window(W::PreAlarm).CloseButton, Qt::LeftButton);
  EXPECT_EQ(
      Showing(),
      QStringList({QStringLiteral("BatteryLowNotice"), QStringLiteral("PreAlarmPlainNotice"),
                   QStringLiteral("BatteryLowPlainNotice"), QStringLiteral("LostOnBatteryNotice"),
                   QStringLiteral("LostOnBatteryPlainNotice")}));
  EXPECT_FALSE(state.PreAlarmCancelled);
  EXPECT_FALSE(state.BatteryLowCancelled);
}

// The supervisor driving the real notices: the labels it sets, and "Cancel dormancy"
// keeping the notice away while the countdown goes on.
TEST_F(CountdownNoticesTest, SupervisorShowsLabelsAndHonoursCancel) {
  UpsStateStore store;
  UnitSnapshots units;
  test::FakeClock clock;
  test::FakeProgram program;
  test::FakePowerControl power;
  test::RecordingReport report;
  settings.bNeedDormancy = true;
  DormancySupervisor supervisor(store, units, settings, state, clock, notices, program, power,
                                report);
  // UPS 3 answers on battery with the pre-alarm bit set, which shows the pre-alarm notice.
  store.ResponseAddress = 3;
  store.StatusRecord.RunState = kRunStateBattery;
  store.StatusRecord.AlarmWord2 = 1 << kPreAlarmBit;

  supervisor.SuperviseDormancy();
  ASSERT_TRUE(notices.Window(W::PreAlarm).isVisible());
  EXPECT_EQ(notices.Window(W::PreAlarm).UnitLabel->text(), QStringLiteral("UPS 3"));
  EXPECT_EQ(notices.Window(W::PreAlarm).MinutesLeft->text(), QStringLiteral("5"));

  QTest::mouseClick(notices.Window(W::PreAlarm).CancelButton, Qt::LeftButton);
  // Ten minutes of supervision after Cancel.
  for (int i = 0; i < 10; ++i) {
    clock.Advance(60 * 1000);
    supervisor.SuperviseDormancy();
  }
  EXPECT_FALSE(notices.Window(W::PreAlarm).isVisible());
  // The countdown goes on below zero while the notice stays hidden: 5 minutes minus 10 is -5.0,
  // and no action is asked for.
  EXPECT_EQ(notices.Window(W::PreAlarm).MinutesLeft->text(), QStringLiteral("-5.0"));
  EXPECT_EQ(power.Requests, 0);
}

// The same on the clock alone: contact with UPS 2 lost on battery, nothing answers, the
// user presses "Cancel dormancy" on the notice that names it.
TEST_F(CountdownNoticesTest, CancelOnTheContactLostNoticeHoldsWhileTheClockRuns) {
  UpsStateStore store;
  UnitSnapshots units;
  test::FakeClock clock;
  test::FakeProgram program;
  test::FakePowerControl power;
  test::RecordingReport report;
  settings.bNeedDormancy = true;
  // 0.5 minutes, 30 seconds, for the contact-lost countdown.
  settings.TimeAfterBattVLow = 0.5;
  DormancySupervisor supervisor(store, units, settings, state, clock, notices, program, power,
                                report);
  // Its last answer, on battery, went through the supervisor before the loss.
  store.ResponseAddress = 2;
  store.StatusRecord.RunState = kRunStateBattery;
  supervisor.SuperviseDormancy();
  // The unit's last status, as a poll would keep it, so the supervisor can tell the contact was
  // lost while on battery.
  units[2].HasStatus = true;
  units[2].Status = store.StatusRecord;

  // True: the contact-lost countdown is armed and its notice shown.
  ASSERT_TRUE(supervisor.ContactLost(2));
  ASSERT_TRUE(notices.Window(W::LostOnBattery).isVisible());
  EXPECT_EQ(notices.Window(W::LostOnBattery).UnitLabel->text(), QStringLiteral("UPS 2"));
  EXPECT_TRUE(
      notices.Window(W::LostOnBattery).WarningLabel->text().contains(QStringLiteral("UPS 2")));
  EXPECT_EQ(notices.Window(W::LostOnBattery).MinutesLeft->text(), QStringLiteral("0.5"));
  clock.Advance(6 * 1000);
  supervisor.Tick();
  // 6 seconds is 0.1 minutes: 0.5 - 0.1 = 0.4.
  EXPECT_EQ(notices.Window(W::LostOnBattery).MinutesLeft->text(), QStringLiteral("0.4"));

  QTest::mouseClick(notices.Window(W::LostOnBattery).CancelButton, Qt::LeftButton);
  EXPECT_TRUE(state.LostOnBatteryCancelled);
  for (int i = 0; i < 60; ++i) {
    clock.Advance(1000);
    supervisor.Tick();
  }
  EXPECT_FALSE(notices.Window(W::LostOnBattery).isVisible());
  // 66 seconds in all, 1.1 minutes: 0.5 - 1.1 = -0.6, with the notice hidden and no action asked
  // for.
  EXPECT_EQ(notices.Window(W::LostOnBattery).MinutesLeft->text(), QStringLiteral("-0.6"));
  EXPECT_EQ(power.Requests, 0);
}

// A computer that will not hibernate after all: a notice on screen stops promising it at
// once, one shown later says so from the start, and the promise comes back when cleared.
TEST_F(CountdownNoticesTest, NotHibernatingTextTakesThePlaceOfTheWarning) {
  // The address comes before the showing, so the warning that comes back later names UPS 2.
  notices.SetUpsAddress(W::LostOnBattery, 2);
  notices.ShowNotice(W::BatteryLow);
  const QString promise = notices.Window(W::BatteryLow).WarningLabel->text();
  ASSERT_TRUE(promise.contains(QStringLiteral("dormancy")));
  // Replaces the warning of a notice already up.
  notices.SetNotHibernatingText(QStringLiteral("will NOT hibernate"));
  EXPECT_EQ(notices.Window(W::BatteryLow).WarningLabel->text(),
            QStringLiteral("will NOT hibernate"));
  notices.ShowNotice(W::LostOnBattery);
  EXPECT_EQ(notices.Window(W::LostOnBattery).WarningLabel->text(),
            QStringLiteral("will NOT hibernate"));
  // An empty text clears the replacement: each notice gets its own sentence back.
  notices.SetNotHibernatingText(QString());
  EXPECT_EQ(notices.Window(W::BatteryLow).WarningLabel->text(), promise);
  EXPECT_TRUE(
      notices.Window(W::LostOnBattery).WarningLabel->text().contains(QStringLiteral("UPS 2")));
}

// Pictures of the contact-lost and pre-alarm notices for each action in both languages, for
// looking at. Written only when TESMO_SHOTS_DIR names a directory.
TEST_F(CountdownNoticesTest, ShotsOfTheContactLostNotices) {
  const QByteArray dir = qgetenv("TESMO_SHOTS_DIR");
  // Skipped, not failed, when no directory is given.
  if (dir.isEmpty()) GTEST_SKIP() << "set TESMO_SHOTS_DIR to write the screenshots";
  ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(dir)));
  // Each action's words, the longest ones too, in the notices' fixed sizes.
  for (const char* action : {"hibernate", "poweroff", "suspend-then-hibernate"}) {
    settings.ShutdownAction = QString::fromLatin1(action);
    for (bool chinese : {true, false}) {
      settings.Language = chinese;
      for (W w : {W::LostOnBattery, W::LostOnBatteryPlain, W::PreAlarm}) {
        notices.SetUpsIdText(w, QStringLiteral("UPS 2"));
        notices.SetUpsAddress(w, 2);
        notices.SetLivingTimeText(w, QStringLiteral("4.2"));
        notices.ShowNotice(w);
        QCoreApplication::processEvents();  // the layout takes the new texts
        // Files for hibernate have no action suffix; the other actions add theirs, so each file
        // name is distinct.
        const QString suffix = QString::fromLatin1(action) == QLatin1String("hibernate")
                                   ? QString()
                                   : QLatin1Char('_') + QString::fromLatin1(action);
        const QString path = QString::fromLocal8Bit(dir) + QLatin1Char('/') + test::NoticeName(w) +
                             suffix +
                             (chinese ? QStringLiteral("_zh.png") : QStringLiteral("_en.png"));
        // grab renders the window as it is laid out now; save returns false if the file cannot be
        // written.
        EXPECT_TRUE(notices.Window(w).grab().save(path)) << path.toStdString();
        notices.CloseNotice(w);
      }
    }
  }
}

}  // namespace
}  // namespace tesmo
