#pragma once
// The software parameters dialog: port, baud rate, interface, autostart and the
// hibernation rules and delays.

#include <optional>

#include <QDialog>
#include <QString>

#include "config/settings.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace tesmo {

// What saving does beyond filling the settings record.
class SoftwareParametersActions {
 public:
  virtual ~SoftwareParametersActions() = default;
  // Closes the port and opens it with the new name and speed; the reason when that fails.
  virtual std::optional<QString> ReopenPort(const QString& name, int baudRate) = 0;
  virtual void ApplyInterfaceSetting(int value) = 0;
  // Writes the dialog's keys to the settings file; the reason when that fails.
  virtual std::optional<QString> WriteSoftParameters() = 0;
  virtual void UpdateAutostart() = 0;
  // Shows a message in the program's OK box.
  virtual void ShowMessage(const QString& text) = 0;
};

class SoftwareParametersDialog : public QDialog {
  Q_OBJECT
 public:
  // availablePorts: device paths the system reports, offered after COM1..COM4.
  SoftwareParametersDialog(Settings& settings, SoftwareParametersActions& actions,
                           const QStringList& availablePorts, QWidget* parent = nullptr);

  QGroupBox* ParametersGroup = nullptr;
  QComboBox* PortBox = nullptr;  // port (a device path may be typed)
  QComboBox* BaudBox = nullptr;  // baud rate
  QComboBox* InterfaceBox = nullptr;
  QCheckBox* AutostartCheck = nullptr;   // autostart
  QCheckBox* ProtectionCheck = nullptr;  // hibernation
  QWidget* DelayPanel = nullptr;
  QSpinBox* OnBatteryMinutesSpin = nullptr;
  QDoubleSpinBox* BatteryLowMinutesSpin = nullptr;
  // Contact lost with a UPS on battery counts down the battery-low time.
  QCheckBox* LostOnBatteryCheck = nullptr;
  // What an expired countdown does (item data: the [AboutDormancy] Action word), and
  // whether a refused or failed one powers off instead (Fallback).
  QComboBox* actionCombo = nullptr;
  QCheckBox* fallbackCheck = nullptr;
  // The command run before the action, and how long the action waits for it (0: none).
  QLineEdit* beforeCommandEdit = nullptr;
  QSpinBox* beforeSecondsSpin = nullptr;
  // The event command and the scheduled battery test.
  QGroupBox* eventsGroup = nullptr;
  QLineEdit* eventCommandEdit = nullptr;
  QSpinBox* eventTimeoutSpin = nullptr;
  QSpinBox* selfTestDaysSpin = nullptr;
  QSpinBox* selfTestHourSpin = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnCancel = nullptr;

  // Runs the save in its order; false (dialog stays open) when the port or file failed.
  bool Save();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ApplyTexts();
  void Fill();

  Settings& settings_;
  SoftwareParametersActions& actions_;
  QLabel* portLabel_ = nullptr;
  QLabel* baudLabel_ = nullptr;
  QLabel* interfaceLabel_ = nullptr;
  QLabel* delay1Label_ = nullptr;
  QLabel* delay2Label_ = nullptr;
  QLabel* unit1Label_ = nullptr;
  QLabel* unit2Label_ = nullptr;
  QLabel* actionLabel_ = nullptr;
  QLabel* beforeCommandLabel_ = nullptr;
  QLabel* beforeSecondsLabel_ = nullptr;
  QLabel* logDirectoryLabel_ = nullptr;
  QPushButton* logLocationButton_ = nullptr;
  QCheckBox* battLowAlarm_ = nullptr;
  QLabel* eventCommandLabel_ = nullptr;
  QLabel* eventTimeoutLabel_ = nullptr;
  QLabel* selfTestDaysLabel_ = nullptr;
  QLabel* selfTestHourLabel_ = nullptr;
};

}  // namespace tesmo
