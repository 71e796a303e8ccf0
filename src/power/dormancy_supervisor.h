#pragma once
// Power protection: while a UPS runs on battery with the battery pre-alarm or the
// battery-low alarm, count down the configured minutes for that UPS, keep the notices up
// to date, and hibernate the computer when a countdown that nobody cancelled reaches zero.
// It runs as the last step of every status answer whose run state is not 11, so the
// countdown advances exactly as fast as status answers arrive.

#include <memory>

#include "config/settings.h"
#include "power/dormancy_ports.h"
#include "power/dormancy_state.h"
#include "power/power_control.h"
#include "state/clock.h"
#include "state/core_ports.h"
#include "state/ups_state_store.h"

namespace tesmo {

inline constexpr int kRunStateBattery = 4;
inline constexpr int kPreAlarmBit = 8;     // AlarmWord2: battery under voltage pre-warning
inline constexpr int kBatteryLowBit = 10;  // AlarmWord2: battery under voltage

struct CountdownKind;

class DormancySupervisor final : public DormancyTrigger {
 public:
  // Reads store.StatusRecord and store.ResponseAddress of the answer being decoded and the
  // settings as they are at each call.
  DormancySupervisor(const UpsStateStore& store, const Settings& settings, DormancyState& state,
                     const Clock& clock, DormancyNoticeView& notices,
                     const ProgramWindowState& program, PowerControl& power,
                     HibernationReport& report);

  void SuperviseDormancy() override;

  // True when the computer must hibernate now. An answer from an address outside 1..4
  // changes nothing and never hibernates.
  bool EvaluatePreAlarmCountdown();
  bool EvaluateBatteryLowCountdown();
  // Bring the notice of that kind up, at most every fifth call.
  void PromptPreAlarmNotice();
  void PromptBatteryLowNotice();
  void HibernateComputer();

 private:
  bool EvaluateCountdown(const CountdownKind& kind);
  void PromptNotice(const CountdownKind& kind);
  void SetNoticeTexts(const CountdownKind& kind, int address, const QString& livingTime);

  const UpsStateStore& store_;
  const Settings& settings_;
  DormancyState& state_;
  const Clock& clock_;
  DormancyNoticeView& notices_;
  const ProgramWindowState& program_;
  PowerControl& power_;
  HibernationReport& report_;
  // Lets a late hibernation answer find out that this supervisor is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tesmo
