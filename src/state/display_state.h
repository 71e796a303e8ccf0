#pragma once
// What the live display keeps per UPS and reads back later: the display type of each unit
// (which also goes into every record), the inverter switch state and the self-test flag
// (read by the control dialog), and the chart bookkeeping.

#include <cstdint>

#include <QDateTime>

#include "state/ups_state_store.h"

namespace tesmo {

// 0: 7.5 kVA, one input and one output phase, one battery string.
// 1: 6 or 10 kVA, one input and one output phase, positive and negative strings.
// 2: three input phases, one output phase.
inline constexpr std::uint8_t kMachineTypeSingle75 = 0;
inline constexpr std::uint8_t kMachineTypeSingle = 1;
inline constexpr std::uint8_t kMachineTypeThreePhase = 2;

struct DisplayState {
  PerUps<std::uint8_t> MachineType{1, 1, 1, 1, 1};
  PerUps<std::uint8_t> ShownMachineType{1, 1, 1, 1, 1};
  std::uint8_t LastShownMode = 255;
  QDateTime ChartStartTime;
  QDateTime LastChartPointTime;
  PerUps<std::uint8_t> InverterSwitchState{255, 255, 255, 255, 255};
  PerUps<bool> SelfTestActive{};
};

}  // namespace tesmo
