#pragma once
// The network server dialog: whether and where the desktop program serves the network UPS
// protocol to the other machines on the UPS, the names of the units, the accounts file and
// the timing. Off until the user gives an address to listen on.

#include <array>
#include <functional>

#include <QDialog>
#include <QList>
#include <QString>

#include "net/net_settings.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tesmo {

class NetworkServerDialog : public QDialog {
  Q_OBJECT
 public:
  // Applies saved settings: writes them and restarts the server; returns what the user
  // should read (empty when all went well).
  using ApplyFunction = std::function<QList<QString>(const NetworkSettings&)>;
  // Shows a message in the program's OK box.
  using MessageFunction = std::function<void(const QString&)>;

  NetworkServerDialog(const NetworkSettings& current, const QString& listeningNow, bool chinese,
                      ApplyFunction apply, MessageFunction message, QWidget* parent = nullptr);

  QLineEdit* edtListen = nullptr;
  std::array<QLineEdit*, 5> edtUpsName{};  // 1..4
  QLineEdit* edtUsersFile = nullptr;
  QSpinBox* spnMaxAge = nullptr;
  QSpinBox* spnHostSync = nullptr;
  QLabel* lblState = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnCancel = nullptr;

  // Checks every field (the first bad one is named and gets the focus), then applies; false
  // keeps the dialog open.
  bool Save();

 private:
  NetworkSettings settings_;
  bool chinese_;
  ApplyFunction apply_;
  MessageFunction message_;
};

}  // namespace tesmo
