// The administration dialogs driven with key and mouse events on the offscreen platform,
// followed by the frame the poll cycle sends on its next tick.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include "admin/windows/admin_dialogs.h"
#include "admin/windows/frm_adjust.h"
#include "admin/windows/frm_control.h"
#include "admin/windows/frm_ups_machine_set.h"
#include "admin/windows/frm_ups_user_set.h"
#include "admin/windows/monitor_time_set.h"
#include "admin/windows/msg_control.h"
#include "admin/windows/numeric_edit.h"
#include "admin/windows/radio_group.h"
#include "admin/windows/write_result_label.h"
#include "dialog_support.h"
#include "protocol/response_dispatch.h"
#include "state/answer_decoders.h"
#include "support/frames.h"

namespace tesmo {
namespace {

using test::InfoOf;

void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

// A radio item reacts to clicks on its circle and text only, so click near its left end.
void Click(QRadioButton* item) {
  QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(6, item->height() / 2));
}

// Replaces the text of an edit by typing.
void Retype(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    store.Selector.Text = QStringLiteral("1");
  }

  // An answer to the raised query as the UPS sends it, through validation and dispatch.
  void Answer(const std::string& info) {
    dispatcher.HandleResponseFrame(test::AnswerFrame(store.TargetAddress, info));
  }

  UpsStateStore store;
  DisplayState display;
  Settings settings;
  AdminDialogState state;
  test::RecordingMessages messages;
  test::RecordingQuestions questions;
  test::PollStep poll{store};
  test::FakeClock clock;
  test::RecordingTrace trace;
  test::RecordingPorts ports;
  StatusDecoder status{store, clock, trace, ports, ports, ports};
  ResponseDispatcher dispatcher{store, status, ports, ports, trace};
};

// ---------------------------------------------------------------- rated parameters

class RatedDialogTest : public DialogTest {
 protected:
  // Opens the dialog and lets the rating query that opening it raises come back answered.
  void OpenAnswered(TFrmUPSUserSet& dialog, const std::string& info) {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.QueryRatingRequested != 0; }));
    EXPECT_EQ(poll.Tick(), BuildRequestFrameText(1, 0x83, 0, ""));
    Answer(info);
    ASSERT_EQ(store.ResponseMarks[4], kRaised);
    dialog.ShowRatedParameters();  // what the display refresh does with mark 4
  }
};

TEST_F(RatedDialogTest, ARatingSavedUnchangedGoesOutAsItCame) {
  const std::string info = "1011105322041013537006420051";
  TFrmUPSUserSet dialog(store, settings, messages, questions, state);
  OpenAnswered(dialog, info);
  EXPECT_FALSE(dialog.bsSkinPanel1->isEnabled());
  EXPECT_FALSE(dialog.btnSave->isEnabled());

  Click(dialog.RadioGroup1->Item(1));  // "Modify"
  EXPECT_TRUE(dialog.bsSkinPanel1->isEnabled());
  EXPECT_TRUE(dialog.btnSave->isEnabled());
  Click(dialog.btnSave);

  EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join(QLatin1Char('|')).toStdString();
  const std::string frame = poll.Tick();
  EXPECT_EQ(frame, BuildRequestFrameText(1, 0xA4, 28, info));
  EXPECT_EQ(InfoOf(frame), info);
  // The save does not read the UPS again; the dialog stays in modify mode.
  EXPECT_EQ(store.QueryRatingRequested, 0);
  EXPECT_TRUE(dialog.btnSave->isEnabled());
}

TEST_F(RatedDialogTest, EditedFieldsGoOutAsTheirCodes) {
  // Parallel ID 2, EOD 1.80 V (60 = 0x3C), every option allowed (0x20).
  const std::string info = "20111053220410135" "3C" "0064" "20" "05" "1";
  TFrmUPSUserSet dialog(store, settings, messages, questions, state);
  OpenAnswered(dialog, info);
  EXPECT_EQ(dialog.cmbUpsID->currentText(), QStringLiteral("2"));
  EXPECT_EQ(dialog.edtEODV->text(), QStringLiteral("1.80"));

  Click(dialog.RadioGroup1->Item(1));
  dialog.cmbUpsID->setFocus();
  QTest::keyClick(dialog.cmbUpsID, Qt::Key_End);  // "10"
  Retype(dialog.edtEODV, QStringLiteral("1.75"));
  for (RadioGroup* g : {dialog.rdgOutput, dialog.rdgAuto, dialog.PowerWalkInGroup, dialog.rdgBoost,
                        dialog.rdgBuzz})
    Click(g->Item(1));  // "Forbid"
  Click(dialog.btnSave);

  ASSERT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join(QLatin1Char('|')).toStdString();
  const std::string sent = InfoOf(poll.Tick());
  ASSERT_EQ(sent.size(), 28u);
  EXPECT_EQ(sent[0], 'A');               // parallel ID 10
  EXPECT_EQ(sent.substr(17, 2), "37");   // EOD 1.75 V = 55
  EXPECT_EQ(sent.substr(23, 2), "D8");   // every option forbidden
  EXPECT_EQ(sent.substr(1, 16), info.substr(1, 16));
}

TEST_F(RatedDialogTest, EntriesOutsideTheLimitsAreRefusedByNameNotPulledBack) {
  struct Case {
    NumericEdit* TFrmUPSUserSet::*edit;
    const char* typed;
    bool chinese;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {&TFrmUPSUserSet::edtSetParaNum, "99", false, "\"Parallel amount\"is not a valid value"},
      {&TFrmUPSUserSet::edtSetParaNum, "0", false, "\"Parallel amount\"is not a valid value"},
      {&TFrmUPSUserSet::edtEODV, "1.95", false, "\"EOD voltage\"is not a valid value"},
      {&TFrmUPSUserSet::edtEODV, "1.59", true, "\"EOD电压\"数值无效"},
      {&TFrmUPSUserSet::edtSetRedun, "15", false, "\"Parallel Redundancy\"is not a valid value"},
      {&TFrmUPSUserSet::edtByPassChagNum, "2", true, "\"旁路可切换次数\"数值无效"},
      {&TFrmUPSUserSet::edtBattGroup, "9", false, "\"battery group\"is not a valid value"},
      {&TFrmUPSUserSet::edtBattCapa, "201", false, "\"Single battery capability\"is not a valid value"},
      {&TFrmUPSUserSet::edtPreAlarm, "33", true, "\"电池电压低预报警时间\"数值无效"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    settings.Language = c.chinese;
    messages.Shown.clear();
    questions.Asked.clear();
    TFrmUPSUserSet dialog(store, settings, messages, questions, state);
    OpenAnswered(dialog, "1011105322041013537006420051");
    Click(dialog.RadioGroup1->Item(1));
    NumericEdit* edit = dialog.*c.edit;
    Retype(edit, QString::fromUtf8(c.typed));
    QTest::keyClick(edit, Qt::Key_Return);  // editing ends: the value stays as typed
    dialog.cmbSetMode->setFocus();  // and the focus leaves it
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed));
    EXPECT_FALSE(edit->InRange());
    Click(dialog.btnSave);
    EXPECT_EQ(messages.Shown, QStringList{QString::fromUtf8(c.message)});
    EXPECT_EQ(dialog.focusWidget(), edit);
    EXPECT_TRUE(questions.Asked.isEmpty());  // nothing to confirm
    EXPECT_EQ(store.SetRatingRequested, 0);
    EXPECT_EQ(poll.Tick(), "");
  }
}

TEST_F(RatedDialogTest, EntriesOnTheLimitsGoOut) {
  TFrmUPSUserSet dialog(store, settings, messages, questions, state);
  OpenAnswered(dialog, "1011105322041013537006420051");
  Click(dialog.RadioGroup1->Item(1));
  Retype(dialog.edtSetParaNum, QStringLiteral("15"));
  Retype(dialog.edtEODV, QStringLiteral("1.9"));
  Retype(dialog.edtByPassChagNum, QStringLiteral("3"));
  Retype(dialog.edtBattCapa, QStringLiteral("2x00"));  // letters never reach the edit
  EXPECT_EQ(dialog.edtBattCapa->text(), QStringLiteral("200"));
  Click(dialog.btnSave);
  ASSERT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join(QLatin1Char('|')).toStdString();
  const std::string sent = InfoOf(poll.Tick());
  ASSERT_EQ(sent.size(), 28u);
  EXPECT_EQ(sent[4], 'F');               // parallel amount 15
  EXPECT_EQ(sent[6], '3');               // bypass transfers 3
  EXPECT_EQ(sent.substr(17, 2), "46");   // EOD 1.90 V = 70
  EXPECT_EQ(sent.substr(19, 4), "00C8");  // 200 Ah
}

TEST_F(RatedDialogTest, SaveAsksFirstAndNoSendsNothing) {
  for (bool chinese : {false, true}) {
    SCOPED_TRACE(chinese);
    settings.Language = chinese;
    questions.Asked.clear();
    TFrmUPSUserSet dialog(store, settings, messages, questions, state);
    OpenAnswered(dialog, "1011105322041013537006420051");
    Click(dialog.RadioGroup1->Item(1));
    questions.Answer = false;
    Click(dialog.btnSave);
    ASSERT_EQ(questions.Asked.size(), 1);
    EXPECT_EQ(questions.Asked[0],
              QString::fromUtf8(chinese ? "将额定参数写入UPS 1? 错误的设置可能使UPS断开负载或失去保护。"
                                        : "Write the rated parameters to UPS 1? Wrong settings can "
                                          "make the UPS drop the load or stop protecting it."));
    EXPECT_EQ(store.SetRatingRequested, 0);
    EXPECT_EQ(poll.Tick(), "");
    EXPECT_TRUE(dialog.lblWriteResult->text().isEmpty());
    EXPECT_TRUE(dialog.btnSave->isEnabled());  // still in modify mode, nothing lost

    questions.Answer = true;
    Click(dialog.btnSave);
    EXPECT_EQ(questions.Asked.size(), 2);
    EXPECT_EQ(InfoOf(poll.Tick()), "1011105322041013537006420051");
    EXPECT_EQ(dialog.lblWriteResult->text(),
              QString::fromUtf8(chinese ? "正在等待UPS 1应答..." : "Waiting for UPS 1 to answer ..."));
  }
}

TEST_F(RatedDialogTest, UnknownUpperLimitCodeFailsAtCheck13AndFocusesTheList) {
  TFrmUPSUserSet dialog(store, settings, messages, questions, state);
  OpenAnswered(dialog, "1011105342041013537006420051");  // upper limit code "4"
  EXPECT_EQ(dialog.cmbByPassVoltProtMax->currentIndex(), -1);
  Click(dialog.RadioGroup1->Item(1));
  Click(dialog.btnSave);
  ASSERT_EQ(messages.Shown.size(), 1);
  EXPECT_EQ(messages.Shown[0], QStringLiteral("\"Bypass volt upper limit\"is not a valid value"));
  EXPECT_EQ(dialog.focusWidget(), dialog.cmbByPassVoltProtMax);
  EXPECT_EQ(store.SetRatingRequested, 0);
  EXPECT_TRUE(dialog.btnSave->isEnabled());  // still in modify mode
}

TEST_F(RatedDialogTest, BatteryNumberThatIsNoWholeNumberRaisesNothing) {
  settings.Language = true;
  TFrmUPSUserSet dialog(store, settings, messages, questions, state);
  OpenAnswered(dialog, "1011105322041013537006420051");
  Click(dialog.RadioGroup1->Item(1));
  dialog.edtBattNum->setFocus();
  dialog.edtBattNum->lineEdit()->selectAll();
  QTest::keyClicks(dialog.edtBattNum, QStringLiteral("16.5"));
  EXPECT_EQ(dialog.edtBattNum->currentText(), QStringLiteral("16.5"));
  Click(dialog.btnSave);
  ASSERT_EQ(messages.Shown.size(), 1);
  EXPECT_EQ(messages.Shown[0], QString::fromUtf8("\"电池节数\"数值无效"));
  EXPECT_EQ(store.SetRatingRequested, 0);
  EXPECT_EQ(poll.Tick(), "");
}

TEST_F(RatedDialogTest, MonitorCardOffersOnlyQuery) {
  settings.InterfaceSelect = 1;
  TFrmUPSUserSet dialog(store, settings, messages, questions, state);
  OpenAnswered(dialog, "1011105322041013537006420051");
  EXPECT_TRUE(dialog.btnQuery->isVisible());
  EXPECT_FALSE(dialog.btnSave->isVisible());
  EXPECT_FALSE(dialog.RadioGroup1->isVisible());
  EXPECT_FALSE(dialog.bsSkinPanel1->isEnabled());
  EXPECT_FALSE(dialog.bsSkinPanel2->isEnabled());
  Click(dialog.btnQuery);
  EXPECT_EQ(poll.Tick(), BuildRequestFrameText(1, 0x83, 0, ""));
  EXPECT_FALSE(dialog.bsSkinPanel1->isEnabled());
}

TEST_F(RatedDialogTest, OpenFromCreationToCloseAndAnswersAfterwardsChangeNothing) {
  {
    TFrmUPSUserSet dialog(store, settings, messages, questions, state);
    EXPECT_TRUE(state.RatedDialogOpen);
    OpenAnswered(dialog, "1011105322041013537006420051");
    EXPECT_EQ(dialog.cmbSetMode->currentIndex(), 0);
    dialog.close();
    EXPECT_FALSE(state.RatedDialogOpen);
    store.Rating = DecodeRatingInfo("1311105322041013537006420051");  // parallel mode
    dialog.ShowRatedParameters();
    EXPECT_EQ(dialog.cmbSetMode->currentIndex(), 0);
  }
  EXPECT_FALSE(state.RatedDialogOpen);
}

TEST_F(RatedDialogTest, CaptionNamesTheMainUps) {
  settings.Language = true;
  TFrmUPSUserSet chinese(store, settings, messages, questions, state);
  chinese.show();
  EXPECT_EQ(chinese.windowTitle(), QString::fromUtf8("UPS 1 用户设置"));
  chinese.close();
  settings.Language = false;
  store.Selector.Text.clear();
  TFrmUPSUserSet english(store, settings, messages, questions, state);
  english.show();
  EXPECT_EQ(english.windowTitle(), QStringLiteral("Rated Parameter Of UPS"));
  EXPECT_EQ(english.cmbLBSSet->itemText(1), QStringLiteral("Main Of LBS "));
}

// ---------------------------------------------------------------- calibration

class CalibrationDialogTest : public DialogTest {};

TEST_F(CalibrationDialogTest, SingleBatteryTypeClearsFiveAndSendsThemAsZero) {
  display.MachineType[1] = kMachineTypeSingle75;
  TFrmAdjust dialog(store, display, settings, messages, questions, state);
  EXPECT_FALSE(state.CalibrationDialogOpen);
  dialog.show();
  EXPECT_TRUE(state.CalibrationDialogOpen);
  EXPECT_EQ(poll.Tick(), BuildRequestFrameText(1, 0x85, 0, ""));
  store.Lower(RequestKind::QueryCalibration);  // the query went unanswered and was given up
  EXPECT_FALSE(dialog.bsSkinPanel1->isEnabled());
  EXPECT_EQ(dialog.bsSkinStdLabel[6]->text(), QStringLiteral("Battery Volt Correction Factor"));
  for (int i = 7; i < kCalibrationCount; ++i) {
    EXPECT_FALSE(dialog.bsSkinEdit[static_cast<std::size_t>(i)]->isEnabledTo(dialog.bsSkinPanel1)) << i;
    EXPECT_EQ(dialog.bsSkinEdit[static_cast<std::size_t>(i)]->text(), QStringLiteral("0")) << i;
  }

  Click(dialog.bsSkinRadioGroup1->Item(1));  // "Set"
  EXPECT_TRUE(dialog.bsSkinPanel1->isEnabled());
  for (int i = 0; i < 7; ++i) Retype(dialog.bsSkinEdit[static_cast<std::size_t>(i)], QString::number(4000 + i));
  Retype(dialog.bsSkinEdit[1], QStringLiteral("5x00-0"));  // only the digits arrive
  EXPECT_EQ(dialog.bsSkinEdit[1]->text(), QStringLiteral("5000"));
  Click(dialog.Button2);

  ASSERT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(InfoOf(poll.Tick()),
            "0FA0" "1388" "0FA2" "0FA3" "0FA4" "0FA5" "0FA6" "0000" "0000" "0000" "0000" "0000");
}

TEST_F(CalibrationDialogTest, AnswerFillsEveryFieldAndPastedTextIsRefused) {
  display.MachineType[1] = kMachineTypeThreePhase;
  TFrmAdjust dialog(store, display, settings, messages, questions, state);
  dialog.show();
  EXPECT_EQ(dialog.bsSkinStdLabel[0]->text(), QStringLiteral("Input A Phase Volt Correction Factor"));
  EXPECT_FALSE(dialog.bsSkinEdit[1]->isEnabledTo(dialog.bsSkinPanel1));
  EXPECT_TRUE(dialog.bsSkinEdit[9]->isEnabledTo(dialog.bsSkinPanel1));
  poll.Tick();
  std::string info;
  for (int i = 0; i < kCalibrationCount; ++i) info += FormatHex4(3900 + i);
  Answer(info);
  ASSERT_EQ(store.ResponseMarks[6], kRaised);
  dialog.ShowCalibrationCoefficients();
  for (int i = 0; i < kCalibrationCount; ++i)
    EXPECT_EQ(dialog.bsSkinEdit[static_cast<std::size_t>(i)]->text(), QString::number(3900 + i)) << i;

  Click(dialog.bsSkinRadioGroup1->Item(1));
  QGuiApplication::clipboard()->setText(QStringLiteral("12.5"));
  QLineEdit* edit = dialog.bsSkinEdit[4];
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(edit->text(), QStringLiteral("12.5"));
  Retype(dialog.bsSkinEdit[9], QString());  // an empty later field is not reported
  Click(dialog.Button2);
  ASSERT_EQ(messages.Shown.size(), 1);
  EXPECT_EQ(messages.Shown[0], QStringLiteral("Positive Bus Volt Correction Factor Is A Invalid Value"));
  EXPECT_EQ(store.SetCalibrationRequested, 0);

  // Back to "Query": read-only again, and the UPS is read again.
  Click(dialog.bsSkinRadioGroup1->Item(0));
  EXPECT_FALSE(dialog.bsSkinPanel1->isEnabled());
  EXPECT_EQ(poll.Tick(), BuildRequestFrameText(1, 0x85, 0, ""));

  dialog.close();
  EXPECT_FALSE(state.CalibrationDialogOpen);
  store.CalibrationCoefficients.fill(1);
  dialog.ShowCalibrationCoefficients();
  EXPECT_EQ(dialog.bsSkinEdit[0]->text(), QStringLiteral("3900"));
}

TEST_F(CalibrationDialogTest, SaveAsksFirstAndNoSendsNothing) {
  TFrmAdjust dialog(store, display, settings, messages, questions, state);
  dialog.show();
  poll.Tick();
  store.Lower(RequestKind::QueryCalibration);
  Click(dialog.bsSkinRadioGroup1->Item(1));
  for (int i = 0; i < kCalibrationCount; ++i)
    if (dialog.bsSkinEdit[static_cast<std::size_t>(i)]->isEnabledTo(dialog.bsSkinPanel1))
      Retype(dialog.bsSkinEdit[static_cast<std::size_t>(i)], QStringLiteral("4000"));
  questions.Answer = false;
  Click(dialog.Button2);
  EXPECT_EQ(questions.Asked,
            QStringList{QStringLiteral("Write the correction factors to UPS 1? Wrong factors make "
                                       "the UPS measure wrongly and can make it switch off or to "
                                       "bypass.")});
  EXPECT_EQ(store.SetCalibrationRequested, 0);
  EXPECT_EQ(poll.Tick(), "");
  questions.Answer = true;
  Click(dialog.Button2);
  EXPECT_EQ(InfoOf(poll.Tick()).substr(0, 8), "0FA00000");
}

// ---------------------------------------------------------------- module clock

TEST_F(DialogTest, ModuleClockIsReadOnDemandAndSetFromThePickers) {
  TMonitorTimeSet dialog(store, settings, clock, nullptr);
  dialog.show();
  // The pickers open on the PC's date and time; opening sends nothing.
  EXPECT_EQ(dialog.DateTimePicker1->date(), clock.Now().date());
  EXPECT_EQ(dialog.DateTimePicker2->time(), clock.Now().time());
  EXPECT_EQ(poll.Tick(), "");
  EXPECT_EQ(dialog.btnQuery->text(), QStringLiteral("Search"));

  dialog.DateTimePicker1->setFocus();
  dialog.DateTimePicker1->setSelectedSection(QDateTimeEdit::YearSection);
  QTest::keyClicks(dialog.DateTimePicker1, QStringLiteral("2009"));
  dialog.DateTimePicker1->setSelectedSection(QDateTimeEdit::MonthSection);
  QTest::keyClicks(dialog.DateTimePicker1, QStringLiteral("03"));
  dialog.DateTimePicker1->setSelectedSection(QDateTimeEdit::DaySection);
  QTest::keyClicks(dialog.DateTimePicker1, QStringLiteral("07"));
  dialog.DateTimePicker2->setFocus();
  dialog.DateTimePicker2->setSelectedSection(QDateTimeEdit::HourSection);
  QTest::keyClicks(dialog.DateTimePicker2, QStringLiteral("14"));
  dialog.DateTimePicker2->setSelectedSection(QDateTimeEdit::MinuteSection);
  QTest::keyClicks(dialog.DateTimePicker2, QStringLiteral("05"));
  dialog.DateTimePicker2->setSelectedSection(QDateTimeEdit::SecondSection);
  QTest::keyClicks(dialog.DateTimePicker2, QStringLiteral("30"));
  ASSERT_EQ(dialog.DateTimePicker1->date(), QDate(2009, 3, 7));
  ASSERT_EQ(dialog.DateTimePicker2->time(), QTime(14, 5, 30));
  Click(dialog.btnSave);
  EXPECT_EQ(poll.Tick(), BuildRequestFrameText(1, 0x4E, 14, "07D903070E051E"));
  Answer("");  // the module acknowledges
  EXPECT_TRUE(dialog.isVisible());

  Click(dialog.btnQuery);
  EXPECT_EQ(poll.Tick(), BuildRequestFrameText(1, 0x4D, 0, ""));
  Answer("07D903070E051E");
  ASSERT_EQ(store.ResponseMarks[7], kRaised);
  dialog.ShowModuleClock();
  EXPECT_EQ(dialog.Edit1->text(), QStringLiteral("2009-3-7   14:05:30"));

  dialog.close();
  store.ModuleClock.Day = 8;
  dialog.ShowModuleClock();
  EXPECT_EQ(dialog.Edit1->text(), QStringLiteral("2009-3-7   14:05:30"));
}

TEST_F(DialogTest, ModuleClockDialogSaysWhenTheUpsKeepsRefusingTheClock) {
  // What AdminDialogs does for the open clock dialog.
  struct ToDialog final : AdminDisplaySink {
    explicit ToDialog(TMonitorTimeSet& d) : dialog(d) {}
    void ShowRatedParameters() override {}
    void ShowCalibrationCoefficients() override {}
    void ShowModuleClock() override {}
    void MachineTypeChanged() override {}
    void ClockRequestRefused(bool settingClock) override { dialog.ShowClockRefused(settingClock); }
    TMonitorTimeSet& dialog;
  };
  for (const bool chinese : {false, true}) {
    settings.Language = chinese;
    TMonitorTimeSet dialog(store, settings, clock, nullptr);
    ToDialog sink(dialog);
    dispatcher.SetAdminSink(&sink);
    dialog.show();
    // A unit without a clock module refuses the request and its re-send.
    const auto refuse = [&] {
      dispatcher.HandleResponseFrame(test::AnswerFrame(store.TargetAddress, "", 4));
    };

    Click(dialog.btnQuery);
    ASSERT_EQ(poll.Tick(), BuildRequestFrameText(1, 0x4D, 0, ""));
    store.AwaitingResponse = kRaised;
    refuse();
    EXPECT_TRUE(dialog.lblRefused->text().isEmpty());  // the re-send may still be answered
    refuse();
    EXPECT_EQ(dialog.lblRefused->text(),
              chinese ? QString::fromUtf8("UPS拒绝了查询时间的请求!")
                      : QStringLiteral("The UPS refused the clock query!"));
    EXPECT_FALSE(store.IsPending(RequestKind::QueryClock));

    Click(dialog.btnSave);
    EXPECT_TRUE(dialog.lblRefused->text().isEmpty());
    ASSERT_EQ(InfoOf(poll.Tick()).size(), 14u);
    store.AwaitingResponse = kRaised;
    refuse();
    refuse();
    EXPECT_EQ(dialog.lblRefused->text(),
              chinese ? QString::fromUtf8("UPS拒绝了设置时间的请求!")
                      : QStringLiteral("The UPS refused to set the clock!"));

    // Closed, the dialog shows nothing more.
    dialog.close();
    dialog.lblRefused->clear();
    dialog.ShowClockRefused(true);
    EXPECT_TRUE(dialog.lblRefused->text().isEmpty());
    dispatcher.SetAdminSink(nullptr);
  }
}

// ---------------------------------------------------------------- machine type

TEST_F(DialogTest, MachineTypeNeedsAChoiceAndSends0075) {
  settings.Language = true;
  TFrmUpsMachineSet dialog(store, settings, messages, questions, nullptr);
  dialog.show();
  EXPECT_EQ(dialog.bsCbxMachineSelect->currentIndex(), -1);
  Click(dialog.bsSkinButton1);
  ASSERT_EQ(messages.Shown.size(), 1);
  EXPECT_EQ(messages.Shown[0], QString::fromUtf8("您还没有选择UPS机型,请选择!"));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(poll.Tick(), "");

  dialog.bsCbxMachineSelect->setFocus();
  QTest::keyClick(dialog.bsCbxMachineSelect, Qt::Key_Down);
  ASSERT_EQ(dialog.bsCbxMachineSelect->currentText(), QStringLiteral("7.5K"));
  EXPECT_TRUE(questions.Asked.isEmpty());
  questions.Answer = false;
  Click(dialog.bsSkinButton1);
  EXPECT_EQ(questions.Asked,
            QStringList{QString::fromUtf8("将UPS 1的机型设为7.5K? 错误的机型可能使UPS停止向负载供电。")});
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(poll.Tick(), "");
  questions.Answer = true;
  Click(dialog.bsSkinButton1);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(poll.Tick(), BuildRequestFrameText(1, 0xA2, 4, "0075"));
}

// ---------------------------------------------------------------- control

class ControlDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    store.OnlineLedLit[1] = true;
  }
  TFrmControl* Open() {
    dialog = std::make_unique<TFrmControl>(store, display, settings, box, questions, [this](std::int32_t s) {
      written << s;
      return writeSucceeds;
    });
    dialog->show();
    return dialog.get();
  }

  test::RecordingMessages box;  // stands in for TMsgControl
  QList<std::int32_t> written;
  bool writeSucceeds = true;
  std::unique_ptr<TFrmControl> dialog;
};

TEST_F(ControlDialogTest, SelfTestOfFiveSecondsToUps1) {
  settings.SelfTestTime = 5;
  TFrmControl* d = Open();
  EXPECT_EQ(d->bsSkinCBxControl->currentText(), QStringLiteral("1"));
  EXPECT_EQ(d->bsSkinEdit1->text(), QStringLiteral("5"));
  Click(d->bsSkinButton2);
  EXPECT_TRUE(box.Shown.isEmpty()) << box.Shown.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(poll.Tick(), "~21012A90E002030005FC61\r");
  EXPECT_EQ(written, QList<std::int32_t>{5});
}

TEST_F(ControlDialogTest, SelfTestOf600SecondsGoesOutWholeAndIsRemembered) {
  TFrmControl* d = Open();
  Retype(d->bsSkinEdit1, QStringLiteral("600"));
  Click(d->bsSkinButton2);
  EXPECT_EQ(InfoOf(poll.Tick()), "030258");
  EXPECT_EQ(settings.SelfTestTime, 600);
  EXPECT_EQ(written, QList<std::int32_t>{600});
}

TEST_F(ControlDialogTest, InvalidDurationIsClearedAndNothingIsSent) {
  const char* invalid[] = {"5a", "1000", "-1"};
  for (const char* text : invalid) {
    SCOPED_TRACE(text);
    box.Shown.clear();
    TFrmControl* d = Open();
    Retype(d->bsSkinEdit1, QString::fromUtf8(text));
    Click(d->bsSkinButton2);
    ASSERT_EQ(box.Shown.size(), 1);
    EXPECT_EQ(box.Shown[0], QStringLiteral("Self-Test Time is invalid!"));
    EXPECT_TRUE(d->bsSkinEdit1->text().isEmpty());
    EXPECT_EQ(d->focusWidget(), d->bsSkinEdit1);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(poll.Tick(), "");
    EXPECT_EQ(settings.SelfTestTime, 5);
    EXPECT_TRUE(written.isEmpty());
  }
}

TEST_F(ControlDialogTest, OnIsRefusedBeforeAnyStatusOffIsAccepted) {
  settings.Language = true;
  TFrmControl* d = Open();
  Click(d->bsSkinButton1);  // "开机" is preselected
  ASSERT_EQ(box.Shown.size(), 1);
  EXPECT_EQ(box.Shown[0], QString::fromUtf8("你要操作的UPS已开机!"));
  EXPECT_TRUE(d->isVisible());
  Click(d->bsSkinRadioGroup1->Item(1));  // "关机"
  Click(d->bsSkinButton1);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(poll.Tick(), BuildRequestFrameText(1, 0x90, 2, "020000"));
  EXPECT_TRUE(written.isEmpty());  // on/off leaves the remembered duration alone
}

TEST_F(ControlDialogTest, EveryCommandAsksFirstNamingTheUpsAndWhatHappens) {
  struct Case {
    bool chinese;
    int onOff;        // -1: the self-test button
    int selfTest;
    const char* question;
    const char* info;  // sent on Yes
  };
  const Case cases[] = {
      {false, 1, 0, "Switch the inverter of UPS 1 off? The load moves to bypass or loses power.",
       "020000"},
      {true, 1, 0, "关闭UPS 1的逆变器? 负载将转到旁路, 旁路不可用时负载将断电。", "020000"},
      {false, -1, 0,
       "Start a battery self-test of 5 s on UPS 1? The load runs on the battery meanwhile and "
       "loses power if the battery fails.",
       "030005"},
      {true, -1, 0, "对UPS 1进行5秒电池自检? 自检期间负载由电池供电, 电池不良时负载可能断电。",
       "030005"},
  };
  display.InverterSwitchState[1] = 3;  // on: OFF makes sense, ON does not
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    settings.Language = c.chinese;
    questions.Asked.clear();
    written.clear();
    for (bool yes : {false, true}) {
      questions.Answer = yes;
      TFrmControl* d = Open();
      if (c.onOff >= 0) {
        Click(d->bsSkinRadioGroup1->Item(c.onOff));
        Click(d->bsSkinButton1);
      } else {
        Click(d->bsSkinButton2);
      }
      EXPECT_EQ(questions.Asked.last(), QString::fromUtf8(c.question));
      EXPECT_TRUE(box.Shown.isEmpty());
      if (!yes) {
        // No: nothing raised, nothing stored, the dialog open as it was.
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(store.ControlRequested, 0);
        EXPECT_EQ(poll.Tick(), "");
        EXPECT_TRUE(written.isEmpty());
      } else {
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(InfoOf(poll.Tick()), c.info);
      }
    }
    EXPECT_EQ(questions.Asked.size(), 2);
  }
}

TEST_F(ControlDialogTest, ARefusedCommandIsNotAskedAbout) {
  display.InverterSwitchState[1] = 0;  // off already
  TFrmControl* d = Open();
  Click(d->bsSkinRadioGroup1->Item(1));
  Click(d->bsSkinButton1);
  EXPECT_EQ(box.Shown, QStringList{QStringLiteral("The UPS that you want to operate had turn off!")});
  EXPECT_TRUE(questions.Asked.isEmpty());
}

TEST_F(ControlDialogTest, ConnectionCheckLooksAtTheChosenAddress) {
  store.Selector.Items = {QStringLiteral("1"), QStringLiteral("3")};
  store.OnlineLedLit = {false, true, true, false, false};  // 1 and 2 lit, 3 dark
  TFrmControl* d = Open();
  d->bsSkinCBxControl->setFocus();
  QTest::keyClick(d->bsSkinCBxControl, Qt::Key_Down);  // "3"
  ASSERT_EQ(box.Shown.size(), 1);
  EXPECT_EQ(box.Shown[0], QStringLiteral("This UPS is not connect!"));
  EXPECT_EQ(d->bsSkinCBxControl->currentIndex(), -1);
  Click(d->bsSkinButton2);  // with no UPS chosen
  EXPECT_EQ(box.Shown.last(), QStringLiteral("Please select UPS ID !"));

  box.Shown.clear();
  store.OnlineLedLit = {false, true, false, true, false};  // 3 lit, 2 dark
  TFrmControl* again = Open();
  again->bsSkinCBxControl->setFocus();
  QTest::keyClick(again->bsSkinCBxControl, Qt::Key_Down);
  EXPECT_TRUE(box.Shown.isEmpty());
  EXPECT_EQ(again->bsSkinCBxControl->currentText(), QStringLiteral("3"));
}

TEST_F(ControlDialogTest, AFailedSettingsWriteIsReportedButTheCommandStands) {
  writeSucceeds = false;
  TFrmControl* d = Open();
  Click(d->bsSkinButton2);
  ASSERT_EQ(box.Shown.size(), 1);
  EXPECT_EQ(box.Shown[0], QStringLiteral("The self-test time could not be saved to the settings file!"));
  EXPECT_EQ(InfoOf(poll.Tick()), "030005");
}

TEST_F(DialogTest, ControlBoxShowsItsMessageInTheCurrentLanguage) {
  struct Case {
    bool chinese;
    const char* caption;
  };
  for (const Case c : {Case{true, "提示"}, Case{false, "Information"}}) {
    settings.Language = c.chinese;
    TMsgControl box(settings);
    QString caption;
    QString label;
    QTimer::singleShot(0, &box, [&] {
      caption = box.windowTitle();
      label = box.StdLabel2->text();
      Click(box.Button1);
    });
    box.ShowMessage(QStringLiteral("This UPS is not connect!"));
    EXPECT_EQ(caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(label, QStringLiteral("This UPS is not connect!"));
    EXPECT_EQ(box.Button1->text(), QStringLiteral("OK"));
    EXPECT_FALSE(box.isVisible());
  }
}

// ---------------------------------------------------------------- the main window's view

TEST_F(DialogTest, AdminDialogsFillOnlyTheOpenDialog) {
  test::RecordingMessages okBox;
  AdminDialogs admin(store, display, settings, clock, okBox, questions, [](std::int32_t) { return true; },
                     nullptr);
  store.CalibrationCoefficients.fill(4100);

  bool sawOpen = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TFrmAdjust*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    sawOpen = admin.CalibrationDialogOpen();
    admin.ShowCalibrationCoefficients();
    EXPECT_EQ(dialog->bsSkinEdit[3]->text(), QStringLiteral("4100"));
    display.MachineType[1] = kMachineTypeThreePhase;
    admin.MachineTypeChanged();
    EXPECT_TRUE(dialog->bsSkinEdit[9]->isEnabledTo(dialog->bsSkinPanel1));
    dialog->reject();
  });
  admin.OpenCalibration();
  EXPECT_TRUE(sawOpen);
  EXPECT_FALSE(admin.CalibrationDialogOpen());
  admin.ShowCalibrationCoefficients();  // after the close: nothing to fill
  admin.MachineTypeChanged();

  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TFrmUPSUserSet*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    sawOpen = admin.RatedDialogOpen();
    admin.SetRatedDialogWritable(false);
    EXPECT_TRUE(dialog->btnQuery->isVisible());
    EXPECT_FALSE(dialog->btnSave->isVisible());
    dialog->reject();
  });
  admin.OpenRatedParameters();
  EXPECT_TRUE(sawOpen);
  EXPECT_FALSE(admin.RatedDialogOpen());
  admin.ShowRatedParameters();
  admin.SetRatedDialogWritable(true);

  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TMonitorTimeSet*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    sawOpen = admin.ModuleClockDialogOpen();
    store.ModuleClock = {2009, 3, 7, 14, 5, 30};
    admin.ShowModuleClock();
    EXPECT_EQ(dialog->Edit1->text(), QStringLiteral("2009-3-7   14:05:30"));
    admin.ClockRequestRefused(true);
    EXPECT_FALSE(dialog->lblRefused->text().isEmpty());
    dialog->reject();
  });
  admin.OpenModuleClock();
  EXPECT_TRUE(sawOpen);
  EXPECT_FALSE(admin.ModuleClockDialogOpen());
  admin.ShowModuleClock();
  admin.ClockRequestRefused(false);  // no dialog: nothing to tell
}

}  // namespace
}  // namespace tesmo
