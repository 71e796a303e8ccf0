/*
 * Opens each administration dialog as a fresh modal window owned by the main window, and routes
 * answers and write outcomes to whichever dialog is open. The rated, calibration and module clock
 * dialogs are tracked through QPointer members while they run, so display refreshes reach them and
 * stop once they are freed. The machine type and control dialogs are not tracked: when one closes
 * accepted, its write is registered in state_ and announced on the status line. WriteFinished
 * matches each outcome against the expected writes, then shows it in the open dialog, or else on
 * the status line and in the OK box.
 */
#include "admin/windows/admin_dialogs.h"

#include "admin/windows/calibration_dialog.h"
#include "admin/windows/control_dialog.h"
#include "admin/windows/control_message_box.h"
#include "admin/windows/machine_type_dialog.h"
#include "admin/windows/module_clock_dialog.h"
#include "admin/windows/rated_parameters_dialog.h"

namespace tesmo {

namespace {

// Shows a fresh dialog modally and frees it, unless its owner went first.
template <typename Dialog>
void RunModal(QPointer<Dialog> dialog, QPointer<Dialog>& current) {
  // current is set before exec so that answers arriving during the nested event loop reach the
  // dialog. It is cleared before the delete so that nothing reaches the dialog afterwards.
  current = dialog;
  dialog->exec();
  current = nullptr;
  // dialog.data() is null if the parent destroyed the dialog during exec, and deleting null does
  // nothing.
  delete dialog.data();
}

}  // namespace

// asker_ wraps the given asker, so every dialog request passes through it and the last Control
// payload is kept. msgControl_ is created once here with the main window as parent.
AdminDialogs::AdminDialogs(UpsStateStore& store, RequestAsker& asker, const DisplayState& display,
                           Settings& settings, const Clock& clock, OkMessageBox& okBox,
                           QuestionBox& question, SelfTestTimeWriter writeSelfTestTime,
                           QWidget* parent)
    : store_(store),
      asker_(asker),
      display_(display),
      settings_(settings),
      clock_(clock),
      okBox_(okBox),
      question_(question),
      writeSelfTestTime_(std::move(writeSelfTestTime)),
      parent_(parent),
      msgControl_(new ControlMessageBox(settings, parent)) {}

// The QPointer is null if the parent already destroyed the box, which makes this delete a no-op.
AdminDialogs::~AdminDialogs() { delete msgControl_.data(); }

void AdminDialogs::OpenRatedParameters() {
  RunModal(QPointer<RatedParametersDialog>(new RatedParametersDialog(
               store_, asker_, settings_, okBox_, question_, state_, parent_)),
           rated_);
}

void AdminDialogs::OpenCalibration() {
  RunModal(QPointer<CalibrationDialog>(new CalibrationDialog(store_, asker_, display_, settings_,
                                                             okBox_, question_, state_, parent_)),
           calibration_);
}

void AdminDialogs::OpenModuleClock() {
  RunModal(QPointer<ModuleClockDialog>(
               new ModuleClockDialog(store_, asker_, settings_, clock_, parent_)),
           clockDialog_);
}

void AdminDialogs::OpenMachineType() {
  QPointer<MachineTypeDialog> dialog =
      new MachineTypeDialog(store_, asker_, settings_, okBox_, question_, parent_);
  const int result = dialog->exec();
  delete dialog.data();
  // The dialog is freed before the write is awaited, so from here on only the status line and the
  // OK box can report it.
  if (result == QDialog::Accepted) AwaitClosedDialogWrite(RequestKind::SetMachineType);
}

void AdminDialogs::OpenControl() {
  QPointer<ControlDialog> dialog = new ControlDialog(
      store_, asker_, display_, settings_, *msgControl_, question_, writeSelfTestTime_, parent_);
  const int result = dialog->exec();
  delete dialog.data();
  // LastControl is the payload the control dialog just sent through asker_. It gives the write
  // subject its command and the status line its target.
  if (result == QDialog::Accepted) AwaitClosedDialogWrite(RequestKind::Control, asker_.LastControl);
}

void AdminDialogs::AwaitClosedDialogWrite(RequestKind kind, const RequestPayload& control) {
  // The subject is built from the kind and the control command; for kinds other than Control, the
  // default payload is passed.
  state_.Writes.Expect(kind, WriteSubject(kind, control.ControlCommand));
  if (statusLine_)
    statusLine_(WriteWaitingText(WriteAddress(store_, kind, control.Target), settings_.Language));
}

void AdminDialogs::WriteFinished(const WriteOutcome& outcome) {
  const std::optional<BiText> subject = state_.Writes.Take(outcome);
  if (!subject) return;  // not asked for here (a network client's command, say)
  // Rated and calibration outcomes go only to their own dialog while it is open, and then the
  // status line and OK box are skipped.
  if (outcome.Kind == RequestKind::SetRating && state_.RatedDialogOpen && rated_) {
    rated_->ShowWriteOutcome(outcome, *subject);
    return;
  }
  if (outcome.Kind == RequestKind::SetCalibration && state_.CalibrationDialogOpen && calibration_) {
    calibration_->ShowWriteOutcome(outcome, *subject);
    return;
  }
  const QString text = WriteOutcomeText(outcome, *subject, settings_.Language);
  if (statusLine_) statusLine_(text);
  // A command the UPS did not carry out must not pass unnoticed in the status bar.
  if (outcome.Result != WriteResult::Accepted) okBox_.ShowMessage(text);
}

// This is false once the clock dialog is freed, because the QPointer is then null.
bool AdminDialogs::ModuleClockDialogOpen() const { return clockDialog_ && clockDialog_->IsOpen(); }

void AdminDialogs::SetRatedDialogWritable(bool writable) {
  // Ignored unless the rated dialog is open.
  if (state_.RatedDialogOpen && rated_) rated_->SetRatedDialogWritable(writable);
}

void AdminDialogs::ShowRatedParameters() {
  if (rated_) rated_->ShowRatedParameters();
}

void AdminDialogs::ShowCalibrationCoefficients() {
  if (calibration_) calibration_->ShowCalibrationCoefficients();
}

void AdminDialogs::ShowModuleClock() {
  if (clockDialog_) clockDialog_->ShowModuleClock();
}

void AdminDialogs::ClockRequestRefused(bool settingClock) {
  if (clockDialog_) clockDialog_->ShowClockRefused(settingClock);
}

void AdminDialogs::MachineTypeChanged() {
  // Only the calibration dialog's editable fields depend on the machine type, and they are relaid
  // only while it is open.
  if (state_.CalibrationDialogOpen && calibration_) calibration_->LayoutCalibrationFields();
}

}  // namespace tesmo
