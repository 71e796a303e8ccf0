// The whole program: a command from the Control menu is asked about in the Yes/No box, goes
// out on the line only after Yes, and how it ended reaches the status bar and, when the UPS
// did not carry it out, the OK box.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "admin/windows/control_dialog.h"
#include "admin/windows/radio_group.h"
#include "main_window_support.h"
#include "monitor_fixture.h"

namespace tesmo {
namespace {

using test::ModalDriver;

// The control frame "inverter off" to UPS 1: address 01, CID2 90, INFO command 02 parameter 0000.
bool IsOffFrameToUpsOne(const QString& line) {
  return line.startsWith(QStringLiteral("~21012A90")) &&
         line.mid(13, 6) == QStringLiteral("020000");
}

class WriteFeedbackBase {
 protected:
  WriteFeedbackBase() {
    monitor.SelectMain(1);
    monitor.App->store.OnlineLedLit[1] = true;
    monitor.App->display.InverterSwitchState[1] = 3;  // on
    // The trace keeps every frame the program sends.
    monitor.App->Trace().SetEnabled(true);
  }

  // Chooses "OFF" in the control dialog and presses its OK button; the click returns once
  // the dialog has handled it (the question included), and then afterClick sees the dialog.
  static ModalDriver::Answer ChooseOff(std::function<void(ControlDialog*)> afterClick = {}) {
    return [afterClick](QDialog* d) {
      QPointer<ControlDialog> control = qobject_cast<ControlDialog*>(d);
      if (!control) {
        d->reject();
        return;
      }
      QMetaObject::invokeMethod(
          control,
          [control, afterClick] {
            control->onOffGroup->Item(1)->click();
            QTest::mouseClick(control->onOffButton, Qt::LeftButton);
            if (control && afterClick) afterClick(control);
          },
          Qt::QueuedConnection);
    };
  }

  // One poll tick with the line silent: sends what is wanted, re-sends or gives up.
  void Tick() { monitor.App->Link().Poll().PollTick(); }

  // The unit's answer to the outstanding request.
  void Reply(int returnCode) {
    monitor.App->Link().Dispatcher().HandleResponseFrame(test::AnswerFrame(1, "", returnCode));
  }

  int OffFramesSent() {
    int count = 0;
    for (const QString& line : monitor.App->Trace().SentLines())
      if (IsOffFrameToUpsOne(line)) ++count;
    return count;
  }

  QString StatusBar() { return monitor.Ui().StatusMessage->text(); }

  test::MonitorFixture monitor;
};

class WriteFeedback : public WriteFeedbackBase, public ::testing::Test {};

TEST_F(WriteFeedback, NoToTheQuestionSendsNothingAndLeavesTheDialogOpen) {
  const QString statusBefore = StatusBar();
  bool openAfterNo = false;
  ModalDriver driver;
  driver.Then(ChooseOff([&](ControlDialog* control) {
    // Still there for another choice; the user closes it by its window button.
    openAfterNo = control->isVisible();
    control->close();
  }));
  driver.Then(ModalDriver::ClickButton("RejectButton"));  // No
  monitor.Ui().ControlAction->trigger();

  ASSERT_EQ(driver.Boxes.size(), 2u);
  EXPECT_EQ(driver.Boxes[0].Name, QStringLiteral("ControlDialog"));
  EXPECT_EQ(driver.Boxes[1].Name, QStringLiteral("QuestionDialog"));
  EXPECT_EQ(
      driver.Boxes[1].Text,
      QStringLiteral("Switch the inverter of UPS 1 off? The load moves to bypass or loses power."));
  EXPECT_TRUE(openAfterNo);
  EXPECT_FALSE(monitor.App->Core().RequestOutstanding(RequestKind::Control));
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(OffFramesSent(), 0);
  EXPECT_EQ(StatusBar(), statusBefore);
  EXPECT_FALSE(monitor.App->Core().LastWrite.has_value());
  EXPECT_EQ(driver.Unexpected, 0);
  EXPECT_EQ(driver.LeftOpen, 0);
}

// ------------------------------------------------- after Yes: how the command ended

enum class UnitReply { Accept, Refuse06, Silent };

struct EndCase {
  const char* Name;
  UnitReply Reply;
  bool Chinese;
  const char* Question;
  const char* Waiting;
  const char* Said;
  WriteResult Result;
  int ReturnCode;
  int Frames;    // how often the command went out
  bool InOkBox;  // a command not carried out is also told in the OK box
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.Name; }

constexpr EndCase kEndCases[] = {
    {"Accepted", UnitReply::Accept, false,
     "Switch the inverter of UPS 1 off? The load moves to bypass or loses power.",
     "Waiting for UPS 1 to answer ...", "UPS 1 accepted the command to switch the inverter off.",
     WriteResult::Accepted, 0, 1, false},
    {"RefusedInChinese", UnitReply::Refuse06, true,
     "关闭UPS 1的逆变器? 负载将转到旁路, 旁路不可用时负载将断电。", "正在等待UPS 1应答...",
     "UPS 1拒绝了关机命令 (返回码 06: 数据无效)。", WriteResult::Refused, 6, 1, true},
    {"NotAnsweredAfterTheResend", UnitReply::Silent, false,
     "Switch the inverter of UPS 1 off? The load moves to bypass or loses power.",
     "Waiting for UPS 1 to answer ...",
     "UPS 1 did not answer the command to switch the inverter off; it is not known whether it "
     "was carried out.",
     WriteResult::NoAnswer, 0, 2, true},
};

class WriteEnd : public WriteFeedbackBase, public ::testing::TestWithParam<EndCase> {};

TEST_P(WriteEnd, ReachesTheStatusBarAndTheOkBoxUnlessAccepted) {
  const EndCase& c = GetParam();
  if (c.Chinese) monitor.App->SwitchLanguage(true);
  ModalDriver driver;
  driver.Then(ChooseOff());
  driver.Then(ModalDriver::ClickButton("AcceptButton"));  // Yes
  monitor.Ui().ControlAction->trigger();
  ASSERT_EQ(driver.Boxes.size(), 2u);
  EXPECT_EQ(driver.Boxes[1].Text, QString::fromUtf8(c.Question));
  EXPECT_TRUE(monitor.App->Core().RequestOutstanding(RequestKind::Control));
  EXPECT_EQ(StatusBar(), QString::fromUtf8(c.Waiting));

  // The poll cycle sends it; a silent unit gets it once more, then it is given up.
  Tick();
  EXPECT_EQ(OffFramesSent(), 1);
  if (c.Reply == UnitReply::Silent) {
    Tick();
    Tick();
  } else {
    Reply(c.ReturnCode);
  }
  EXPECT_EQ(OffFramesSent(), c.Frames);

  if (c.InOkBox) driver.Then(ModalDriver::ClickButton("AcceptButton"));  // OK
  const QString said = QString::fromUtf8(c.Said);
  ASSERT_TRUE(test::WaitFor([&] { return StatusBar() == said; })) << StatusBar().toStdString();
  if (c.InOkBox) {
    ASSERT_TRUE(test::WaitFor([&] { return driver.Boxes.size() == 3; }));
    EXPECT_EQ(driver.Boxes[2].Name, QStringLiteral("MessageDialog"));
    EXPECT_EQ(driver.Boxes[2].Text, said);
  }
  ASSERT_TRUE(monitor.App->Core().LastWrite.has_value());
  EXPECT_EQ(*monitor.App->Core().LastWrite,
            (WriteOutcome{RequestKind::Control, 1, c.Result, c.ReturnCode}));

  // A later answer of the kind, nobody waiting for it, is told nowhere.
  UpsStateStore& s = monitor.App->store;
  s.PendingFlags.fill(0);
  s.Raise(RequestKind::Control);
  s.TargetAddress = 1;
  s.AwaitingResponse = true;
  Reply(6);
  QCoreApplication::processEvents();
  EXPECT_EQ(StatusBar(), said);
  EXPECT_EQ(driver.Boxes.size(), c.InOkBox ? 3u : 2u);
  EXPECT_EQ(driver.Unexpected, 0);
  EXPECT_EQ(driver.LeftOpen, 0);
}

INSTANTIATE_TEST_SUITE_P(Control, WriteEnd, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace tesmo
