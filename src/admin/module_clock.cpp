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

void SaveModuleClock(const QDate& date, const QTime& time, UpsStateStore& store) {
  store.ClockToSet = ClockFromPickers(date, time);
  store.SetClockRequested = kTriggerRaised;
}

QString ModuleClockText(const TModuleClock& c) {
  const QLatin1Char zero('0');
  return QStringLiteral("%1-%2-%3   %4:%5:%6")
      .arg(c.Year)
      .arg(int{c.Month})
      .arg(int{c.Day})
      .arg(int{c.Hour}, 2, 10, zero)
      .arg(int{c.Minute}, 2, 10, zero)
      .arg(int{c.Second}, 2, 10, zero);
}

bool SaveMachineType(int entryIndex, UpsStateStore& store) {
  if (entryIndex < 0 || entryIndex >= static_cast<int>(kMachineTypeEntries.size())) return false;
  store.MachineTypeCode = kMachineTypeEntries[static_cast<std::size_t>(entryIndex)].Code;
  store.SetMachineTypeRequested = kTriggerRaised;
  return true;
}

}  // namespace tesmo
