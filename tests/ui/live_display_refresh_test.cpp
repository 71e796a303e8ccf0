// The live display driven through the whole program: answers go to the dispatcher as if they
// came off the line, on simulated time, and the main window is read back.

#include <gtest/gtest.h>

#include <cmath>

#include <QCategoryAxis>
#include <QChart>
#include <QLabel>
#include <QLayout>
#include <QLegend>
#include <QLineSeries>
#include <QStackedWidget>
#include <QTableWidget>
#include <QValueAxis>

#include "monitor_fixture.h"
#include "ui/live_display.h"
#include "ui/widgets/dial_gauge.h"
#include "ui/widgets/led_bar.h"
#include "ui/widgets/module_diagram.h"
#include "ui/widgets/round_led.h"
#include "ui/widgets/thermometer.h"

namespace tesmo {
namespace {

using Measurements = std::array<int, 24>;
using Field = std::int32_t TStatusRecord::*;

// The measurements in the order of the status answer.
// clang-format off
constexpr std::array<Field, 24> kWireOrder = {
    &TStatusRecord::InputVoltage,           &TStatusRecord::InputCurrent,
    &TStatusRecord::InputPowerFactor,       &TStatusRecord::InputFrequency,
    &TStatusRecord::OutputVoltage,          &TStatusRecord::OutputCurrent,
    &TStatusRecord::LoadPercent,            &TStatusRecord::OutputPowerFactor,
    &TStatusRecord::LoadPeakRate,           &TStatusRecord::OutputFrequency,
    &TStatusRecord::PositiveBusVoltage,     &TStatusRecord::NegativeBusVoltage,
    &TStatusRecord::InverterVoltage,        &TStatusRecord::InverterFrequency,
    &TStatusRecord::ActivePower,            &TStatusRecord::ApparentPower,
    &TStatusRecord::Temperature,            &TStatusRecord::BatteryCapacity,
    &TStatusRecord::BackupTime,             &TStatusRecord::BypassSwitchCount,
    &TStatusRecord::PositiveBatteryVoltage, &TStatusRecord::NegativeBatteryVoltage,
    &TStatusRecord::PositiveBatteryCurrent, &TStatusRecord::NegativeBatteryCurrent,
};
// clang-format on

// The 24 measurements of a status answer from a few named values; the rest are zero.
Measurements Wire(std::initializer_list<std::pair<Field, int>> values) {
  Measurements m{};
  for (const auto& [field, value] : values)
    for (std::size_t i = 0; i < kWireOrder.size(); ++i)
      if (kWireOrder[i] == field) m[i] = value;
  return m;
}

QString Cell(QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

// Every cell text of a grid, to see whether anything changed.
QStringList Cells(QTableWidget* grid) {
  QStringList cells;
  for (int r = 0; r < grid->rowCount(); ++r)
    for (int c = 0; c < grid->columnCount(); ++c) cells << Cell(grid, r, c);
  return cells;
}

// Shown within its window (the window itself is never shown in these tests).
bool Shown(const QWidget* w) { return !w->isHidden(); }

// A machine-information INFO: rated power code in four digits, then the model code.
std::string MachineInfo(int ratedPowerCode, const char* model) {
  return FormatHex4(ratedPowerCode) + model;
}

// An input-phase INFO: the thirteen words in wire order.
std::string PhaseInfo(const std::array<int, kExtendedWordCount>& words) {
  std::string info;
  for (int w : words) info += FormatHex4(w);
  return info;
}

TEST(LiveDisplayRefresh, LostCommunicationFreezesValuesButRewritesStatusGrids) {
  test::MonitorFixture monitor;
  auto& ui = monitor.Ui();
  monitor.SelectMain(1);
  monitor.Clock.Advance(1000);
  monitor.Status(1, 3, 0x0048, 0x6028, {},
                 Wire({{&TStatusRecord::InputVoltage, 23000}, {&TStatusRecord::LoadPercent, 40}}));
  ASSERT_TRUE(ui.OnlineLeds[1]->IsOn());
  ASSERT_EQ(Cell(ui.AnalogGrid, 1, 1), QStringLiteral("230.00"));
  ASSERT_EQ(ui.InputSeries[0]->count(), 1);
  const QStringList measurements = Cells(ui.AnalogGrid);
  const QStringList battery = Cells(ui.BatteryGrid);

  // The unit's last words before it fell silent: EPO flag, bypass output, one alarm.
  monitor.Clock.Advance(1000);
  monitor.Status(1, 11, 0x00C8, 0x6004, {0, 0, 0, 0x0080},
                 Wire({{&TStatusRecord::InputVoltage, 10000}, {&TStatusRecord::LoadPercent, 90}}));

  EXPECT_TRUE(Shown(ui.EPOText));
  EXPECT_EQ(ui.EPOText->text(), QStringLiteral("Communication Is Lost"));
  EXPECT_FALSE(Shown(ui.Diagram));
  EXPECT_FALSE(Shown(ui.OtherText));
  EXPECT_FALSE(ui.OnlineLeds[1]->IsOn());
  EXPECT_EQ(monitor.App->store.UpsOnline[1], 0);
  // Values, instruments and charts keep what they showed.
  EXPECT_EQ(Cells(ui.AnalogGrid), measurements);
  EXPECT_EQ(Cells(ui.BatteryGrid), battery);
  EXPECT_DOUBLE_EQ(ui.InputVoltageDial->Value(), 230.0);
  EXPECT_DOUBLE_EQ(ui.LoadBar->Value(), 40.0);
  EXPECT_EQ(ui.InputSeries[0]->count(), 1);
  EXPECT_EQ(ui.OutputSeries->count(), 1);
  // The status grid and the alarm list come from this answer.
  EXPECT_EQ(Cell(ui.StatusGrid, 8, 1), QStringLiteral("Yes"));
  EXPECT_EQ(Cell(ui.StatusGrid, 7, 1), QStringLiteral("Bypass Output"));
  EXPECT_EQ(Cell(ui.AlarmGrid, 1, 1), QStringLiteral("DC Bus voltage abnormity"));
  EXPECT_EQ(ui.StatusCodes->text(), QStringLiteral("00C8 6004"));
}

TEST(LiveDisplayRefresh, ModeIndicatorForEveryRunState) {
  struct Case {
    int runState;
    DiagramMode picture;  // None: the diagram is hidden
    const char* other;    // nullptr: OtherText hidden
    const char* epo;      // nullptr: EPOText hidden
  };
  const Case cases[] = {
      {1, DiagramMode::Standby, "Non-Output", nullptr},
      {2, DiagramMode::Bypass, nullptr, nullptr},
      {3, DiagramMode::Online, nullptr, nullptr},
      {4, DiagramMode::Battery, nullptr, nullptr},
      {5, DiagramMode::SelfTest, nullptr, nullptr},
      {6, DiagramMode::Standby, "Inverter in starting", nullptr},
      {7, DiagramMode::Eco, nullptr, nullptr},
      {8, DiagramMode::None, nullptr, "EPO Activated "},
      {9, DiagramMode::MaintenanceBypass, "Maintain Bypass Mode", nullptr},
      {10, DiagramMode::Fault, nullptr, nullptr},
      {11, DiagramMode::None, nullptr, "Communication Is Lost"},
      {12, DiagramMode::None, nullptr, nullptr},
  };
  test::MonitorFixture monitor;
  auto& ui = monitor.Ui();
  monitor.SelectMain(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runState);
    monitor.Clock.Advance(1000);
    monitor.Status(1, c.runState);
    EXPECT_EQ(Shown(ui.Diagram), c.picture != DiagramMode::None);
    if (c.picture != DiagramMode::None) {
      EXPECT_EQ(ui.Diagram->Mode(), c.picture);
    }
    EXPECT_EQ(Shown(ui.OtherText), c.other != nullptr);
    if (c.other) {
      EXPECT_EQ(ui.OtherText->text(), QString::fromLatin1(c.other));
    }
    EXPECT_EQ(Shown(ui.EPOText), c.epo != nullptr);
    if (c.epo) {
      EXPECT_EQ(ui.EPOText->text(), QString::fromLatin1(c.epo));
    }
    EXPECT_EQ(monitor.App->display.LastShownMode, c.runState);
  }
}

TEST(LiveDisplayRefresh, SameRunStateKeepsTheAnimationRunning) {
  test::MonitorFixture monitor;
  auto& ui = monitor.Ui();
  monitor.SelectMain(1);
  monitor.Status(1, 3);
  ASSERT_EQ(ui.Diagram->Mode(), DiagramMode::Online);
  for (int i = 0; i < 5; ++i) ui.Diagram->AdvanceFrame();
  ASSERT_EQ(ui.Diagram->AnimationFrame(), 5);

  monitor.Clock.Advance(1000);
  monitor.Status(1, 3);
  EXPECT_EQ(ui.Diagram->Mode(), DiagramMode::Online);
  EXPECT_EQ(ui.Diagram->AnimationFrame(), 5);
  EXPECT_TRUE(Shown(ui.Diagram));

  // A new state starts its own picture from the beginning.
  monitor.Clock.Advance(1000);
  monitor.Status(1, 4);
  EXPECT_EQ(ui.Diagram->Mode(), DiagramMode::Battery);
  EXPECT_EQ(ui.Diagram->AnimationFrame(), 0);
}

TEST(LiveDisplayRefresh, OtherUpsChangesOnlyItsLedAndItsOwnValues) {
  test::MonitorFixture monitor;
  auto& ui = monitor.Ui();
  auto& display = monitor.App->display;
  monitor.SelectMain(1);
  monitor.Status(
      1, 3, 0x0048, 0x6028, {0, 0x0100, 0, 0},
      Wire({{&TStatusRecord::InputVoltage, 23000}, {&TStatusRecord::OutputVoltage, 22000}}));
  const QList<QStringList> grids = {Cells(ui.AnalogGrid), Cells(ui.BatteryGrid),
                                    Cells(ui.StatusGrid), Cells(ui.AlarmGrid)};

  struct Case {
    int runState;
    int switchWord2;
    int inverterState;
    bool selfTest;
  };
  for (const Case& c : {Case{5, 0x0000, 0, true}, Case{3, 0x2000, 1, false},
                        Case{4, 0x4000, 2, false}, Case{11, 0x6000, 3, false}}) {
    SCOPED_TRACE(c.switchWord2);
    monitor.Clock.Advance(1000);
    monitor.Status(
        2, c.runState, 0x0000, c.switchWord2, {0x8000, 0xFFFF, 0, 0x0080},
        Wire({{&TStatusRecord::InputVoltage, 5000}, {&TStatusRecord::LoadPercent, 120}}));
    EXPECT_EQ(ui.OnlineLeds[2]->IsOn(), c.runState != 11);
    EXPECT_EQ(display.InverterSwitchState[2], c.inverterState);
    EXPECT_EQ(display.SelfTestActive[2], c.selfTest);
    EXPECT_EQ((QList<QStringList>{Cells(ui.AnalogGrid), Cells(ui.BatteryGrid), Cells(ui.StatusGrid),
                                  Cells(ui.AlarmGrid)}),
              grids);
    EXPECT_EQ(ui.Diagram->Mode(), DiagramMode::Online);
    EXPECT_FALSE(Shown(ui.EPOText));
    EXPECT_EQ(display.LastShownMode, 3);
    EXPECT_DOUBLE_EQ(ui.InputVoltageDial->Value(), 230.0);
    EXPECT_EQ(ui.InputSeries[0]->count(), 1);
    EXPECT_TRUE(ui.OnlineLeds[1]->IsOn());
  }
  // The raw codes are the main unit's, not those of whichever unit answered last.
  EXPECT_EQ(ui.StatusCodes->text(), QStringLiteral("0048 6028"));
  EXPECT_EQ(ui.AlarmCodes->text(), QStringLiteral("0000 0100 0000 0000"));
}

TEST(LiveDisplayMachineType, AnswersSetTypeLayoutAndRatedPower) {
  struct Case {
    int address;
    std::string info;
    int type;  // expected MachineType of the address
    // The main window after the answer (the main UPS is 1).
    bool powerFactorRow;
    bool lineVoltageRows;
    bool negativeStringRows;
    const char* batteryVoltageTitle;
    const char* boostTitle;
    bool bypassLines;
    bool panelPage;
    bool legend;
    int captionTop;
    const char* rating;
  };
  const Case cases[] = {
      {1, MachineInfo(75, "1100"), 0, true, false, false, "Battery Voltage",
       "battery boost charging", true, false, false, 20, "7.5 KVA"},
      {1, MachineInfo(100, "1100"), 1, false, false, true, "Positive Battery Voltage",
       "+ battery boost charging", false, false, false, 55, "10.0 KVA"},
      {1, MachineInfo(200, "3100"), 2, false, true, true, "Positive Battery Voltage",
       "+ battery boost charging", false, true, true, 55, "20.0 KVA"},
      // Another unit's answer changes its type only.
      {2, MachineInfo(75, "1100"), 0, false, true, true, "Positive Battery Voltage",
       "+ battery boost charging", false, true, true, 55, "20.0 KVA"},
      // Phase digits that fit no type leave the type as it was.
      {1, MachineInfo(60, "3300"), 2, false, true, true, "Positive Battery Voltage",
       "+ battery boost charging", false, true, true, 55, "6.0 KVA"},
      {1, MachineInfo(60, "1100"), 1, false, false, true, "Positive Battery Voltage",
       "+ battery boost charging", false, false, false, 55, "6.0 KVA"},
  };
  test::MonitorFixture monitor;
  auto& ui = monitor.Ui();
  monitor.SelectMain(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info + " from " + std::to_string(c.address));
    monitor.Status(1, 3, 0x0048, 0x6028, {}, Wire({{&TStatusRecord::InputVoltage, 23000}}));
    ASSERT_GT(ui.OutputSeries->count(), 0);
    monitor.Answer(RequestKind::MachineInfo, c.address, c.info);
    EXPECT_EQ(monitor.App->display.MachineType[c.address], c.type);
    EXPECT_EQ(monitor.App->store.ModelAddress, c.address);
    EXPECT_EQ(ui.AnalogGrid->isRowHidden(3), !c.powerFactorRow);
    for (int row : {18, 19, 20}) EXPECT_EQ(ui.AnalogGrid->isRowHidden(row), !c.lineVoltageRows);
    EXPECT_TRUE(ui.AnalogGrid->isRowHidden(9));
    for (int row : {7, 8}) EXPECT_EQ(ui.BatteryGrid->isRowHidden(row), !c.negativeStringRows);
    EXPECT_EQ(Cell(ui.BatteryGrid, 3, 0), QString::fromLatin1(c.batteryVoltageTitle));
    EXPECT_EQ(Cell(ui.StatusGrid, 11, 0), QString::fromLatin1(c.boostTitle));
    EXPECT_EQ(ui.StatusGrid->isRowHidden(12), c.type == 0 && c.address == 1);
    for (QLabel* l : {ui.ParallelCaptions[2], ui.BypassV, ui.ParallelCaptions[3], ui.BypassFreq})
      EXPECT_EQ(Shown(l), c.bypassLines);
    EXPECT_EQ(ui.MeterStack->currentWidget(),
              c.panelPage ? ui.ThreePhaseMeters : ui.SinglePhaseMeters);
    EXPECT_EQ(ui.InputChart->legend()->isVisible(), c.legend);
    EXPECT_EQ(ui.ParallelPanel->layout()->contentsMargins().top(), c.captionTop);
    EXPECT_EQ(ui.RatingPower->text(), QString::fromLatin1(c.rating));
  }
}

TEST(LiveDisplayMachineType, NewLayoutEmptiesTheCharts) {
  test::MonitorFixture monitor;
  auto& ui = monitor.Ui();
  monitor.SelectMain(1);
  monitor.Status(1, 3, 0x0048, 0x6028, {}, Wire({{&TStatusRecord::InputVoltage, 23000}}));
  monitor.Answer(RequestKind::MachineInfo, 1, MachineInfo(75, "1100"));
  EXPECT_EQ(ui.InputSeries[0]->count(), 0);
  EXPECT_EQ(ui.OutputSeries->count(), 0);
  // The same type again applies nothing: the charts keep their points.
  monitor.Clock.Advance(1000);
  monitor.Status(1, 3, 0x0048, 0x6028, {}, Wire({{&TStatusRecord::InputVoltage, 23000}}));
  monitor.Answer(RequestKind::MachineInfo, 1, MachineInfo(75, "1100"));
  EXPECT_EQ(ui.InputSeries[0]->count(), 1);
}

TEST(LiveDisplayMachineType, TitlesWithoutMainUpsAreThoseOfTypeOne) {
  test::MonitorFixture monitor;
  auto& ui = monitor.Ui();
  // Unit 1 becomes type 0 while no main UPS is chosen: only its type changes.
  monitor.Answer(RequestKind::MachineInfo, 1, MachineInfo(75, "1100"));
  ASSERT_EQ(monitor.App->display.MachineType[1], 0);
  EXPECT_EQ(ui.RatingPower->text(), QStringLiteral("KVA"));
  for (bool chinese : {true, false}) {
    monitor.App->SwitchLanguage(chinese);
    EXPECT_EQ(Cell(ui.BatteryGrid, 3, 0),
              QString::fromUtf8(chinese ? "正电池组电压" : "Positive Battery Voltage"));
    EXPECT_EQ(Cell(ui.BatteryGrid, 4, 0),
              QString::fromUtf8(chinese ? "正电池组电流" : "Positive Battery Current"));
    EXPECT_EQ(Cell(ui.StatusGrid, 11, 0),
              QString::fromUtf8(chinese ? "正电池组均充" : "+ battery boost charging"));
  }
  // Once unit 1 is the main UPS, a language switch writes its type's titles.
  monitor.SelectMain(1);
  monitor.App->SwitchLanguage(true);
  EXPECT_EQ(Cell(ui.BatteryGrid, 3, 0), QString::fromUtf8("电池电压"));
  EXPECT_EQ(Cell(ui.StatusGrid, 11, 0), QString::fromUtf8("电池组均充"));
}

TEST(LiveDisplayMachineType, ThreePhaseUnitShowsPhasesAndLineVoltages) {
  test::MonitorFixture monitor;
  auto& ui = monitor.Ui();
  monitor.SelectMain(1);
  monitor.Answer(RequestKind::MachineInfo, 1, MachineInfo(200, "3100"));
  const int phase = 22050;  // 220.50 V on each phase
  monitor.Answer(RequestKind::InputPhaseInfo, 1,
                 PhaseInfo({phase, phase, phase, 1000, 1110, 1220, 7, 8, 9, 99, 98, 96, 5001}));
  // Another unit's phases do not reach the main UPS's display.
  monitor.Answer(RequestKind::InputPhaseInfo, 2,
                 PhaseInfo({10000, 11000, 12000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6000}));
  monitor.Clock.Advance(1000);
  monitor.Status(1, 3, 0x0048, 0x6028, {},
                 Wire({{&TStatusRecord::InputVoltage, 23000},
                       {&TStatusRecord::OutputVoltage, 22010},
                       {&TStatusRecord::OutputCurrent, 1234},
                       {&TStatusRecord::OutputFrequency, 4999},
                       {&TStatusRecord::LoadPercent, 45},
                       {&TStatusRecord::Temperature, 3551},
                       {&TStatusRecord::BatteryCapacity, 87},
                       {&TStatusRecord::BackupTime, 33}}));

  EXPECT_EQ(Cell(ui.AnalogGrid, 1, 1), QStringLiteral("A: 220.5  B: 220.5  C: 220.5"));
  EXPECT_EQ(Cell(ui.AnalogGrid, 2, 1), QStringLiteral("A: 10.0  B: 11.1  C: 12.2"));
  EXPECT_EQ(Cell(ui.AnalogGrid, 3, 1), QStringLiteral("A: 1.0  B: 1.0  C: 1.0"));
  EXPECT_EQ(Cell(ui.AnalogGrid, 4, 1), QStringLiteral("50.01"));
  // The value column holds the three phases whole.
  for (int row : {1, 2, 3})
    EXPECT_GT(ui.AnalogGrid->columnWidth(1),
              ui.AnalogGrid->fontMetrics().horizontalAdvance(Cell(ui.AnalogGrid, row, 1)));
  const QString line = QString::number(220.5 * std::sqrt(3.0), 'f', 1);
  ASSERT_EQ(line, QStringLiteral("381.9"));
  for (int row : {18, 19, 20}) EXPECT_EQ(Cell(ui.AnalogGrid, row, 1), line) << row;
  EXPECT_EQ(Cell(ui.AnalogGrid, 6, 1), QStringLiteral("220.10"));
  EXPECT_EQ(Cell(ui.AnalogGrid, 17, 1), QStringLiteral("35.5"));

  for (QLabel* l : {ui.stInputVA, ui.stInputVB, ui.stInputVC})
    EXPECT_EQ(l->text(), QStringLiteral("220.5"));
  EXPECT_EQ(ui.stInFreq->text(), QStringLiteral("50.0"));
  EXPECT_EQ(ui.stOutputV->text(), QStringLiteral("220.1"));
  EXPECT_EQ(ui.stOutputCul->text(), QStringLiteral("12.3"));
  EXPECT_EQ(ui.stOutputFreq->text(), QStringLiteral("50.0"));
  EXPECT_EQ(ui.stBattLeaveTime->text(), QStringLiteral("33"));
  EXPECT_DOUBLE_EQ(ui.Temp->Value(), 35.51);
  EXPECT_EQ(ui.strTemp->text(), QString::fromUtf8("35.5℃"));
  EXPECT_DOUBLE_EQ(ui.ThreePhaseLoadBar->Value(), 45.0);
  EXPECT_EQ(ui.strLoad->text(), QStringLiteral("45%"));
  EXPECT_DOUBLE_EQ(ui.ThreePhaseBatteryBar->Value(), 87.0);
  EXPECT_DOUBLE_EQ(ui.BatteryBar->Value(), 87.0);
  EXPECT_EQ(ui.strBattCapability->text(), QStringLiteral("87%"));
  // No dial moves for a three-phase unit.
  EXPECT_DOUBLE_EQ(ui.InputVoltageDial->Value(), 0.0);
  EXPECT_DOUBLE_EQ(ui.OutputVoltageDial->Value(), 0.0);
  // One point per phase, and the output.
  for (QLineSeries* s : ui.InputSeries) {
    ASSERT_EQ(s->count(), 1);
    EXPECT_DOUBLE_EQ(s->at(0).y(), 220.5);
  }
  EXPECT_DOUBLE_EQ(ui.OutputSeries->at(0).y(), 220.1);
}

class LiveDisplayCharts : public ::testing::Test {
 protected:
  void SetUp() override { monitor.SelectMain(1); }

  // One status answer of the main UPS, seconds after the previous one.
  void PointAfter(qint64 seconds, int inputVoltage = 23000) {
    monitor.Clock.Advance(seconds * 1000);
    monitor.Status(1, 3, 0x0048, 0x6028, {},
                   Wire({{&TStatusRecord::InputVoltage, inputVoltage},
                         {&TStatusRecord::OutputVoltage, 22000}}));
  }

  int Points() { return monitor.Ui().InputSeries[0]->count(); }
  static std::pair<double, double> Axis(QCategoryAxis* axis) { return {axis->min(), axis->max()}; }

  test::MonitorFixture monitor;
};

TEST_F(LiveDisplayCharts, EmptyChartsAndTitles) {
  auto& ui = monitor.Ui();
  EXPECT_EQ(Axis(ui.InputAxisX), (std::pair{1.0, 60.0}));
  EXPECT_EQ(Axis(ui.OutputAxisX), (std::pair{1.0, 60.0}));
  for (QValueAxis* y : {ui.InputAxisY, ui.OutputAxisY}) {
    EXPECT_EQ(y->min(), 100.0);
    EXPECT_EQ(y->max(), 300.0);
  }
  for (bool chinese : {true, false}) {
    monitor.App->SwitchLanguage(chinese);
    EXPECT_EQ(ui.InputChart->title(), QString::fromUtf8(chinese ? "电压(V)" : "Voltage"));
    // Chinese titles stand upright beside the axis, English ones run along it.
    const QString input = chinese ? ui.InputAxisTitle->text() : ui.InputAxisY->titleText();
    const QString output = chinese ? ui.OutputAxisTitle->text() : ui.OutputAxisY->titleText();
    EXPECT_EQ(input, QString::fromUtf8(chinese ? "输入" : "Input"));
    EXPECT_EQ(output, QString::fromUtf8(chinese ? "输出" : "Output"));
    EXPECT_EQ(!ui.InputAxisTitle->isHidden(), chinese);
    EXPECT_TRUE(ui.OutputChart->title().isEmpty());
  }
}

TEST_F(LiveDisplayCharts, PagesOfSixtyPoints) {
  auto& ui = monitor.Ui();
  PointAfter(1);
  EXPECT_EQ(Axis(ui.InputAxisX), (std::pair{0.0, 59.0}));
  EXPECT_EQ(monitor.App->Window().Display().ChartLabels().front(),
            monitor.Clock.Now().toString(QStringLiteral("hh:mm:ss")));
  for (int i = 2; i <= 60; ++i) PointAfter(1, 20000 + i);
  EXPECT_EQ(Points(), 60);
  EXPECT_EQ(Axis(ui.InputAxisX), (std::pair{0.0, 59.0}));
  EXPECT_DOUBLE_EQ(ui.InputSeries[0]->at(59).y(), 200.60);

  PointAfter(1);  // the 61st point
  EXPECT_EQ(Points(), 61);
  EXPECT_EQ(ui.InputSeries[0]->at(60).x(), 60.0);
  EXPECT_EQ(Axis(ui.InputAxisX), (std::pair{60.0, 119.0}));
  EXPECT_EQ(Axis(ui.OutputAxisX), (std::pair{60.0, 119.0}));
  EXPECT_EQ(ui.OutputSeries->count(), 61);
}

TEST_F(LiveDisplayCharts, VerticalAxesFollowThePointsWithAMargin) {
  auto& ui = monitor.Ui();
  const auto range = [](QValueAxis* axis) { return std::pair{axis->min(), axis->max()}; };
  struct Step {
    int inputVoltage;  // hundredths of a volt
    std::pair<double, double> input;
  };
  // A steady 230 V sits in the middle of at least 4 V; a swing of a few volts fills the
  // chart with a margin on both sides; the output (220 V) has its own axis.
  for (const Step& step : {Step{23000, {228, 232}}, Step{23040, {228, 233}},
                           Step{22890, {227, 232}}, Step{23220, {227, 234}}}) {
    SCOPED_TRACE(step.inputVoltage);
    PointAfter(1, step.inputVoltage);
    EXPECT_EQ(range(ui.InputAxisY), step.input);
    EXPECT_EQ(range(ui.OutputAxisY), (std::pair{218.0, 222.0}));
    // Between ticks a narrow axis needs its tenths.
    EXPECT_EQ(ui.InputAxisY->labelFormat(), QStringLiteral("%.1f"));
  }
  // A new page starts from its own points; a wide swing gets whole volts.
  for (int i = 0; i < 57; ++i) PointAfter(1);
  PointAfter(1, 18000);  // the 62nd point, on the second page with the 61st (230 V)
  PointAfter(1, 18000);
  EXPECT_EQ(Points(), 63);
  EXPECT_EQ(range(ui.InputAxisY), (std::pair{172.0, 238.0}));
  EXPECT_EQ(ui.InputAxisY->labelFormat(), QStringLiteral("%d"));
  // Emptied charts return to the range they start with.
  PointAfter(60);  // a gap: one point left
  monitor.App->Window().Display().ClearCharts();
  EXPECT_EQ(range(ui.InputAxisY), (std::pair{100.0, 300.0}));
}

TEST(LiveDisplayMachineType, ThreePhasesAreToldApartByColourAndLegend) {
  test::MonitorFixture monitor;
  auto& ui = monitor.Ui();
  monitor.SelectMain(1);
  monitor.Answer(RequestKind::MachineInfo, 1, MachineInfo(200, "3100"));
  monitor.Answer(RequestKind::InputPhaseInfo, 1,
                 PhaseInfo({22950, 23010, 23070, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5000}));
  monitor.Clock.Advance(1000);
  monitor.Status(1, 3);
  EXPECT_TRUE(ui.InputChart->legend()->isVisible());
  QList<QColor> colours;
  QStringList names;
  for (QLineSeries* s : ui.InputSeries) {
    colours << s->pen().color();
    names << s->name();
    EXPECT_GE(s->pen().widthF(), 2.0);
  }
  EXPECT_EQ(names, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
  EXPECT_NE(colours[0], colours[1]);
  EXPECT_NE(colours[1], colours[2]);
  EXPECT_NE(colours[0], colours[2]);
  // The axis holds the three phases, 1.2 V apart, well apart from each other.
  EXPECT_LT(ui.InputAxisY->max() - ui.InputAxisY->min(), 10.0);
  EXPECT_LT(ui.InputAxisY->min(), 229.5);
  EXPECT_GT(ui.InputAxisY->max(), 230.7);
}

TEST_F(LiveDisplayCharts, GapOfAMinuteRestartsTheCharts) {
  auto& ui = monitor.Ui();
  for (int i = 0; i < 70; ++i) PointAfter(1);
  ASSERT_EQ(Axis(ui.InputAxisX), (std::pair{60.0, 119.0}));
  PointAfter(59);  // not yet a gap
  EXPECT_EQ(Points(), 71);
  PointAfter(60);
  EXPECT_EQ(Points(), 1);
  EXPECT_EQ(ui.OutputSeries->count(), 1);
  EXPECT_EQ(ui.InputSeries[0]->at(0).x(), 0.0);
  EXPECT_EQ(Axis(ui.InputAxisX), (std::pair{0.0, 59.0}));
  EXPECT_EQ(Axis(ui.OutputAxisX), (std::pair{0.0, 59.0}));
  EXPECT_EQ(monitor.App->Window().Display().ChartLabels().size(), 1u);
}

TEST_F(LiveDisplayCharts, TwoHoursAfterTheLastEmptyingTheChartsStartAgain) {
  // Points 50 s apart: never a gap, yet the charts must not grow beyond two hours.
  int most = 0;
  const QDateTime start = monitor.App->display.ChartStartTime;
  while (monitor.Clock.Now().secsTo(start.addSecs(7200)) > 50) {
    PointAfter(50);
    most = std::max(most, Points());
  }
  EXPECT_EQ(most, 143);
  EXPECT_EQ(monitor.App->display.ChartStartTime, start);
  PointAfter(50);  // 7200 s or more since the charts started
  EXPECT_EQ(Points(), 1);
  EXPECT_EQ(monitor.App->display.ChartStartTime, monitor.Clock.Now());
  EXPECT_EQ(Axis(monitor.Ui().InputAxisX), (std::pair{0.0, 59.0}));
}

}  // namespace
}  // namespace tesmo
