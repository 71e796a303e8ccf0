#pragma once
// The time source of the core. Everything that measures silences, countdowns or chart
// windows asks this clock, so tests can run those rules in simulated time.

#include <cstdint>

#include <QDateTime>

namespace tesmo {

class Clock {
 public:
  virtual ~Clock() = default;
  // Current local date and time.
  virtual QDateTime Now() const = 0;
  // Millisecond tick counter; wraps at 2^32 like the system's.
  virtual std::uint32_t TickMilliseconds() const = 0;
};

class SystemClock final : public Clock {
 public:
  QDateTime Now() const override;
  std::uint32_t TickMilliseconds() const override;
};

// |a - b| in whole milliseconds.
std::int64_t ElapsedMilliseconds(const QDateTime& a, const QDateTime& b);

}  // namespace tesmo
