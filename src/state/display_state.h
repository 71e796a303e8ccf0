#pragma once
#include <cstdint>
#include <QDateTime>
#include "state/ups_state_store.h"
namespace tesmo {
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
