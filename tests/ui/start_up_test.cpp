#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>

#include "config/windows/software_parameters_dialog.h"
#include "main_window_support.h"
#include "monitor_fixture.h"
#include "ui/widgets/square_led.h"

namespace tesmo {
namespace {

using test::ModalDriver;

// What the window shows once it has been created, before its first showing.
TEST(StartUp, CreationLoadsSettingsAppliesThemAndWaitsForTheFirstShowing) {
  const QDateTime created = test::FakeClock().Now();
  test::MonitorFixture monitor(
      QStringLiteral("[COM]\nComName=/nonexistent/tesmo-port-7\nBaudRate=9600\nInterfaceSelect=0\n"
                     "[Language]\nSelectLan=1\n[AboutDormancy]\nTimeAfterBattMode=12\n"));
  MonitorApp& app = *monitor.App;
  MainWindowLayout& ui = monitor.Ui();

  EXPECT_EQ(ui.UnitTabs->tabText(0), QStringLiteral("UPS"));
  EXPECT_EQ(app.store.LastReceiveEnd, created);
  EXPECT_EQ(app.settings.ComName, QStringLiteral("/nonexistent/tesmo-port-7"));
  EXPECT_EQ(app.settings.BaudRate, 9600);
  EXPECT_EQ(app.settings.TimeAfterBattMode, 12);
  EXPECT_EQ(app.settings.LogDirectory, monitor.Dir().filePath(QStringLiteral("Record/")));
  // The loaded language reached the window.
  EXPECT_TRUE(app.settings.Language);
  EXPECT_EQ(ui.MainUpsCaption->text(), QString::fromUtf8("主监控对象:"));
  EXPECT_EQ(ui.SystemMenu->title(), QString::fromUtf8("系统(&S)"));
  EXPECT_EQ(ui.StatusMessage->text(),
            QString::fromUtf8("欢迎您使用本产品，我们将为您提供最好的服务"));
  EXPECT_FALSE(ui.ModuleClockAction->isVisible());
  // Hints stay on screen for a minute.
  EXPECT_EQ(ui.MainUpsBox->toolTipDuration(), 60000);
  EXPECT_EQ(ui.AttentionLeds[3]->toolTipDuration(), 60000);
  EXPECT_EQ(ui.UnitTabs->currentWidget(), ui.UnitPage);
  EXPECT_EQ(ui.PageTabs->currentWidget(), ui.ModulePage);
  // Input power factor and the three input line voltages are not shown for machine type 1.
  for (int row : {3, 18, 19, 20}) EXPECT_TRUE(ui.AnalogGrid->isRowHidden(row)) << row;
  for (int row : {1, 2, 4, 17}) EXPECT_FALSE(ui.AnalogGrid->isRowHidden(row)) << row;
  // The scan supervisor and the clock run from the start; polling waits for the showing.
  EXPECT_TRUE(monitor.Main().ScanTimer.isActive());
  EXPECT_TRUE(monitor.Main().HousekeepingTimer.isActive());
  EXPECT_FALSE(monitor.Main().LinkTimer.isActive());
  EXPECT_FALSE(monitor.Main().PollStarted);
  EXPECT_FALSE(app.Line().IsOpen());
}

TEST(StartUp, ModuleClockEntryFollowsTheInterfaceSetting) {
  const struct {
    const char* Value;
    bool Visible;
  } cases[] = {{"0", false}, {"1", true}, {"7", false}};
  for (const auto& c : cases) {
    test::MonitorFixture monitor(QStringLiteral("[COM]\nComName=/nonexistent/p\nInterfaceSelect=") +
                                 QString::fromLatin1(c.Value) + QLatin1Char('\n'));
    EXPECT_EQ(monitor.Ui().ModuleClockAction->isVisible(), c.Visible)
        << "InterfaceSelect " << c.Value;
    // The entries that exist hidden stay hidden.
    for (QAction* hidden : {monitor.Ui().QueryUpsSettingsAction, monitor.Ui().QueryParallelAction,
                            monitor.Ui().MachineTypeAction, monitor.Ui().CalibrationAction,
                            monitor.Ui().UserManualAction, monitor.Ui().TraceAction})
      EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
  }
}

TEST(StartUp, FirstShowingOpensThePortAndStartsPolling) {
  test::PtyPort pty;
  ASSERT_FALSE(pty.Path.isEmpty());
  test::MonitorFixture monitor(test::IniWithPort(pty.Path));
  ModalDriver boxes;
  const QDateTime beforeShow = monitor.Clock.Now();
  monitor.Main().show();
  ASSERT_TRUE(test::WaitFor([&] { return monitor.Main().PollStarted; }));
  EXPECT_TRUE(boxes.Boxes.empty());
  EXPECT_TRUE(monitor.App->Line().IsOpen());
  EXPECT_TRUE(monitor.Main().LinkTimer.isActive());
  // The receive watchdog counts from the end of the start-up pause, not from creation.
  EXPECT_GT(monitor.App->store.LastReceiveStart, beforeShow);
  monitor.Main().hide();
}

// A port that cannot be opened: the OK box, then the software parameters dialog, and polling
// starts all the same once both are closed.
TEST(StartUp, PortThatFailsLeadsToTheMessageThenTheDialogThenPolling) {
  const struct {
    const char* SelectLan;
    const char* Message;
    const char* DialogTitle;
  } cases[] = {
      {"0", "Serial port is not opened!", "Software Parameter Setting"},
      {"1", "通讯串口尚未被打开!", "软件参数设定"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.SelectLan);
    test::MonitorFixture monitor(
        QStringLiteral("[COM]\nComName=/nonexistent/tesmo-port\n[Language]\nSelectLan=") +
        QString::fromLatin1(c.SelectLan) + QLatin1Char('\n'));
    MainWindow& main = monitor.Main();
    ModalDriver boxes;
    bool pollingBeforeBoxesClosed = true;
    boxes.Then([&](QDialog* box) {
      pollingBeforeBoxesClosed = main.PollStarted || main.LinkTimer.isActive();
      ModalDriver::Click(box, "AcceptButton");
    });
    boxes.Then(ModalDriver::ClickButton("btnCancel"));
    main.show();
    ASSERT_TRUE(test::WaitFor([&] { return main.PollStarted; }));
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(boxes.Unexpected, 0);
    EXPECT_EQ(boxes.Boxes[0].Name, QStringLiteral("MessageDialog"));
    // The message first; the reason the system gave follows on a line of its own.
    EXPECT_EQ(boxes.Boxes[0].Text.section(QLatin1Char('\n'), 0, 0), QString::fromUtf8(c.Message));
    EXPECT_EQ(boxes.Boxes[1].Name, QStringLiteral("SoftwareParametersDialog"));
    EXPECT_EQ(boxes.Boxes[1].Title, QString::fromUtf8(c.DialogTitle));
    EXPECT_FALSE(pollingBeforeBoxesClosed);
    EXPECT_TRUE(main.LinkTimer.isActive());
    EXPECT_FALSE(monitor.App->Line().IsOpen());
    main.hide();
  }
}

// In the dialog the user picks a port that works: it opens at once and is kept.
TEST(StartUp, PortChosenInTheDialogAtStartIsOpenedAndSaved) {
  test::PtyPort pty;
  ASSERT_FALSE(pty.Path.isEmpty());
  test::MonitorFixture monitor;
  ModalDriver boxes;
  boxes.Then(ModalDriver::ClickButton("AcceptButton"));
  boxes.Then([&](QDialog* box) {
    static_cast<SoftwareParametersDialog*>(box)->PortBox->setCurrentText(pty.Path);
    ModalDriver::Click(box, "btnSave");
  });
  monitor.Main().show();
  ASSERT_TRUE(test::WaitFor([&] { return monitor.Main().PollStarted; }));
  EXPECT_EQ(boxes.Boxes.size(), 2u);
  EXPECT_TRUE(monitor.App->Line().IsOpen());
  EXPECT_EQ(monitor.App->settings.ComName, pty.Path);
  QSettings ini(monitor.Dir().filePath(QStringLiteral("UpsIni.ini")), QSettings::IniFormat);
  EXPECT_EQ(ini.value(QStringLiteral("COM/ComName")).toString(), pty.Path);
  monitor.Main().hide();
}

}  // namespace
}  // namespace tesmo
