#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>

#include "demo_test_support.h"
#include "events/event_texts.h"
#include "monitor_fixture.h"
#include "ui/demo_player.h"
#include "ui/live_display.h"
#include "ui/protection_line.h"
#include "ui/protection_tray.h"
#include "ui/widgets/dial_gauge.h"
#include "ui/widgets/round_led.h"
#include "ui/widgets/square_led.h"

namespace tesmo {
namespace {

using test::DemoParallelLine;
using test::DemoStatusLine;

// Mains operation of a unit at 230.0 V / 50.0 Hz, 52 % load, as the demo carries it.
std::array<int, 22> MainsValues(int inputVoltage = 2300) {
  std::array<int, 22> v{};
  v[test::kDemoInputVoltage] = inputVoltage;
  v[test::kDemoInputFrequency] = 500;
  v[test::kDemoOutputVoltage] = 2300;
  v[test::kDemoLoadPercent] = 52;
  v[test::kDemoTemperature] = 31;
  v[test::kDemoBatteryCapacity] = 100;
  return v;
}

class DemoTest : public ::testing::Test {
 protected:
  DemoPlayer& Demo() { return monitor.App->Demo(); }
  const QStringList& Events() const { return monitor.App->events.EventLines; }
  QString DemoFile() const { return monitor.Dir().filePath(QStringLiteral("Demo.txt")); }
  QString RecordPath() const {
    return QDir(monitor.App->settings.LogDirectory).filePath(QStringLiteral("Record.dat"));
  }
  QByteArray RecordBytes() const {
    QFile file(RecordPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
  }
  QString Cell(int row) const {
    const QTableWidgetItem* item = monitor.App->Window().ui.AnalogGrid->item(row, 1);
    return item ? item->text() : QString();
  }
  int ChartPoints() { return monitor.Ui().InputSeries[0]->count(); }
  bool CancelButtonShown() { return !monitor.Ui().CancelDemoButton->isHidden(); }
  // 36 lines: unit 1 in mains operation, one parallel line, unit 2 on battery.
  QStringList StoryOfThree() const {
    QStringList lines;
    for (int i = 0; i < kDemoLineCount; ++i) {
      if (i % 3 == 0) lines << DemoStatusLine(1, 3, {}, MainsValues());
      if (i % 3 == 1) lines << DemoParallelLine(2300, 500, 6200, 4960, 2, 2, 1);
      if (i % 3 == 2) lines << DemoStatusLine(2, 4, {0, 0x00C0, 0, 0}, MainsValues(0));
    }
    return lines;
  }

  test::MonitorFixture monitor;
};

TEST_F(DemoTest, StartingTwiceDoesNotRestart) {
  test::WriteDemoFile(DemoFile(), StoryOfThree());
  Demo().StartDemo();
  EXPECT_TRUE(monitor.App->store.DemoActive);
  EXPECT_TRUE(monitor.Main().DemoTimer.isActive());
  EXPECT_TRUE(CancelButtonShown());
  Demo().DemoTick();
  Demo().DemoTick();
  ASSERT_EQ(Demo().DemoLineIndex, 2);
  ASSERT_EQ(ChartPoints(), 1);  // the first line showed unit 1 (the selector is empty)

  Demo().StartDemo();
  EXPECT_EQ(Demo().DemoLineIndex, 2);
  EXPECT_EQ(ChartPoints(), 1);  // a second start would have emptied the charts
  EXPECT_TRUE(monitor.Main().DemoTimer.isActive());
}

QString GridCell(QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

TEST_F(DemoTest, StartsBlankAndTheSelectorPicksTheDemoUnitToShow) {
  MainWindowLayout& ui = monitor.Ui();
  // A real unit 1 with its values on screen, and a real parallel panel.
  std::array<int, 24> wire{};
  wire[0] = 23100;
  monitor.SelectMain(1);
  monitor.Status(1, 3, 0x0048, 0x6028, {0x0001, 0, 0, 0}, wire);
  monitor.Answer(RequestKind::ParallelInfo, 1, "59D8138801F4012C020201");
  ASSERT_EQ(Cell(1), QStringLiteral("231.00"));
  ASSERT_FALSE(ui.BypassV->text().isEmpty());
  ASSERT_FALSE(GridCell(ui.AlarmGrid, 1, 1).isEmpty());

  test::WriteDemoFile(DemoFile(), StoryOfThree());
  Demo().StartDemo();
  // Nothing of the real unit is left before the first demo line.
  EXPECT_EQ(Cell(1), QString());
  EXPECT_EQ(GridCell(ui.StatusGrid, 1, 1), QString());
  EXPECT_EQ(GridCell(ui.AlarmGrid, 1, 1), QString());
  EXPECT_EQ(ui.AlarmCodes->text(), QString());
  EXPECT_EQ(ui.BypassV->text(), QString());
  EXPECT_DOUBLE_EQ(ui.InputVoltageDial->Value(), ui.InputVoltageDial->Minimum());
  EXPECT_EQ(ui.OtherText->text(), QStringLiteral("No data yet"));
  // The selector offers the demo's units, on the real main UPS, which the demo plays too.
  QStringList offered;
  for (int i = 0; i < ui.MainUpsBox->count(); ++i) offered << ui.MainUpsBox->itemText(i);
  EXPECT_EQ(offered, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
  EXPECT_EQ(ui.MainUpsBox->currentText(), QStringLiteral("1"));

  Demo().DemoTick();  // unit 1 on mains
  Demo().DemoTick();  // parallel line
  Demo().DemoTick();  // unit 2 on battery, not shown
  EXPECT_EQ(Cell(1), QStringLiteral("230.0"));
  EXPECT_EQ(monitor.App->display.LastShownMode, 3);

  // The user picks unit 2: it is shown from its last line, no "not connected" refusal.
  test::MessageCatcher boxes;
  ui.MainUpsBox->setFocus();
  QTest::keyClick(ui.MainUpsBox, Qt::Key_Down);
  EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(ui.MainUPS->text(), QStringLiteral("UPS 2"));
  EXPECT_EQ(ui.UnitTabs->tabText(0), QStringLiteral("Num 2 UPS"));
  EXPECT_EQ(monitor.App->display.LastShownMode, 4);
  EXPECT_EQ(Cell(1), QStringLiteral("0.0"));
  EXPECT_EQ(GridCell(ui.AlarmGrid, 1, 1), QStringLiteral("Mains frequency abnormal"));
  EXPECT_EQ(ui.AlarmCodes->text(), QStringLiteral("0000 00C0 0000 0000"));
  Demo().DemoTick();  // unit 1 again: not shown now
  EXPECT_EQ(Cell(1), QStringLiteral("0.0"));

  // A language switch redraws the demo unit's grids at once.
  monitor.App->SwitchLanguage(true);
  EXPECT_EQ(GridCell(ui.AlarmGrid, 1, 1), QString::fromUtf8("市电频率异常"));
  EXPECT_EQ(GridCell(ui.StatusGrid, 1, 1), QString::fromUtf8("工作"));
  monitor.App->SwitchLanguage(false);

  // The end of the demo brings the real choice and the real unit back.
  Demo().CancelDemo();
  EXPECT_EQ(monitor.App->store.Selector.Items,
            (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                         QStringLiteral("4")}));
  EXPECT_EQ(ui.MainUpsBox->currentText(), QStringLiteral("1"));
  EXPECT_EQ(ui.MainUPS->text(), QStringLiteral("UPS 1"));
  EXPECT_EQ(Cell(1), QStringLiteral("231.00"));
  EXPECT_EQ(GridCell(ui.AlarmGrid, 1, 1), QStringLiteral("Soft start fault"));
}

TEST_F(DemoTest, RealAnswersDuringTheDemoAreTakenInButNotDrawn) {
  monitor.SelectMain(1);
  test::WriteDemoFile(DemoFile(), StoryOfThree());
  Demo().StartDemo();
  Demo().DemoTick();
  ASSERT_EQ(Cell(1), QStringLiteral("230.0"));
  std::array<int, 24> wire{};
  wire[0] = 19000;
  monitor.Status(1, 2, 0x0048, 0x2024, {}, wire);  // a late real answer
  EXPECT_EQ(Cell(1), QStringLiteral("230.0"));
  EXPECT_EQ(monitor.App->display.LastShownMode, 3);
  EXPECT_EQ(monitor.App->Core().units[1].Status.RunState, 2);  // the core has it all the same
  Demo().CancelDemo();
  EXPECT_EQ(Cell(1), QStringLiteral("190.00"));
  EXPECT_EQ(monitor.App->display.LastShownMode, 2);
}

TEST_F(DemoTest, TheDemoCyclesThroughThirtySixLinesWhileThePollCycleGoesOn) {
  test::WriteDemoFile(DemoFile(), StoryOfThree());
  Demo().StartDemo();
  for (int i = 0; i < kDemoLineCount; ++i) Demo().DemoTick();
  EXPECT_EQ(Demo().DemoLineIndex, kDemoLineCount);
  Demo().DemoTick();  // the 37th tick plays line 0 again
  EXPECT_EQ(Demo().DemoLineIndex, 1);

  // The poll cycle goes on asking the real units while the demo plays.
  const int tickCount = monitor.App->store.TickCount;
  for (int i = 0; i < 20; ++i) {
    monitor.Clock.Advance(1000);
    monitor.App->Link().Poll().PollTick();
  }
  EXPECT_NE(monitor.App->store.TickCount, tickCount);
  EXPECT_TRUE(monitor.App->store.AwaitingResponse);
}

// Which UPS the selector shows decides whether a demo line reaches the grids and dials.
struct SelectorCase {
  const char* Name;
  const char* Selector;
  bool GridsChange;
};

class DemoLineForAnotherUps : public DemoTest,
                              public ::testing::WithParamInterface<SelectorCase> {};

TEST_P(DemoLineForAnotherUps, EventsAlwaysGridsOnlyForTheShownUps) {
  const SelectorCase c = GetParam();
  std::array<int, 24> wire{};
  wire[0] = 23100;  // 231.00 V
  monitor.SelectMain(1);
  monitor.Status(1, 3, 0x0048, 0x6028, {}, wire);
  ASSERT_EQ(Cell(1), QStringLiteral("231.00"));
  test::WriteDemoFile(DemoFile(), StoryOfThree());
  Demo().StartDemo();
  Demo().PlayDemoLine(DemoStatusLine(1, 3, {}, MainsValues()));
  Demo().ShowUnit(QString::fromLatin1(c.Selector));
  const int eventsBefore = static_cast<int>(Events().size());
  const TStatusRecord realRecord = monitor.App->store.StatusRecord;
  const QString codesBefore = monitor.Ui().AlarmCodes->text();
  const QString cellBefore = Cell(1);
  const int modeBefore = monitor.App->display.LastShownMode;

  Demo().PlayDemoLine(DemoStatusLine(2, 4, {0, 0x00C0, 0, 0}, MainsValues(1987)));

  const QStringList added = Events().mid(eventsBefore);
  const QString prefix = EventLinePrefix(monitor.Clock.Now(), 2);
  // Alarm changes come from the highest bit down.
  EXPECT_EQ(added, QStringList({prefix + QStringLiteral("Battery Status(Demo)"),
                                prefix + QStringLiteral("Mains frequency abnormal(Demo)"),
                                prefix + QStringLiteral("Mains voltage abnormal(Demo)")}));
  for (int i = eventsBefore; i < static_cast<int>(Events().size()); ++i)
    EXPECT_EQ(monitor.App->events.Registry.Entry(i).Demo, 1) << i;
  EXPECT_FALSE(monitor.App->Display().AttentionLedLit(2));  // demo alarms light no LED
  EXPECT_EQ(Cell(1), c.GridsChange ? QStringLiteral("198.7") : cellBefore);
  EXPECT_EQ(monitor.App->display.LastShownMode, c.GridsChange ? 4 : modeBefore);
  // The raw code labels belong to the unit shown, like the grids.
  EXPECT_EQ(monitor.Ui().AlarmCodes->text(),
            c.GridsChange ? QStringLiteral("0000 00C0 0000 0000") : codesBefore);
  // The real status record is untouched.
  EXPECT_EQ(monitor.App->store.StatusRecord.RunState, realRecord.RunState);
  EXPECT_EQ(monitor.App->store.StatusRecord.AlarmWord2, realRecord.AlarmWord2);
  EXPECT_EQ(monitor.App->store.StatusRecord.InputVoltage, realRecord.InputVoltage);
  EXPECT_EQ(Demo().DemoSnapshot[2].RunState, 4);
  EXPECT_EQ(Demo().DemoSnapshot[2].AlarmWords[1], 0x00C0);
  EXPECT_EQ(Demo().DemoSnapshot[1].RunState, 3);
  // The store's selector stays the real choice.
  EXPECT_EQ(monitor.App->store.Selector.Text, QStringLiteral("1"));
}

INSTANTIATE_TEST_SUITE_P(Selector, DemoLineForAnotherUps,
                         ::testing::Values(SelectorCase{"ShowsUnitOne", "1", false},
                                           SelectorCase{"ShowsUnitTwo", "2", true},
                                           SelectorCase{"Empty", "", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DemoTest, OnlyAChangeOfRunStateOrAlarmMakesAnEvent) {
  const auto count = [this](const QString& text) {
    return static_cast<int>(Events().filter(text).size());
  };
  const QString mains = QStringLiteral("UPS 1   Mains Status(Demo)");
  Demo().PlayDemoLine(DemoStatusLine(1, 3, {}, MainsValues()));
  Demo().PlayDemoLine(DemoStatusLine(1, 3, {}, MainsValues(2310)));
  EXPECT_EQ(count(mains), 1);

  // Another unit in between does not make unit 1's next line new.
  Demo().PlayDemoLine(DemoStatusLine(2, 2, {}, MainsValues()));
  Demo().PlayDemoLine(DemoStatusLine(1, 3, {0, 0x0100, 0, 0}, MainsValues()));
  EXPECT_EQ(count(mains), 1);
  EXPECT_EQ(count(QStringLiteral("UPS 1   Battery under voltage pre-warning(Demo)")), 1);
  Demo().PlayDemoLine(DemoStatusLine(1, 3, {}, MainsValues()));
  EXPECT_EQ(count(QStringLiteral(
                "UPS 1   Battery under voltage pre-warning warning has been cleared(Demo)")),
            1);
  EXPECT_EQ(count(mains), 1);

  // "No connect" never makes a run-state event, and the next state is new again.
  Demo().PlayDemoLine(DemoStatusLine(1, 11));
  EXPECT_EQ(count(QStringLiteral("No connect")), 0);
  Demo().PlayDemoLine(DemoStatusLine(1, 3, {}, MainsValues()));
  EXPECT_EQ(count(mains), 2);
}

TEST_F(DemoTest, AParallelLineChangesOnlyTheParallelPanel) {
  Demo().PlayDemoLine(DemoStatusLine(1, 3, {0, 0x0040, 0, 0}, MainsValues()));
  Demo().PlayDemoLine(DemoStatusLine(2, 4, {}, MainsValues(0)));
  const auto snapshots = Demo().DemoSnapshot;
  const QStringList events = Events();
  const QString alarmCodes = monitor.Ui().AlarmCodes->text();
  const int points = ChartPoints();

  Demo().PlayDemoLine(DemoParallelLine(2301, 499, 6160, 4930, 2, 1, 1));

  const MainWindowLayout& ui = monitor.Ui();
  EXPECT_EQ(ui.BypassV->text(), QStringLiteral("230.1  V"));  // tenths in the demo
  EXPECT_EQ(ui.BypassFreq->text(), QStringLiteral("49.9  Hz"));
  EXPECT_EQ(ui.OutAllAppPower->text(), QStringLiteral("6.160  KVA"));
  EXPECT_EQ(ui.OutAllActPower->text(), QStringLiteral("4.930  KW"));
  EXPECT_EQ(ui.WorkUpsNums->text(), QStringLiteral("2"));
  EXPECT_EQ(ui.InvUpsNums->text(), QStringLiteral("1"));
  EXPECT_EQ(ui.MainUpsID->text(), QStringLiteral("1"));
  EXPECT_EQ(monitor.App->store.ParallelInfo.BypassV, 2301);
  for (int a = 1; a <= kMaxUps; ++a) {
    EXPECT_EQ(Demo().DemoSnapshot[a].RunState, snapshots[a].RunState) << a;
    EXPECT_EQ(Demo().DemoSnapshot[a].AlarmWords, snapshots[a].AlarmWords) << a;
  }
  EXPECT_EQ(Events(), events);
  EXPECT_EQ(ui.AlarmCodes->text(), alarmCodes);
  EXPECT_EQ(ChartPoints(), points);
}

struct CancelCase {
  const char* Name;
  const char* Selector;
  bool NotConnectedPicture;
};

class DemoCancel : public DemoTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(DemoCancel, EndsTheDemoAndShowsLostCommunicationOnlyWithoutAMainUps) {
  const CancelCase c = GetParam();
  // Unit 1 answered before the demo: on bypass, 231.00 V in.
  std::array<int, 24> wire{};
  wire[0] = 23100;
  monitor.SelectMain(1);
  monitor.Status(1, 2, 0x0048, 0x2024, {}, wire);
  monitor.App->store.Selector.Text = QString::fromLatin1(c.Selector);
  monitor.Main().ShowSelector(monitor.App->store.Selector);
  test::WriteDemoFile(DemoFile(), StoryOfThree());
  Demo().StartDemo();
  Demo().DemoTick();  // unit 1, mains operation
  ASSERT_EQ(monitor.App->display.LastShownMode, 3);
  ASSERT_EQ(ChartPoints(), 1);

  monitor.Ui().CancelDemoButton->click();

  EXPECT_FALSE(monitor.App->store.DemoActive);
  EXPECT_FALSE(monitor.Main().DemoTimer.isActive());
  EXPECT_FALSE(CancelButtonShown());
  EXPECT_EQ(ChartPoints(), 0);
  EXPECT_EQ(!monitor.Ui().EPOText->isHidden(), c.NotConnectedPicture);
  if (c.NotConnectedPicture) {
    EXPECT_EQ(monitor.Ui().EPOText->text(), QStringLiteral("Communication Is Lost"));
    EXPECT_EQ(monitor.App->display.LastShownMode, 11);
    EXPECT_EQ(Cell(1), QString());
  } else {
    // The real unit again, as the monitor last knew it; no demo value is left.
    EXPECT_EQ(monitor.App->display.LastShownMode, 2);
    EXPECT_EQ(Cell(1), QStringLiteral("231.00"));
  }
  EXPECT_EQ(monitor.App->store.Selector.Text, QString::fromLatin1(c.Selector));
  // The snapshots survive the end of the demo.
  EXPECT_EQ(Demo().DemoSnapshot[1].RunState, 3);
}

INSTANTIATE_TEST_SUITE_P(Selector, DemoCancel,
                         ::testing::Values(CancelCase{"EmptySelector", "", true},
                                           CancelCase{"UnitOneShown", "1", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The units were polled all through the demo, so the first answer after it is compared
// with the last real one: nothing is told twice.
TEST_F(DemoTest, FirstRealAnswerAfterTheDemoComparesWithTheRealAnswerBefore) {
  const std::array<int, 4> preAlarm = {0, 0x0100, 0, 0};
  monitor.Status(1, 3, 0x0048, 0x6028, preAlarm);
  monitor.Status(1, 3, 0x0048, 0x6028, preAlarm);
  const auto count = [this](const QString& text) {
    return static_cast<int>(Events().filter(text).size());
  };
  const QString mains = QStringLiteral("UPS 1   Mains Status");
  const QString alarm = QStringLiteral("UPS 1   Battery under voltage pre-warning");
  ASSERT_EQ(count(mains), 1);
  ASSERT_EQ(count(alarm), 1);

  test::WriteDemoFile(DemoFile(), StoryOfThree());
  Demo().StartDemo();
  Demo().DemoTick();
  Demo().CancelDemo();

  // The same answer as before the demo: no new line, no new record.
  const std::size_t records = RecordBytes().size();
  monitor.Status(1, 3, 0x0048, 0x6028, preAlarm);
  EXPECT_EQ(count(mains), 2);  // before, and once from the demo line with "(Demo)"
  EXPECT_TRUE(Events().filter(mains).last().endsWith(mains + QStringLiteral("(Demo)")));
  EXPECT_EQ(count(alarm), 1);
  EXPECT_EQ(RecordBytes().size(), records);

  // A real change after the demo is told once, against the real answer before it.
  monitor.Status(1, 4, 0x0048, 0x6028, preAlarm);
  EXPECT_EQ(count(QStringLiteral("UPS 1   Battery Status")), 1);
  EXPECT_EQ(count(alarm), 1);
}

TEST_F(DemoTest, NoRecordAndNoPowerProtectionDuringTheDemo) {
  monitor.App->settings.bNeedDormancy = true;
  monitor.App->settings.TimeAfterBattMode = 1;
  monitor.App->settings.TimeAfterBattVLow = 1.0;
  monitor.SelectMain(1);
  monitor.Status(1, 3);  // a real answer, so that Record.dat holds something
  const QByteArray records = RecordBytes();
  ASSERT_GT(records.size(), 0);
  const TStatusRecord real = monitor.App->store.StatusRecord;

  // Unit 1 on battery with pre-alarm and battery low, for ten simulated minutes.
  QStringList lines;
  for (int i = 0; i < kDemoLineCount; ++i)
    lines << DemoStatusLine(1, 4, {0, i % 2 ? 0x05C0 : 0x01C0, 0, 0}, MainsValues(0), 0x0040);
  test::WriteDemoFile(DemoFile(), lines);
  Demo().StartDemo();
  for (int i = 0; i < 300; ++i) {
    monitor.Clock.Advance(2000);
    Demo().DemoTick();
  }
  ASSERT_GT(Events().filter(QStringLiteral("Battery under voltage(Demo)")).size(), 0);
  Demo().CancelDemo();

  EXPECT_EQ(RecordBytes(), records);
  EXPECT_EQ(monitor.Power->Calls, 0);
  for (int a = 1; a <= kMaxUps; ++a) {
    const CountdownRecord& c = monitor.App->dormancy.CountdownState[a];
    EXPECT_FALSE(c.PreAlarmArmed) << a;
    EXPECT_FALSE(c.BatteryLowArmed) << a;
  }
  EXPECT_EQ(monitor.App->dormancy.PreAlarmNoticeTick, -1);
  EXPECT_EQ(monitor.App->dormancy.BatteryLowNoticeTick, -1);
  EXPECT_EQ(monitor.App->store.StatusRecord.RunState, real.RunState);
  EXPECT_EQ(monitor.App->store.StatusRecord.AlarmWord2, real.AlarmWord2);
}

// The demo replaces only what the window draws: the real unit that goes on battery and
// runs low meanwhile is recorded, counted down and hibernated for, and the protection line
// and the tray show its real state with a "DEMO" mark.
TEST_F(DemoTest, TheRealUnitsArePolledRecordedAndProtectedWhileTheDemoPlays) {
  monitor.App->settings.bNeedDormancy = true;
  monitor.App->settings.TimeAfterBattVLow = 1.0;
  monitor.SelectMain(1);
  monitor.Status(1, 3);
  test::WriteDemoFile(DemoFile(), StoryOfThree());
  Demo().StartDemo();
  Demo().DemoTick();  // unit 1 of the demo, on mains
  const QString demoCell = Cell(1);
  ASSERT_EQ(demoCell, QStringLiteral("230.0"));
  const qsizetype recorded = RecordBytes().size();

  // The real unit 1 on battery, battery low.
  std::array<int, 24> wire{};
  wire[17] = 20;  // % charge
  wire[18] = 3;   // minutes left
  monitor.Status(1, 4, 0x0040, 0x6028, {0, 0x0400, 0, 0}, wire);
  monitor.Main().HousekeepingTick();

  EXPECT_GT(RecordBytes().size(), recorded);
  EXPECT_EQ(Events().filter(QStringLiteral("UPS 1   Battery Status")).size(), 1);  // no "(Demo)"
  EXPECT_TRUE(monitor.App->dormancy.CountdownState[1].BatteryLowArmed);
  EXPECT_EQ(Cell(1), demoCell);  // the window still plays the demo
  EXPECT_EQ(monitor.App->display.LastShownMode, 3);
  EXPECT_FALSE(monitor.Ui().OnlineLeds[1]->IsOn());
  const ProtectionLine& line = *monitor.Ui().ProtectionBar;
  EXPECT_EQ(line.State(), Protection::BatteryLow);
  EXPECT_TRUE(line.text().startsWith(QStringLiteral("DEMO on screen — UPS 1: Battery low")))
      << line.text().toStdString();
  if (const QByteArray shots = qgetenv("TESMO_SHOTS_DIR"); !shots.isEmpty()) {
    // For looking at: the demo's values under the real unit's protection line.
    QDir().mkpath(QString::fromLocal8Bit(shots));
    monitor.Main().resize(885, 642);
    monitor.Main().grab().save(QString::fromLocal8Bit(shots) +
                               QStringLiteral("/demo-real-unit-low.png"));
  }
  ProtectionTray* tray = monitor.App->Tray();
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->Shown(), Protection::BatteryLow);
  EXPECT_TRUE(tray->Icon().toolTip().startsWith(QStringLiteral("DEMO on screen — ")))
      << tray->Icon().toolTip().toStdString();
  EXPECT_TRUE(tray->DemoAction()->isVisible());

  // A minute later the computer hibernates, the demo playing or not.
  monitor.Clock.Advance(61'000);
  Demo().DemoTick();
  monitor.Status(1, 4, 0x0040, 0x6028, {0, 0x0400, 0, 0}, wire);
  // The network server's clients are told first; then the request goes out.
  EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.Power->Calls > 0; }, 2000));
  // The fake refuses, so the power-off fallback may follow; the first call is the action.
  ASSERT_FALSE(monitor.Power->Actions.empty());
  EXPECT_EQ(monitor.Power->Actions.front(), PowerAction::Hibernate);
  EXPECT_TRUE(monitor.App->store.DemoActive);

  // Its end takes the mark away and brings the real unit back on screen.
  Demo().CancelDemo();
  monitor.Main().HousekeepingTick();
  EXPECT_TRUE(line.text().startsWith(QStringLiteral("UPS 1: Battery low")))
      << line.text().toStdString();
  EXPECT_FALSE(tray->Icon().toolTip().contains(QStringLiteral("DEMO")));
  EXPECT_FALSE(tray->DemoAction()->isVisible());
  EXPECT_EQ(monitor.App->display.LastShownMode, 4);
  EXPECT_TRUE(monitor.Ui().OnlineLeds[1]->IsOn());
}

// A broken demo file is told once, names the file and what is wrong, and the demo does not
// start.
struct BrokenFileCase {
  const char* Name;
  int Lines;          // -1 = a directory in place of the file, -2 = no file
  int LongLine = -1;  // index of a line made longer than any frame
  const char* Problem;
};

class DemoBrokenFile : public DemoTest, public ::testing::WithParamInterface<BrokenFileCase> {};

TEST_P(DemoBrokenFile, OneMessageAndTheDemoStops) {
  const BrokenFileCase c = GetParam();
  if (c.Lines == -1) {
    ASSERT_TRUE(QDir().mkdir(DemoFile()));
  }
  if (c.Lines >= 0) {
    QStringList lines;
    for (int i = 0; i < c.Lines; ++i) lines << DemoStatusLine(1, 3, {}, MainsValues());
    if (c.LongLine >= 0) lines[c.LongLine] += QString(kMaxDemoLineLength, QLatin1Char('0'));
    test::WriteDemoFile(DemoFile(), lines);
  }
  test::MessageCatcher messages;
  Demo().StartDemo();
  Demo().DemoTick();

  ASSERT_EQ(messages.Texts.size(), 1);
  EXPECT_TRUE(messages.Texts[0].contains(DemoFile())) << messages.Texts[0].toStdString();
  EXPECT_TRUE(messages.Texts[0].contains(QString::fromLatin1(c.Problem)))
      << messages.Texts[0].toStdString();
  EXPECT_FALSE(monitor.App->store.DemoActive);
  EXPECT_FALSE(monitor.Main().DemoTimer.isActive());
  EXPECT_FALSE(CancelButtonShown());
  EXPECT_TRUE(Events().filter(QStringLiteral("(Demo)")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, DemoBrokenFile,
    ::testing::Values(BrokenFileCase{"Missing", -2, -1, "Cannot read"},
                      BrokenFileCase{"Directory", -1, -1, "Is a directory"},
                      BrokenFileCase{"Short", 10, -1, "has 10 lines; it needs 36"},
                      BrokenFileCase{"LongLine", 40, 6, "Line 7 of the demo file"},
                      BrokenFileCase{"LongLastLine", 36, 35, "is longer than 255 characters"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The file is read when the demo starts, and only then: changing or removing it later does
// not change the demo that runs.
TEST_F(DemoTest, TheFileIsReadOnceForTheWholeDemo) {
  test::WriteDemoFile(DemoFile(), StoryOfThree());
  test::MessageCatcher messages;
  Demo().StartDemo();
  ASSERT_TRUE(QFile::remove(DemoFile()));
  for (int i = 0; i < 2 * kDemoLineCount; ++i) Demo().DemoTick();
  EXPECT_TRUE(messages.Texts.isEmpty());
  EXPECT_TRUE(monitor.App->store.DemoActive);
  EXPECT_EQ(monitor.App->store.ParallelInfo.BypassV, 2300);
  EXPECT_EQ(Demo().DemoSnapshot[2].RunState, 4);

  // The next start reads the file anew.
  Demo().CancelDemo();
  QStringList lines = StoryOfThree();
  lines[0] = DemoStatusLine(3, 5, {}, MainsValues());
  test::WriteDemoFile(DemoFile(), lines);
  Demo().StartDemo();
  Demo().DemoTick();
  EXPECT_EQ(Demo().DemoSnapshot[3].RunState, 5);
}

// The longest line a frame can be plays like any other, whatever ends the lines.
TEST_F(DemoTest, ALineAsLongAsAFrameIsPlayed) {
  QStringList lines = StoryOfThree();
  lines[0] = DemoStatusLine(4, 6, {}, MainsValues());
  lines[0] += QString(kMaxDemoLineLength - lines[0].size(), QLatin1Char('0'));
  ASSERT_EQ(lines[0].size(), kMaxDemoLineLength);
  QFile file(DemoFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
  file.close();
  test::MessageCatcher messages;
  Demo().StartDemo();
  Demo().DemoTick();
  EXPECT_TRUE(messages.Texts.isEmpty()) << messages.Texts.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Demo().DemoSnapshot[4].RunState, 6);
  Demo().DemoTick();
  EXPECT_EQ(monitor.App->store.ParallelInfo.BypassV, 2300);
}

}  // namespace
}  // namespace tesmo
