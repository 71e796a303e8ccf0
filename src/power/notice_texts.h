#pragma once
// The texts that tell the notices of the two countdown kinds apart.

#include "state/bi_text.h"

namespace tesmo {

inline constexpr BiText kPlainCaption{"ZOVIzideve提示", "ZOVIzideve information"};
inline constexpr BiText kButtonedCaption{"提示", "information"};
inline constexpr BiText kPreAlarmWarning{
    "电池电压预告警, 电脑将进入休眠状态",
    "battery voltage PreAlarm,the computer will be entered dormancy"};
inline constexpr BiText kBatteryLowWarning{
    "电池欠压, 电脑将进入休眠状态", "battery voltage is low,the computer will be entered dormancy"};

}  // namespace tesmo
