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
constexpr W kAll[] = {W::FrmDormancy, W::FrmDormancy2, W::Form1,
                      W::Form2,       W::FrmDormancy3, W::Form3};

class CountdownNoticesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApplication(); }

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
      {W::FrmDormancy, false, "information",
       "battery voltage PreAlarm,the computer will be entered dormancy"},
      {W::FrmDormancy, true, "提示", "电池电压预告警, 电脑将进入休眠状态"},
      {W::FrmDormancy2, false, "information",
       "battery voltage is low,the computer will be entered dormancy"},
      {W::FrmDormancy2, true, "提示", "电池欠压, 电脑将进入休眠状态"},
      {W::Form1, false, "ZOVIzideve information",
       "battery voltage PreAlarm,the computer will be entered dormancy"},
      {W::Form1, true, "ZOVIzideve提示", "电池电压预告警, 电脑将进入休眠状态"},
      {W::Form2, false, "ZOVIzideve information",
       "battery voltage is low,the computer will be entered dormancy"},
      {W::Form2, true, "ZOVIzideve提示", "电池欠压, 电脑将进入休眠状态"},
      {W::FrmDormancy3, false, "information",
       "Contact with UPS 4 was lost while it ran on battery; the computer will hibernate"},
      {W::FrmDormancy3, true, "提示", "与4号UPS的通讯在电池供电时中断，计算机即将休眠"},
      {W::Form3, false, "ZOVIzideve information",
       "Contact with UPS 4 was lost while it ran on battery; the computer will hibernate"},
      {W::Form3, true, "ZOVIzideve提示", "与4号UPS的通讯在电池供电时中断，计算机即将休眠"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << test::NoticeName(c.window).toStdString() << " zh " << c.chinese);
    settings.Language = c.chinese;
    notices.SetUpsAddress(c.window, 4);
    notices.ShowNotice(c.window);
    const CountdownNotice& w = notices.Window(c.window);
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_EQ(w.StaticText2->text(), QString::fromUtf8(c.warning));
    EXPECT_EQ(w.StaticText3->text(),
              c.chinese ? QString::fromUtf8("离休眠剩余时间:") : QStringLiteral("Time left :"));
    EXPECT_EQ(w.StaticText5->text(),
              c.chinese ? QString::fromUtf8("分钟") : QStringLiteral("Minute"));
    const bool buttoned =
        c.window == W::FrmDormancy || c.window == W::FrmDormancy2 || c.window == W::FrmDormancy3;
    ASSERT_EQ(w.BitBtn1 != nullptr, buttoned);
    ASSERT_EQ(w.BitBtn2 != nullptr, buttoned);
    if (buttoned) {
      EXPECT_EQ(w.BitBtn1->text(), c.chinese ? QString::fromUtf8("关闭") : QStringLiteral("Close"));
      EXPECT_EQ(w.BitBtn2->text(),
                c.chinese ? QString::fromUtf8("取消休眠") : QStringLiteral("Cancel dormancy"));
    }
    notices.CloseNotice(c.window);
  }
}

TEST_F(CountdownNoticesTest, LanguageSwitchReachesAShowingNoticeOnlyAtItsNextShowing) {
  notices.ShowNotice(W::FrmDormancy);
  settings.Language = true;
  EXPECT_EQ(notices.Window(W::FrmDormancy).BitBtn1->text(), QStringLiteral("Close"));
  notices.ShowNotice(W::FrmDormancy);  // already up: not a new showing
  EXPECT_EQ(notices.Window(W::FrmDormancy).BitBtn1->text(), QStringLiteral("Close"));
  notices.CloseNotice(W::FrmDormancy);
  notices.ShowNotice(W::FrmDormancy);
  EXPECT_EQ(notices.Window(W::FrmDormancy).BitBtn1->text(), QString::fromUtf8("关闭"));
}

// The address arrives after the showing; a notice that is up shows it at once, in the
// language it was shown in.
TEST_F(CountdownNoticesTest, WarningNamesTheUpsGivenWhileItIsUp) {
  notices.ShowNotice(W::FrmDormancy3);
  notices.SetUpsAddress(W::FrmDormancy3, 2);
  EXPECT_EQ(notices.Window(W::FrmDormancy3).StaticText2->text(),
            QStringLiteral("Contact with UPS 2 was lost while it ran on battery; the computer will "
                           "hibernate"));
  settings.Language = true;
  notices.SetUpsAddress(W::FrmDormancy3, 3);
  EXPECT_TRUE(notices.Window(W::FrmDormancy3)
                  .StaticText2->text()
                  .startsWith(QStringLiteral("Contact with UPS 3 ")));
  // The alarm notices name no UPS in their sentence.
  notices.SetUpsAddress(W::FrmDormancy2, 3);
  notices.ShowNotice(W::FrmDormancy2);
  EXPECT_EQ(notices.Window(W::FrmDormancy2).StaticText2->text(),
            QString::fromUtf8("电池欠压, 电脑将进入休眠状态"));
}

TEST_F(CountdownNoticesTest, IsShowingLastsFromShowingUntilClosing) {
  EXPECT_TRUE(Showing().isEmpty());
  notices.ShowNotice(W::Form2);
  EXPECT_EQ(Showing(), QStringList{QStringLiteral("Form2")});
  EXPECT_TRUE(notices.Window(W::Form2).isVisible());
  notices.CloseNotice(W::Form2);
  EXPECT_TRUE(Showing().isEmpty());
  EXPECT_FALSE(notices.Window(W::Form2).isVisible());
  notices.CloseNotice(W::Form2);  // closing a closed notice is harmless
  EXPECT_TRUE(Showing().isEmpty());
}

TEST_F(CountdownNoticesTest, PlacementInScreenPixels) {
  notices.ShowNotice(W::FrmDormancy);
  notices.ShowNotice(W::FrmDormancy2);
  EXPECT_EQ(notices.Window(W::FrmDormancy).pos(), QPoint(256, 264));
  EXPECT_EQ(notices.Window(W::FrmDormancy2).pos(), QPoint(546, 264));

  notices.ShowNotice(W::Form2);  // alone: the very corner
  EXPECT_EQ(notices.Window(W::Form2).pos(), QPoint(0, 0));
  notices.ShowNotice(W::Form1);  // beside the one already there
  EXPECT_EQ(notices.Window(W::Form1).pos(), QPoint(285, 0));
  notices.CloseNotice(W::Form2);
  notices.ShowNotice(W::Form2);
  EXPECT_EQ(notices.Window(W::Form2).pos(), QPoint(285, 0));
  notices.CloseNotice(W::Form1);
  notices.CloseNotice(W::Form2);
  notices.ShowNotice(W::Form1);
  EXPECT_EQ(notices.Window(W::Form1).pos(), QPoint(0, 0));

  // The contact-lost notices have places of their own, below the others.
  notices.ShowNotice(W::Form3);
  notices.ShowNotice(W::FrmDormancy3);
  EXPECT_EQ(notices.Window(W::Form3).pos(), QPoint(0, 150));
  EXPECT_EQ(notices.Window(W::FrmDormancy3).pos(), QPoint(393, 460));
}

TEST_F(CountdownNoticesTest, WindowKindSizeAndOwnership) {
  struct Case {
    W window;
    QSize size;
    bool owned;
  };
  for (const Case& c :
       {Case{W::FrmDormancy, {288, 153}, true}, Case{W::FrmDormancy2, {295, 153}, true},
        Case{W::Form1, {283, 114}, false}, Case{W::Form2, {290, 114}, false},
        Case{W::FrmDormancy3, {310, 153}, true}, Case{W::Form3, {310, 114}, false}}) {
    SCOPED_TRACE(test::NoticeName(c.window).toStdString());
    const CountdownNotice& w = notices.Window(c.window);
    const Qt::WindowFlags f = w.windowFlags();
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(f.testFlag(Qt::WindowCloseButtonHint), !c.owned);  // buttoned: no close box
    EXPECT_EQ(f.testFlag(Qt::WindowMinimizeButtonHint), c.owned);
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
  const QString frm = QStringLiteral("FrmDormancy"), frm2 = QStringLiteral("FrmDormancy2"),
                frm3 = QStringLiteral("FrmDormancy3"), f1 = QStringLiteral("Form1"),
                f2 = QStringLiteral("Form2"), f3 = QStringLiteral("Form3");
  const Case cases[] = {
      {W::FrmDormancy, {frm2, f2, frm3, f3}, true, false, false},
      {W::FrmDormancy2, {frm, f1, frm3, f3}, false, true, false},
      {W::FrmDormancy3, {frm, frm2, f1, f2}, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::NoticeName(c.buttoned).toStdString());
    state = DormancyState{};
    for (W w : kAll) notices.ShowNotice(w);
    QTest::mouseClick(notices.Window(c.buttoned).BitBtn2, Qt::LeftButton);
    EXPECT_EQ(Showing(), c.left);
    EXPECT_EQ(state.PreAlarmCancelled, c.preCancelled);
    EXPECT_EQ(state.BatteryLowCancelled, c.lowCancelled);
    EXPECT_EQ(state.LostOnBatteryCancelled, c.lostCancelled);
    for (W w : kAll) notices.CloseNotice(w);
  }
}

TEST_F(CountdownNoticesTest, CloseButtonClosesOnlyItsOwnNotice) {
  for (W w : kAll) notices.ShowNotice(w);
  QTest::mouseClick(notices.Window(W::FrmDormancy).BitBtn1, Qt::LeftButton);
  EXPECT_EQ(Showing(), QStringList({QStringLiteral("FrmDormancy2"), QStringLiteral("Form1"),
                                    QStringLiteral("Form2"), QStringLiteral("FrmDormancy3"),
                                    QStringLiteral("Form3")}));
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
  store.ResponseAddress = 3;
  store.StatusRecord.RunState = kRunStateBattery;
  store.StatusRecord.AlarmWord2 = 1 << kPreAlarmBit;

  supervisor.SuperviseDormancy();
  ASSERT_TRUE(notices.Window(W::FrmDormancy).isVisible());
  EXPECT_EQ(notices.Window(W::FrmDormancy).stUPSID->text(), QStringLiteral("UPS 3"));
  EXPECT_EQ(notices.Window(W::FrmDormancy).stLivingTime->text(), QStringLiteral("5"));

  QTest::mouseClick(notices.Window(W::FrmDormancy).BitBtn2, Qt::LeftButton);
  for (int i = 0; i < 10; ++i) {
    clock.Advance(60 * 1000);
    supervisor.SuperviseDormancy();
  }
  EXPECT_FALSE(notices.Window(W::FrmDormancy).isVisible());
  EXPECT_EQ(notices.Window(W::FrmDormancy).stLivingTime->text(), QStringLiteral("-5.0"));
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
  settings.TimeAfterBattVLow = 0.5;
  DormancySupervisor supervisor(store, units, settings, state, clock, notices, program, power,
                                report);
  // Its last answer, on battery, went through the supervisor before the loss.
  store.ResponseAddress = 2;
  store.StatusRecord.RunState = kRunStateBattery;
  supervisor.SuperviseDormancy();
  units[2].HasStatus = true;
  units[2].Status = store.StatusRecord;

  ASSERT_TRUE(supervisor.ContactLost(2));
  ASSERT_TRUE(notices.Window(W::FrmDormancy3).isVisible());
  EXPECT_EQ(notices.Window(W::FrmDormancy3).stUPSID->text(), QStringLiteral("UPS 2"));
  EXPECT_TRUE(
      notices.Window(W::FrmDormancy3).StaticText2->text().contains(QStringLiteral("UPS 2")));
  EXPECT_EQ(notices.Window(W::FrmDormancy3).stLivingTime->text(), QStringLiteral("0.5"));
  clock.Advance(6 * 1000);
  supervisor.Tick();
  EXPECT_EQ(notices.Window(W::FrmDormancy3).stLivingTime->text(), QStringLiteral("0.4"));

  QTest::mouseClick(notices.Window(W::FrmDormancy3).BitBtn2, Qt::LeftButton);
  EXPECT_TRUE(state.LostOnBatteryCancelled);
  for (int i = 0; i < 60; ++i) {
    clock.Advance(1000);
    supervisor.Tick();
  }
  EXPECT_FALSE(notices.Window(W::FrmDormancy3).isVisible());
  EXPECT_EQ(notices.Window(W::FrmDormancy3).stLivingTime->text(), QStringLiteral("-0.6"));
  EXPECT_EQ(power.Requests, 0);
}

// A computer that will not hibernate after all: a notice on screen stops promising it at
// once, one shown later says so from the start, and the promise comes back when cleared.
TEST_F(CountdownNoticesTest, NotHibernatingTextTakesThePlaceOfTheWarning) {
  notices.SetUpsAddress(W::FrmDormancy3, 2);
  notices.ShowNotice(W::FrmDormancy2);
  const QString promise = notices.Window(W::FrmDormancy2).StaticText2->text();
  ASSERT_TRUE(promise.contains(QStringLiteral("dormancy")));
  notices.SetNotHibernatingText(QStringLiteral("will NOT hibernate"));
  EXPECT_EQ(notices.Window(W::FrmDormancy2).StaticText2->text(),
            QStringLiteral("will NOT hibernate"));
  notices.ShowNotice(W::FrmDormancy3);
  EXPECT_EQ(notices.Window(W::FrmDormancy3).StaticText2->text(),
            QStringLiteral("will NOT hibernate"));
  notices.SetNotHibernatingText(QString());
  EXPECT_EQ(notices.Window(W::FrmDormancy2).StaticText2->text(), promise);
  EXPECT_TRUE(
      notices.Window(W::FrmDormancy3).StaticText2->text().contains(QStringLiteral("UPS 2")));
}

// Pictures of the contact-lost and pre-alarm notices for each action in both languages, for
// looking at. Written only when TESMO_SHOTS_DIR names a directory.
TEST_F(CountdownNoticesTest, ShotsOfTheContactLostNotices) {
  const QByteArray dir = qgetenv("TESMO_SHOTS_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "set TESMO_SHOTS_DIR to write the screenshots";
  ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(dir)));
  // Each action's words, the longest ones too, in the notices' fixed sizes.
  for (const char* action : {"hibernate", "poweroff", "suspend-then-hibernate"}) {
    settings.ShutdownAction = QString::fromLatin1(action);
    for (bool chinese : {true, false}) {
      settings.Language = chinese;
      for (W w : {W::FrmDormancy3, W::Form3, W::FrmDormancy}) {
        notices.SetUpsIdText(w, QStringLiteral("UPS 2"));
        notices.SetUpsAddress(w, 2);
        notices.SetLivingTimeText(w, QStringLiteral("4.2"));
        notices.ShowNotice(w);
        QCoreApplication::processEvents();  // the layout takes the new texts
        const QString suffix = QString::fromLatin1(action) == QLatin1String("hibernate")
                                   ? QString()
                                   : QLatin1Char('_') + QString::fromLatin1(action);
        const QString path = QString::fromLocal8Bit(dir) + QLatin1Char('/') + test::NoticeName(w) +
                             suffix +
                             (chinese ? QStringLiteral("_zh.png") : QStringLiteral("_en.png"));
        EXPECT_TRUE(notices.Window(w).grab().save(path)) << path.toStdString();
        notices.CloseNotice(w);
      }
    }
  }
}

}  // namespace
}  // namespace tesmo
