#pragma once
// The administration dialogs as the main window sees them: its menu commands open them
// (each a fresh modal dialog, freed when it closes), and the display refresh hands them the
// answers that arrive while they are open. An answer after a dialog closed changes nothing.
// How a write that a dialog asked for ended is shown in that dialog while it is open, and
// otherwise on the status line and, unless the UPS accepted it, in the OK box.

#include <functional>

#include <QPointer>

#include "admin/admin_ports.h"
#include "admin/windows/control_message_box.h"
#include "config/settings.h"
#include "protocol/command_set.h"
#include "state/clock.h"
#include "state/core_ports.h"
#include "state/display_state.h"
#include "state/ups_state_store.h"

class QWidget;

namespace tesmo {

class CalibrationDialog;
class RatedParametersDialog;
class ModuleClockDialog;
class ControlMessageBox;

class AdminDialogs final : public AdminDisplaySink, public WriteOutcomeSink {
 public:
  // okBox, question: the program's OK and Yes/No boxes. writeSelfTestTime: writes [UPS]
  // SelfTestTime. parent: the main window, owner of every dialog. The control box
  // The control message box is created here, once.
  AdminDialogs(UpsStateStore& store, RequestAsker& asker, const DisplayState& display,
               Settings& settings, const Clock& clock, OkMessageBox& okBox, QuestionBox& question,
               SelfTestTimeWriter writeSelfTestTime, QWidget* parent);
  ~AdminDialogs() override;
  AdminDialogs(const AdminDialogs&) = delete;
  AdminDialogs& operator=(const AdminDialogs&) = delete;

  // Each opens its dialog modally and returns when it has closed.
  void OpenRatedParameters();  // RatedParametersAction
  void OpenCalibration();      // CalibrationAction
  void OpenModuleClock();      // ModuleClockAction
  void OpenMachineType();      // MachineTypeAction
  void OpenControl();          // ControlAction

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

  // WriteOutcomeSink: a write ended. It may show the OK box, so call it from the event
  // loop, not from inside the poll cycle.
  void WriteFinished(const WriteOutcome& outcome) override;
  // Where a write's progress and outcome go while its dialog is closed.
  void SetStatusLine(std::function<void(const QString&)> show) { statusLine_ = std::move(show); }
  // True while a write that a dialog asked for has not ended.
  bool AwaitsWrite(RequestKind kind) const { return state_.Writes.Expects(kind); }

  ControlMessageBox& MsgControl() { return *msgControl_; }

 private:
  UpsStateStore& store_;
  // Passes the dialogs' requests on and keeps the last control request, which the status
  // line names once its dialog has closed.
  class ControlAsker final : public RequestAsker {
   public:
    explicit ControlAsker(RequestAsker& next) : next_(next) {}
    void Ask(RequestKind kind, const RequestPayload& payload) override {
      if (kind == RequestKind::Control) LastControl = payload;
      next_.Ask(kind, payload);
    }
    RequestPayload LastControl;

   private:
    RequestAsker& next_;
  };
  ControlAsker asker_;
  const DisplayState& display_;
  Settings& settings_;
  const Clock& clock_;
  OkMessageBox& okBox_;
  QuestionBox& question_;
  SelfTestTimeWriter writeSelfTestTime_;
  std::function<void(const QString&)> statusLine_;
  QPointer<QWidget> parent_;
  AdminDialogState state_;
  QPointer<ControlMessageBox> msgControl_;
  QPointer<RatedParametersDialog> rated_;
  QPointer<CalibrationDialog> calibration_;
  QPointer<ModuleClockDialog> clockDialog_;

  // A dialog that closed on Yes: its write is now awaited and reported on the status line.
  void AwaitClosedDialogWrite(RequestKind kind, const RequestPayload& control = {});
};

}  // namespace tesmo
