#pragma once
// The time source of the core. Everything that measures silences, countdowns or chart
// windows asks this clock, so tests can run those rules in simulated time.

#include <cstdint>

#include <QDateTime>

namespace tesmo {

class Clock {
 public:
  virtual ~Clock() = default;
  // Current local date and time (the system clock's carries the zone's offset from UTC
  // rather than the zone: differences between readings cost no time-zone lookup).
  virtual QDateTime Now() const = 0;
  // Millisecond tick counter; wraps at 2^32 like the system's.
  virtual std::uint32_t TickMilliseconds() const = 0;
  // Milliseconds on a clock that no one can set and that stands still while the computer
  // sleeps: every deadline of the protection is measured on it, so a step of the wall
  // clock (NTP, the user, a resumed virtual machine) or a sleep never counts as time
  // elapsed. Only differences mean anything. A clock without such a reading (the fixed
  // clocks of benchmarks) falls back to the wall clock.
  virtual std::int64_t MonotonicMilliseconds() const { return Now().toMSecsSinceEpoch(); }
};

class SystemClock final : public Clock {
 public:
  QDateTime Now() const override;
  std::uint32_t TickMilliseconds() const override;
  // CLOCK_MONOTONIC, which does not count suspended time.
  std::int64_t MonotonicMilliseconds() const override;
};

// |a - b| in whole milliseconds.
std::int64_t ElapsedMilliseconds(const QDateTime& a, const QDateTime& b);

}  // namespace tesmo
