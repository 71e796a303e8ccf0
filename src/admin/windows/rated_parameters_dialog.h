#pragma once
// The rated parameters dialog: shows the user settings of the main UPS as they arrive and,
// where the interface allows it, lets the user change them and have them written. It never
// sends: it raises the store's triggers and the poll cycle sends. A write is asked about
// first and its outcome shown under the fields.

#include <array>

#include <QDialog>

#include "admin/admin_ports.h"
#include "admin/rated_parameters.h"
#include "config/settings.h"
#include "protocol/command_set.h"
#include "state/ups_state_store.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace tesmo {

class NumericEdit;
class RadioGroup;
class WriteResultLabel;

class RatedParametersDialog : public QDialog {
  Q_OBJECT
 public:
  // Counts as open (state.RatedDialogOpen) from here until it closes.
  RatedParametersDialog(UpsStateStore& store, RequestAsker& asker, const Settings& settings,
                        OkMessageBox& messages, QuestionBox& question, AdminDialogState& state,
                        QWidget* parent = nullptr);
  ~RatedParametersDialog() override;

  // 0: mode selector and Save offered, Query hidden; 1: only Query; other values: no change.
  void ApplyInterfaceSetting(int value);
  void SetRatedDialogWritable(bool writable);
  // Enables or disables Save and both field panels together.
  void SetRatedEditMode(bool editable);
  // Fills every field from the store's Rating; nothing once the dialog has closed.
  void ShowRatedParameters();
  // Fields read-only, mode selector on "Query", and a rating query raised.
  void EnterQueryMode();
  // How the last save ended (subject: what was written).
  void ShowWriteOutcome(const WriteOutcome& outcome, const BiText& subject);

  RatedForm Form() const;
  void SetForm(const RatedForm& form);

  QComboBox* parallelIdBox = nullptr;
  QComboBox* workModeBox = nullptr;
  QComboBox* voltageLevelBox = nullptr;
  QComboBox* frequencyLevelBox = nullptr;
  NumericEdit* parallelCountEdit = nullptr;
  NumericEdit* redundancyEdit = nullptr;
  NumericEdit* bypassTransfersEdit = nullptr;
  QComboBox* bypassFrequencyBox = nullptr;
  QComboBox* bypassVoltageMaxBox = nullptr;
  QComboBox* bypassVoltageMinBox = nullptr;
  QComboBox* inverterTrimBox = nullptr;
  QComboBox* cellVoltageBox = nullptr;
  QComboBox* batteryCountBox = nullptr;
  NumericEdit* batteryStringsEdit = nullptr;
  QComboBox* boostVoltageBox = nullptr;
  QComboBox* floatVoltageBox = nullptr;
  NumericEdit* endOfDischargeEdit = nullptr;
  NumericEdit* batteryCapacityEdit = nullptr;
  NumericEdit* preAlarmEdit = nullptr;
  QComboBox* loadBusSyncBox = nullptr;
  RadioGroup* outputGroup = nullptr;
  RadioGroup* autoStartGroup = nullptr;
  RadioGroup* powerWalkInGroup = nullptr;
  RadioGroup* boostGroup = nullptr;
  RadioGroup* buzzerGroup = nullptr;
  RadioGroup* queryOrModifyGroup = nullptr;  // "Query" / "Modify"
  QPushButton* saveButton = nullptr;
  QPushButton* queryButton = nullptr;
  QFrame* fieldPanel = nullptr;
  QFrame* optionPanel = nullptr;
  WriteResultLabel* writeResult = nullptr;

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SetTexts();
  void Save();
  QWidget* FieldWidget(RatedField field) const;
  std::array<RadioGroup*, kRatedOptionCount> OptionGroups() const;

  UpsStateStore& store_;
  RequestAsker& asker_;
  const Settings& settings_;
  OkMessageBox& messages_;
  QuestionBox& question_;
  AdminDialogState& state_;
  QList<QLabel*> labels_;
};

}  // namespace tesmo
