// How a write request ends, told by the dispatcher (answered) and the poll cycle (given up)
// and shown to the user who asked for it: the real poll cycle on a fake line, with units
// that accept, refuse or stay silent, in simulated time.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "admin/windows/admin_dialogs.h"
#include "admin/windows/calibration_dialog.h"
#include "admin/windows/control_dialog.h"
#include "admin/windows/radio_group.h"
#include "admin/windows/rated_parameters_dialog.h"
#include "admin/windows/write_result_label.h"
#include "dialog_support.h"
#include "link/link_rig.h"
#include "state/answer_decoders.h"
#include "support/frames.h"

namespace tesmo {
namespace {

class RecordingWrites final : public WriteOutcomeSink {
 public:
  void WriteFinished(const WriteOutcome& outcome) override { Seen.push_back(outcome); }
  std::vector<WriteOutcome> Seen;
};

enum class Reply { Accept, Refuse06, Silent };

// A rig whose units answer everything as usual except the write requests, which get the
// reply the test chooses; the write frames are kept apart.
class WriteRig {
 public:
  WriteRig() {
    rig.Answering[1] = rig.Answering[3] = true;
    rig.store.Selector.Text = QStringLiteral("1");
    auto usual = rig.line.OnSend;
    rig.line.OnSend = [this, usual](std::string_view frame) {
      const int cid2 = ParseHexField(frame.substr(7, 2), 2);
      if (cid2 != 0x90 && cid2 != 0xA4 && cid2 != 0xA0 && cid2 != 0xA2) {
        usual(frame);
        return;
      }
      WriteFrames.emplace_back(frame);
      const int address = ParseHexField(frame.substr(3, 2), 2);
      if (reply == Reply::Silent) return;
      rig.Schedule(rig.Now() + rig.AnswerDelayMs,
                   QByteArray::fromStdString(
                       test::AnswerFrame(address, "", reply == Reply::Accept ? 0 : 6)));
    };
    rig.Start();
    // Until the status rotation has reached both units.
    rig.RunUntil([this] { return rig.InContact(1) && rig.InContact(3); }, 60000);
  }

  // Where the core tells how each write ended.
  void ReportTo(WriteOutcomeSink& sink) {
    QObject::connect(&rig.monitor, &MonitorCore::WriteEnded,
                     [&sink](const WriteOutcome& outcome) { sink.WriteFinished(outcome); });
  }

  int Lost(int address) const { return rig.ports.Count(QStringLiteral("lost %1").arg(address)); }

  test::LinkRig rig;
  Reply reply = Reply::Accept;
  std::vector<std::string> WriteFrames;
};

TEST(WriteOutcome, EachWriteEndsOnceAsAcceptedRefusedOrUnanswered) {
  struct Case {
    const char* name;
    RequestKind kind;
    int address;  // the control goes to its own target, the others to the main UPS
    Reply reply;
    WriteResult result;
    int returnCode;
    std::size_t frames;  // how often the write went out
  };
  const Case cases[] = {
      {"control accepted", RequestKind::Control, 3, Reply::Accept, WriteResult::Accepted, 0, 1},
      {"control refused", RequestKind::Control, 3, Reply::Refuse06, WriteResult::Refused, 6, 1},
      {"control unanswered", RequestKind::Control, 3, Reply::Silent, WriteResult::NoAnswer, 0, 2},
      {"rating accepted", RequestKind::SetRating, 1, Reply::Accept, WriteResult::Accepted, 0, 1},
      {"rating refused", RequestKind::SetRating, 1, Reply::Refuse06, WriteResult::Refused, 6, 1},
      {"rating unanswered", RequestKind::SetRating, 1, Reply::Silent, WriteResult::NoAnswer, 0, 2},
      {"calibration refused", RequestKind::SetCalibration, 1, Reply::Refuse06, WriteResult::Refused,
       6, 1},
      {"machine type unanswered", RequestKind::SetMachineType, 1, Reply::Silent,
       WriteResult::NoAnswer, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWrites writes;
    WriteRig w;
    w.ReportTo(writes);
    w.reply = c.reply;
    UpsStateStore& s = w.rig.store;
    RequestPayload payload;
    payload.Target = 3;
    payload.ControlCommand = 2;
    w.rig.monitor.Ask(c.kind, payload);
    w.rig.RunFor(10000);

    ASSERT_EQ(writes.Seen.size(), 1u);
    EXPECT_EQ(writes.Seen[0], (WriteOutcome{c.kind, c.address, c.result, c.returnCode}));
    EXPECT_EQ(w.WriteFrames.size(), c.frames);
    EXPECT_FALSE(s.IsPending(c.kind));
    // A unit that answered, even with a refusal, is not lost and keeps being polled.
    EXPECT_EQ(w.Lost(c.address), c.reply == Reply::Silent ? 1 : 0);
    EXPECT_EQ(!w.rig.LedLit(c.address), c.reply == Reply::Silent);
  }
}

TEST(WriteOutcome, ARefusedQueryIsNoWriteAndIsAskedAgain) {
  RecordingWrites writes;
  WriteRig w;
  w.ReportTo(writes);
  // Unit 3 refuses everything; the status requests to it are sent twice and given up.
  w.rig.Answer = [](const test::SentFrame& sent) -> std::optional<QByteArray> {
    if (sent.Address == 3) return QByteArray::fromStdString(test::AnswerFrame(3, "", 4));
    return QByteArray::fromStdString(test::AnswerFrame(sent.Address, "03" + std::string(124, '0')));
  };
  w.rig.RunFor(10000);
  EXPECT_TRUE(writes.Seen.empty());
  EXPECT_EQ(w.Lost(3), 1);
  EXPECT_GE(w.rig.trace.Statuses.count(QString::fromUtf8("返回码不正确!")), 2);
}

// ---------------------------------------------------------------- shown to the user

class WriteFeedbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.ReportTo(admin);
    admin.SetStatusLine([this](const QString& text) { statusLine << text; });
  }

  // The dialogs below need the application first.
  struct Application {
    Application() { test::EnsureApplication(); }
  } application;
  DisplayState display;
  test::RecordingMessages okBox;
  test::RecordingQuestions questions;
  QStringList statusLine;
  test::FakeClock clock;
  WriteRig w;
  AdminDialogs admin{w.rig.store, w.rig.monitor, display,   w.rig.settings,
                     clock,       okBox,         questions, [](std::int32_t) { return true; },
                     nullptr};
};

// The rated dialog, as the menu opens it, with a valid form in modify mode.
RatedParametersDialog* OpenRatedForSave() {
  auto* dialog = qobject_cast<RatedParametersDialog*>(QApplication::activeModalWidget());
  if (!dialog) return nullptr;
  dialog->SetForm(RatedFormFromRating(DecodeRatingInfo("1011105322041013537006420051")));
  dialog->queryOrModifyGroup->Item(1)->click();
  return dialog;
}

TEST_F(WriteFeedbackTest, RatedDialogSaysWhetherTheUpsTookTheWrite) {
  struct Case {
    Reply reply;
    bool chinese;
    const char* waiting;
    const char* outcome;
    WriteResult result;
  };
  const Case cases[] = {
      {Reply::Accept, false, "Waiting for UPS 1 to answer ...",
       "UPS 1 accepted the rated parameters.", WriteResult::Accepted},
      {Reply::Refuse06, false, "Waiting for UPS 1 to answer ...",
       "UPS 1 refused the rated parameters (return code 06: invalid data).", WriteResult::Refused},
      {Reply::Silent, true, "正在等待UPS 1应答...", "UPS 1没有应答额定参数, 无法确认是否已执行。",
       WriteResult::NoAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    w.reply = c.reply;
    w.rig.settings.Language = c.chinese;
    QString waiting, outcome;
    std::optional<WriteResult> shown;
    QTimer::singleShot(0, [&] {
      RatedParametersDialog* dialog = OpenRatedForSave();
      ASSERT_NE(dialog, nullptr);
      dialog->saveButton->click();
      waiting = dialog->writeResult->text();
      w.rig.RunUntil([&] { return dialog->writeResult->Shown().has_value(); }, 10000);
      outcome = dialog->writeResult->text();
      shown = dialog->writeResult->Shown();
      dialog->reject();
    });
    admin.OpenRatedParameters();
    EXPECT_EQ(waiting, QString::fromUtf8(c.waiting));
    EXPECT_EQ(outcome, QString::fromUtf8(c.outcome));
    EXPECT_EQ(shown, c.result);
    // Shown in the dialog: neither the status line nor the OK box.
    EXPECT_TRUE(statusLine.isEmpty());
    EXPECT_TRUE(okBox.Shown.isEmpty());
  }
}

TEST_F(WriteFeedbackTest, AClosedControlDialogReportsOnTheStatusLineAndTheOkBox) {
  w.reply = Reply::Silent;
  QString question;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<ControlDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->onOffGroup->Item(1)->click();  // "OFF"
    dialog->onOffButton->click();
  });
  admin.OpenControl();
  ASSERT_EQ(questions.Asked.size(), 1);
  EXPECT_EQ(
      questions.Asked[0],
      QStringLiteral("Switch the inverter of UPS 1 off? The load moves to bypass or loses power."));
  ASSERT_EQ(statusLine.size(), 1);
  EXPECT_EQ(statusLine[0], QStringLiteral("Waiting for UPS 1 to answer ..."));
  EXPECT_TRUE(admin.AwaitsWrite(RequestKind::Control));

  ASSERT_TRUE(w.rig.RunUntil([&] { return statusLine.size() == 2; }, 10000));
  const QString said = QStringLiteral(
      "UPS 1 did not answer the command to switch the inverter off; it is not known whether it "
      "was carried out.");
  EXPECT_EQ(statusLine[1], said);
  EXPECT_EQ(okBox.Shown, QStringList{said});
  EXPECT_EQ(w.WriteFrames.size(), 2u);
  EXPECT_FALSE(admin.AwaitsWrite(RequestKind::Control));
}

TEST_F(WriteFeedbackTest, AnAcceptedWriteOfAClosedDialogOnlyTakesTheStatusLine) {
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<ControlDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->selfTestButton->click();  // battery self-test of 5 s
  });
  admin.OpenControl();
  ASSERT_TRUE(w.rig.RunUntil([&] { return statusLine.size() == 2; }, 10000));
  EXPECT_EQ(statusLine[1],
            QStringLiteral("UPS 1 accepted the command to start a battery self-test."));
  EXPECT_TRUE(okBox.Shown.isEmpty());
}

TEST_F(WriteFeedbackTest, WritesNobodyAskedForHereAreNotReported) {
  // A control request raised elsewhere (a network client): the dialogs stay silent.
  RequestPayload payload;
  payload.Target = 1;
  payload.ControlCommand = 1;
  w.rig.monitor.Ask(RequestKind::Control, payload);
  w.rig.RunFor(5000);
  ASSERT_EQ(w.WriteFrames.size(), 1u);
  EXPECT_TRUE(statusLine.isEmpty());
  EXPECT_TRUE(okBox.Shown.isEmpty());
}

TEST_F(WriteFeedbackTest, ACalibrationDialogClosedBeforeTheAnswerReportsOnTheStatusLine) {
  w.reply = Reply::Refuse06;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<CalibrationDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->queryOrSetGroup->Item(1)->click();
    for (QLineEdit* edit : dialog->coefficientEdits) edit->setText(QStringLiteral("4000"));
    dialog->saveButton->click();
    dialog->reject();  // closed before the poll cycle sent the write
  });
  admin.OpenCalibration();
  ASSERT_TRUE(w.rig.RunUntil([&] { return !statusLine.isEmpty(); }, 10000));
  const QString said =
      QStringLiteral("UPS 1 refused the correction factors (return code 06: invalid data).");
  EXPECT_EQ(statusLine, QStringList{said});
  EXPECT_EQ(okBox.Shown, QStringList{said});
}

}  // namespace
}  // namespace tesmo
