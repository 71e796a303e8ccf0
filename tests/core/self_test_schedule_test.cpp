/*
 * Drives SelfTestSchedule with a fake clock, two answering units and recording callbacks for
 * "busy", "start a test" and "tell an event". A self-test is started once per period at the
 * configured hour, one unit per minute check. The last run is kept in a file under the temporary
 * directory, so a new schedule built on the same rig remembers it. Tests also check when starting
 * waits and how the end of run state 5 is judged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <QTemporaryDir>

#include "core/self_test_schedule.h"
#include "support/fakes.h"

namespace tesmo {
namespace {

// The schedule with two answering units on mains, a clock and what it asked for.
struct ScheduleRig {
  // Units 1 and 3 answer on mains, and the period is 7 days from 03:00. The clock starts an hour
  // before that hour on the first day.
  ScheduleRig() {
    settings.SelfTestEveryDays = 7;
    settings.SelfTestHour = 3;
    for (int a : {1, 3}) {
      units[a].HasStatus = units[a].EverAnswered = true;
      units[a].ContactLost = false;
      units[a].Status.RunState = 3;
    }
    clock.Set(QDateTime(QDate(2026, 12, 1), QTime(2, 0)));
  }

  // The callbacks capture the rig, so the rig must outlive each schedule. Each call builds a fresh
  // schedule on the same last-run file.
  std::unique_ptr<SelfTestSchedule> Make() {
    return std::make_unique<SelfTestSchedule>(
        settings, units, clock, dir.filePath(QStringLiteral("Record/LastSelfTest.txt")),
        SelfTestSchedule::Ports{
            [this] { return busy; }, [this](int a) { started.push_back(a); },
            [this](int a, const QString& event, const QString&) { told.emplace_back(a, event); }});
  }

  // Runs the schedule each minute for `minutes`, as the core's timer does.
  void RunFor(SelfTestSchedule& s, int minutes) {
    // Advancing before each Check means the first check already sees the clock a minute on.
    for (int i = 0; i < minutes; ++i) {
      clock.Advance(60 * 1000);
      s.Check();
    }
  }

  QTemporaryDir dir;
  Settings settings;
  UnitSnapshots units{};
  test::FakeClock clock;
  bool busy = false;
  std::vector<int> started;
  std::vector<std::pair<int, QString>> told;
};

TEST(SelfTestSchedule, OncePerPeriodFromItsHourAlsoAcrossARestart) {
  ScheduleRig r;
  auto& started = r.started;
  auto& clock = r.clock;
  auto schedule = r.Make();
  // Starting at 02:00, 59 checks end at 02:59.
  r.RunFor(*schedule, 59);  // 02:59: not yet
  EXPECT_TRUE(started.empty());
  // Only one unit starts per check, in address order.
  r.RunFor(*schedule, 1);  // 03:00: unit 1, then unit 3 a minute later
  EXPECT_EQ(started, (std::vector<int>{1}));
  r.RunFor(*schedule, 1);
  EXPECT_EQ(started, (std::vector<int>{1, 3}));
  r.RunFor(*schedule, 24 * 60);
  EXPECT_EQ(started.size(), 2u);

  // A restart three days later remembers the period's test ...
  schedule.reset();
  clock.Set(QDateTime(QDate(2026, 12, 4), QTime(12, 0)));
  schedule = r.Make();
  EXPECT_EQ(schedule->LastRun().date(), QDate(2026, 12, 1));
  r.RunFor(*schedule, 60);
  EXPECT_EQ(started.size(), 2u);
  // ... and the next one comes seven days after the last, at its hour.
  clock.Set(QDateTime(QDate(2026, 12, 8), QTime(2, 58)));
  r.RunFor(*schedule, 1);
  EXPECT_EQ(started.size(), 2u);
  r.RunFor(*schedule, 3);
  EXPECT_EQ(started, (std::vector<int>{1, 3, 1, 3}));
}

TEST(SelfTestSchedule, NeverOnBatteryWithAnAlarmOrWhileAControlIsUnderWay) {
  const struct {
    const char* Name;
    std::function<void(ScheduleRig&)> Setup;
    bool Waits;  // nothing is started while it lasts
    bool Told;   // an event line says why
  } cases[] = {
      {"unit 3 on battery", [](auto& t) { t.units[3].Status.RunState = 4; }, true, true},
      {"unit 1 with an alarm", [](auto& t) { t.units[1].Status.AlarmWord3 = 0x10; }, true, true},
      {"a control request under way", [](auto& t) { t.busy = true; }, true, false},
      {"switched off", [](auto& t) { t.settings.SelfTestEveryDays = 0; }, true, false},
      {"a unit that lost contact is left out",
       [](auto& t) {
         // A unit that lost contact is skipped even on battery, so unit 1 still gets its test.
         t.units[3].ContactLost = true;
         t.units[3].Status.RunState = 4;
       },
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ScheduleRig t;
    c.Setup(t);
    auto schedule = t.Make();
    t.RunFor(*schedule, 120);
    if (c.Waits) {
      EXPECT_TRUE(t.started.empty());
    } else {
      EXPECT_EQ(t.started, (std::vector<int>{1}));
    }
    // The reason for waiting is told once, not every minute, and only for battery or alarm cases.
    // Busy controls and a period of 0 stay silent.
    const bool waitTold = std::count_if(t.told.begin(), t.told.end(), [](const auto& p) {
                            return p.second == QStringLiteral("selftest-waits");
                          }) == 1;
    EXPECT_EQ(waitTold, c.Told);  // once, not every minute
  }
}

// StatusTaken is given the unit and, as these calls use it, the run state before this answer.
// Leaving state 5 for 3 or 7 with no battery-low bit passes. Leaving it with that bit, or for
// battery, aborts.
TEST(SelfTestSchedule, TheEndOfRunState5GivesTheResult) {
  const struct {
    int EndState;
    std::int32_t AlarmWord2;
    const char* Result;
    const char* Event;
  } cases[] = {
      {3, 0, "Done and passed", "selftest-passed"},
      {7, 0, "Done and passed", "selftest-passed"},
      {3, 0x0400, "Aborted", "selftest-aborted"},
      {4, 0, "Aborted", "selftest-aborted"},
  };
  for (const auto& c : cases) {
    ScheduleRig t;
    auto schedule = t.Make();
    t.units[1].Status.RunState = 5;
    schedule->StatusTaken(1, 3);
    EXPECT_EQ(schedule->TestResult(1), QStringLiteral("In progress"));
    t.units[1].Status.RunState = c.EndState;
    t.units[1].Status.AlarmWord2 = c.AlarmWord2;
    schedule->StatusTaken(1, 5);
    EXPECT_EQ(schedule->TestResult(1), QLatin1String(c.Result)) << c.EndState;
    ASSERT_EQ(t.told.size(), 1u);
    EXPECT_EQ(t.told[0], std::make_pair(1, QString::fromLatin1(c.Event)));
    // Contact lost mid-test says nothing of the battery.
    t.units[3].Status.RunState = 11;
    // Leaving state 5 for state 11 gives no result at all.
    schedule->StatusTaken(3, 5);
    EXPECT_TRUE(schedule->TestResult(3).isEmpty());
  }
}

}  // namespace
}  // namespace tesmo
