/*
 * Builds the calibration dialog's grid of coefficient fields, switches it between querying and
 * editing, and saves the typed coefficients after validation and a Yes. Each non-spontaneous show
 * retitles the dialog for the selected UPS, asks for the coefficients, locks the fields and lays
 * them out for the main UPS's machine type. It then sets state_.CalibrationDialogOpen, which done
 * and the destructor clear. ShowCalibrationCoefficients fills the fields only while that flag is
 * set. A save registers the expected write in the shared state, so AdminDialogs can route its
 * outcome back to ShowWriteOutcome.
 */
#include "admin/windows/calibration_dialog.h"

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
// Shown as is in both languages; showEvent never changes it.
constexpr const char* kRangeNote = "上述各系数的设定范围均为: 3891-4300";
// Fields fill each column from top to bottom, six to a column.
constexpr int kRowsPerColumn = 6;

}  // namespace

CalibrationDialog::CalibrationDialog(UpsStateStore& store, RequestAsker& asker,
                                     const DisplayState& display, const Settings& settings,
                                     OkMessageBox& messages, QuestionBox& question,
                                     AdminDialogState& state, QWidget* parent)
    : QDialog(parent),
      store_(store),
      asker_(asker),
      display_(display),
      settings_(settings),
      messages_(messages),
      question_(question),
      state_(state) {
  setObjectName(QStringLiteral("CalibrationDialog"));

  coefficientPanel = new QFrame(this);
  coefficientPanel->setObjectName(QStringLiteral("coefficientPanel"));
  coefficientPanel->setFrameShape(QFrame::StyledPanel);
  auto* grid = new QGridLayout(coefficientPanel);
  grid->setHorizontalSpacing(8);
  auto* digitsOnly = new DigitKeyFilter(this);
  for (int i = 0; i < kCalibrationCount; ++i) {
    auto* label = new QLabel(coefficientPanel);
    label->setObjectName(QStringLiteral("coefficientLabel%1").arg(i + 1));
    auto* edit = new QLineEdit(coefficientPanel);
    edit->setObjectName(QStringLiteral("coefficientEdit%1").arg(i + 1));
    edit->setMinimumWidth(80);
    // One filter instance, owned by the dialog, serves all the edits.
    edit->installEventFilter(digitsOnly);
    coefficientLabels[static_cast<std::size_t>(i)] = label;
    coefficientEdits[static_cast<std::size_t>(i)] = edit;
    const int row = i % kRowsPerColumn;
    // Each column group is a label, an edit and a spacer column. For example, i = 7 gives row 1,
    // with the label in column 3 and the edit in column 4.
    const int column = (i / kRowsPerColumn) * 3;
    grid->addWidget(label, row, column);
    grid->addWidget(edit, row, column + 1);
  }
  // Column 2 is the empty spacer between the first and second groups.
  grid->setColumnMinimumWidth(2, 16);

  rangeNote = new QLabel(QString::fromUtf8(kRangeNote), this);
  rangeNote->setObjectName(QStringLiteral("rangeNote"));

  queryOrSetGroup = new RadioGroup(2, true, this);
  queryOrSetGroup->setObjectName(QStringLiteral("queryOrSetGroup"));
  // Query is selected at start, matching the locked fields.
  queryOrSetGroup->SetItemIndex(0);
  saveButton = new QPushButton(this);
  saveButton->setObjectName(QStringLiteral("saveButton"));
  // Kept from becoming the default button, so Enter in a field does not trigger Save.
  saveButton->setAutoDefault(false);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(queryOrSetGroup);
  bottom->addStretch();
  bottom->addWidget(saveButton);
  writeResult = new WriteResultLabel(this);
  writeResult->setObjectName(QStringLiteral("writeResult"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(coefficientPanel);
  layout->addWidget(rangeNote);
  layout->addWidget(writeResult);
  layout->addLayout(bottom);

  connect(queryOrSetGroup, &RadioGroup::ItemClicked, this, [this](int item) {
    // Picking Query asks for fresh coefficients and locks the fields; picking Set only unlocks
    // them, keeping the values shown.
    if (item == 0) asker_.Ask(RequestKind::QueryCalibration, {});
    SetEditable(item == 1);
  });
  connect(saveButton, &QPushButton::clicked, this, &CalibrationDialog::Save);

  // The design state, until the machine type of a selected UPS says otherwise.
  ApplyLayout(CalibrationDesignLayout());
  // The labels take the single machine type's wording with Pick(true) until showEvent picks by the
  // language setting.
  for (int i = 0; i < kCalibrationCount; ++i)
    coefficientLabels[static_cast<std::size_t>(i)]->setText(
        CalibrationLabel(i, kMachineTypeSingle).Pick(true));
}

// The flag is cleared even when the dialog is freed without done, so later answers never reach a
// dialog being destroyed.
CalibrationDialog::~CalibrationDialog() { state_.CalibrationDialogOpen = false; }

void CalibrationDialog::done(int result) {
  // Cleared before QDialog::done ends exec, so answers that arrive after closing are ignored.
  state_.CalibrationDialogOpen = false;
  QDialog::done(result);
}

void CalibrationDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows from the window system skip the reset, so typed values and the current mode
  // survive.
  if (event->spontaneous()) return;
  const bool zh = settings_.Language;
  const QString address = store_.Selector.Text;
  setWindowTitle(zh ? QStringLiteral("UPS ") + address + QString::fromUtf8(" 校正")
                    : QStringLiteral("Correction of UPS ") + address);
  for (int i = 0; i < kCalibrationCount; ++i)
    coefficientLabels[static_cast<std::size_t>(i)]->setText(
        CalibrationLabel(i, kMachineTypeSingle).Pick(zh));
  queryOrSetGroup->SetTexts(kModeTitle.Pick(zh), {kModeQuery.Pick(zh), kModeSet.Pick(zh)});
  saveButton->setText(kSave.Pick(zh));

  // Every non-spontaneous show asks for the coefficients and locks the fields, whatever the mode
  // group shows.
  asker_.Ask(RequestKind::QueryCalibration, {});
  SetEditable(false);
  LayoutCalibrationFields();
  // Only from here on does ShowCalibrationCoefficients fill the fields.
  state_.CalibrationDialogOpen = true;
}

std::uint8_t CalibrationDialog::MachineTypeOfMainUps() const {
  const int address = store_.Selector.Address();
  // Without a main UPS the type of the unused slot 0 applies: the default type.
  return display_.MachineType[IsUpsAddress(address) ? static_cast<std::size_t>(address) : 0];
}

void CalibrationDialog::SetEditable(bool editable) {
  coefficientPanel->setEnabled(editable);
  saveButton->setEnabled(editable);
}

void CalibrationDialog::ApplyLayout(const CalibrationEnabled& enabled) {
  for (std::size_t i = 0; i < enabled.size(); ++i) {
    coefficientEdits[i]->setEnabled(enabled[i]);
    // Disabled fields get "0", so Texts reports 0 for the coefficients that the machine type does
    // not use.
    if (!enabled[i]) coefficientEdits[i]->setText(QStringLiteral("0"));
  }
}

void CalibrationDialog::LayoutCalibrationFields() {
  // Without a selected UPS, the design layout set in the constructor stays.
  if (!IsUpsAddress(store_.Selector.Address())) return;
  const std::uint8_t type = MachineTypeOfMainUps();
  const auto layout = CalibrationLayout(type);
  // A machine type with no layout leaves the fields and labels as they were.
  if (!layout) return;
  ApplyLayout(*layout);
  const bool zh = settings_.Language;
  for (int i = 0; i < kCalibrationCount; ++i)
    coefficientLabels[static_cast<std::size_t>(i)]->setText(CalibrationLabel(i, type).Pick(zh));
}

void CalibrationDialog::ShowCalibrationCoefficients() {
  // Writes every coefficient, replacing the "0" of disabled fields with the store's values.
  if (!state_.CalibrationDialogOpen) return;
  for (std::size_t i = 0; i < coefficientEdits.size(); ++i)
    coefficientEdits[i]->setText(QString::number(store_.CalibrationCoefficients[i]));
}

CalibrationTexts CalibrationDialog::Texts() const {
  CalibrationTexts texts;
  for (std::size_t i = 0; i < coefficientEdits.size(); ++i) texts[i] = coefficientEdits[i]->text();
  return texts;
}

void CalibrationDialog::Save() {
  const bool zh = settings_.Language;
  const CalibrationTexts texts = Texts();
  // IsWrite returns what failed, if anything, and the message for it depends on the main UPS's
  // machine type.
  if (const auto failed = IsWrite(texts)) {
    messages_.ShowMessage(CalibrationMessage(*failed, MachineTypeOfMainUps()).Pick(zh));
    return;
  }
  // Wrong factors make the UPS misjudge its voltages: nothing goes out without a Yes.
  const int address = WriteAddress(store_, RequestKind::SetCalibration);
  if (!question_.Ask(CalibrationQuestion(address, zh))) return;
  SaveCalibration(texts, asker_);
  // Registering the expected write lets AdminDialogs route its outcome back to this dialog while
  // it is open.
  state_.Writes.Expect(RequestKind::SetCalibration, WriteSubject(RequestKind::SetCalibration));
  writeResult->ShowWaiting(WriteWaitingText(address, zh));
}

void CalibrationDialog::ShowWriteOutcome(const WriteOutcome& outcome, const BiText& subject) {
  // The outcome's result is passed along with the text, so the label can mark how the write ended.
  writeResult->ShowOutcome(WriteOutcomeText(outcome, subject, settings_.Language), outcome.Result);
}

}  // namespace tesmo
