#pragma once
// The texts that tell the notices of the countdown kinds apart.

#include "state/bi_text.h"

namespace tesmo {

inline constexpr BiText kPlainCaption{"ZOVIzideve提示", "ZOVIzideve information"};
inline constexpr BiText kButtonedCaption{"提示", "information"};
inline constexpr BiText kPreAlarmWarning{
    "电池电压预告警, 电脑将进入休眠状态",
    "battery voltage PreAlarm,the computer will be entered dormancy"};
inline constexpr BiText kBatteryLowWarning{
    "电池欠压, 电脑将进入休眠状态", "battery voltage is low,the computer will be entered dormancy"};
// %1: the UPS address.
inline constexpr BiText kLostOnBatteryWarning{
    "与%1号UPS的通讯在电池供电时中断，计算机即将休眠",
    "Contact with UPS %1 was lost while it ran on battery; the computer will hibernate"};
// The event line when that countdown starts; %1: its delay in minutes.
inline constexpr BiText kLostOnBatteryEvent{
    "电池供电时通讯中断，计算机将在%1分钟后休眠",
    "Contact lost while on battery; the computer will hibernate in %1 minutes"};

}  // namespace tesmo
