#include <gtest/gtest.h>

#include <thread>

#include "state/clock.h"

namespace tesmo {
namespace {

// The system clock's reading carries the zone's offset, looked up once a minute per thread:
// it must show the zone's wall-clock time and stand for the same instant. Each zone is read
// on a thread of its own, whose first reading looks the offset up.
TEST(SystemClockTest, NowShowsTheZonesWallClockAtTheSameInstant) {
  const QByteArray before = qgetenv("TZ");
  for (const char* zone : {"UTC", "Europe/Berlin", "America/St_Johns", "Asia/Kolkata"}) {
    SCOPED_TRACE(zone);
    qputenv("TZ", zone);
    QString shown, expected;
    qint64 apart = 0;
    std::thread([&] {
      const SystemClock clock;
      for (int attempt = 0; attempt < 3; ++attempt) {
        const QDateTime local = QDateTime::currentDateTime();
        const QDateTime now = clock.Now();
        shown = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        expected = local.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        apart = local.msecsTo(now);
        if (shown == expected) break;  // else a second turned in between
      }
    }).join();
    EXPECT_EQ(shown, expected);
    EXPECT_GE(apart, 0);
    EXPECT_LT(apart, 1000);
  }
  if (before.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", before);
}

}  // namespace
}  // namespace tesmo
