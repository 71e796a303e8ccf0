#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>

#include "main_window_support.h"
#include "monitor_fixture.h"

namespace tesmo {
namespace {

using test::ModalDriver;

// A running monitor on a port that opens, with the exit question switched on.
class ExitQuestion : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pty_.Path.isEmpty());
    monitor_ = std::make_unique<test::MonitorFixture>(test::IniWithPort(pty_.Path));
    Main().show();
    ASSERT_TRUE(test::WaitFor([&] { return Main().PollStarted; }));
    ASSERT_TRUE(monitor_->App->Line().IsOpen());
    Main().SetAskOnClose(true);
  }
  void TearDown() override {
    if (monitor_) Main().SetAskOnClose(false);
  }

  TFrmMain& Main() { return monitor_->Main(); }

  test::PtyPort pty_;
  std::unique_ptr<test::MonitorFixture> monitor_;
};

TEST_F(ExitQuestion, RefusedInAnyWayKeepsEverythingRunning) {
  const struct {
    const char* How;
    ModalDriver::Answer Answer;
  } cases[] = {
      {"No", ModalDriver::ClickButton("Button2")},
      {"Esc", ModalDriver::PressEscape()},
      {"close button", ModalDriver::CloseWindow()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.How);
    ModalDriver boxes;
    boxes.Then(c.Answer);
    QSignalSpy closed(&Main(), &TFrmMain::Closed);
    Main().close();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Name, QStringLiteral("FrmMsg"));
    EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("Exit Program ?"));
    EXPECT_TRUE(Main().isVisible());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(Main().Timer2.isActive());
    EXPECT_TRUE(Main().Timer3.isActive());
    EXPECT_TRUE(monitor_->App->Line().IsOpen());
  }
}

TEST_F(ExitQuestion, YesStopsTheTimersAndClosesThePort) {
  ModalDriver boxes;
  boxes.Then(ModalDriver::ClickButton("Button1"));
  QSignalSpy closed(&Main(), &TFrmMain::Closed);
  Main().close();
  EXPECT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_FALSE(Main().isVisible());
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(Main().Timer2.isActive());
  EXPECT_FALSE(Main().Timer3.isActive());
  EXPECT_FALSE(Main().Timer5.isActive());
  EXPECT_FALSE(monitor_->App->Line().IsOpen());
}

TEST_F(ExitQuestion, ExitEntryAsksOnceInTheCurrentLanguage) {
  monitor_->App->SwitchLanguage(true);
  ModalDriver boxes;
  boxes.Then(ModalDriver::ClickButton("Button1"));
  monitor_->Ui().N11->trigger();
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Unexpected, 0);
  EXPECT_EQ(boxes.Boxes[0].Text, QString::fromUtf8("你确认要退出系统?"));
  EXPECT_EQ(boxes.Boxes[0].Title, QString::fromUtf8("警告"));
  EXPECT_FALSE(Main().isVisible());
  EXPECT_FALSE(monitor_->App->Line().IsOpen());
}

}  // namespace
}  // namespace tesmo
