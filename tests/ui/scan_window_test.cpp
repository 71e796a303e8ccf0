#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include "link/windows/scan_progress_window.h"
#include "main_window_support.h"
#include "monitor_fixture.h"
#include "ui/widgets/round_led.h"

namespace tesmo {
namespace {

using test::ModalDriver;

// A monitor whose scan the test drives by hand: the timers stay still, the test advances the
// clock and runs the scan supervisor and the poll tick as the timers and the receive handler
// would.
class ScanWindow : public ::testing::Test {
 protected:
  ScanWindow() {
    Main().ScanTimer.stop();
    Main().HousekeepingTimer.stop();
  }

  MainWindow& Main() { return monitor.Main(); }
  MainWindowLayout& Ui() { return monitor.Ui(); }
  ScanProgressWindow& Seek() { return monitor.App->SeekUps(); }
  UpsStateStore& Store() { return monitor.App->store; }

  // One second of silence, then the scan supervisor's tick.
  void SilentSecond() {
    monitor.Clock.Advance(1000);
    monitor.App->Link().SuperviseScan();
  }
  // The probed unit answers; the receive handler then ticks the poll cycle.
  void Answers(int address) {
    ASSERT_EQ(Store().TargetAddress, address);
    monitor.Answer(RequestKind::ManufacturerInfo, address, std::string());
    Store().LastReceiveEnd = monitor.Clock.Now();
    if (Store().DiscoveryActive) monitor.App->Link().Poll().PollTick();
  }
  // A silent address: probed, probed again, then skipped.
  void Silent() {
    SilentSecond();
    SilentSecond();
  }

  test::MonitorFixture monitor;
};

TEST_F(ScanWindow, ShowsProgressAndCannotBeClosedByTheUser) {
  monitor.App->SwitchLanguage(true);
  Ui().ScanButton->click();
  ASSERT_TRUE(Seek().isVisible());
  EXPECT_EQ(Seek().windowTitle(), QString::fromUtf8("设备查询"));
  EXPECT_EQ(Seek().progressBar->maximum(), 4);
  EXPECT_EQ(Seek().progressBar->value(), 0);
  EXPECT_EQ(Ui().MainUpsBox->count(), 0);
  EXPECT_EQ(Ui().ScanResult->text(), QString());

  QTest::keyClick(&Seek(), Qt::Key_Escape);
  Seek().close();
  EXPECT_TRUE(Seek().isVisible());
  // A second start while scanning does nothing.
  Ui().ScanButton->click();
  EXPECT_EQ(Store().DiscoveryIndex, 0);

  SilentSecond();  // first probe
  EXPECT_EQ(Seek().progressBar->value(), 1);
  EXPECT_EQ(Seek().progressLabel->text(), QStringLiteral("0 / 1"));
  Answers(1);
  EXPECT_EQ(Seek().progressBar->value(), 2);
  EXPECT_EQ(Seek().progressLabel->text(), QStringLiteral("1 / 2"));
  EXPECT_EQ(Ui().ScanResult->text(), QStringLiteral("1"));
  Silent();
  Answers(3);
  EXPECT_EQ(Seek().progressLabel->text(), QStringLiteral("2 / 4"));
  EXPECT_TRUE(Seek().isVisible());
  Silent();

  // Units 1 and 3 found: the window is gone, the first found is the main UPS.
  EXPECT_FALSE(Seek().isVisible());
  EXPECT_EQ(Ui().ScanResult->text(), QStringLiteral("1  3"));
  EXPECT_EQ(Ui().ScanResult->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0xC0));
  ASSERT_EQ(Ui().MainUpsBox->count(), 2);
  EXPECT_EQ(Ui().MainUpsBox->itemText(1), QStringLiteral("3"));
  EXPECT_EQ(Ui().MainUpsBox->currentText(), QStringLiteral("1"));
  EXPECT_EQ(Ui().UnitTabs->tabText(0), QString::fromUtf8("1号UPS"));
  EXPECT_TRUE(Store().ScanAllowed);
}

TEST_F(ScanWindow, NothingFoundSaysSoInRed) {
  Ui().ScanButton->click();
  for (int address = 1; address <= 4; ++address) {
    if (address == 1) SilentSecond();  // the first probe goes out with the first tick
    Silent();
  }
  EXPECT_FALSE(Seek().isVisible());
  EXPECT_EQ(Ui().ScanResult->text(), QStringLiteral("Not UPS is online !"));
  EXPECT_EQ(Ui().ScanResult->palette().color(QPalette::WindowText), QColor(0xC0, 0x00, 0x00));
  EXPECT_EQ(Ui().MainUpsBox->count(), 0);
  EXPECT_EQ(Ui().MainUpsBox->currentText(), QString());
  EXPECT_EQ(Ui().UnitTabs->tabText(0), QStringLiteral("UPS"));
}

// The user's pick in the selector, through its drop-down list.
void Pick(QComboBox* combo, const QString& text) {
  combo->showPopup();
  QAbstractItemView* list = combo->view();
  const QModelIndex index = list->model()->index(combo->findText(text), 0);
  list->scrollTo(index);
  const QPoint at = list->visualRect(index).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

TEST_F(ScanWindow, PickingAUnitThatIsNotOnlineIsRefused) {
  const struct {
    bool Chinese;
    const char* Message;
  } cases[] = {{false, "This UPS is not connect!"}, {true, "该UPS尚未联机!"}};
  monitor.Status(1, 3);  // only unit 1 answers
  ASSERT_TRUE(Ui().OnlineLeds[1]->IsOn());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    monitor.App->SwitchLanguage(c.Chinese);
    monitor.SelectMain(1);
    ModalDriver boxes;
    boxes.Then(ModalDriver::ClickButton("AcceptButton"));
    Pick(Ui().MainUpsBox, QStringLiteral("3"));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Name, QStringLiteral("MessageDialog"));
    EXPECT_EQ(boxes.Boxes[0].Text, QString::fromUtf8(c.Message));
    EXPECT_EQ(Ui().MainUpsBox->currentIndex(), -1);
    EXPECT_EQ(Store().Selector.Text, QString());
    EXPECT_EQ(Ui().UnitTabs->tabText(0), QStringLiteral("UPS"));
    // The next housekeeping tick takes the first unit that is online, without a question.
    Main().HousekeepingTick();
    EXPECT_EQ(Ui().MainUpsBox->currentText(), QStringLiteral("1"));
    Main().HousekeepingTick();
    EXPECT_EQ(Ui().MainUPS->text(), QStringLiteral("UPS 1"));
    EXPECT_EQ(boxes.Boxes.size(), 1u);
  }
}

TEST_F(ScanWindow, PickingAUnitThatIsOnlineMakesItTheMainUps) {
  const struct {
    bool Chinese;
    const char* Tab;
  } cases[] = {{false, "Num 2 UPS"}, {true, "2号UPS"}};
  monitor.Status(1, 3);
  monitor.Status(2, 3);
  for (const auto& c : cases) {
    monitor.App->SwitchLanguage(c.Chinese);
    monitor.SelectMain(1);
    ModalDriver boxes;
    Pick(Ui().MainUpsBox, QStringLiteral("2"));
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(Store().Selector.Text, QStringLiteral("2"));
    EXPECT_EQ(Ui().UnitTabs->tabText(0), QString::fromUtf8(c.Tab));
    Main().HousekeepingTick();
    EXPECT_EQ(Ui().MainUPS->text(), QStringLiteral("UPS 2"));
  }
}

}  // namespace
}  // namespace tesmo
