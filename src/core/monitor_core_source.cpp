// The core as the views' source: the units on this computer's serial line.

#include <algorithm>
#include <cmath>

#include "core/monitor_core.h"

namespace tesmo {

// Returns -1 when the unit has no snapshot or no valid status time; a clock set back gives 0, and
// whole seconds are truncated, so 2999 ms reads 2.
std::int64_t MonitorCore::ValuesAgeSeconds(int address) const {
  const UnitSnapshot* u = Unit(address);
  if (!u || !u->HasStatus || !u->StatusTime.isValid()) return -1;
  return std::max<std::int64_t>(0, ElapsedMilliseconds(u->StatusTime, clock_->Now()) / 1000);
}

std::uint8_t MonitorCore::UnitMachineType(int address) const {
  return static_cast<std::uint8_t>(MachineType(address));
}

// The address check comes first so the per-unit array is never indexed out of range.
bool MonitorCore::AlarmListHeldBack(int address) const {
  return IsUpsAddress(address) && events.AlarmBurstHeld[address];
}

QString MonitorCore::UnitName(int address) const { return QStringLiteral("UPS %1").arg(address); }

Protection MonitorCore::UnitProtection(int address) const {
  return IsUpsAddress(address) ? protection.Unit(address).State : Protection::NoData;
}

std::optional<SourceCountdown> MonitorCore::Countdown(int address) const {
  const auto running = Dormancy().FirstRunning(address);
  if (!running) return std::nullopt;
  // Whole seconds, rounded up: 0 only once it is due.
  const auto seconds = static_cast<std::int64_t>(std::ceil(running->MinutesLeft * 60.0));
  // MinutesLeft 0.51 gives 30.6 seconds, shown as 31; an overdue, negative value shows 0.
  return SourceCountdown{running->Reason, std::max<std::int64_t>(0, seconds)};
}

bool MonitorCore::CanCancelCountdown(bool, QString*) const { return true; }

bool MonitorCore::CancelCountdown(int address) {
  if (!Dormancy().CancelRunning(address)) return false;
  // Runs the tick at once so the cancellation is noticed without waiting up to a second for
  // CountdownTimer.
  CountdownTick();
  return true;
}

// Other addresses are ignored; the views hear of the choice only once Attach has set them.
void MonitorCore::SelectMainUps(int address) {
  if (!IsUpsAddress(address)) return;
  store.Selector.Text = QString::number(address);
  if (views_) {
    views_->MainUps.ShowSelector(store.Selector);
    views_->Answers.MainUpsChosen(address);
  }
}

MonitorSource::OwnAction MonitorCore::ThisComputer() const {
  // Fills OwnAction in its field order: Wanted, Action, Failing, CanAct.
  return {settings.bNeedDormancy, settings.ShutdownAction, Dormancy().HibernationFailing(),
          Dormancy().CanHibernate()};
}

bool MonitorCore::CanAdminister(bool, QString*) const { return true; }

}  // namespace tesmo
