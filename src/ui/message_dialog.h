#pragma once
// The program's OK message box: the caller writes its message, the box shows it modally.

#include <QDialog>

#include "admin/admin_ports.h"
#include "config/settings.h"

class QLabel;
class QPushButton;

namespace tesmo {

class MessageDialog : public QDialog, public OkMessageBox {
  Q_OBJECT
 public:
  explicit MessageDialog(const Settings& settings, QWidget* parent = nullptr);

  // Shows text modally (centred on the parent) and returns when the box is closed.
  void ShowMessage(const QString& text) override;

  QLabel* MessageLabel = nullptr;
  QPushButton* AcceptButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  const Settings& settings_;
};

}  // namespace tesmo
