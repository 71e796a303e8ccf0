/*
 * Exercises the exit question of the main window on a monitor whose port is a pseudo-terminal,
 * with asking on close switched on. Each test closes the window or triggers the Exit entry or the
 * tray's Quit, and a ModalDriver answers the box that opens. Any refusal leaves the window, both
 * timers and the line running, while Yes hides the window, emits Closed once, stops the timers and
 * closes the port. With a tray, closing only hides the window and sends one notice, and the tray's
 * Quit still asks.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include "ui/protection_tray.h"

#include "main_window_support.h"
#include "monitor_fixture.h"

namespace tesmo {
namespace {

using test::ModalDriver;

// A running monitor on a port that opens, with the exit question switched on.
class ExitQuestion : public ::testing::Test {
 protected:
  // Polling must have started and the line must be open before the question is switched on, so
  // every test starts from live timers and an open port.
  void SetUp() override {
    ASSERT_FALSE(pty_.Path.isEmpty());
    monitor_ = std::make_unique<test::MonitorFixture>(test::IniWithPort(pty_.Path));
    Main().show();
    ASSERT_TRUE(test::WaitFor([&] { return Main().PollStarted; }));
    ASSERT_TRUE(monitor_->App->Line().IsOpen());
    Main().SetAskOnClose(true);
  }
  void TearDown() override {
    // monitor_ stays null when the first assertion of SetUp fails, so the question is switched off
    // only for a fixture that was built.
    if (monitor_) Main().SetAskOnClose(false);
  }

  MainWindow& Main() { return monitor_->Main(); }

  test::PtyPort pty_;
  std::unique_ptr<test::MonitorFixture> monitor_;
};

// Every way of dismissing the box counts as No: one QuestionDialog, no Closed, both timers and the
// line still up.
TEST_F(ExitQuestion, RefusedInAnyWayKeepsEverythingRunning) {
  const struct {
    const char* How;
    ModalDriver::Answer Answer;
  } cases[] = {
      {"No", ModalDriver::ClickButton("RejectButton")},
      {"Esc", ModalDriver::PressEscape()},
      {"close button", ModalDriver::CloseWindow()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.How);
    // A fresh driver and spy per case keep counts of one case from leaking into the next.
    ModalDriver boxes;
    boxes.Then(c.Answer);
    QSignalSpy closed(&Main(), &MainWindow::Closed);
    Main().close();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Name, QStringLiteral("QuestionDialog"));
    EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("Exit Program ?"));
    EXPECT_TRUE(Main().isVisible());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(Main().LinkTimer.isActive());
    EXPECT_TRUE(Main().HousekeepingTimer.isActive());
    EXPECT_TRUE(monitor_->App->Line().IsOpen());
  }
}

TEST_F(ExitQuestion, YesStopsTheTimersAndClosesThePort) {
  ModalDriver boxes;
  boxes.Then(ModalDriver::ClickButton("AcceptButton"));
  QSignalSpy closed(&Main(), &MainWindow::Closed);
  Main().close();
  EXPECT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_FALSE(Main().isVisible());
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(Main().LinkTimer.isActive());
  EXPECT_FALSE(Main().HousekeepingTimer.isActive());
  EXPECT_FALSE(Main().DemoTimer.isActive());
  EXPECT_FALSE(monitor_->App->Line().IsOpen());
}

// Text and title are checked in Chinese, and Unexpected stays 0, so the entry opens exactly one
// box.
TEST_F(ExitQuestion, ExitEntryAsksOnceInTheCurrentLanguage) {
  monitor_->App->SwitchLanguage(true);
  ModalDriver boxes;
  boxes.Then(ModalDriver::ClickButton("AcceptButton"));
  monitor_->Ui().ExitAction->trigger();
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Unexpected, 0);
  EXPECT_EQ(boxes.Boxes[0].Text, QString::fromUtf8("你确认要退出系统?"));
  EXPECT_EQ(boxes.Boxes[0].Title, QString::fromUtf8("警告"));
  EXPECT_FALSE(Main().isVisible());
  EXPECT_FALSE(monitor_->App->Line().IsOpen());
}

// With a tray icon, closing the window only hides it: monitoring goes on, the first close
// says how to quit, and the tray's "Quit" ends the program after the question.
TEST_F(ExitQuestion, WithATrayClosingHidesTheWindowAndTheTraysQuitEndsIt) {
  monitor_->App->SetTrayAvailable([] { return true; });
  ProtectionTray* tray = monitor_->App->Tray();
  ASSERT_NE(tray, nullptr);
  ASSERT_NE(tray->QuitAction(), nullptr);
  EXPECT_TRUE(tray->QuitAction()->isVisible());
  EXPECT_TRUE(tray->Menu().actions().contains(tray->QuitAction()));
  // RefreshProtection follows each switch before the Quit text is read; the loop ends in Chinese,
  // so English is set back for the texts checked below.
  for (bool chinese : {false, true}) {
    monitor_->App->SwitchLanguage(chinese);
    monitor_->App->RefreshProtection();
    EXPECT_EQ(tray->QuitAction()->text(),
              chinese ? QString::fromUtf8("退出") : QStringLiteral("Quit"));
  }
  monitor_->App->SwitchLanguage(false);

  ModalDriver boxes;
  QSignalSpy closed(&Main(), &MainWindow::Closed);
  const std::size_t sentBefore = monitor_->Notifier->Sent.size();
  // Two closes in a row: neither asks nor emits Closed, and OpenAction shows the window again each
  // time; the notice count is checked after the loop, so the second close must send nothing.
  for (int time = 0; time < 2; ++time) {
    SCOPED_TRACE(time);
    Main().close();
    EXPECT_TRUE(boxes.Boxes.empty());  // no question: nothing ends
    EXPECT_FALSE(Main().isVisible());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(monitor_->App->Line().IsOpen());
    EXPECT_TRUE(Main().HousekeepingTimer.isActive());
    // Notices go where they can be seen with the window away.
    EXPECT_TRUE(Main().IsProgramMinimised());
    tray->OpenAction()->trigger();
    EXPECT_TRUE(Main().isVisible());
  }
  // Told once, in one line, that monitoring goes on and how to quit.
  ASSERT_EQ(monitor_->Notifier->Sent.size(), sentBefore + 1);
  const DesktopNotification& told = monitor_->Notifier->Sent.back();
  EXPECT_EQ(told.Kind, AlertKind::HiddenToTray);
  EXPECT_TRUE(told.Summary.contains(QStringLiteral("Monitoring goes on")));
  EXPECT_TRUE(told.Summary.contains(QStringLiteral("\"Quit\"")));
  EXPECT_FALSE(told.Summary.contains(QLatin1Char('\n')));

  // "Quit" asks the question; No keeps everything, Yes ends it, from a hidden window too.
  boxes.Then(ModalDriver::ClickButton("RejectButton"));
  // Answered No, the first Quit keeps everything; the window is then hidden so the Yes to the
  // second Quit is shown to end the program from a hidden window, bringing the boxes to 2 and
  // Closed to 1.
  tray->QuitAction()->trigger();
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("Exit Program ?"));
  EXPECT_EQ(closed.count(), 0);
  EXPECT_TRUE(monitor_->App->Line().IsOpen());
  Main().close();
  ASSERT_FALSE(Main().isVisible());
  boxes.Then(ModalDriver::ClickButton("AcceptButton"));
  tray->QuitAction()->trigger();
  EXPECT_EQ(boxes.Boxes.size(), 2u);
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(monitor_->App->Line().IsOpen());
}

// A tray does not turn the Exit entry into hiding: it asks once and Yes ends the program.
TEST_F(ExitQuestion, WithATrayTheExitEntryStillEnds) {
  monitor_->App->SetTrayAvailable([] { return true; });
  ModalDriver boxes;
  boxes.Then(ModalDriver::ClickButton("AcceptButton"));
  QSignalSpy closed(&Main(), &MainWindow::Closed);
  monitor_->Ui().ExitAction->trigger();
  EXPECT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(monitor_->App->Line().IsOpen());
}

// Where the desktop shows no tray icons, closing asks and ends as it always did.
TEST_F(ExitQuestion, WithoutATrayClosingAsksAndEnds) {
  // sentBefore is compared at the end: when closing ends the program, no hidden-to-tray notice is
  // sent.
  monitor_->App->SetTrayAvailable([] { return false; });
  ModalDriver boxes;
  boxes.Then(ModalDriver::ClickButton("AcceptButton"));
  QSignalSpy closed(&Main(), &MainWindow::Closed);
  const std::size_t sentBefore = monitor_->Notifier->Sent.size();
  Main().close();
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("Exit Program ?"));
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(monitor_->App->Line().IsOpen());
  EXPECT_EQ(monitor_->Notifier->Sent.size(), sentBefore);
}

}  // namespace
}  // namespace tesmo
