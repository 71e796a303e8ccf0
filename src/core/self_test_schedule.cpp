/*
 * Decides when the scheduled battery test is due and checks that every answering unit is on mains
 * or ECO without an alarm. It then raises the test for one unit per Check call while no other
 * control is busy. The start of each period is written to the state file at once, so a restart
 * sees it. StatusTaken watches each unit leave run state 5 and records passed or aborted.
 */
#include "core/self_test_schedule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "state/bi_text.h"
#include "state/status_texts.h"

namespace tesmo {

namespace {

constexpr int kRunStateMains = 3;
constexpr int kRunStateSelfTest = 5;
constexpr int kRunStateEco = 7;

constexpr BiText kStarted{"定时电池自检已启动", "Scheduled battery test started"};
constexpr BiText kWaiting{"定时电池自检等待中: UPS %1 %2",
                          "Scheduled battery test waits: UPS %1 %2"};
constexpr BiText kOnBattery{"不在市电状态", "is not on mains"};
constexpr BiText kAlarm{"有告警", "has an alarm"};
constexpr BiText kPassed{"电池自检结束: 通过", "Battery test done and passed"};
constexpr BiText kAborted{"电池自检中止", "Battery test aborted"};
constexpr BiText kNotRemembered{"无法保存定时电池自检的时间: %1",
                                "The time of the scheduled battery test could not be saved: %1"};

bool AnyAlarm(const TStatusRecord& s) {
  return s.AlarmWord1 != 0 || s.AlarmWord2 != 0 || s.AlarmWord3 != 0 || s.AlarmWord4 != 0;
}

}  // namespace

SelfTestSchedule::SelfTestSchedule(const Settings& settings, const UnitSnapshots& units,
                                   const Clock& clock, QString stateFile, Ports ports)
    : settings_(settings),
      units_(units),
      clock_(clock),
      stateFile_(std::move(stateFile)),
      ports_(std::move(ports)) {
  QFile f(stateFile_);
  if (f.open(QIODevice::ReadOnly)) {
    // Only the first line, up to 64 bytes, is read; a missing or unreadable file leaves lastRun_
    // invalid, which Due treats as never run.
    lastRun_ = QDateTime::fromString(QString::fromLatin1(f.readLine(64)).trimmed(), Qt::ISODate);
  }
}

bool SelfTestSchedule::Due(const QDateTime& now) const {
  if (settings_.SelfTestEveryDays <= 0) return false;
  if (now.time().hour() < settings_.SelfTestHour) return false;
  // A clock set back before the last run must not hold the schedule for years.
  if (!lastRun_.isValid() || lastRun_ > now) return true;
  // Example: a run on the 1st with SelfTestEveryDays 7 and SelfTestHour 2 is due again from 02:00
  // on the 8th.
  return now.date() >= lastRun_.date().addDays(settings_.SelfTestEveryDays);
}

QString SelfTestSchedule::Unfit(int address) const {
  const TStatusRecord& s = units_[address].Status;
  const bool zh = settings_.Language;
  // Any run state other than mains or ECO, the self-test state included, counts as not on mains.
  if (s.RunState != kRunStateMains && s.RunState != kRunStateEco) return kOnBattery.Pick(zh);
  if (AnyAlarm(s)) return kAlarm.Pick(zh);
  return {};
}

void SelfTestSchedule::Check() {
  const QDateTime now = clock_.Now();
  if (pending_ == 0) {
    if (!Due(now)) {
      // Between periods the refusal flag is cleared, so the next period's wait is told again.
      refusalTold_ = false;
      return;
    }
    // Bit n stands for unit n; bit 0 stays unused.
    unsigned answering = 0;
    for (int a = 1; a <= kMaxUps; ++a) {
      const UnitSnapshot& u = units_[a];
      if (u.HasStatus && u.EverAnswered && !u.ContactLost) answering |= 1u << a;
    }
    if (answering == 0) return;
    // The whole line at once or not at all: a test while another unit carries a load on
    // battery or with an alarm could leave no unit fit to take it over.
    for (int a = 1; a <= kMaxUps; ++a) {
      if (!(answering & (1u << a))) continue;
      const QString why = Unfit(a);
      if (why.isEmpty()) continue;
      if (!refusalTold_) {
        ports_.Tell(a, QStringLiteral("selftest-waits"),
                    kWaiting.Pick(settings_.Language).arg(a).arg(why));
        refusalTold_ = true;
      }
      return;
    }
    // The period is remembered before any test starts, so it counts as done even if every unit is
    // later skipped. For EveryDays of at least 1, Due is false again from now on.
    pending_ = answering;
    refusalTold_ = false;
    Remember(now);
  }
  if (ports_.ControlBusy()) return;
  for (int a = 1; a <= kMaxUps; ++a) {
    if (!(pending_ & (1u << a))) continue;
    // The bit is cleared before the checks, so a unit skipped here is not tried again this period.
    pending_ &= ~(1u << a);
    const UnitSnapshot& u = units_[a];
    // It went on battery or lost contact since the period began: not now.
    if (u.ContactLost || !Unfit(a).isEmpty()) continue;
    ports_.StartTest(a);
    ports_.Tell(a, QStringLiteral("selftest-started"), kStarted.Pick(settings_.Language));
    // One test per call; the next unit waits for a later Check with the control line free.
    return;
  }
}

void SelfTestSchedule::StatusTaken(int address, int previousRunState) {
  if (!IsUpsAddress(address)) return;
  const TStatusRecord& s = units_[address].Status;
  if (s.RunState == kRunStateSelfTest) {
    // Marked in progress whatever started the test.
    results_[address] = QLatin1String(kTestInProgress);
    return;
  }
  // A not-connected answer leaves the in-progress mark in place, so the result comes from the next
  // real run state.
  if (previousRunState != kRunStateSelfTest || s.RunState == kRunStateNotConnected) return;
  const bool passed = (s.RunState == kRunStateMains || s.RunState == kRunStateEco) && !AnyAlarm(s);
  results_[address] = QLatin1String(passed ? kTestPassed : kTestAborted);
  ports_.Tell(address,
              passed ? QStringLiteral("selftest-passed") : QStringLiteral("selftest-aborted"),
              (passed ? kPassed : kAborted).Pick(settings_.Language));
}

QString SelfTestSchedule::TestResult(int address) const {
  return IsUpsAddress(address) ? results_[address] : QString();
}

void SelfTestSchedule::Remember(const QDateTime& when) {
  lastRun_ = when;
  // The data folder is created first. QSaveFile writes to a temporary file and commit replaces the
  // old one, so a failed write leaves the previous time on disk.
  QDir().mkpath(QFileInfo(stateFile_).absolutePath());
  QSaveFile f(stateFile_);
  if (f.open(QIODevice::WriteOnly) &&
      f.write(when.toString(Qt::ISODateWithMs).toLatin1() + '\n') > 0 && f.commit()) {
    return;
  }
  // lastRun_ is already set, so this period still holds in memory; the user is told without a unit
  // address.
  ports_.Tell(0, QStringLiteral("record-failed"),
              kNotRemembered.Pick(settings_.Language).arg(f.errorString()));
}

}  // namespace tesmo
