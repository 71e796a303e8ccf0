#pragma once
// The scheduled battery test: every EveryDays days, from the hour Hour on, each answering
// unit on mains without an alarm gets the self-test control that the control dialog sends.
// The last run is kept in a small file of the data folder, so a restart neither repeats a
// period's test nor skips one. Whatever started a test, the end of run state 5 gives its
// result.

#include <functional>

#include <QDateTime>
#include <QString>

#include "config/settings.h"
#include "state/clock.h"
#include "state/unit_snapshot.h"

namespace tesmo {

// ups.test.result as NUT's drivers word it; empty before any test.
inline constexpr char kTestInProgress[] = "In progress";
inline constexpr char kTestPassed[] = "Done and passed";
inline constexpr char kTestAborted[] = "Aborted";

class SelfTestSchedule {
 public:
  struct Ports {
    // A control request is raised or waits for its answer: one at a time on the line.
    std::function<bool()> ControlBusy;
    // Raise the self-test control for that unit.
    std::function<void(int address)> StartTest;
    // An event line for that unit (0: none) with its key for the event command.
    std::function<void(int address, const QString& event, const QString& text)> Tell;
  };

  SelfTestSchedule(const Settings& settings, const UnitSnapshots& units, const Clock& clock,
                   QString stateFile, Ports ports);

  // Run often (each minute is enough): starts what is due, one unit at a time.
  void Check();
  // After each status answer of a unit, with the run state of its answer before.
  void StatusTaken(int address, int previousRunState);

  QString TestResult(int address) const;
  // When the last scheduled test was started; invalid before the first.
  QDateTime LastRun() const { return lastRun_; }

 private:
  bool Due(const QDateTime& now) const;
  // Why this unit may not be tested now; empty when it may.
  QString Unfit(int address) const;
  void Remember(const QDateTime& when);

  const Settings& settings_;
  const UnitSnapshots& units_;
  const Clock& clock_;
  QString stateFile_;
  Ports ports_;
  QDateTime lastRun_;
  // The units of the period under way still to be tested; bit n = unit n.
  unsigned pending_ = 0;
  // The period's refusal was told (once per period, not every minute).
  bool refusalTold_ = false;
  PerUps<QString> results_{};
};

}  // namespace tesmo
