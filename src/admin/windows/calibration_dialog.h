#pragma once
// The calibration dialog: reads and writes the twelve voltage correction factors of the
// main UPS. Which of them can be edited follows the machine type of that UPS. A write is
// asked about first and its outcome shown under the fields.

#include <array>

#include <QDialog>

#include "admin/admin_ports.h"
#include "admin/calibration.h"
#include "config/settings.h"
#include "protocol/command_set.h"
#include "state/display_state.h"
#include "state/ups_state_store.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tesmo {

class RadioGroup;
class WriteResultLabel;

class CalibrationDialog : public QDialog {
  Q_OBJECT
 public:
  CalibrationDialog(UpsStateStore& store, RequestAsker& asker, const DisplayState& display,
                    const Settings& settings, OkMessageBox& messages, QuestionBox& question,
                    AdminDialogState& state, QWidget* parent = nullptr);
  ~CalibrationDialog() override;

  // The editable fields and labels for the machine type of the main UPS; nothing when no
  // UPS is selected.
  void LayoutCalibrationFields();
  // Every coefficient from the store's answer, editable or not; nothing unless open.
  void ShowCalibrationCoefficients();
  // How the last save ended (subject: what was written).
  void ShowWriteOutcome(const WriteOutcome& outcome, const BiText& subject);

  CalibrationTexts Texts() const;

  std::array<QLineEdit*, kCalibrationCount> coefficientEdits{};
  std::array<QLabel*, kCalibrationCount> coefficientLabels{};
  QLabel* rangeNote = nullptr;
  RadioGroup* queryOrSetGroup = nullptr;  // "Query" / "Set"
  QPushButton* saveButton = nullptr;      // Save
  QFrame* coefficientPanel = nullptr;
  WriteResultLabel* writeResult = nullptr;

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::uint8_t MachineTypeOfMainUps() const;
  void SetEditable(bool editable);
  void ApplyLayout(const CalibrationEnabled& enabled);
  void Save();

  UpsStateStore& store_;
  RequestAsker& asker_;
  const DisplayState& display_;
  const Settings& settings_;
  OkMessageBox& messages_;
  QuestionBox& question_;
  AdminDialogState& state_;
};

}  // namespace tesmo
