#pragma once
// Power protection: while a UPS runs on battery with the battery pre-alarm or the
// battery-low alarm, or after contact with a UPS was lost while it ran on battery, count
// down the configured minutes for that UPS, keep the notices up to date, and carry out the
// shutdown action (hibernate, power off or suspend-then-hibernate) when a countdown that
// nobody cancelled reaches zero. When the system refuses the action or it fails, the
// computer is powered off instead (Fallback=poweroff): a clean power-off beats the power
// cut when the battery dies. With Fallback=none the next countdown tries again.
//
// Status answers arm and end countdowns; a countdown runs on the clock, not on the
// answers: Tick, called every second, lets it reach its deadline while its UPS is silent
// or reports no connection, which is when the computer needs protecting most. Deadlines
// are measured on the clock's monotonic reading, so a step of the wall clock or a sleep
// never brings one forward or pushes it back.
//
// An armed alarm countdown ends only when its UPS leaves battery: the alarm bit flickers
// as the load changes, and a bit that clears for a moment must not restart the delay.
//
// Around a sleep, nothing counts that was decided before it: going to sleep ends every
// countdown, and after the wake-up only answers taken in since then arm one.
//
// A countdown that ran out goes through the gate (other machines shut down first), then the
// user's command before the action (BeforeCommand, at most BeforeSeconds), then the action.
// While that command runs, the countdown can still be called off as before it ran out: its
// notice comes back with the time left and "Cancel dormancy", and the mains coming back,
// protection switched off or a sleep call it off too; the command itself runs on to its end.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "config/settings.h"
#include "power/before_action_command.h"
#include "power/dormancy_ports.h"
#include "power/dormancy_state.h"
#include "power/hibernation_gate.h"
#include "power/power_control.h"
#include "state/clock.h"
#include "state/core_ports.h"
#include "state/unit_snapshot.h"
#include "state/ups_state_store.h"

namespace tesmo {

inline constexpr int kRunStateBattery = 4;
inline constexpr int kPreAlarmBit = 8;     // AlarmWord2: battery under voltage pre-warning
inline constexpr int kBatteryLowBit = 10;  // AlarmWord2: battery under voltage

struct CountdownKind;

class DormancySupervisor final : public DormancyTrigger {
 public:
  // store: StatusRecord and ResponseAddress of the answer being decoded; units: each UPS's
  // last status answer as the core keeps it. Settings are read as they are at each call.
  DormancySupervisor(const UpsStateStore& store, const UnitSnapshots& units,
                     const Settings& settings, DormancyState& state, const Clock& clock,
                     DormancyNoticeView& notices, const ProgramWindowState& program,
                     PowerControl& power, HibernationReport& report);

  // After every status answer whose run state is not 11.
  void SuperviseDormancy() override;
  // Once a second: every armed countdown against the clock, whether its UPS answers or not.
  void Tick();
  // Contact with UPS `address` was just declared lost; its snapshot still holds its last
  // status answer. True when that answer showed it on battery and a countdown armed.
  bool ContactLost(int address);
  // The computer woke up: the old deadlines mean nothing now.
  void DropAllCountdowns();
  // The computer is about to sleep: every countdown ends (and is told as ended), and no
  // answer arms one until Resumed.
  void GoingToSleep();
  // The computer woke up: countdowns dropped; only answers from now on count, and a loss
  // of contact arms only after the unit has answered since.
  void Resumed();

  // Whether the system would hibernate, as last asked (CanHibernate): empty when it would,
  // else why not. The notices then say that the computer will not hibernate.
  void SetCannotHibernate(const QString& why);
  bool CanHibernate() const { return cannotHibernate_.isEmpty(); }
  const QString& CannotHibernateReason() const { return cannotHibernate_; }
  // The last hibernation asked for failed or was refused, and no countdown has ended for
  // a reason that makes it moot since (mains back, a wake-up, a later success).
  bool HibernationFailing() const { return failing_; }

  // Consulted before every hibernation; nullptr (the default) hibernates at once.
  void SetHibernationGate(HibernationGate* gate) { gate_ = gate; }
  // Runs BeforeCommand; nullptr (the default): none is run.
  void SetBeforeCommand(BeforeActionCommand* command) { before_ = command; }
  // The action waits for the command before it.
  bool WaitingForBeforeCommand() const { return waitKind_ != nullptr; }

  // True when the computer must hibernate now. An answer from an address outside 1..4
  // changes nothing and never hibernates.
  bool EvaluatePreAlarmCountdown();
  bool EvaluateBatteryLowCountdown();
  // Bring the notice of that kind up, at most every fifth call.
  void PromptPreAlarmNotice();
  void PromptBatteryLowNotice();
  // Hibernates for UPS `address`, through the gate when there is one.
  void HibernateComputer(int address);

  // The countdown of UPS `address` that ends first among those armed and not cancelled,
  // with the minutes left (0 or less: due).
  struct Running {
    CountdownReason Reason;
    double MinutesLeft;
  };
  std::optional<Running> FirstRunning(int address) const;
  // Does what "Cancel dormancy" on the notices of every countdown running for UPS `address`
  // does: the kind is cancelled (for all units, as the button does) and its notices close.
  // The cancel is told at the next Tick. False when none ran.
  bool CancelRunning(int address);

 private:
  bool EvaluateCountdown(const CountdownKind& kind);
  void Arm(const CountdownKind& kind, int address);
  double Remaining(const CountdownKind& kind, int address) const;
  void EndCountdown(const CountdownKind& kind, int address, CountdownEnd why);
  // Tells of a "Cancel dormancy" once per pressing.
  void NoteUserCancels();
  void SetFailing(bool failing);
  void ShowNotHibernatingText();
  // No answer may arm a countdown: asleep, or the system has just accepted a hibernation.
  bool Frozen() const;
  void EndCountdownsSwitchedOff();
  void Fire(const CountdownKind& kind, int address);
  void RequestHibernation(int address);
  // After the gate: the command before the action, or the action at once.
  void RunBeforeCommand(int address);
  void BeforeCommandEnded(const BeforeCommandOutcome& outcome);
  // The wait for the command: cancelled, timed out, or its notice kept up to date.
  void SuperviseWait();
  // The countdown whose action waits is called off; the command runs on.
  void CallOffWait(CountdownEnd why);
  // The chosen action refused or failed: power off instead (Fallback=poweroff).
  void RequestFallback(int address, const HibernateOutcome& failed);
  void ActionNotDone(int address, const HibernateOutcome& outcome);
  // The system accepted the action long ago, and the computer still runs.
  void CheckStillRunning();
  PowerAction ChosenAction() const;
  bool FallbackChosen() const;
  void PromptNotice(const CountdownKind& kind);
  void SetNoticeTexts(const CountdownKind& kind, int address, const QString& livingTime);

  const UpsStateStore& store_;
  const UnitSnapshots& units_;
  const Settings& settings_;
  DormancyState& state_;
  const Clock& clock_;
  DormancyNoticeView& notices_;
  const ProgramWindowState& program_;
  PowerControl& power_;
  HibernationReport& report_;
  HibernationGate* gate_ = nullptr;
  BeforeActionCommand* before_ = nullptr;
  // The countdown that ran out, while its action waits for the command before it.
  const CountdownKind* firedKind_ = nullptr;
  const CountdownKind* waitKind_ = nullptr;
  int waitAddress_ = 0;
  std::int64_t waitDeadline_ = 0;  // monotonic ms
  int waitSeconds_ = 0;
  // The unit of the countdown that started the command, for its outcome's line.
  int commandAddress_ = 0;
  // A gate holds a hibernation: a second expiry meanwhile adds nothing.
  bool gateHolding_ = false;
  // Counts DropAllCountdowns: a gate that answers after the computer woke up is too late.
  std::uint64_t wakeUps_ = 0;
  bool asleep_ = false;
  // When the system last accepted a hibernation (monotonic ms); 0 = not since the last wake-up.
  std::int64_t hibernatingSince_ = 0;
  // The first action the system accepted since the last wake-up.
  struct Accepted {
    int Address;
    PowerAction Action;
    std::int64_t Monotonic;
    QDateTime Wall;
    bool Handled;
  };
  std::optional<Accepted> accepted_;
  // The unit's status has been taken in since start or the last wake-up.
  PerUps<bool> fresh_{};
  // The cancel flags as last seen, per kind.
  std::array<bool, 3> cancelSeen_{};
  QString cannotHibernate_;
  bool failing_ = false;
  // Lets a late answer of the power control or the gate find out that this supervisor is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tesmo
