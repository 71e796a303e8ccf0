#pragma once
// What the administration dialogs take from the rest of the program: the OK message box and
// the Yes/No box, the writer of the remembered self-test time, and the open-dialog flags
// that the display refresh and the interface setting consult.

#include <cstdint>
#include <functional>

#include <QString>

#include "admin/write_feedback.h"

namespace tesmo {

// A modal box with one message and an OK button (the program's OK box, and the control
// dialog's own box). Returns when the user has closed it.
class OkMessageBox {
 public:
  virtual ~OkMessageBox() = default;
  virtual void ShowMessage(const QString& text) = 0;
};

// The program's Yes/No box: true for Yes; any other way of closing it answers No.
class QuestionBox {
 public:
  virtual ~QuestionBox() = default;
  virtual bool Ask(const QString& question) = 0;
};

// Writes [UPS] SelfTestTime to the settings file at once; false when the file could not
// be written.
using SelfTestTimeWriter = std::function<bool(std::int32_t seconds)>;

// Which dialogs an answer may fill. The rated dialog counts as open from its creation to
// its close, the calibration dialog from the end of its first showing to its close.
struct AdminDialogState {
  bool RatedDialogOpen = false;
  bool CalibrationDialogOpen = false;
  // The writes the dialogs asked for whose outcome is still to be told.
  WriteWatch Writes;
};

}  // namespace tesmo
