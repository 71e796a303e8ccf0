// The status grid, the alarm list and the attention LEDs of the main window, driven by status
// answers through the dispatcher on simulated time.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "monitor_fixture.h"
#include "ui/live_display.h"
#include "ui/question_dialog.h"
#include "ui/widgets/square_led.h"

namespace tesmo {
namespace {

QString Cell(QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

// Filled rows of the alarm list: "number text" each.
QStringList AlarmRows(QTableWidget* list) {
  QStringList rows;
  for (int r = 1; r < list->rowCount(); ++r)
    if (!Cell(list, r, 0).isEmpty() || !Cell(list, r, 1).isEmpty())
      rows << Cell(list, r, 0) + QLatin1Char(' ') + Cell(list, r, 1);
  return rows;
}

class LiveDisplayStatus : public ::testing::Test {
 protected:
  void SetUp() override { monitor.SelectMain(1); }

  void StatusOfMain(int switch1, int switch2, std::array<int, 4> alarms) {
    monitor.Clock.Advance(1000);
    monitor.Status(1, 3, switch1, switch2, alarms);
  }

  test::MonitorFixture monitor;
  MainWindowLayout& ui = monitor.Ui();
};

TEST_F(LiveDisplayStatus, BusVoltageAlarmInBothLanguages) {
  for (bool chinese : {true, false}) {
    SCOPED_TRACE(chinese ? "Chinese" : "English");
    monitor.App->SwitchLanguage(chinese);
    StatusOfMain(0x0048, 0x6028, {0, 0, 0, 0x0080});
    EXPECT_EQ(AlarmRows(ui.AlarmGrid),
              QStringList{QStringLiteral("1 ") +
                          QString::fromUtf8(chinese ? "BUS电压异常" : "DC Bus voltage abnormity")});
    EXPECT_EQ(Cell(ui.AlarmGrid, 0, 1),
              QString::fromUtf8(chinese ? "告警内容" : "Alarm Information"));
    EXPECT_EQ(Cell(ui.StatusGrid, 8, 1), QString::fromUtf8(chinese ? "否" : "No"));
    EXPECT_EQ(Cell(ui.StatusGrid, 1, 1), QString::fromUtf8(chinese ? "工作" : "Work"));
    EXPECT_EQ(Cell(ui.StatusGrid, 4, 1),
              QString::fromUtf8(chinese ? "正常供电中" : "Power supply normally"));
  }
}

TEST_F(LiveDisplayStatus, LongTextsStayInsideTheirGrid) {
  // English titles need the wider title column; the value column must still end in view.
  monitor.App->SwitchLanguage(false);
  StatusOfMain(0x0048, 0x4028, {0x0000, 0x0100, 0x4000, 0});
  monitor.Main().resize(885, 642);
  ui.PageTabs->setCurrentWidget(ui.AlarmStatusPage);
  monitor.Main().grab();  // lays the page out at that size
  for (QTableWidget* grid : {ui.StatusGrid, ui.AlarmGrid}) {
    SCOPED_TRACE(grid->objectName().toStdString());
    const int last = grid->columnCount() - 1;
    EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last),
              grid->viewport()->width());
  }
  // A text that may end in an ellipsis can be read whole on hovering.
  EXPECT_EQ(ui.StatusGrid->item(4, 1)->toolTip(),
            QStringLiteral("Startup finished and not power supply"));
  EXPECT_EQ(ui.AlarmGrid->item(2, 1)->toolTip(),
            QStringLiteral("Inverter IGBT bridge direct conduct protection"));
}

TEST_F(LiveDisplayStatus, OutputCellKeepsItsTextWhenBothSourceBitsAreSet) {
  struct Case {
    int switchWord2;
    const char* output;
  };
  for (const Case& c : {Case{0x6008, "Invert Output"}, Case{0x600C, "Invert Output"},
                        Case{0x6004, "Bypass Output"}, Case{0x600C, "Bypass Output"},
                        Case{0x602C, "Maintain Bypass Output"}, Case{0x6000, "No-Output"}}) {
    SCOPED_TRACE(c.switchWord2);
    StatusOfMain(0x0048, c.switchWord2, {});
    EXPECT_EQ(Cell(ui.StatusGrid, 7, 1), QString::fromLatin1(c.output));
  }
}

TEST_F(LiveDisplayStatus, FlagRowsFollowTheSwitchWords) {
  StatusOfMain(0x00FF, 0xFFFF, {});
  for (int row = 8; row <= 21; ++row)
    EXPECT_EQ(Cell(ui.StatusGrid, row, 1), QStringLiteral("Yes")) << row;
  EXPECT_EQ(Cell(ui.StatusGrid, 22, 1), QString());
  StatusOfMain(0x0000, 0x0000, {});
  for (int row = 8; row <= 21; ++row)
    EXPECT_EQ(Cell(ui.StatusGrid, row, 1), QStringLiteral("No")) << row;
  EXPECT_EQ(Cell(ui.StatusGrid, 21, 0), QStringLiteral("Coming to over load due to inverter off"));
}

TEST_F(LiveDisplayStatus, BurstHeldByTheEventDetectorKeepsTheAlarmList) {
  StatusOfMain(0x0048, 0x6028, {0x0001, 0, 0, 0});
  const QStringList before = AlarmRows(ui.AlarmGrid);
  ASSERT_EQ(before, QStringList{QStringLiteral("1 Soft start fault")});

  // Six alarms at once: the detector holds two such answers back, the third goes through.
  const std::array<int, 4> burst = {0x0001, 0x7000, 0, 0x0700};
  for (int answer = 1; answer <= 2; ++answer) {
    SCOPED_TRACE(answer);
    StatusOfMain(answer == 1 ? 0x00C8 : 0x0048, 0x6028, burst);
    ASSERT_TRUE(monitor.App->events.AlarmBurstHeld[1]);
    EXPECT_EQ(AlarmRows(ui.AlarmGrid), before);
    // The status grid is rewritten all the same.
    EXPECT_EQ(Cell(ui.StatusGrid, 8, 1),
              answer == 1 ? QStringLiteral("Yes") : QStringLiteral("No"));
  }
  StatusOfMain(0x0048, 0x6028, burst);
  ASSERT_FALSE(monitor.App->events.AlarmBurstHeld[1]);
  EXPECT_EQ(AlarmRows(ui.AlarmGrid).size(), 7);
}

TEST_F(LiveDisplayStatus, LanguageSwitchRewritesTheValueCellsAtOnce) {
  StatusOfMain(0x0048, 0x6008, {0x0001, 0, 0, 0});  // inverter output, soft start fault
  StatusOfMain(0x0048, 0x600C, {0x0001, 0, 0, 0});  // both source bits: the cell is kept
  // Six alarms at once: held back by the burst filter, the list keeps its one row.
  StatusOfMain(0x0048, 0x600C, {0x0001, 0x7000, 0, 0x0700});
  ASSERT_TRUE(monitor.App->events.AlarmBurstHeld[1]);
  ASSERT_EQ(Cell(ui.StatusGrid, 7, 1), QStringLiteral("Invert Output"));

  struct Case {
    bool chinese;
    const char* rectifier;
    const char* inverter;
    const char* output;
    const char* epoTitle;
    const char* epo;
    const char* alarm;
  };
  for (const Case& c :
       {Case{true, "工作", "正常供电中", "逆变输出", "紧急关机", "否", "1 软启动失败"},
        Case{false, "Work", "Power supply normally", "Invert Output", "EPO Activated", "No",
             "1 Soft start fault"}}) {
    SCOPED_TRACE(c.chinese);
    monitor.App->SwitchLanguage(c.chinese);  // no answer in between
    EXPECT_EQ(Cell(ui.StatusGrid, 1, 1), QString::fromUtf8(c.rectifier));
    EXPECT_EQ(Cell(ui.StatusGrid, 4, 1), QString::fromUtf8(c.inverter));
    EXPECT_EQ(Cell(ui.StatusGrid, 7, 1), QString::fromUtf8(c.output));
    EXPECT_EQ(Cell(ui.StatusGrid, 8, 0), QString::fromUtf8(c.epoTitle));
    EXPECT_EQ(Cell(ui.StatusGrid, 8, 1), QString::fromUtf8(c.epo));
    EXPECT_EQ(AlarmRows(ui.AlarmGrid), QStringList{QString::fromUtf8(c.alarm)});
    EXPECT_EQ(ui.AlarmGrid->item(1, 1)->toolTip(), AlarmRows(ui.AlarmGrid)[0].mid(2));
  }
}

TEST_F(LiveDisplayStatus, LongTextsWrapInsteadOfBeingCut) {
  monitor.App->SwitchLanguage(false);
  // Long alarm texts and a long status text, in a narrow window.
  StatusOfMain(0x0048, 0x4028, {0x0100, 0, 0x4000, 0});
  monitor.Main().resize(700, 642);
  ui.PageTabs->setCurrentWidget(ui.AlarmStatusPage);
  monitor.Main().grab();
  QCoreApplication::processEvents();
  const auto fits = [](QTableWidget* grid, int row, int column) {
    // The whole text fits the cell at the row's height: no ellipsis.
    const QTableWidgetItem* item = grid->item(row, column);
    QStyleOptionViewItem option;
    option.initFrom(grid);
    option.features |= QStyleOptionViewItem::WrapText;
    option.rect = QRect(0, 0, grid->columnWidth(column), 10000);
    option.text = item->text();
    const QModelIndex index = grid->model()->index(row, column);
    const int needed = grid->itemDelegate()->sizeHint(option, index).height();
    return grid->rowHeight(row) >= needed;
  };
  const int heightOne = ui.AlarmGrid->rowHeight(1);
  EXPECT_EQ(Cell(ui.AlarmGrid, 1, 1), QStringLiteral("Battery discharge thyristor fault"));
  EXPECT_EQ(Cell(ui.AlarmGrid, 2, 1),
            QStringLiteral("Inverter IGBT bridge direct conduct protection"));
  for (int row : {1, 2}) EXPECT_TRUE(fits(ui.AlarmGrid, row, 1)) << row;
  EXPECT_TRUE(fits(ui.StatusGrid, 4, 1));
  // The longest wraps onto a second line; an empty row keeps the grid's row height.
  EXPECT_GT(ui.AlarmGrid->rowHeight(2), 21);
  EXPECT_EQ(ui.AlarmGrid->rowHeight(5), 21);
  EXPECT_TRUE(ui.StatusGrid->isRowHidden(2));
  EXPECT_EQ(ui.StatusGrid->rowHeight(2), 0);

  // Wider: the texts need fewer lines, and the rows follow.
  monitor.Main().resize(1400, 642);
  monitor.Main().grab();
  QCoreApplication::processEvents();  // the grids lay their columns out anew
  EXPECT_LE(ui.AlarmGrid->rowHeight(2), ui.AlarmGrid->rowHeight(1) + 1);
  EXPECT_LE(ui.AlarmGrid->rowHeight(1), heightOne);
  // The running number needs little room; the texts get the rest.
  EXPECT_LT(ui.AlarmGrid->columnWidth(0), 70);
}

TEST_F(LiveDisplayStatus, MoreThanTwentyFourAlarmsGrowTheList) {
  // Every bit of every word; the burst filter lets the third such answer through.
  for (int i = 0; i < 3; ++i) StatusOfMain(0x0048, 0x6028, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
  const QStringList rows = AlarmRows(ui.AlarmGrid);
  ASSERT_EQ(rows.size(), 49);  // the texts of the list, one per listed bit
  EXPECT_EQ(rows.front(), QStringLiteral("1 Rectifier fault"));
  EXPECT_EQ(rows[24], QStringLiteral("25 Inverter fault"));
  EXPECT_EQ(rows.back(), QStringLiteral("49 DC Bus voltage abnormity"));

  // Back to one alarm: the list shrinks to its 24 rows again, the rest empty.
  for (int i = 0; i < 3; ++i) StatusOfMain(0x0048, 0x6028, {0, 0, 0x0004, 0});
  EXPECT_EQ(AlarmRows(ui.AlarmGrid), QStringList{QStringLiteral("1 Fuse blown")});
  EXPECT_EQ(ui.AlarmGrid->rowCount(), 25);
}

// Answers the next Yes/No question with the given button and notes its text; it watches for
// the box until it goes out of scope.
class QuestionAnswerer {
 public:
  QuestionAnswerer(QuestionDialog& box, bool yes) {
    watch_.setInterval(5);
    QObject::connect(&watch_, &QTimer::timeout, &watch_, [this, &box, yes] {
      if (!box.isVisible()) return;
      watch_.stop();
      Question = box.MessageLabel->text();
      (yes ? box.AcceptButton : box.RejectButton)->click();
    });
    watch_.start();
  }
  QString Question;

 private:
  QTimer watch_;
};

TEST_F(LiveDisplayStatus, AttentionLedAcknowledgement) {
  QuestionDialog& box = *monitor.Main().QuestionWindow;
  SquareLed* led = ui.AttentionLeds[1];
  // A raised alarm marks the unit for attention.
  StatusOfMain(0x0048, 0x6028, {0, 0x0400, 0, 0});
  ASSERT_TRUE(led->IsOn());
  EXPECT_FALSE(ui.AttentionLeds[2]->IsOn());

  {
    QuestionAnswerer no(box, false);
    QTest::mouseClick(led, Qt::LeftButton);
    EXPECT_EQ(no.Question,
              QStringLiteral("If you have examined this UPS,please select yes ,or else select No"));
    EXPECT_TRUE(led->IsOn());
  }
  monitor.App->SwitchLanguage(true);
  {
    QuestionAnswerer yes(box, true);
    QTest::mouseClick(led, Qt::LeftButton);
    EXPECT_EQ(yes.Question, QString::fromUtf8("如果您已查看该UPS相关信息,请选择是,否认选否!"));
    EXPECT_FALSE(led->IsOn());
  }
  {
    // A dark LED asks nothing: the answerer finds no box to answer.
    QuestionAnswerer none(box, true);
    QTest::mouseClick(led, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(none.Question.isEmpty());
    EXPECT_FALSE(led->IsOn());
  }
}

}  // namespace
}  // namespace tesmo
