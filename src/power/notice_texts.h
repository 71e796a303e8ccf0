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

// The shutdown actions as verbs ("... to %1 the computer") and as nouns, by PowerAction.
inline constexpr BiText kActionVerbs[] = {
    {"休眠", "hibernate"},
    {"关闭", "power off"},
    {"先睡眠后休眠", "suspend then hibernate"},
};
inline constexpr BiText kActionNouns[] = {
    {"休眠", "hibernation"},
    {"关机", "power-off"},
    {"先睡眠后休眠", "suspend-then-hibernate"},
};

// What the protection did, as event lines (the window's list and the service's output).
// %1: the action's verb.
inline constexpr BiText kHibernateCalledEvent{
    "倒计时结束，正在请求系统%1计算机", "Countdown over: asking the system to %1 the computer"};
// %1: the noun of the action that did not happen.
inline constexpr BiText kFallbackPowerOffEvent{
    "%1未能进行：为保护磁盘，正在请求系统正常关闭计算机",
    "The %1 did not happen: asking the system to power the computer off cleanly instead"};
// %1: the countdown ("battery low").
inline constexpr BiText kCountdownLeftBatteryEvent{
    "UPS已不在电池供电，%1休眠倒计时取消",
    "The UPS is no longer on battery: %1 countdown to hibernation called off"};
inline constexpr BiText kCountdownContactBackEvent{
    "UPS重新应答，%1休眠倒计时取消",
    "The UPS answers again: %1 countdown to hibernation called off"};
inline constexpr BiText kCountdownUserCancelledEvent{
    "用户取消了%1休眠倒计时", "The user cancelled the %1 countdown to hibernation"};
inline constexpr BiText kCountdownSwitchedOffEvent{
    "休眠保护已关闭，%1休眠倒计时取消",
    "Hibernation switched off: %1 countdown to hibernation called off"};
inline constexpr BiText kCountdownSleepEvent{
    "计算机进入睡眠，%1休眠倒计时取消",
    "The computer is going to sleep: %1 countdown to hibernation called off"};
// The countdowns' names in those lines, by CountdownReason.
inline constexpr BiText kCountdownNames[] = {
    {"电池预告警", "battery pre-alarm"},
    {"电池欠压", "battery low"},
    {"电池供电时通讯中断", "contact lost on battery"},
};
// In place of the notices' warning that the computer will hibernate.
inline constexpr BiText kHibernationFailedNotice{
    "休眠失败，计算机不会休眠！请立即保存工作并关机",
    "Hibernation FAILED: this computer will NOT hibernate. Save your work and shut it down now"};
inline constexpr BiText kCannotHibernateNotice{
    "此计算机不能休眠！请立即保存工作并关机",
    "This computer CANNOT hibernate. Save your work and shut it down now"};

}  // namespace tesmo
