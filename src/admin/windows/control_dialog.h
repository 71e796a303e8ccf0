#pragma once
// The UPS control dialog: switch the inverter of a UPS on or off, start or cancel a battery
// self-test. A command the UPS's state makes pointless is refused in the control box; any
// other is asked about first (every one of them can drop or endanger the load), and on Yes
// it fills the control request's inputs and closes the dialog, and the poll cycle sends it.

#include <QDialog>

#include "admin/admin_ports.h"
#include "admin/ups_control.h"
#include "config/settings.h"
#include "protocol/command_set.h"
#include "state/display_state.h"
#include "state/ups_state_store.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tesmo {

class RadioGroup;

class ControlDialog : public QDialog {
  Q_OBJECT
 public:
  // msgControl is the control message box, question the Yes/No box; writeSelfTestTime
  // stores [UPS] SelfTestTime.
  ControlDialog(UpsStateStore& store, RequestAsker& asker, const DisplayState& display,
                Settings& settings, OkMessageBox& msgControl, QuestionBox& question,
                SelfTestTimeWriter writeSelfTestTime, QWidget* parent = nullptr);

  ControlForm Form() const;

  QLabel* unitLabel = nullptr;
  QComboBox* unitBox = nullptr;
  RadioGroup* onOffGroup = nullptr;  // "ON" / "OFF"
  QPushButton* onOffButton = nullptr;
  RadioGroup* selfTestGroup = nullptr;  // "Self-Testing" / "Cancel"
  QPushButton* selfTestButton = nullptr;
  QLabel* durationLabel = nullptr;
  QLineEdit* durationEdit = nullptr;
  QLabel* secondsLabel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CheckConnection();
  void OnOffClick();
  void SelfTestClick();
  void Refuse(const BiText& message);
  // The question for an accepted command; true on Yes.
  bool Confirmed(const ControlInputs& inputs);

  UpsStateStore& store_;
  RequestAsker& asker_;
  const DisplayState& display_;
  Settings& settings_;
  OkMessageBox& msgControl_;
  QuestionBox& question_;
  SelfTestTimeWriter writeSelfTestTime_;
};

}  // namespace tesmo
