#pragma once
// The countdown records of power protection: one per UPS and countdown kind, plus the
// shared cancel flags (set by the "Cancel dormancy" buttons) and the ticks that pace the
// notices. Owned by the application object, handed to the supervisor and the notice
// windows by reference.

#include <cstdint>

#include "state/ups_state_store.h"

namespace tesmo {

// The starts are readings of the clock's monotonic milliseconds: a step of the wall clock
// or a sleep moves no deadline.
struct CountdownRecord {
  bool PreAlarmArmed = false;
  std::int64_t PreAlarmStart = 0;
  bool BatteryLowArmed = false;
  std::int64_t BatteryLowStart = 0;
  // Contact with the UPS was lost while its last answer showed it on battery.
  bool LostOnBatteryArmed = false;
  std::int64_t LostOnBatteryStart = 0;
};

struct DormancyState {
  PerUps<CountdownRecord> CountdownState{};
  // One of each for all UPS units together: cleared whenever any UPS arms that kind.
  bool PreAlarmCancelled = false;
  bool BatteryLowCancelled = false;
  bool LostOnBatteryCancelled = false;
  // -1 so that the first prompt after start-up shows a notice.
  std::int32_t PreAlarmNoticeTick = -1;
  std::int32_t BatteryLowNoticeTick = -1;
  std::int32_t LostOnBatteryNoticeTick = -1;
};

}  // namespace tesmo
