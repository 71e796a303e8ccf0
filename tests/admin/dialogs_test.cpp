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
#include "admin/windows/calibration_dialog.h"
#include "admin/windows/control_dialog.h"
#include "admin/windows/control_message_box.h"
#include "admin/windows/machine_type_dialog.h"
#include "admin/windows/module_clock_dialog.h"
#include "admin/windows/numeric_edit.h"
#include "admin/windows/radio_group.h"
#include "admin/windows/rated_parameters_dialog.h"
#include "admin/windows/write_result_label.h"
#include "dialog_support.h"
#include "protocol/response_dispatch.h"
#include "state/answer_decoders.h"
#include "support/frames.h"

namespace tesmo {
namespace {

using test::InfoOf;

// Presses and releases the left button at the widget's centre.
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
  // The new text arrives as separate key events, so any validator on the edit filters it as it
  // would for a user. The tests rely on this, for example "2x00" ending up as "200".
  QTest::keyClicks(edit, text);
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    // With a non-empty selector text, PollStep::Tick targets Selector.Address(). Every expected
    // frame therefore carries address 1.
    store.Selector.Text = QStringLiteral("1");
  }

  // An answer to the raised query as the UPS sends it, through validation and dispatch.
  void Answer(const std::string& info) {
    // The answer frame takes store.TargetAddress, which the last Tick set. Answer must therefore
    // follow the Tick that sent the query.
    dispatcher.HandleResponseFrame(test::AnswerFrame(store.TargetAddress, info));
  }

  UpsStateStore store;
  DisplayState display;
  Settings settings;
  AdminDialogState state;
  test::RecordingMessages messages;
  test::RecordingQuestions questions;
  // poll only records what the dialogs ask for. Nothing is framed until a test calls Tick.
  test::PollStep poll{store};
  test::FakeClock clock;
  test::RecordingTrace trace;
  test::RecordingPorts ports;
  StatusDecoder status{store, clock, trace, ports, ports, ports};
  // The dispatcher and the status decoder share store, so a dispatched answer raises the same
  // ResponseMarks that the dialogs read.
  ResponseDispatcher dispatcher{store, status, ports, ports, trace};
};

// ---------------------------------------------------------------- rated parameters

class RatedDialogTest : public DialogTest {
 protected:
  // Opens the dialog and lets the rating query that opening it raises come back answered.
  void OpenAnswered(RatedParametersDialog& dialog, const std::string& info) {
    dialog.show();
    // qWaitFor runs the event loop until the query is recorded. It passes whether showing asks at
    // once or from a queued event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return poll.Asked(RequestKind::QueryRating); }));
    // Command 0x83 to UPS 1 with an empty INFO: the rating query.
    EXPECT_EQ(poll.Tick(), BuildRequestFrameText(1, 0x83, 0, ""));
    Answer(info);
    // Mark 4 is raised only when the dispatcher accepted and stored the rating.
    ASSERT_EQ(store.ResponseMarks[4], kRaised);
    dialog.ShowRatedParameters();  // what the display refresh does with mark 4
  }
};

TEST_F(RatedDialogTest, ARatingSavedUnchangedGoesOutAsItCame) {
  // 28 characters, the INFO length the save frame below declares.
  const std::string info = "1011105322041013537006420051";
  RatedParametersDialog dialog(store, poll, settings, messages, questions, state);
  OpenAnswered(dialog, info);
  // The dialog opens in query mode. Fields and Save stay disabled until "Modify" is chosen.
  EXPECT_FALSE(dialog.fieldPanel->isEnabled());
  EXPECT_FALSE(dialog.saveButton->isEnabled());

  Click(dialog.queryOrModifyGroup->Item(1));  // "Modify"
  EXPECT_TRUE(dialog.fieldPanel->isEnabled());
  EXPECT_TRUE(dialog.saveButton->isEnabled());
  Click(dialog.saveButton);

  EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join(QLatin1Char('|')).toStdString();
  const std::string frame = poll.Tick();
  // The save uses command 0xA4 with the 28 characters exactly as they were received.
  EXPECT_EQ(frame, BuildRequestFrameText(1, 0xA4, 28, info));
  EXPECT_EQ(InfoOf(frame), info);
  // The save does not read the UPS again; the dialog stays in modify mode.
  EXPECT_FALSE(poll.Asked(RequestKind::QueryRating));
  EXPECT_TRUE(dialog.saveButton->isEnabled());
}

TEST_F(RatedDialogTest, EditedFieldsGoOutAsTheirCodes) {
  // Parallel ID 2, EOD 1.80 V (60 = 0x3C), every option allowed (0x20).
  const std::string info =
      "20111053220410135"
      "3C"
      "0064"
      "20"
      "05"
      "1";
  RatedParametersDialog dialog(store, poll, settings, messages, questions, state);
  OpenAnswered(dialog, info);
  // The parallel ID code "2" shows as the list entry "2", and EOD code 3C (60) shows as 1.80 V.
  EXPECT_EQ(dialog.parallelIdBox->currentText(), QStringLiteral("2"));
  EXPECT_EQ(dialog.endOfDischargeEdit->text(), QStringLiteral("1.80"));

  Click(dialog.queryOrModifyGroup->Item(1));
  dialog.parallelIdBox->setFocus();
  // End picks the last list entry, "10". It is sent as the single hex digit 'A' in position 0.
  QTest::keyClick(dialog.parallelIdBox, Qt::Key_End);  // "10"
  Retype(dialog.endOfDischargeEdit, QStringLiteral("1.75"));
  // Switching all five option groups to "Forbid" turns the options byte from "20" into "D8".
  for (RadioGroup* g : {dialog.outputGroup, dialog.autoStartGroup, dialog.powerWalkInGroup,
                        dialog.boostGroup, dialog.buzzerGroup})
    Click(g->Item(1));  // "Forbid"
  Click(dialog.saveButton);

  ASSERT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join(QLatin1Char('|')).toStdString();
  const std::string sent = InfoOf(poll.Tick());
  ASSERT_EQ(sent.size(), 28u);
  EXPECT_EQ(sent[0], 'A');              // parallel ID 10
  // By the test's own pairs, 1.80 V is 60 and 1.75 V is 55: each 0.01 V step changes the code by
  // one, and 55 is hex 37.
  EXPECT_EQ(sent.substr(17, 2), "37");  // EOD 1.75 V = 55
  EXPECT_EQ(sent.substr(23, 2), "D8");  // every option forbidden
  // Positions 1 to 16 were not edited and must come back unchanged.
  EXPECT_EQ(sent.substr(1, 16), info.substr(1, 16));
}

TEST_F(RatedDialogTest, EntriesOutsideTheLimitsAreRefusedByNameNotPulledBack) {
  struct Case {
    // A pointer to member lets one loop run the same steps on each edit of a freshly built dialog.
    NumericEdit* RatedParametersDialog::*edit;
    const char* typed;
    bool chinese;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {&RatedParametersDialog::parallelCountEdit, "99", false, "\"Parallel amount\"is not a valid value"},
      {&RatedParametersDialog::parallelCountEdit, "0", false, "\"Parallel amount\"is not a valid value"},
      {&RatedParametersDialog::endOfDischargeEdit, "1.95", false, "\"EOD voltage\"is not a valid value"},
      {&RatedParametersDialog::endOfDischargeEdit, "1.59", true, "\"EOD电压\"数值无效"},
      {&RatedParametersDialog::redundancyEdit, "15", false, "\"Parallel Redundancy\"is not a valid value"},
      {&RatedParametersDialog::bypassTransfersEdit, "2", true, "\"旁路可切换次数\"数值无效"},
      {&RatedParametersDialog::batteryStringsEdit, "9", false, "\"battery group\"is not a valid value"},
      {&RatedParametersDialog::batteryCapacityEdit, "201", false, "\"Single battery capability\"is not a valid value"},
      {&RatedParametersDialog::preAlarmEdit, "33", true, "\"电池电压低预报警时间\"数值无效"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Language true selects the Chinese texts, as the expected messages of those rows show.
    settings.Language = c.chinese;
    messages.Shown.clear();
    questions.Asked.clear();
    RatedParametersDialog dialog(store, poll, settings, messages, questions, state);
    OpenAnswered(dialog, "1011105322041013537006420051");
    Click(dialog.queryOrModifyGroup->Item(1));
    NumericEdit* edit = dialog.*c.edit;
    Retype(edit, QString::fromUtf8(c.typed));
    QTest::keyClick(edit, Qt::Key_Return);  // editing ends: the value stays as typed
    dialog.workModeBox->setFocus();         // and the focus leaves it
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed));
    // The edit keeps the out-of-range text instead of clamping it. The refusal comes at save time
    // and names the field.
    EXPECT_FALSE(edit->InRange());
    Click(dialog.saveButton);
    EXPECT_EQ(messages.Shown, QStringList{QString::fromUtf8(c.message)});
    // After the refusal the focus is on the offending edit, so the user can correct it at once.
    EXPECT_EQ(dialog.focusWidget(), edit);
    // Validation runs before the confirmation question, so a refused entry never reaches it.
    EXPECT_TRUE(questions.Asked.isEmpty());  // nothing to confirm
    EXPECT_FALSE(poll.Asked(RequestKind::SetRating));
    // An empty Tick means no request of any kind was pending.
    EXPECT_EQ(poll.Tick(), "");
  }
}

// Each value sits exactly on a limit: 15 parallel units, 1.9 V, 3 bypass transfers and 200 Ah. All
// of them must be accepted.
TEST_F(RatedDialogTest, EntriesOnTheLimitsGoOut) {
  RatedParametersDialog dialog(store, poll, settings, messages, questions, state);
  OpenAnswered(dialog, "1011105322041013537006420051");
  Click(dialog.queryOrModifyGroup->Item(1));
  Retype(dialog.parallelCountEdit, QStringLiteral("15"));
  Retype(dialog.endOfDischargeEdit, QStringLiteral("1.9"));
  Retype(dialog.bypassTransfersEdit, QStringLiteral("3"));
  Retype(dialog.batteryCapacityEdit, QStringLiteral("2x00"));  // letters never reach the edit
  EXPECT_EQ(dialog.batteryCapacityEdit->text(), QStringLiteral("200"));
  Click(dialog.saveButton);
  ASSERT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join(QLatin1Char('|')).toStdString();
  const std::string sent = InfoOf(poll.Tick());
  ASSERT_EQ(sent.size(), 28u);
  // 15 fits in one hex digit, 'F'.
  EXPECT_EQ(sent[4], 'F');                // parallel amount 15
  EXPECT_EQ(sent[6], '3');                // bypass transfers 3
  // 1.90 V gives code 70, which is hex 46.
  EXPECT_EQ(sent.substr(17, 2), "46");    // EOD 1.90 V = 70
  // The capacity takes four hex digits: 200 is 00C8.
  EXPECT_EQ(sent.substr(19, 4), "00C8");  // 200 Ah
}

TEST_F(RatedDialogTest, SaveAsksFirstAndNoSendsNothing) {
  for (bool chinese : {false, true}) {
    SCOPED_TRACE(chinese);
    settings.Language = chinese;
    questions.Asked.clear();
    RatedParametersDialog dialog(store, poll, settings, messages, questions, state);
    OpenAnswered(dialog, "1011105322041013537006420051");
    Click(dialog.queryOrModifyGroup->Item(1));
    // Answer No first. The same dialog then gets Yes below, to show that No lost nothing.
    questions.Answer = false;
    Click(dialog.saveButton);
    ASSERT_EQ(questions.Asked.size(), 1);
    EXPECT_EQ(
        questions.Asked[0],
        QString::fromUtf8(chinese ? "将额定参数写入UPS 1? 错误的设置可能使UPS断开负载或失去保护。"
                                  : "Write the rated parameters to UPS 1? Wrong settings can "
                                    "make the UPS drop the load or stop protecting it."));
    EXPECT_FALSE(poll.Asked(RequestKind::SetRating));
    EXPECT_EQ(poll.Tick(), "");
    // No leaves the result label empty. Yes fills it with the waiting text.
    EXPECT_TRUE(dialog.writeResult->text().isEmpty());
    EXPECT_TRUE(dialog.saveButton->isEnabled());  // still in modify mode, nothing lost

    questions.Answer = true;
    Click(dialog.saveButton);
    EXPECT_EQ(questions.Asked.size(), 2);
    // Yes sends the rating unchanged, because nothing was edited.
    EXPECT_EQ(InfoOf(poll.Tick()), "1011105322041013537006420051");
    EXPECT_EQ(
        dialog.writeResult->text(),
        QString::fromUtf8(chinese ? "正在等待UPS 1应答..." : "Waiting for UPS 1 to answer ..."));
  }
}

TEST_F(RatedDialogTest, UnknownUpperLimitCodeFailsAtCheck13AndFocusesTheList) {
  RatedParametersDialog dialog(store, poll, settings, messages, questions, state);
  OpenAnswered(dialog, "1011105342041013537006420051");  // upper limit code "4"
  // The upper-limit list has no entry for code 4, so nothing is selected and the index is -1.
  EXPECT_EQ(dialog.bypassVoltageMaxBox->currentIndex(), -1);
  Click(dialog.queryOrModifyGroup->Item(1));
  Click(dialog.saveButton);
  // Only one message appears: validation stops at this first failing check.
  ASSERT_EQ(messages.Shown.size(), 1);
  EXPECT_EQ(messages.Shown[0], QStringLiteral("\"Bypass volt upper limit\"is not a valid value"));
  EXPECT_EQ(dialog.focusWidget(), dialog.bypassVoltageMaxBox);
  EXPECT_FALSE(poll.Asked(RequestKind::SetRating));
  EXPECT_TRUE(dialog.saveButton->isEnabled());  // still in modify mode
}

TEST_F(RatedDialogTest, BatteryNumberThatIsNoWholeNumberRaisesNothing) {
  settings.Language = true;
  RatedParametersDialog dialog(store, poll, settings, messages, questions, state);
  OpenAnswered(dialog, "1011105322041013537006420051");
  Click(dialog.queryOrModifyGroup->Item(1));
  dialog.batteryCountBox->setFocus();
  dialog.batteryCountBox->lineEdit()->selectAll();
  // The battery-count list is editable, so a decimal can be typed into it. The save must refuse
  // it.
  QTest::keyClicks(dialog.batteryCountBox, QStringLiteral("16.5"));
  EXPECT_EQ(dialog.batteryCountBox->currentText(), QStringLiteral("16.5"));
  Click(dialog.saveButton);
  ASSERT_EQ(messages.Shown.size(), 1);
  EXPECT_EQ(messages.Shown[0], QString::fromUtf8("\"电池节数\"数值无效"));
  EXPECT_FALSE(poll.Asked(RequestKind::SetRating));
  EXPECT_EQ(poll.Tick(), "");
}

TEST_F(RatedDialogTest, MonitorCardOffersOnlyQuery) {
  // With InterfaceSelect 1 the dialog hides Save and the mode choice and keeps both panels
  // read-only.
  settings.InterfaceSelect = 1;
  RatedParametersDialog dialog(store, poll, settings, messages, questions, state);
  OpenAnswered(dialog, "1011105322041013537006420051");
  EXPECT_TRUE(dialog.queryButton->isVisible());
  EXPECT_FALSE(dialog.saveButton->isVisible());
  EXPECT_FALSE(dialog.queryOrModifyGroup->isVisible());
  EXPECT_FALSE(dialog.fieldPanel->isEnabled());
  EXPECT_FALSE(dialog.optionPanel->isEnabled());
  // The query button asks the rating again. It sends the same 0x83 frame as opening did.
  Click(dialog.queryButton);
  EXPECT_EQ(poll.Tick(), BuildRequestFrameText(1, 0x83, 0, ""));
  EXPECT_FALSE(dialog.fieldPanel->isEnabled());
}

TEST_F(RatedDialogTest, OpenFromCreationToCloseAndAnswersAfterwardsChangeNothing) {
  {
    RatedParametersDialog dialog(store, poll, settings, messages, questions, state);
    // The open flag is set in the constructor, before show.
    EXPECT_TRUE(state.RatedDialogOpen);
    OpenAnswered(dialog, "1011105322041013537006420051");
    EXPECT_EQ(dialog.workModeBox->currentIndex(), 0);
    dialog.close();
    EXPECT_FALSE(state.RatedDialogOpen);
    // First INFO digit 3 where the other ratings have 1. The closed dialog must not show this
    // change when asked to refresh.
    store.Rating = DecodeRatingInfo("1311105322041013537006420051");  // parallel mode
    dialog.ShowRatedParameters();
    EXPECT_EQ(dialog.workModeBox->currentIndex(), 0);
  }
  // Destroying the closed dialog does not set the flag again.
  EXPECT_FALSE(state.RatedDialogOpen);
}

TEST_F(RatedDialogTest, CaptionNamesTheMainUps) {
  settings.Language = true;
  RatedParametersDialog chinese(store, poll, settings, messages, questions, state);
  chinese.show();
  // The caption takes the UPS number from the selector text.
  EXPECT_EQ(chinese.windowTitle(), QString::fromUtf8("UPS 1 用户设置"));
  chinese.close();
  settings.Language = false;
  // With an empty selector the caption names no unit, and PollStep keeps the previous
  // TargetAddress.
  store.Selector.Text.clear();
  RatedParametersDialog english(store, poll, settings, messages, questions, state);
  english.show();
  EXPECT_EQ(english.windowTitle(), QStringLiteral("Rated Parameter Of UPS"));
  // The item text is compared exactly, including its trailing space.
  EXPECT_EQ(english.loadBusSyncBox->itemText(1), QStringLiteral("Main Of LBS "));
}

// ---------------------------------------------------------------- calibration

class CalibrationDialogTest : public DialogTest {};

TEST_F(CalibrationDialogTest, SingleBatteryTypeClearsFiveAndSendsThemAsZero) {
  // Index 1 of MachineType belongs to UPS 1, the selected unit.
  display.MachineType[1] = kMachineTypeSingle75;
  CalibrationDialog dialog(store, poll, display, settings, messages, questions, state);
  EXPECT_FALSE(state.CalibrationDialogOpen);
  dialog.show();
  EXPECT_TRUE(state.CalibrationDialogOpen);
  // Opening asks for the coefficients with command 0x85 and an empty INFO.
  EXPECT_EQ(poll.Tick(), BuildRequestFrameText(1, 0x85, 0, ""));
  store.Lower(RequestKind::QueryCalibration);  // the query went unanswered and was given up
  EXPECT_FALSE(dialog.coefficientPanel->isEnabled());
  EXPECT_EQ(dialog.coefficientLabels[6]->text(), QStringLiteral("Battery Volt Correction Factor"));
  // Indices 7 to 11 are the ones Single75's mask clears. They stay disabled inside the panel and
  // show "0".
  for (int i = 7; i < kCalibrationCount; ++i) {
    EXPECT_FALSE(
        dialog.coefficientEdits[static_cast<std::size_t>(i)]->isEnabledTo(dialog.coefficientPanel))
        << i;
    EXPECT_EQ(dialog.coefficientEdits[static_cast<std::size_t>(i)]->text(), QStringLiteral("0"))
        << i;
  }

  // "Set" enables the panel but leaves the cleared edits disabled.
  Click(dialog.queryOrSetGroup->Item(1));  // "Set"
  EXPECT_TRUE(dialog.coefficientPanel->isEnabled());
  for (int i = 0; i < 7; ++i)
    Retype(dialog.coefficientEdits[static_cast<std::size_t>(i)], QString::number(4000 + i));
  Retype(dialog.coefficientEdits[1], QStringLiteral("5x00-0"));  // only the digits arrive
  EXPECT_EQ(dialog.coefficientEdits[1]->text(), QStringLiteral("5000"));
  Click(dialog.saveButton);

  ASSERT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join(QLatin1Char('|')).toStdString();
  // Each coefficient is four hex digits in index order. 4000 is 0FA0, 5000 is 1388 and 4002 is
  // 0FA2; the five cleared ones go out as 0000.
  EXPECT_EQ(InfoOf(poll.Tick()),
            "0FA0"
            "1388"
            "0FA2"
            "0FA3"
            "0FA4"
            "0FA5"
            "0FA6"
            "0000"
            "0000"
            "0000"
            "0000"
            "0000");
}

TEST_F(CalibrationDialogTest, AnswerFillsEveryFieldAndPastedTextIsRefused) {
  display.MachineType[1] = kMachineTypeThreePhase;
  CalibrationDialog dialog(store, poll, display, settings, messages, questions, state);
  dialog.show();
  EXPECT_EQ(dialog.coefficientLabels[0]->text(),
            QStringLiteral("Input A Phase Volt Correction Factor"));
  // The three-phase mask "101111111111" clears only index 1, so 9 stays editable.
  EXPECT_FALSE(dialog.coefficientEdits[1]->isEnabledTo(dialog.coefficientPanel));
  EXPECT_TRUE(dialog.coefficientEdits[9]->isEnabledTo(dialog.coefficientPanel));
  poll.Tick();
  std::string info;
  // Twelve FormatHex4 groups of 3900 + i make the 48-character answer INFO.
  for (int i = 0; i < kCalibrationCount; ++i) info += FormatHex4(3900 + i);
  Answer(info);
  // Mark 6 is raised only when the calibration answer was stored.
  ASSERT_EQ(store.ResponseMarks[6], kRaised);
  dialog.ShowCalibrationCoefficients();
  for (int i = 0; i < kCalibrationCount; ++i)
    EXPECT_EQ(dialog.coefficientEdits[static_cast<std::size_t>(i)]->text(),
              QString::number(3900 + i))
        << i;

  Click(dialog.queryOrSetGroup->Item(1));
  QGuiApplication::clipboard()->setText(QStringLiteral("12.5"));
  QLineEdit* edit = dialog.coefficientEdits[4];
  edit->setFocus();
  edit->selectAll();
  // Pasting inserts "12.5" in one step even though typed non-digits are filtered. Only the
  // save-time check can catch it.
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(edit->text(), QStringLiteral("12.5"));
  // Edit 9 is now empty too. Only index 4 is reported, because checking stops at the first invalid
  // coefficient.
  Retype(dialog.coefficientEdits[9], QString());  // an empty later field is not reported
  Click(dialog.saveButton);
  ASSERT_EQ(messages.Shown.size(), 1);
  // The message for index 4 uses the "Positive" wording, not the label's "+".
  EXPECT_EQ(messages.Shown[0],
            QStringLiteral("Positive Bus Volt Correction Factor Is A Invalid Value"));
  EXPECT_FALSE(poll.Asked(RequestKind::SetCalibration));

  // Back to "Query": read-only again, and the UPS is read again.
  Click(dialog.queryOrSetGroup->Item(0));
  EXPECT_FALSE(dialog.coefficientPanel->isEnabled());
  // Returning to "Query" sends a fresh 0x85 query.
  EXPECT_EQ(poll.Tick(), BuildRequestFrameText(1, 0x85, 0, ""));

  dialog.close();
  EXPECT_FALSE(state.CalibrationDialogOpen);
  // The closed dialog must ignore the new coefficients, so edit 0 keeps 3900.
  store.CalibrationCoefficients.fill(1);
  dialog.ShowCalibrationCoefficients();
  EXPECT_EQ(dialog.coefficientEdits[0]->text(), QStringLiteral("3900"));
}

TEST_F(CalibrationDialogTest, SaveAsksFirstAndNoSendsNothing) {
  CalibrationDialog dialog(store, poll, display, settings, messages, questions, state);
  dialog.show();
  poll.Tick();
  store.Lower(RequestKind::QueryCalibration);
  Click(dialog.queryOrSetGroup->Item(1));
  for (int i = 0; i < kCalibrationCount; ++i)
    if (dialog.coefficientEdits[static_cast<std::size_t>(i)]->isEnabledTo(dialog.coefficientPanel))
      Retype(dialog.coefficientEdits[static_cast<std::size_t>(i)], QStringLiteral("4000"));
  questions.Answer = false;
  Click(dialog.saveButton);
  EXPECT_EQ(questions.Asked,
            QStringList{QStringLiteral("Write the correction factors to UPS 1? Wrong factors make "
                                       "the UPS measure wrongly and can make it switch off or to "
                                       "bypass.")});
  EXPECT_FALSE(poll.Asked(RequestKind::SetCalibration));
  EXPECT_EQ(poll.Tick(), "");
  questions.Answer = true;
  Click(dialog.saveButton);
  // Index 0 goes out as 0FA0 (4000). Index 1 is cleared in this dialog's layout, so it goes out as
  // 0000.
  EXPECT_EQ(InfoOf(poll.Tick()).substr(0, 8), "0FA00000");
}

// ---------------------------------------------------------------- module clock

TEST_F(DialogTest, ModuleClockIsReadOnDemandAndSetFromThePickers) {
  // Built with no parent widget.
  ModuleClockDialog dialog(store, poll, settings, clock, nullptr);
  dialog.show();
  // The pickers open on the PC's date and time; opening sends nothing.
  EXPECT_EQ(dialog.dateEdit->date(), clock.Now().date());
  EXPECT_EQ(dialog.timeEdit->time(), clock.Now().time());
  EXPECT_EQ(poll.Tick(), "");
  EXPECT_EQ(dialog.queryButton->text(), QStringLiteral("Search"));

  dialog.dateEdit->setFocus();
  // Each section is selected before typing, so the typed digits replace only that section.
  dialog.dateEdit->setSelectedSection(QDateTimeEdit::YearSection);
  QTest::keyClicks(dialog.dateEdit, QStringLiteral("2009"));
  dialog.dateEdit->setSelectedSection(QDateTimeEdit::MonthSection);
  QTest::keyClicks(dialog.dateEdit, QStringLiteral("03"));
  dialog.dateEdit->setSelectedSection(QDateTimeEdit::DaySection);
  QTest::keyClicks(dialog.dateEdit, QStringLiteral("07"));
  dialog.timeEdit->setFocus();
  dialog.timeEdit->setSelectedSection(QDateTimeEdit::HourSection);
  QTest::keyClicks(dialog.timeEdit, QStringLiteral("14"));
  dialog.timeEdit->setSelectedSection(QDateTimeEdit::MinuteSection);
  QTest::keyClicks(dialog.timeEdit, QStringLiteral("05"));
  dialog.timeEdit->setSelectedSection(QDateTimeEdit::SecondSection);
  QTest::keyClicks(dialog.timeEdit, QStringLiteral("30"));
  ASSERT_EQ(dialog.dateEdit->date(), QDate(2009, 3, 7));
  ASSERT_EQ(dialog.timeEdit->time(), QTime(14, 5, 30));
  Click(dialog.saveButton);
  // Command 0x4E with 14 hex characters: 07D9 is 2009, then 03, 07, 0E (14), 05 and 1E (30).
  EXPECT_EQ(poll.Tick(), BuildRequestFrameText(1, 0x4E, 14, "07D903070E051E"));
  // An empty INFO acknowledges the set, and the dialog stays open for a later query.
  Answer("");  // the module acknowledges
  EXPECT_TRUE(dialog.isVisible());

  Click(dialog.queryButton);
  // The clock query is command 0x4D with no INFO.
  EXPECT_EQ(poll.Tick(), BuildRequestFrameText(1, 0x4D, 0, ""));
  Answer("07D903070E051E");
  // Mark 7 is raised once the clock answer is stored.
  ASSERT_EQ(store.ResponseMarks[7], kRaised);
  dialog.ShowModuleClock();
  // Month and day appear without leading zeros, separated from the time by three spaces.
  EXPECT_EQ(dialog.moduleClockText->text(), QStringLiteral("2009-3-7   14:05:30"));

  dialog.close();
  // Once the dialog is closed, ShowModuleClock leaves the shown text as it was.
  store.ModuleClock.Day = 8;
  dialog.ShowModuleClock();
  EXPECT_EQ(dialog.moduleClockText->text(), QStringLiteral("2009-3-7   14:05:30"));
}

TEST_F(DialogTest, ModuleClockDialogSaysWhenTheUpsKeepsRefusingTheClock) {
  // What AdminDialogs does for the open clock dialog.
  struct ToDialog final : AdminDisplaySink {
    explicit ToDialog(ModuleClockDialog& d) : dialog(d) {}
    void ShowRatedParameters() override {}
    void ShowCalibrationCoefficients() override {}
    void ShowModuleClock() override {}
    void MachineTypeChanged() override {}
    void ClockRequestRefused(bool settingClock) override { dialog.ShowClockRefused(settingClock); }
    ModuleClockDialog& dialog;
  };
  for (const bool chinese : {false, true}) {
    settings.Language = chinese;
    ModuleClockDialog dialog(store, poll, settings, clock, nullptr);
    ToDialog sink(dialog);
    // The dispatcher reports refusals through this sink, which forwards them to the dialog.
    dispatcher.SetAdminSink(&sink);
    dialog.show();
    // A unit without a clock module refuses the request and its re-send.
    const auto refuse = [&] {
      // Each call delivers one refusal from the unit at the current target.
      dispatcher.HandleResponseFrame(test::AnswerFrame(store.TargetAddress, "", 4));
    };

    Click(dialog.queryButton);
    ASSERT_EQ(poll.Tick(), BuildRequestFrameText(1, 0x4D, 0, ""));
    // A reply is marked as awaited before each pair of refusals is delivered.
    store.AwaitingResponse = true;
    refuse();
    EXPECT_TRUE(dialog.refusedLabel->text().isEmpty());  // the re-send may still be answered
    refuse();
    EXPECT_EQ(dialog.refusedLabel->text(),
              chinese ? QString::fromUtf8("UPS拒绝了查询时间的请求!")
                      : QStringLiteral("The UPS refused the clock query!"));
    // After the second refusal the clock query is no longer pending.
    EXPECT_FALSE(store.IsPending(RequestKind::QueryClock));

    Click(dialog.saveButton);
    // A new request clears the previous refusal text.
    EXPECT_TRUE(dialog.refusedLabel->text().isEmpty());
    // The set request carries the 14-character date and time.
    ASSERT_EQ(InfoOf(poll.Tick()).size(), 14u);
    store.AwaitingResponse = true;
    refuse();
    refuse();
    EXPECT_EQ(dialog.refusedLabel->text(),
              chinese ? QString::fromUtf8("UPS拒绝了设置时间的请求!")
                      : QStringLiteral("The UPS refused to set the clock!"));

    // Closed, the dialog shows nothing more.
    dialog.close();
    dialog.refusedLabel->clear();
    dialog.ShowClockRefused(true);
    EXPECT_TRUE(dialog.refusedLabel->text().isEmpty());
    // The sink is local to this iteration, so the dispatcher's pointer to it is cleared before the
    // sink is destroyed.
    dispatcher.SetAdminSink(nullptr);
  }
}

// ---------------------------------------------------------------- machine type

TEST_F(DialogTest, MachineTypeNeedsAChoiceAndSends0075) {
  settings.Language = true;
  MachineTypeDialog dialog(store, poll, settings, messages, questions, nullptr);
  dialog.show();
  // No machine type is preselected, so confirming at once must ask for a choice.
  EXPECT_EQ(dialog.machineTypeBox->currentIndex(), -1);
  Click(dialog.confirmButton);
  ASSERT_EQ(messages.Shown.size(), 1);
  EXPECT_EQ(messages.Shown[0], QString::fromUtf8("您还没有选择UPS机型,请选择!"));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(poll.Tick(), "");

  dialog.machineTypeBox->setFocus();
  // Down moves from no selection to the first entry, "7.5K".
  QTest::keyClick(dialog.machineTypeBox, Qt::Key_Down);
  ASSERT_EQ(dialog.machineTypeBox->currentText(), QStringLiteral("7.5K"));
  EXPECT_TRUE(questions.Asked.isEmpty());
  questions.Answer = false;
  Click(dialog.confirmButton);
  EXPECT_EQ(
      questions.Asked,
      QStringList{QString::fromUtf8("将UPS 1的机型设为7.5K? 错误的机型可能使UPS停止向负载供电。")});
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(poll.Tick(), "");
  questions.Answer = true;
  Click(dialog.confirmButton);
  EXPECT_FALSE(dialog.isVisible());
  // Yes accepts and closes the dialog, and the request is sent only after that.
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Command 0xA2 with the four characters "0075" for 7.5K.
  EXPECT_EQ(poll.Tick(), BuildRequestFrameText(1, 0xA2, 4, "0075"));
}

// ---------------------------------------------------------------- control

class ControlDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // UPS 1's online LED counts as lit, so the unit check in the dialog lets UPS 1 through.
    store.OnlineLedLit[1] = true;
  }
  ControlDialog* Open() {
    // Each Open builds a new dialog, which destroys the previous one. The callback records every
    // duration it is asked to store and reports success as writeSucceeds says.
    dialog = std::make_unique<ControlDialog>(store, poll, display, settings, box, questions,
                                             [this](std::int32_t s) {
                                               written << s;
                                               return writeSucceeds;
                                             });
    dialog->show();
    return dialog.get();
  }

  test::RecordingMessages box;  // stands in for the control message box
  QList<std::int32_t> written;
  bool writeSucceeds = true;
  std::unique_ptr<ControlDialog> dialog;
};

TEST_F(ControlDialogTest, SelfTestOfFiveSecondsToUps1) {
  // The dialog's duration edit opens on this stored value.
  settings.SelfTestTime = 5;
  ControlDialog* d = Open();
  EXPECT_EQ(d->unitBox->currentText(), QStringLiteral("1"));
  EXPECT_EQ(d->durationEdit->text(), QStringLiteral("5"));
  Click(d->selfTestButton);
  EXPECT_TRUE(box.Shown.isEmpty()) << box.Shown.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(poll.Tick(), "~21012A90E002030005FC61\r");
  // The callback was given the duration that was sent.
  EXPECT_EQ(written, QList<std::int32_t>{5});
}

TEST_F(ControlDialogTest, SelfTestOf600SecondsGoesOutWholeAndIsRemembered) {
  ControlDialog* d = Open();
  Retype(d->durationEdit, QStringLiteral("600"));
  Click(d->selfTestButton);
  // The duration is the last four hex digits of the INFO: 5 gives 0005 and 600 gives 0258.
  EXPECT_EQ(InfoOf(poll.Tick()), "030258");
  EXPECT_EQ(settings.SelfTestTime, 600);
  EXPECT_EQ(written, QList<std::int32_t>{600});
}

TEST_F(ControlDialogTest, InvalidDurationIsClearedAndNothingIsSent) {
  // A stray letter, 1000 and a negative value must all be refused.
  const char* invalid[] = {"5a", "1000", "-1"};
  for (const char* text : invalid) {
    SCOPED_TRACE(text);
    box.Shown.clear();
    ControlDialog* d = Open();
    Retype(d->durationEdit, QString::fromUtf8(text));
    Click(d->selfTestButton);
    ASSERT_EQ(box.Shown.size(), 1);
    EXPECT_EQ(box.Shown[0], QStringLiteral("Self-Test Time is invalid!"));
    EXPECT_TRUE(d->durationEdit->text().isEmpty());
    EXPECT_EQ(d->focusWidget(), d->durationEdit);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(poll.Tick(), "");
    // The stored duration keeps its earlier value, and nothing reaches the write callback.
    EXPECT_EQ(settings.SelfTestTime, 5);
    EXPECT_TRUE(written.isEmpty());
  }
}

// The status never set InverterSwitchState here, and the dialog then treats the inverter as on: ON
// is refused and OFF goes through.
TEST_F(ControlDialogTest, OnIsRefusedBeforeAnyStatusOffIsAccepted) {
  settings.Language = true;
  ControlDialog* d = Open();
  Click(d->onOffButton);  // "开机" is preselected
  ASSERT_EQ(box.Shown.size(), 1);
  EXPECT_EQ(box.Shown[0], QString::fromUtf8("你要操作的UPS已开机!"));
  EXPECT_TRUE(d->isVisible());
  Click(d->onOffGroup->Item(1));  // "关机"
  Click(d->onOffButton);
  EXPECT_FALSE(d->isVisible());
  // Command 0x90 with INFO "020000", the off command.
  EXPECT_EQ(poll.Tick(), BuildRequestFrameText(1, 0x90, 2, "020000"));
  EXPECT_TRUE(written.isEmpty());  // on/off leaves the remembered duration alone
}

TEST_F(ControlDialogTest, EveryCommandAsksFirstNamingTheUpsAndWhatHappens) {
  struct Case {
    bool chinese;
    int onOff;  // -1: the self-test button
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
    // Each case runs twice on a fresh dialog: No first, then Yes.
    for (bool yes : {false, true}) {
      questions.Answer = yes;
      ControlDialog* d = Open();
      if (c.onOff >= 0) {
        Click(d->onOffGroup->Item(c.onOff));
        Click(d->onOffButton);
      } else {
        Click(d->selfTestButton);
      }
      // The question is checked on both runs, so No and Yes get the same text.
      EXPECT_EQ(questions.Asked.last(), QString::fromUtf8(c.question));
      EXPECT_TRUE(box.Shown.isEmpty());
      if (!yes) {
        // No: nothing raised, nothing stored, the dialog open as it was.
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(poll.Asked(RequestKind::Control));
        EXPECT_EQ(poll.Tick(), "");
        EXPECT_TRUE(written.isEmpty());
      } else {
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(InfoOf(poll.Tick()), c.info);
      }
    }
    // One question for each of the two runs.
    EXPECT_EQ(questions.Asked.size(), 2);
  }
}

TEST_F(ControlDialogTest, ARefusedCommandIsNotAskedAbout) {
  display.InverterSwitchState[1] = 0;  // off already
  ControlDialog* d = Open();
  Click(d->onOffGroup->Item(1));
  Click(d->onOffButton);
  EXPECT_EQ(box.Shown,
            QStringList{QStringLiteral("The UPS that you want to operate had turn off!")});
  // A command refused by the state check gets only the message, never the confirmation question.
  EXPECT_TRUE(questions.Asked.isEmpty());
}

TEST_F(ControlDialogTest, ConnectionCheckLooksAtTheChosenAddress) {
  store.Selector.Items = {QStringLiteral("1"), QStringLiteral("3")};
  // OnlineLedLit is indexed by address: entries 1 and 2 lit, 3 dark.
  store.OnlineLedLit = {false, true, true, false, false};  // 1 and 2 lit, 3 dark
  ControlDialog* d = Open();
  d->unitBox->setFocus();
  // Down moves from "1" to "3", the next selector item.
  QTest::keyClick(d->unitBox, Qt::Key_Down);  // "3"
  ASSERT_EQ(box.Shown.size(), 1);
  EXPECT_EQ(box.Shown[0], QStringLiteral("This UPS is not connect!"));
  // Choosing an unconnected unit clears the selection.
  EXPECT_EQ(d->unitBox->currentIndex(), -1);
  Click(d->selfTestButton);  // with no UPS chosen
  // With nothing selected, the self-test asks for a UPS ID instead of sending.
  EXPECT_EQ(box.Shown.last(), QStringLiteral("Please select UPS ID !"));

  box.Shown.clear();
  // Now 3 is lit, so the same choice passes without a message.
  store.OnlineLedLit = {false, true, false, true, false};  // 3 lit, 2 dark
  ControlDialog* again = Open();
  again->unitBox->setFocus();
  QTest::keyClick(again->unitBox, Qt::Key_Down);
  EXPECT_TRUE(box.Shown.isEmpty());
  EXPECT_EQ(again->unitBox->currentText(), QStringLiteral("3"));
}

TEST_F(ControlDialogTest, AFailedSettingsWriteIsReportedButTheCommandStands) {
  writeSucceeds = false;
  ControlDialog* d = Open();
  Click(d->selfTestButton);
  // The failed write is reported in the message box.
  ASSERT_EQ(box.Shown.size(), 1);
  EXPECT_EQ(box.Shown[0],
            QStringLiteral("The self-test time could not be saved to the settings file!"));
  // The command still goes out with the 5-second duration.
  EXPECT_EQ(InfoOf(poll.Tick()), "030005");
}

TEST_F(DialogTest, ControlBoxShowsItsMessageInTheCurrentLanguage) {
  struct Case {
    bool chinese;
    const char* caption;
  };
  for (const Case c : {Case{true, "提示"}, Case{false, "Information"}}) {
    settings.Language = c.chinese;
    ControlMessageBox box(settings);
    QString caption;
    QString label;
    // The single shot runs once ShowMessage's modal loop is running. It reads the caption and text
    // and clicks OK, which lets ShowMessage return.
    QTimer::singleShot(0, &box, [&] {
      caption = box.windowTitle();
      label = box.messageLabel->text();
      Click(box.okButton);
    });
    box.ShowMessage(QStringLiteral("This UPS is not connect!"));
    EXPECT_EQ(caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(label, QStringLiteral("This UPS is not connect!"));
    // The OK button text is "OK" in both languages.
    EXPECT_EQ(box.okButton->text(), QStringLiteral("OK"));
    EXPECT_FALSE(box.isVisible());
  }
}

// ---------------------------------------------------------------- the main window's view

TEST_F(DialogTest, AdminDialogsFillOnlyTheOpenDialog) {
  test::RecordingMessages okBox;
  // The write callback always succeeds, and no parent widget is given.
  AdminDialogs admin(
      store, poll, display, settings, clock, okBox, questions, [](std::int32_t) { return true; },
      nullptr);
  store.CalibrationCoefficients.fill(4100);

  bool sawOpen = false;
  // OpenCalibration blocks in the dialog's modal loop. This queued lambda runs inside that loop,
  // while the dialog is open.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<CalibrationDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    sawOpen = admin.CalibrationDialogOpen();
    // While the dialog is open, the call fills its edits from store.CalibrationCoefficients.
    admin.ShowCalibrationCoefficients();
    EXPECT_EQ(dialog->coefficientEdits[3]->text(), QStringLiteral("4100"));
    display.MachineType[1] = kMachineTypeThreePhase;
    // The open dialog recomputes its layout for the three-phase type, which enables edit 9.
    admin.MachineTypeChanged();
    EXPECT_TRUE(dialog->coefficientEdits[9]->isEnabledTo(dialog->coefficientPanel));
    // reject ends the modal loop, so OpenCalibration returns.
    dialog->reject();
  });
  admin.OpenCalibration();
  EXPECT_TRUE(sawOpen);
  EXPECT_FALSE(admin.CalibrationDialogOpen());
  // With no dialog open, these calls must do nothing.
  admin.ShowCalibrationCoefficients();  // after the close: nothing to fill
  admin.MachineTypeChanged();

  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<RatedParametersDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    sawOpen = admin.RatedDialogOpen();
    // The open rated dialog switches to query-only: Query visible, Save hidden.
    admin.SetRatedDialogWritable(false);
    EXPECT_TRUE(dialog->queryButton->isVisible());
    EXPECT_FALSE(dialog->saveButton->isVisible());
    dialog->reject();
  });
  admin.OpenRatedParameters();
  EXPECT_TRUE(sawOpen);
  EXPECT_FALSE(admin.RatedDialogOpen());
  admin.ShowRatedParameters();
  admin.SetRatedDialogWritable(true);

  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<ModuleClockDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    sawOpen = admin.ModuleClockDialogOpen();
    // The fields are year, month, day, hour, minute and second, in that order.
    store.ModuleClock = {2009, 3, 7, 14, 5, 30};
    admin.ShowModuleClock();
    EXPECT_EQ(dialog->moduleClockText->text(), QStringLiteral("2009-3-7   14:05:30"));
    // The refusal reaches the open clock dialog and fills its label.
    admin.ClockRequestRefused(true);
    EXPECT_FALSE(dialog->refusedLabel->text().isEmpty());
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
