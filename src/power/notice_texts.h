#pragma once
// The texts that tell the notices of the countdown kinds apart, and the protection's event
// lines. Tables "by PowerAction" have one row per shutdown action, in its order: whatever
// tells of the action names the one chosen.

#include "power/power_control.h"
#include "state/bi_text.h"

namespace tesmo {

// The row of those tables for an [AboutDormancy] Action word (hibernate for any other).
inline int ActionRow(const QString& word) {
  return static_cast<int>(PowerActionFromWord(word).value_or(PowerAction::Hibernate));
}

inline constexpr BiText kPlainCaption{"ZOVIzideve提示", "ZOVIzideve information"};
inline constexpr BiText kButtonedCaption{"提示", "information"};
// The notices' warning sentences, by PowerAction.
inline constexpr BiText kPreAlarmWarning[] = {
    {"电池电压预告警, 电脑将进入休眠状态",
     "battery voltage PreAlarm,the computer will be entered dormancy"},
    {"电池电压预告警, 电脑将关机", "battery voltage PreAlarm, the computer will be powered off"},
    {"电池电压预告警, 电脑将先睡眠后休眠",
     "battery voltage PreAlarm, the computer will suspend, then hibernate"},
};
inline constexpr BiText kBatteryLowWarning[] = {
    {"电池欠压, 电脑将进入休眠状态",
     "battery voltage is low,the computer will be entered dormancy"},
    {"电池欠压, 电脑将关机", "battery voltage is low, the computer will be powered off"},
    {"电池欠压, 电脑将先睡眠后休眠",
     "battery voltage is low, the computer will suspend, then hibernate"},
};
// %1: the UPS address.
inline constexpr BiText kLostOnBatteryWarning[] = {
    {"与%1号UPS的通讯在电池供电时中断，计算机即将休眠",
     "Contact with UPS %1 was lost while it ran on battery; the computer will hibernate"},
    {"与%1号UPS的通讯在电池供电时中断，计算机即将关机",
     "Contact with UPS %1 was lost while it ran on battery; the computer will power off"},
    {"与%1号UPS的通讯在电池供电时中断，计算机即将先睡眠后休眠",
     "Contact with UPS %1 was lost while it ran on battery; the computer will suspend, then "
     "hibernate"},
};
// The event line when that countdown starts, by PowerAction; %1: its delay in minutes.
inline constexpr BiText kLostOnBatteryEvent[] = {
    {"电池供电时通讯中断，计算机将在%1分钟后休眠",
     "Contact lost while on battery; the computer will hibernate in %1 minutes"},
    {"电池供电时通讯中断，计算机将在%1分钟后关机",
     "Contact lost while on battery; the computer will power off in %1 minutes"},
    {"电池供电时通讯中断，计算机将在%1分钟后先睡眠后休眠",
     "Contact lost while on battery; the computer will suspend, then hibernate, in %1 minutes"},
};
// The notices' "time left" and their cancel button, by PowerAction.
inline constexpr BiText kTimeLeft[] = {
    {"离休眠剩余时间:", "Time left :"},
    {"离关机剩余时间:", "Time left :"},
    {"离先睡眠后休眠剩余时间:", "Time left :"},
};
inline constexpr BiText kCancelAction[] = {
    {"取消休眠", "Cancel dormancy"},
    {"取消关机", "Cancel power-off"},
    {"取消先睡眠后休眠", "Cancel suspend"},
};

// The shutdown actions as verbs ("... to %1 the computer") and as nouns, by PowerAction.
inline constexpr BiText kActionVerbs[] = {
    {"休眠", "hibernate"},
    {"关机", "power off"},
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
    "倒计时结束，正在请求系统使计算机%1", "Countdown over: asking the system to %1 the computer"};
// %1: the noun of the action that did not happen.
inline constexpr BiText kFallbackPowerOffEvent{
    "%1未能进行：为保护磁盘，正在请求系统正常关闭计算机",
    "The %1 did not happen: asking the system to power the computer off cleanly instead"};
// %1: the countdown ("battery low"), %2: the action's noun.
inline constexpr BiText kCountdownLeftBatteryEvent{
    "UPS已不在电池供电，%1%2倒计时取消",
    "The UPS is no longer on battery: %1 countdown to %2 called off"};
inline constexpr BiText kCountdownContactBackEvent{
    "UPS重新应答，%1%2倒计时取消", "The UPS answers again: %1 countdown to %2 called off"};
inline constexpr BiText kCountdownUserCancelledEvent{"用户取消了%1%2倒计时",
                                                     "The user cancelled the %1 countdown to %2"};
// By PowerAction; %1: the countdown.
inline constexpr BiText kCountdownSwitchedOffEvent[] = {
    {"休眠保护已关闭，%1休眠倒计时取消",
     "Hibernation switched off: %1 countdown to hibernation called off"},
    {"关机保护已关闭，%1关机倒计时取消",
     "Power-off switched off: %1 countdown to power-off called off"},
    {"先睡眠后休眠保护已关闭，%1先睡眠后休眠倒计时取消",
     "Suspend-then-hibernate switched off: %1 countdown to suspend-then-hibernate called off"},
};
inline constexpr BiText kCountdownSleepEvent{
    "计算机进入睡眠，%1%2倒计时取消",
    "The computer is going to sleep: %1 countdown to %2 called off"};
// What the event command is told when an alarm arms a countdown (the alarm has its own
// line); %1: the countdown, %2: the action's noun.
inline constexpr BiText kCountdownStartedText{"%1%2倒计时开始", "The %1 countdown to %2 started"};
// Why an accepted action counts as not done (in the line HibernationNotDoneText makes).
inline constexpr BiText kStillRunningDetail{"系统接受后两分钟计算机仍在运行",
                                            "the computer still runs two minutes after the "
                                            "system accepted"};
// The countdowns' names in those lines, by CountdownReason.
inline constexpr BiText kCountdownNames[] = {
    {"电池预告警", "battery pre-alarm"},
    {"电池欠压", "battery low"},
    {"电池供电时通讯中断", "contact lost on battery"},
};
// In place of the notices' warning that the computer will hibernate, by PowerAction.
inline constexpr BiText kHibernationFailedNotice[] = {
    {"休眠失败，计算机不会休眠！请立即保存工作并关机",
     "Hibernation FAILED: this computer will NOT hibernate. Save your work and shut it down now"},
    {"关机失败，计算机不会关机！请立即保存工作并关机",
     "Power-off FAILED: this computer will NOT power off. Save your work and shut it down now"},
    {"先睡眠后休眠失败，计算机不会睡眠！请立即保存工作并关机",
     "Suspend-then-hibernate FAILED: this computer will NOT suspend. Save your work and shut it "
     "down now"},
};
inline constexpr BiText kCannotHibernateNotice[] = {
    {"此计算机不能休眠！请立即保存工作并关机",
     "This computer CANNOT hibernate. Save your work and shut it down now"},
    {"此计算机不能关机！请立即保存工作并关机",
     "This computer CANNOT power off. Save your work and shut it down now"},
    {"此计算机不能先睡眠后休眠！请立即保存工作并关机",
     "This computer CANNOT suspend then hibernate. Save your work and shut it down now"},
};
// The protection line's and the tray's short form of those, by PowerAction.
inline constexpr BiText kCannotActShort[] = {
    {"此计算机不能休眠", "this computer CANNOT hibernate"},
    {"此计算机不能关机", "this computer CANNOT power off"},
    {"此计算机不能先睡眠后休眠", "this computer CANNOT suspend then hibernate"},
};
inline constexpr BiText kActionFailedShort[] = {
    {"休眠失败", "hibernation FAILED"},
    {"关机失败", "power-off FAILED"},
    {"先睡眠后休眠失败", "suspend-then-hibernate FAILED"},
};

}  // namespace tesmo
