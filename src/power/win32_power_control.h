#pragma once
// Hibernation on Windows: the version test, the shutdown privilege and
// SetSystemPowerState. Built only on Windows.

#include <QtGlobal>

#ifdef Q_OS_WIN

#include <QString>

#include "power/power_control.h"

namespace tesmo {

// "Windows 95/98/98SE/Me", "Windows NT/2000/XP", or empty when unknown.
QString GetWindowsVersionText();
// Enables SeShutdownPrivilege for this process; true when it was enabled.
bool EnableShutdownPrivilege();

class Win32PowerControl final : public PowerControl {
 public:
  explicit Win32PowerControl(ResumeListener& resume) : resume_(resume) {}
  // SetSystemPowerState returns only after the machine has woken up again, so the
  // outcome and the resume are both reported from inside this call. Power-off goes through
  // ExitWindowsEx; Windows has no suspend-then-hibernate, so that one is refused.
  void Act(PowerAction action, Completion done) override;

 private:
  ResumeListener& resume_;
};

}  // namespace tesmo

#endif
