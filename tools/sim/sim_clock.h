#pragma once
// The simulator's time: milliseconds since an arbitrary start for its timed changes and
// faults, and the wall-clock time for its log and for a unit whose module clock follows
// the PC. Tests drive ManualClock instead of waiting.

#include <cstdint>

#include <QDateTime>

namespace tesmo::sim {

class SimClock {
 public:
  virtual ~SimClock() = default;
  virtual QDateTime Now() const = 0;
  // Monotonic milliseconds; only differences count.
  virtual std::int64_t Milliseconds() const = 0;
};

class SteadyClock final : public SimClock {
 public:
  QDateTime Now() const override;
  std::int64_t Milliseconds() const override;
};

class ManualClock final : public SimClock {
 public:
  QDateTime Now() const override { return now_; }
  std::int64_t Milliseconds() const override { return ms_; }
  void Advance(std::int64_t ms) {
    ms_ += ms;
    now_ = now_.addMSecs(ms);
  }
  void Set(const QDateTime& now) { now_ = now; }

 private:
  QDateTime now_{QDate(2024, 3, 5), QTime(12, 0, 0)};
  std::int64_t ms_ = 0;
};

}  // namespace tesmo::sim
