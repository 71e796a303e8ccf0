#pragma once
// The machine type dialog: writes the machine type of the main UPS, after a Yes.

#include <QDialog>

#include "admin/admin_ports.h"
#include "config/settings.h"
#include "protocol/command_set.h"
#include "state/ups_state_store.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tesmo {

class MachineTypeDialog : public QDialog {
  Q_OBJECT
 public:
  MachineTypeDialog(UpsStateStore& store, RequestAsker& asker, const Settings& settings,
                    OkMessageBox& messages, QuestionBox& question, QWidget* parent = nullptr);

  QLabel* machineTypeLabel = nullptr;
  QComboBox* machineTypeBox = nullptr;
  QPushButton* confirmButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Confirm();

  UpsStateStore& store_;
  RequestAsker& asker_;
  const Settings& settings_;
  OkMessageBox& messages_;
  QuestionBox& question_;
};

}  // namespace tesmo
