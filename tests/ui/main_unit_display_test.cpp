// The main UPS is drawn from its own snapshot: a unit chosen as main shows its own values at
// once, the first unit to answer is drawn with its first answer, a unit without an answer
// shows "no data yet", and values that have missed status rounds are greyed.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

#include "main_window_support.h"
#include "monitor_fixture.h"
#include "ui/live_display.h"
#include "ui/protection_line.h"
#include "ui/widgets/module_diagram.h"

namespace tesmo {
namespace {

QString Cell(QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

// Input voltage and output voltage on the wire (first and fifth measurement).
std::array<int, 24> Volts(int input, int output) {
  std::array<int, 24> m{};
  m[0] = input;
  m[4] = output;
  return m;
}

constexpr int kInputVoltageRow = 1;
constexpr int kOutputVoltageRow = 6;

TEST(MainUnitDisplay, TheFirstUnitToAnswerIsDrawnWithItsFirstAnswer) {
  test::MonitorFixture monitor;
  auto& ui = monitor.Ui();
  ASSERT_TRUE(monitor.App->store.Selector.Text.isEmpty());

  monitor.Status(3, 3, 0x0048, 0x6028, {}, Volts(23150, 22010));

  // No housekeeping tick has run: the answer itself chose and drew the main UPS.
  EXPECT_EQ(monitor.App->store.Selector.Text, QStringLiteral("3"));
  EXPECT_EQ(ui.MainUpsBox->currentText(), QStringLiteral("3"));
  EXPECT_EQ(ui.MainUPS->text(), QStringLiteral("UPS 3"));
  EXPECT_EQ(Cell(ui.AnalogGrid, kInputVoltageRow, 1), QStringLiteral("231.50"));
  EXPECT_EQ(ui.Diagram->Mode(), DiagramMode::Online);
  EXPECT_EQ(ui.StatusCodes->text(), QStringLiteral("0048 6028"));

  // A second unit answering later does not take the place of the first.
  monitor.Status(1, 4, 0x0040, 0x6028, {0, 0x0040, 0, 0}, Volts(0, 22000));
  EXPECT_EQ(monitor.App->store.Selector.Text, QStringLiteral("3"));
  EXPECT_EQ(Cell(ui.AnalogGrid, kInputVoltageRow, 1), QStringLiteral("231.50"));
}

TEST(MainUnitDisplay, ChoosingAnotherUnitRedrawsItsOwnValuesAndCodesAtOnce) {
  test::MonitorFixture monitor;
  auto& ui = monitor.Ui();
  monitor.Status(1, 3, 0x0048, 0x6028, {}, Volts(23000, 22000));
  monitor.Status(3, 4, 0x0040, 0x2018, {0, 0x0140, 0, 0}, Volts(0, 21950));
  ASSERT_EQ(monitor.App->store.Selector.Text, QStringLiteral("1"));
  ASSERT_EQ(Cell(ui.AnalogGrid, kOutputVoltageRow, 1), QStringLiteral("220.00"));

  // The user picks unit 3: its values, run state and codes, before any new answer.
  monitor.Main().SelectorPicked(ui.MainUpsBox->findText(QStringLiteral("3")));
  EXPECT_EQ(ui.MainUPS->text(), QStringLiteral("UPS 3"));
  EXPECT_EQ(Cell(ui.AnalogGrid, kInputVoltageRow, 1), QStringLiteral("0.00"));
  EXPECT_EQ(Cell(ui.AnalogGrid, kOutputVoltageRow, 1), QStringLiteral("219.50"));
  EXPECT_EQ(ui.Diagram->Mode(), DiagramMode::Battery);
  EXPECT_EQ(ui.StatusCodes->text(), QStringLiteral("0040 2018"));
  EXPECT_EQ(ui.AlarmCodes->text(), QStringLiteral("0000 0140 0000 0000"));

  // And back: unit 1 as it last answered.
  monitor.Main().SelectorPicked(ui.MainUpsBox->findText(QStringLiteral("1")));
  EXPECT_EQ(Cell(ui.AnalogGrid, kOutputVoltageRow, 1), QStringLiteral("220.00"));
  EXPECT_EQ(ui.Diagram->Mode(), DiagramMode::Online);
  EXPECT_EQ(ui.StatusCodes->text(), QStringLiteral("0048 6028"));
}

TEST(MainUnitDisplay, AUnitThatHasNotAnsweredShowsNoDataInsteadOfAnotherUnitsValues) {
  test::MonitorFixture monitor;
  auto& ui = monitor.Ui();
  monitor.Status(1, 3, 0x0048, 0x6028, {}, Volts(23000, 22000));
  ASSERT_FALSE(Cell(ui.AnalogGrid, kInputVoltageRow, 1).isEmpty());

  monitor.SelectMain(2);
  monitor.Main().ApplyMainUpsLayout();
  EXPECT_TRUE(Cell(ui.AnalogGrid, kInputVoltageRow, 1).isEmpty());
  EXPECT_TRUE(ui.StatusCodes->text().isEmpty());
  EXPECT_TRUE(ui.OtherText->isVisibleTo(ui.OtherText->parentWidget()));
  EXPECT_EQ(ui.OtherText->text(), QStringLiteral("No data yet"));

  monitor.App->SwitchLanguage(true);
  EXPECT_EQ(ui.OtherText->text(), QStringLiteral("尚无数据"));
}

TEST(MainUnitDisplay, ValuesThatMissedTwoStatusRoundsAreGreyedWithTheirAge) {
  test::MonitorFixture monitor;
  auto& ui = monitor.Ui();
  auto& store = monitor.App->store;
  monitor.Status(1, 3, 0x0048, 0x6028, {}, Volts(23000, 22000));
  LiveDisplay& display = monitor.App->Display();

  struct Step {
    std::uint32_t rounds;  // status rounds completed since the answer
    bool old;
  };
  for (const Step& step : {Step{1, false}, Step{2, false}, Step{3, true}}) {
    SCOPED_TRACE(step.rounds);
    store.CompletedStatusRounds = monitor.App->Core().Unit(1)->StatusRound + step.rounds;
    monitor.Clock.Advance(7000);
    monitor.Main().HousekeepingTick();
    EXPECT_EQ(display.ValuesShownOld(), step.old);
    const QTableWidgetItem* value = ui.AnalogGrid->item(kInputVoltageRow, 1);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->toolTip().contains(QStringLiteral("21 s")), step.old)
        << value->toolTip().toStdString();
    EXPECT_EQ(value->foreground().color() ==
                  ui.AnalogGrid->palette().color(QPalette::Disabled, QPalette::Text),
              step.old);
  }

  // A fresh answer of the unit draws its values in the normal ink again.
  monitor.Status(1, 3, 0x0048, 0x6028, {}, Volts(23100, 22000));
  EXPECT_FALSE(display.ValuesShownOld());
  EXPECT_TRUE(ui.AnalogGrid->item(kInputVoltageRow, 1)->toolTip().isEmpty());
  EXPECT_EQ(Cell(ui.AnalogGrid, kInputVoltageRow, 1), QStringLiteral("231.00"));
}

// A unit that is not connected is refused; while its box is open the unit goes on not
// answering. Neither then nor after the next housekeeping tick picks unit 1 may the pages
// speak of another unit than the protection line.
TEST(MainUnitDisplay, ARefusedPickLeavesTheLineAndThePagesOnOneUnit) {
  test::MonitorFixture monitor;
  auto& ui = monitor.Ui();
  monitor.Main().HousekeepingTimer.stop();
  monitor.Status(1, 3);
  ASSERT_EQ(monitor.App->store.Selector.Text, QStringLiteral("1"));

  test::ModalDriver boxes;
  boxes.Then([&](QDialog* box) {
    monitor.GiveUp(2);
    test::ModalDriver::Click(box, "AcceptButton");
  });
  monitor.Main().SelectorPicked(ui.MainUpsBox->findText(QStringLiteral("2")));
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  // No unit chosen: the line says so, and the pages show nothing of unit 2 or unit 1.
  EXPECT_EQ(ui.ProtectionBar->text(), QStringLiteral("No UPS chosen yet"));
  EXPECT_FALSE(ui.EPOText->isVisibleTo(ui.EPOText->parentWidget()));
  EXPECT_EQ(ui.OtherText->text(), QStringLiteral("No data yet"));
  EXPECT_TRUE(Cell(ui.AnalogGrid, kInputVoltageRow, 1).isEmpty());

  // The tick takes unit 1 again; its own picture comes with it, before its next answer.
  monitor.Main().HousekeepingTick();
  EXPECT_TRUE(ui.ProtectionBar->text().startsWith(QStringLiteral("UPS 1: Load protected")));
  EXPECT_FALSE(ui.EPOText->isVisibleTo(ui.EPOText->parentWidget()));
  EXPECT_FALSE(ui.OtherText->isVisibleTo(ui.OtherText->parentWidget()));
  EXPECT_TRUE(ui.Diagram->isVisibleTo(ui.Diagram->parentWidget()));
  EXPECT_EQ(ui.Diagram->Mode(), DiagramMode::Online);
}

}  // namespace
}  // namespace tesmo
