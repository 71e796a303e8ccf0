#include "state/clock.h"

#include <QElapsedTimer>

namespace tesmo {

QDateTime SystemClock::Now() const { return QDateTime::currentDateTime(); }

std::uint32_t SystemClock::TickMilliseconds() const {
  static const QElapsedTimer started = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return static_cast<std::uint32_t>(started.elapsed());
}

std::int64_t SystemClock::MonotonicMilliseconds() const {
  // QElapsedTimer reads CLOCK_MONOTONIC on Linux and QueryPerformanceCounter on Windows;
  // neither can be set, neither counts a suspend.
  static const QElapsedTimer started = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return started.elapsed();
}

std::int64_t ElapsedMilliseconds(const QDateTime& a, const QDateTime& b) {
  const qint64 d = a.msecsTo(b);
  return d < 0 ? -d : d;
}

}  // namespace tesmo
