#include "state/clock.h"

#include <limits>

#include <QElapsedTimer>

namespace tesmo {

QDateTime SystemClock::Now() const {
  // Local time as UTC plus the zone's offset, the offset looked up once a minute: every
  // lookup reads the zone file's status (a stat of /etc/localtime), and a local QDateTime
  // repeats that lookup for each difference taken from it, several times a second in a
  // steady state. A time with a fixed offset reads the same wall-clock time and costs
  // nothing to compare. Daylight saving changes the offset only at the turn of a minute.
  thread_local qint64 offsetMinute = std::numeric_limits<qint64>::min();
  thread_local int offsetSeconds = 0;
  const qint64 utc = QDateTime::currentMSecsSinceEpoch();
  const qint64 minute = utc >= 0 ? utc / 60000 : (utc - 59999) / 60000;
  if (minute != offsetMinute) {
    offsetSeconds = QDateTime::fromMSecsSinceEpoch(utc, Qt::LocalTime).offsetFromUtc();
    offsetMinute = minute;
  }
  return QDateTime::fromMSecsSinceEpoch(utc, Qt::OffsetFromUTC, offsetSeconds);
}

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
