#pragma once
// Power protection: while a UPS runs on battery with the battery pre-alarm or the
// battery-low alarm, or after contact with a UPS was lost while it ran on battery, count
// down the configured minutes for that UPS, keep the notices up to date, and hibernate the
// computer when a countdown that nobody cancelled reaches zero.
//
// Status answers arm and end countdowns; a countdown runs on the clock, not on the
// answers: Tick, called every second, lets it reach its deadline while its UPS is silent
// or reports no connection, which is when the computer needs protecting most.

#include <cstdint>
#include <memory>

#include "config/settings.h"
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

  // Consulted before every hibernation; nullptr (the default) hibernates at once.
  void SetHibernationGate(HibernationGate* gate) { gate_ = gate; }

  // True when the computer must hibernate now. An answer from an address outside 1..4
  // changes nothing and never hibernates.
  bool EvaluatePreAlarmCountdown();
  bool EvaluateBatteryLowCountdown();
  // Bring the notice of that kind up, at most every fifth call.
  void PromptPreAlarmNotice();
  void PromptBatteryLowNotice();
  // Hibernates for UPS `address`, through the gate when there is one.
  void HibernateComputer(int address);

 private:
  bool EvaluateCountdown(const CountdownKind& kind);
  void Arm(const CountdownKind& kind, int address);
  double Remaining(const CountdownKind& kind, int address) const;
  void EndCountdown(const CountdownKind& kind, int address);
  void EndCountdownsSwitchedOff();
  void Fire(int address);
  void RequestHibernation(int address);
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
  // A gate holds a hibernation: a second expiry meanwhile adds nothing.
  bool gateHolding_ = false;
  // Counts DropAllCountdowns: a gate that answers after the computer woke up is too late.
  std::uint64_t wakeUps_ = 0;
  // Lets a late answer of the power control or the gate find out that this supervisor is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tesmo
