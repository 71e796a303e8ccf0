#pragma once
// The control dialog's own message box: one centred, word-wrapped message and "OK".
// Created once at start; the caller fills the message and shows it modally.

#include <QDialog>

#include "admin/admin_ports.h"
#include "config/settings.h"

class QLabel;
class QPushButton;

namespace tesmo {

class ControlMessageBox : public QDialog, public OkMessageBox {
  Q_OBJECT
 public:
  explicit ControlMessageBox(const Settings& settings, QWidget* parent = nullptr);

  // Shows text modally, centred on the screen; returns when the box is closed.
  void ShowMessage(const QString& text) override;

  QLabel* messageLabel = nullptr;
  QPushButton* okButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  const Settings& settings_;
};

}  // namespace tesmo
