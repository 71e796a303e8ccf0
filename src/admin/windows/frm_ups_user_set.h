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
#include "state/ups_state_store.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace tesmo {

class NumericEdit;
class RadioGroup;
class WriteResultLabel;

class TFrmUPSUserSet : public QDialog {
  Q_OBJECT
 public:
  // Counts as open (state.RatedDialogOpen) from here until it closes.
  TFrmUPSUserSet(UpsStateStore& store, const Settings& settings, OkMessageBox& messages,
                 QuestionBox& question, AdminDialogState& state, QWidget* parent = nullptr);
  ~TFrmUPSUserSet() override;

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

  QComboBox* cmbUpsID = nullptr;
  QComboBox* cmbSetMode = nullptr;
  QComboBox* cmbVoltLevel = nullptr;
  QComboBox* cmbFreqLevel = nullptr;
  NumericEdit* edtSetParaNum = nullptr;
  NumericEdit* edtSetRedun = nullptr;
  NumericEdit* edtByPassChagNum = nullptr;
  QComboBox* ByPassFreqTrack = nullptr;
  QComboBox* cmbByPassVoltProtMax = nullptr;
  QComboBox* cmbByPassVoltProtMin = nullptr;
  QComboBox* cmbInvOutVoltAdj = nullptr;
  QComboBox* cmbBattSingleV = nullptr;
  QComboBox* edtBattNum = nullptr;
  NumericEdit* edtBattGroup = nullptr;
  QComboBox* cmbBoostMaxV = nullptr;
  QComboBox* cmbFloatV = nullptr;
  NumericEdit* edtEODV = nullptr;
  NumericEdit* edtBattCapa = nullptr;
  NumericEdit* edtPreAlarm = nullptr;
  QComboBox* cmbLBSSet = nullptr;
  RadioGroup* rdgOutput = nullptr;
  RadioGroup* rdgAuto = nullptr;
  RadioGroup* PowerWalkInGroup = nullptr;
  RadioGroup* rdgBoost = nullptr;
  RadioGroup* rdgBuzz = nullptr;
  RadioGroup* RadioGroup1 = nullptr;  // "Query" / "Modify"
  QPushButton* btnSave = nullptr;
  QPushButton* btnQuery = nullptr;
  QFrame* bsSkinPanel1 = nullptr;
  QFrame* bsSkinPanel2 = nullptr;
  WriteResultLabel* lblWriteResult = nullptr;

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
  const Settings& settings_;
  OkMessageBox& messages_;
  QuestionBox& question_;
  AdminDialogState& state_;
  QList<QLabel*> labels_;
};

}  // namespace tesmo
