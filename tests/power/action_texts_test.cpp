// Whatever tells of the shutdown action names the one chosen, in both languages: the
// countdown notices, the protection's event lines, the texts that replace the notices'
// warning, and the protection line's warning.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "core/core_rig.h"
#include "power/notice_texts.h"
#include "power/windows/countdown_notices.h"
#include "ui/protection_line.h"

namespace tesmo {
namespace {

using W = NoticeWindow;

// The text speaks of that action and of no other.
bool NamesAction(const QString& text, PowerAction action, bool zh) {
  const QString t = text.toLower();
  const bool hibernation =
      zh ? t.contains(QStringLiteral("休眠"))
         : t.contains(QStringLiteral("hibernat")) || t.contains(QStringLiteral("dormancy"));
  switch (action) {
    case PowerAction::Hibernate:
      return hibernation && !t.contains(zh ? QStringLiteral("先睡眠") : QStringLiteral("suspend"));
    case PowerAction::PowerOff:
      return !hibernation &&
             (zh ? t.contains(QStringLiteral("关机")) : t.contains(QStringLiteral("power")));
    case PowerAction::SuspendThenHibernate:
      return t.contains(zh ? QStringLiteral("先睡眠后休眠") : QStringLiteral("suspend"));
  }
  return false;
}

struct Row {
  PowerAction Action;
  bool Chinese;
};

class ActionTexts : public ::testing::TestWithParam<Row> {};

TEST_P(ActionTexts, CountdownNoticesNameTheAction) {
  test::EnsureApplication();
  const Row row = GetParam();
  Settings settings;
  settings.ShutdownAction = PowerActionWord(row.Action);
  settings.Language = row.Chinese;
  DormancyState state;
  QWidget owner;
  CountdownNotices notices(settings, state, &owner);
  for (W w : {W::PreAlarm, W::BatteryLow, W::PreAlarmPlain, W::BatteryLowPlain, W::LostOnBattery,
              W::LostOnBatteryPlain}) {
    SCOPED_TRACE(test::NoticeName(w).toStdString());
    notices.SetUpsAddress(w, 2);
    notices.ShowNotice(w);
    CountdownNotice& n = notices.Window(w);
    QStringList texts{n.WarningLabel->text()};
    // "Time left :" names nothing in English.
    if (row.Chinese) texts << n.TimeLeftLabel->text();
    if (n.CancelButton != nullptr) texts << n.CancelButton->text();
    for (const QString& text : texts)
      EXPECT_TRUE(NamesAction(text, row.Action, row.Chinese)) << text.toStdString();
    notices.CloseNotice(w);
  }
}

TEST_P(ActionTexts, ProtectionLinesAndWarningsNameTheAction) {
  const Row row = GetParam();
  test::CoreRig rig;
  Settings& s = rig.core->settings;
  s.ShutdownAction = PowerActionWord(row.Action);
  s.Language = row.Chinese;
  s.ShutdownFallback = QStringLiteral("none");
  rig.core->StartPolling();
  constexpr int kLow = 1 << kBatteryLowBit;
  QStringList told;
  // The protection's line among those since the mark (an alarm line may come with it).
  qsizetype seen = 0;
  const auto mark = [&] { seen = rig.views.Lines.size(); };
  const auto lineSinceMark = [&] {
    QString found;
    for (qsizetype i = seen; i < rig.views.Lines.size(); ++i) {
      const QString& line = rig.views.Lines[i];
      for (const char* word : {"countdown", "倒计时", "on battery", "电池供电时", "cannot", "不能"})
        if (line.contains(QString::fromUtf8(word))) found = line;
    }
    return found;
  };

  // A countdown called off in each way.
  rig.Status(1, kRunStateBattery, kLow);
  mark();
  rig.Status(1, 3);
  told << lineSinceMark();
  rig.Status(1, kRunStateBattery, kLow);
  mark();
  rig.core->dormancy.BatteryLowCancelled = true;
  rig.core->CountdownTick();
  told << lineSinceMark();
  rig.Status(1, 3);
  rig.Status(1, kRunStateBattery, kLow);
  mark();
  s.bNeedDormancy = false;
  rig.core->CountdownTick();
  told << lineSinceMark();
  s.bNeedDormancy = true;
  rig.core->CountdownTick();
  rig.Status(1, 3);
  rig.Status(1, kRunStateBattery, kLow);
  mark();
  rig.core->GoingToSleep();
  told << lineSinceMark();
  rig.core->Dormancy().Resumed();
  rig.Status(1, 3);
  // Contact lost on battery: its own line, and the line when it answers again.
  rig.Status(2, kRunStateBattery);
  mark();
  rig.GiveUp(2);
  ASSERT_TRUE(rig.LostArmed(2));
  told << lineSinceMark();
  mark();
  rig.Status(2, kRunStateBattery);
  told << lineSinceMark();
  rig.Status(2, 3);
  // The action refused at the deadline: the notices' and the protection line's words.
  rig.Power->Next = {HibernateResult::Refused, QStringLiteral("no")};
  rig.Status(1, kRunStateBattery, kLow);
  for (int t = 0; t <= 31 && rig.Power->Requests == 0; ++t) {
    rig.clock.Advance(1000);
    rig.core->CountdownTick();
  }
  ASSERT_EQ(rig.Power->Requests, 1);
  ASSERT_TRUE(rig.core->Dormancy().HibernationFailing());
  told << rig.notices.NotHibernating << HibernationWarning(*rig.core, row.Chinese);
  // And when the system says it cannot: the line and the same two.
  rig.Status(1, 3);
  rig.core->Dormancy().Resumed();
  rig.Power->CanAnswer = {HibernateResult::Refused, QStringLiteral("not allowed")};
  mark();
  rig.core->CheckHibernation();
  told << lineSinceMark() << rig.notices.NotHibernating
       << HibernationWarning(*rig.core, row.Chinese);

  ASSERT_EQ(told.size(), 11);
  for (qsizetype i = 0; i < told.size(); ++i)
    EXPECT_TRUE(NamesAction(told[i], row.Action, row.Chinese))
        << i << ": " << told[i].toStdString();
}

INSTANTIATE_TEST_SUITE_P(ActionByLanguage, ActionTexts,
                         ::testing::Values(Row{PowerAction::Hibernate, false},
                                           Row{PowerAction::Hibernate, true},
                                           Row{PowerAction::PowerOff, false},
                                           Row{PowerAction::PowerOff, true},
                                           Row{PowerAction::SuspendThenHibernate, false},
                                           Row{PowerAction::SuspendThenHibernate, true}),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return PowerActionWord(info.param.Action)
                                      .replace(QLatin1Char('-'), QLatin1Char('_'))
                                      .toStdString() +
                                  (info.param.Chinese ? "_zh" : "_en");
                         });

}  // namespace
}  // namespace tesmo
