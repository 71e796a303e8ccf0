#pragma once
// The machine type dialog: writes the machine type of the main UPS, after a Yes.

#include <QDialog>

#include "admin/admin_ports.h"
#include "config/settings.h"
#include "state/ups_state_store.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tesmo {

class TFrmUpsMachineSet : public QDialog {
  Q_OBJECT
 public:
  TFrmUpsMachineSet(UpsStateStore& store, const Settings& settings, OkMessageBox& messages,
                    QuestionBox& question, QWidget* parent = nullptr);

  QLabel* bsSkinLabel1 = nullptr;
  QComboBox* bsCbxMachineSelect = nullptr;
  QPushButton* bsSkinButton1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Confirm();

  UpsStateStore& store_;
  const Settings& settings_;
  OkMessageBox& messages_;
  QuestionBox& question_;
};

}  // namespace tesmo
