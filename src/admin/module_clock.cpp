/*
 * Turns picked dates and times into the module clock record and asks for the set-clock request. It
 * also formats a clock answer for display, and asks for the machine type request with the code of
 * an offered entry.
 */
#include "admin/module_clock.h"

#include "admin/admin_ports.h"

namespace tesmo {

TModuleClock ClockFromPickers(const QDate& date, const QTime& time) {
  TModuleClock c;
  c.Year = date.year();
  c.Month = static_cast<std::uint8_t>(date.month());
  c.Day = static_cast<std::uint8_t>(date.day());
  c.Hour = static_cast<std::uint8_t>(time.hour());
  c.Minute = static_cast<std::uint8_t>(time.minute());
  c.Second = static_cast<std::uint8_t>(time.second());
  return c;
}

void SaveModuleClock(const QDate& date, const QTime& time, RequestAsker& asker) {
  RequestPayload payload;
  payload.Clock = ClockFromPickers(date, time);
  asker.Ask(RequestKind::SetClock, payload);
}

QString ModuleClockText(const TModuleClock& c) {
  const QLatin1Char zero('0');
  // The byte fields are widened to int so each prints as a number. Only the time parts are
  // zero-padded: minute 5 shows as "05", month 3 as "3".
  return QStringLiteral("%1-%2-%3   %4:%5:%6")
      .arg(c.Year)
      .arg(int{c.Month})
      .arg(int{c.Day})
      .arg(int{c.Hour}, 2, 10, zero)
      .arg(int{c.Minute}, 2, 10, zero)
      .arg(int{c.Second}, 2, 10, zero);
}

bool SaveMachineType(int entryIndex, RequestAsker& asker) {
  // With the one offered entry, only index 0 passes, and it sends code 75.
  if (entryIndex < 0 || entryIndex >= static_cast<int>(kMachineTypeEntries.size())) return false;
  RequestPayload payload;
  payload.MachineTypeCode = kMachineTypeEntries[static_cast<std::size_t>(entryIndex)].Code;
  asker.Ask(RequestKind::SetMachineType, payload);
  return true;
}

}  // namespace tesmo
