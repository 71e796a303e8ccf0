#pragma once
// The "UPS source" dialog: the serial port of this computer, or a network UPS server with an
// optional account; a test of the server that never freezes the window; the password kept
// in the desktop's secret store. OK saves [Source]; the caller then offers to start the
// window again in the new mode.

#include <functional>
#include <optional>

#include <QDialog>
#include <QString>

#include "client/server_probe.h"
#include "config/secret_store.h"
#include "config/source_setting.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tesmo {

class SourceDialog : public QDialog {
  Q_OBJECT
 public:
  // Writes the chosen setting; nothing when it was written, else why not.
  using SaveFunction = std::function<std::optional<QString>(const SourceSetting&)>;
  // Shows a message in the program's OK box.
  using MessageFunction = std::function<void(const QString&)>;

  SourceDialog(const SourceSetting& current, bool chinese, SecretStore& secrets, SaveFunction save,
               MessageFunction message, QWidget* parent = nullptr);

  QRadioButton* radioSerial = nullptr;
  QRadioButton* radioNetwork = nullptr;
  QComboBox* serverBox = nullptr;  // editable; its list holds the recent servers
  QPushButton* forgetButton = nullptr;
  QGroupBox* accountGroup = nullptr;  // checkable: an account or none
  QLineEdit* userEdit = nullptr;
  QLineEdit* passwordEdit = nullptr;
  QLabel* passwordState = nullptr;
  QSpinBox* pollSpin = nullptr;
  QPushButton* testButton = nullptr;
  QLabel* testResult = nullptr;
  QPushButton* okButton = nullptr;
  QPushButton* cancelButton = nullptr;

  // Checks the fields (a bad server is named and gets the focus), saves, keeps a new
  // password in the secret store and closes once that is done; false keeps it open.
  bool Save();
  // Tests the server in the box: connects, asks for its units, tells the outcome below.
  void Test();

  // After OK: what was saved, whether the window must start again to follow it, and a
  // password the secret store could not keep (used for this session only).
  const SourceSetting& Chosen() const { return chosen_; }
  bool NeedsRestart() const { return needsRestart_; }
  const QString& SessionPassword() const { return sessionPassword_; }
  // The password as the secret store gave it when the dialog opened (empty when none).
  const QString& StoredPassword() const { return storedPassword_; }

 private:
  void FollowChoice();
  void LoadPassword();
  void KeepPassword(const QString& account, const QString& password);
  std::optional<ServerAddress> ServerInBox(bool tell);

  SourceSetting current_;
  SourceSetting chosen_;
  bool chinese_;
  SecretStore& secrets_;
  SaveFunction save_;
  MessageFunction message_;
  ServerProbe probe_;
  QString probing_;  // "host:port" under test
  QString storedPassword_;
  bool passwordTyped_ = false;
  bool needsRestart_ = false;
  QString sessionPassword_;
  // Gone with the dialog: a late answer of the secret store finds out.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tesmo
