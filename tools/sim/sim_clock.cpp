/*
 * SteadyClock takes local wall-clock time from Qt and milliseconds from std::chrono::steady_clock,
 * whose epoch is arbitrary.
 */
#include "sim/sim_clock.h"

#include <chrono>

namespace tesmo::sim {

QDateTime SteadyClock::Now() const { return QDateTime::currentDateTime(); }

std::int64_t SteadyClock::Milliseconds() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace tesmo::sim
