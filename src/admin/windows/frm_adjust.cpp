/*
 * Shows and writes a UPS's calibration coefficients through a grid of digit-only edits, a
 * Query/Set choice and a Save button. A program-issued show raises the calibration query trigger
 * in the store, locks the fields, lays them out by the machine type of the selected UPS and then
 * sets state_.CalibrationDialogOpen. Elsewhere ShowCalibrationCoefficients is called, and it fills
 * the edits only while that flag is set. Save checks the texts, asks for a Yes, hands them to
 * SaveCalibration and registers the expected write; ShowWriteOutcome later replaces the waiting
 * text with the result.
 */
#include "admin/windows/frm_adjust.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "admin/windows/numeric_edit.h"
#include "admin/windows/radio_group.h"
#include "admin/windows/write_result_label.h"
#include "state/bi_text.h"

namespace tesmo {

namespace {

constexpr BiText kModeTitle = {"选择", "Select"};
constexpr BiText kModeQuery = {"查询", "Query"};
constexpr BiText kModeSet = {"设定", "Set"};
constexpr BiText kSave = {"保存", "Save"};
constexpr const char* kRangeNote = "上述各系数的设定范围均为: 3891-4300";
// Fields fill columns six deep, so the seventh field opens the second column.
constexpr int kRowsPerColumn = 6;

}  // namespace

TFrmAdjust::TFrmAdjust(UpsStateStore& store, const DisplayState& display,
                       const Settings& settings, OkMessageBox& messages, QuestionBox& question,
                       AdminDialogState& state, QWidget* parent)
    : QDialog(parent),
      store_(store),
      display_(display),
      settings_(settings),
      messages_(messages),
      question_(question),
      state_(state) {
  setObjectName(QStringLiteral("FrmAdjust"));

  bsSkinPanel1 = new QFrame(this);
  bsSkinPanel1->setObjectName(QStringLiteral("bsSkinPanel1"));
  bsSkinPanel1->setFrameShape(QFrame::StyledPanel);
  auto* grid = new QGridLayout(bsSkinPanel1);
  grid->setHorizontalSpacing(8);
  auto* digitsOnly = new DigitKeyFilter(this);
  for (int i = 0; i < kCalibrationCount; ++i) {
    auto* label = new QLabel(bsSkinPanel1);
    label->setObjectName(QStringLiteral("bsSkinStdLabel%1").arg(i + 1));
    auto* edit = new QLineEdit(bsSkinPanel1);
    edit->setObjectName(QStringLiteral("bsSkinEdit%1").arg(i + 1));
    edit->setMinimumWidth(80);
    edit->installEventFilter(digitsOnly);
    bsSkinStdLabel[static_cast<std::size_t>(i)] = label;
    bsSkinEdit[static_cast<std::size_t>(i)] = edit;
    // Each field takes three grid columns (label, edit, gap); for example i = 8 gives row 8 % 6 =
    // 2 and column (8 / 6) * 3 = 3, so the label goes in column 3 and the edit in column 4.
    const int row = i % kRowsPerColumn;
    const int column = (i / kRowsPerColumn) * 3;
    grid->addWidget(label, row, column);
    grid->addWidget(edit, row, column + 1);
  }
  // Column 2 never holds a widget; its minimum width is the gap between the first label/edit pair
  // and the second.
  grid->setColumnMinimumWidth(2, 16);

  bsSkinStdLabel20 = new QLabel(QString::fromUtf8(kRangeNote), this);
  bsSkinStdLabel20->setObjectName(QStringLiteral("bsSkinStdLabel20"));

  bsSkinRadioGroup1 = new RadioGroup(2, true, this);
  bsSkinRadioGroup1->setObjectName(QStringLiteral("bsSkinRadioGroup1"));
  // Query (item 0) is the starting mode, matching the locked fields set on each show.
  bsSkinRadioGroup1->SetItemIndex(0);
  Button2 = new QPushButton(this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setAutoDefault(false);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(bsSkinRadioGroup1);
  bottom->addStretch();
  bottom->addWidget(Button2);
  lblWriteResult = new WriteResultLabel(this);
  lblWriteResult->setObjectName(QStringLiteral("lblWriteResult"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bsSkinPanel1);
  layout->addWidget(bsSkinStdLabel20);
  layout->addWidget(lblWriteResult);
  layout->addLayout(bottom);

  // Choosing Query asks the UPS again; every click re-applies the lock, so only Set (item 1)
  // unlocks the fields and Save.
  connect(bsSkinRadioGroup1, &RadioGroup::ItemClicked, this, [this](int item) {
    if (item == 0) store_.QueryCalibrationRequested = kTriggerRaised;
    SetEditable(item == 1);
  });
  connect(Button2, &QPushButton::clicked, this, &TFrmAdjust::Save);

  // The design state, until the machine type of a selected UPS says otherwise.
  ApplyLayout(CalibrationDesignLayout());
  for (int i = 0; i < kCalibrationCount; ++i)
    bsSkinStdLabel[static_cast<std::size_t>(i)]->setText(
        CalibrationLabel(i, kMachineTypeSingle).Pick(true));
}

// Cleared here as well as in done, so the flag is not left set once the dialog object is gone.
TFrmAdjust::~TFrmAdjust() { state_.CalibrationDialogOpen = false; }

// Accept, reject and close all pass through done, so ShowCalibrationCoefficients stops writing
// into the edits as soon as the dialog is dismissed.
void TFrmAdjust::done(int result) {
  state_.CalibrationDialogOpen = false;
  QDialog::done(result);
}

void TFrmAdjust::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows come from the window system, for example on restoring from minimised; only a
  // show issued by the program refreshes texts and queries again.
  if (event->spontaneous()) return;
  const bool zh = settings_.Language;
  const QString address = store_.Selector.Text;
  setWindowTitle(zh ? QStringLiteral("UPS ") + address + QString::fromUtf8(" 校正")
                    : QStringLiteral("Correction of UPS ") + address);
  for (int i = 0; i < kCalibrationCount; ++i)
    bsSkinStdLabel[static_cast<std::size_t>(i)]->setText(CalibrationLabel(i, kMachineTypeSingle).Pick(zh));
  bsSkinRadioGroup1->SetTexts(kModeTitle.Pick(zh), {kModeQuery.Pick(zh), kModeSet.Pick(zh)});
  Button2->setText(kSave.Pick(zh));

  store_.QueryCalibrationRequested = kTriggerRaised;
  SetEditable(false);
  LayoutCalibrationFields();
  // The open flag is set last, after the query trigger and the layout.
  state_.CalibrationDialogOpen = true;
}

std::uint8_t TFrmAdjust::MachineTypeOfMainUps() const {
  const int address = store_.Selector.Address();
  // Without a main UPS the type of the unused slot 0 applies: the default type.
  return display_.MachineType[IsUpsAddress(address) ? static_cast<std::size_t>(address) : 0];
}

// Disabling the panel locks every edit at once; an edit that ApplyLayout disabled stays disabled
// when the panel is enabled again.
void TFrmAdjust::SetEditable(bool editable) {
  bsSkinPanel1->setEnabled(editable);
  Button2->setEnabled(editable);
}

// An unused field is disabled and set to "0", so Texts still returns a number for it.
void TFrmAdjust::ApplyLayout(const CalibrationEnabled& enabled) {
  for (std::size_t i = 0; i < enabled.size(); ++i) {
    bsSkinEdit[i]->setEnabled(enabled[i]);
    if (!enabled[i]) bsSkinEdit[i]->setText(QStringLiteral("0"));
  }
}

void TFrmAdjust::LayoutCalibrationFields() {
  // Without a valid address the current layout stays: the design layout from the constructor, or
  // the last one applied.
  if (!IsUpsAddress(store_.Selector.Address())) return;
  const std::uint8_t type = MachineTypeOfMainUps();
  const auto layout = CalibrationLayout(type);
  // A type that CalibrationLayout does not know leaves both fields and labels unchanged.
  if (!layout) return;
  ApplyLayout(*layout);
  const bool zh = settings_.Language;
  for (int i = 0; i < kCalibrationCount; ++i)
    bsSkinStdLabel[static_cast<std::size_t>(i)]->setText(CalibrationLabel(i, type).Pick(zh));
}

void TFrmAdjust::ShowCalibrationCoefficients() {
  // Coefficients that arrive after the dialog was closed are ignored.
  if (!state_.CalibrationDialogOpen) return;
  for (std::size_t i = 0; i < bsSkinEdit.size(); ++i)
    bsSkinEdit[i]->setText(QString::number(store_.CalibrationCoefficients[i]));
}

CalibrationTexts TFrmAdjust::Texts() const {
  CalibrationTexts texts;
  for (std::size_t i = 0; i < bsSkinEdit.size(); ++i) texts[i] = bsSkinEdit[i]->text();
  return texts;
}

void TFrmAdjust::Save() {
  const bool zh = settings_.Language;
  const CalibrationTexts texts = Texts();
  // IsWrite yields the failing item, if there is one; the message wording also depends on the
  // machine type.
  if (const auto failed = IsWrite(texts)) {
    messages_.ShowMessage(CalibrationMessage(*failed, MachineTypeOfMainUps()).Pick(zh));
    return;
  }
  // Wrong factors make the UPS misjudge its voltages: nothing goes out without a Yes.
  const int address = WriteAddress(store_, RequestKind::SetCalibration);
  if (!question_.Ask(CalibrationQuestion(address, zh))) return;
  SaveCalibration(texts, store_);
  // The write is registered only after SaveCalibration has put the request into the store, so the
  // label waits for a request that has already been made.
  state_.Writes.Expect(RequestKind::SetCalibration, WriteSubject(RequestKind::SetCalibration));
  lblWriteResult->ShowWaiting(WriteWaitingText(address, zh));
}

// The outcome text and its result style come from the outcome passed in; the label only displays
// them.
void TFrmAdjust::ShowWriteOutcome(const WriteOutcome& outcome, const BiText& subject) {
  lblWriteResult->ShowOutcome(WriteOutcomeText(outcome, subject, settings_.Language), outcome.Result);
}

}  // namespace tesmo
