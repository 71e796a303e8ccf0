#pragma once
// The administration dialogs as the main window sees them: its menu commands open them
// (each a fresh modal dialog, freed when it closes), and the display refresh hands them the
// answers that arrive while they are open. An answer after a dialog closed changes nothing.

#include <QPointer>

#include "admin/admin_ports.h"
#include "admin/windows/msg_control.h"
#include "config/settings.h"
#include "state/clock.h"
#include "state/core_ports.h"
#include "state/display_state.h"
#include "state/ups_state_store.h"

class QWidget;

namespace tesmo {

class TFrmAdjust;
class TFrmUPSUserSet;
class TMonitorTimeSet;
class TMsgControl;

class AdminDialogs final : public AdminDisplaySink {
 public:
  // okBox: the program's OK message box. writeSelfTestTime: writes [UPS] SelfTestTime.
  // parent: the main window, owner of every dialog. The control box TMsgControl is created
  // here, once.
  AdminDialogs(UpsStateStore& store, const DisplayState& display, Settings& settings,
               const Clock& clock, OkMessageBox& okBox, SelfTestTimeWriter writeSelfTestTime,
               QWidget* parent);
  ~AdminDialogs() override;
  AdminDialogs(const AdminDialogs&) = delete;
  AdminDialogs& operator=(const AdminDialogs&) = delete;

  // Each opens its dialog modally and returns when it has closed.
  void OpenRatedParameters();  // UPS3
  void OpenCalibration();      // N12
  void OpenModuleClock();      // UPS6
  void OpenMachineType();      // UPS4
  void OpenControl();          // N13

  bool RatedDialogOpen() const { return state_.RatedDialogOpen; }
  bool CalibrationDialogOpen() const { return state_.CalibrationDialogOpen; }
  bool ModuleClockDialogOpen() const;

  // The interface setting, while the rated dialog is open: true offers the mode selector
  // and Save, false only Query.
  void SetRatedDialogWritable(bool writable);

  void ShowRatedParameters() override;
  void ShowCalibrationCoefficients() override;
  void ShowModuleClock() override;
  void ClockRequestRefused(bool settingClock) override;
  void MachineTypeChanged() override;

  TMsgControl& MsgControl() { return *msgControl_; }

 private:
  UpsStateStore& store_;
  const DisplayState& display_;
  Settings& settings_;
  const Clock& clock_;
  OkMessageBox& okBox_;
  SelfTestTimeWriter writeSelfTestTime_;
  QPointer<QWidget> parent_;
  AdminDialogState state_;
  QPointer<TMsgControl> msgControl_;
  QPointer<TFrmUPSUserSet> rated_;
  QPointer<TFrmAdjust> calibration_;
  QPointer<TMonitorTimeSet> clockDialog_;
};

}  // namespace tesmo
