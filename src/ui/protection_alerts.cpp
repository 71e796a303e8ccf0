/*
 * Turns protection, countdown and hibernation events into desktop notifications in the current
 * settings' language. The constructor wires the source's protection changes and the core's
 * countdown and hibernation signals to the handlers. Each handler builds a summary and body from
 * the bilingual texts and hands them to Send. last_ holds each unit's previous state, so a
 * recovery can be told apart from a unit's first answer. toldCannot_ holds the last reason already
 * reported, so the same system answer is not repeated.
 */
#include "ui/protection_alerts.h"

#include <QLocale>

#include "power/notice_texts.h"
#include "state/bi_text.h"
#include "state/status_texts.h"

namespace tesmo {

namespace {

// Each summary below puts this unit label into its %1.
constexpr BiText kUnit{"%1号UPS", "UPS %1"};
constexpr BiText kOnBatterySummary{"%1 电池供电", "%1 on battery"};
constexpr BiText kOnBatteryBody{"市电中断。电量 %1%, 约剩 %2 分钟。",
                                "The mains failed. %1 % charge, about %2 min left."};
constexpr BiText kBatteryLowSummary{"%1 电池电量低", "%1: battery low"};
constexpr BiText kBatteryLowBody{"电量 %1%, 约剩 %2 分钟。请保存您的工作。",
                                 "%1 % charge, about %2 min left. Save your work."};
constexpr BiText kNotProtectedSummary{"%1 负载未受保护", "%1: load NOT protected"};
constexpr BiText kNotProtectedBody{"%1。逆变器没有保护负载。",
                                   "%1. The inverter does not protect the load."};
constexpr BiText kContactLostSummary{"%1 通讯中断", "%1: contact lost"};
constexpr BiText kContactLostBody{"UPS没有应答, 其状态未知。",
                                  "The UPS does not answer; its state is unknown."};
constexpr BiText kProtectedSummary{"%1 负载重新受保护", "%1: load protected again"};
constexpr BiText kProtectedBody{"%1。", "%1."};
// By PowerAction.
constexpr BiText kCountdownSummary[] = {
    {"%1: %2 分钟后计算机将休眠", "%1: the computer hibernates in %2 min"},
    {"%1: %2 分钟后计算机将关机", "%1: the computer powers off in %2 min"},
    {"%1: %2 分钟后计算机将先睡眠后休眠", "%1: the computer suspends, then hibernates, in %2 min"},
};
// %1: the action's noun (kActionNouns).
constexpr BiText kPreAlarmBody{"电池电压预告警。在倒计时窗口中可以取消%1。",
                               "Battery pre-alarm. The countdown notice can cancel the %1."};
constexpr BiText kBatteryLowCountdownBody{"电池电压低。在倒计时窗口中可以取消%1。",
                                          "Battery low. The countdown notice can cancel the %1."};
constexpr BiText kLostOnBatteryBody{
    "UPS在电池供电时通讯中断。在倒计时窗口中可以取消%1。",
    "Contact lost while the UPS was on battery. The countdown notice can cancel the %1."};

constexpr BiText kCannotCountdownSummary{"%1: 电池即将耗尽, 此计算机不能%2",
                                         "%1: the battery runs out and this computer cannot %2"};
constexpr BiText kSaveNowBody{"请立即保存您的工作并关机。",
                              "Save your work and shut the computer down now."};
constexpr BiText kPowerOffInsteadBody{
    "倒计时结束时计算机将正常关机。请立即保存您的工作。",
    "The computer will be powered off cleanly when the countdown ends. Save your work now."};
constexpr BiText kFailedSummary{"%1: 计算机没有%2", "%1: the computer did NOT %2"};
constexpr BiText kPoweringOffSummary{"%1: 计算机正在关机", "%1: the computer is powering off"};
constexpr BiText kCannotSummary{"此计算机不能%1", "This computer cannot %1"};
constexpr BiText kCannotBody{
    "系统回答: %1。电池耗尽时，保护无法保存您的工作。",
    "The system says: %1. When a battery runs out, protection cannot save your work."};

// A ShutdownAction word that PowerActionFromWord does not recognise falls back to Hibernate. The
// result indexes kCountdownSummary, kActionVerbs and kActionNouns.
int ActionIndex(const Settings& s) {
  return static_cast<int>(PowerActionFromWord(s.ShutdownAction).value_or(PowerAction::Hibernate));
}

QString ActionVerb(const Settings& s, bool zh) { return kActionVerbs[ActionIndex(s)].Pick(zh); }

// NoData and Protected are the two states that are not warnings. A return to Protected is reported
// only when it follows one of these four states.
bool IsWarning(Protection p) {
  return p == Protection::OnBattery || p == Protection::BatteryLow ||
         p == Protection::NotProtected || p == Protection::ContactLost;
}

}  // namespace

// Starting every unit at NoData keeps the first Protected answer after launch silent.
ProtectionAlerts::ProtectionAlerts(MonitorCore& core, MonitorSource& source,
                                   DesktopNotifier& notifier, QObject* parent)
    : QObject(parent), core_(core), source_(source), notifier_(notifier) {
  last_.fill(Protection::NoData);
  // The state is read from the source when the signal arrives, not carried by the signal.
  connect(&source.Signals(), &SourceSignals::ProtectionChanged, this,
          [this](int address) { ProtectionChanged(address, source_.UnitProtection(address)); });
  connect(&core, &MonitorCore::CountdownStarted, this, &ProtectionAlerts::CountdownStarted);
  // The reason is ignored; any countdown that ends is handled the same way.
  connect(&core, &MonitorCore::CountdownOver, this,
          [this](int address, CountdownReason) { CountdownEnded(address); });
  connect(&core, &MonitorCore::HibernationFailed, this, &ProtectionAlerts::HibernationFailed);
  connect(&core, &MonitorCore::PoweringOffInstead, this, &ProtectionAlerts::PoweringOffInstead);
  connect(&core, &MonitorCore::HibernationAvailabilityChanged, this,
          &ProtectionAlerts::AvailabilityChanged);
  // Asked before this object existed: the answer may be in already.
  AvailabilityChanged();
}

void ProtectionAlerts::CountdownEnded(int address) {
  // Another countdown of the unit may still run: its warning stays.
  if (!IsUpsAddress(address) || core_.CountdownRunning(address)) return;
  notifier_.CloseCountdown(address);
}

// The system's own text comes first, followed by the request to save the work now.
void ProtectionAlerts::HibernationFailed(int address, const QString& text) {
  const bool zh = core_.settings.Language;
  Send(address, AlertKind::HibernationFailed,
       kFailedSummary.Pick(zh).arg(kUnit.Pick(zh).arg(address), ActionVerb(core_.settings, zh)),
       text + QLatin1Char('\n') + kSaveNowBody.Pick(zh), true);
}

void ProtectionAlerts::PoweringOffInstead(int address, const QString& text) {
  const bool zh = core_.settings.Language;
  Send(address, AlertKind::PoweringOff,
       kPoweringOffSummary.Pick(zh).arg(kUnit.Pick(zh).arg(address)), text, true);
}

// An empty reason means there is nothing to report. The reason is recorded before Send, so it
// counts as told even when desktop notifications are off. A reason that disappears and later comes
// back with the same text is not told again. While protection is off the method returns before
// recording, so turning protection on later still reports the reason at the next change.
void ProtectionAlerts::AvailabilityChanged() {
  const QString why = core_.CannotHibernateReason();
  if (why.isEmpty() || why == toldCannot_ || !core_.settings.bNeedDormancy) return;
  toldCannot_ = why;
  const bool zh = core_.settings.Language;
  Send(0, AlertKind::CannotHibernate, kCannotSummary.Pick(zh).arg(ActionVerb(core_.settings, zh)),
       kCannotBody.Pick(zh).arg(why), true);
}

// last_ is updated before the switch, so it changes even on the paths that return without sending
// anything.
void ProtectionAlerts::ProtectionChanged(int address, Protection state) {
  if (!IsUpsAddress(address)) return;
  const Protection before = last_[address];
  last_[address] = state;
  const bool zh = core_.settings.Language;
  const QString unit = kUnit.Pick(zh).arg(address);
  const UnitSnapshot* u = source_.SnapshotOf(address);
  // With no status received yet, charge and minutes show as 0 and the run state as empty text.
  const int charge = u && u->HasStatus ? u->Status.BatteryCapacity : 0;
  const int minutes = u && u->HasStatus ? u->Status.BackupTime : 0;
  const QString runState = u && u->HasStatus ? RunStateText(u->Status.RunState, zh) : QString();
  switch (state) {
    // Example: OnBattery then BatteryLow then OnBattery sends two notifications, not three.
    case Protection::OnBattery:
      // The alarm cleared while still on battery: nothing new to tell.
      if (before == Protection::BatteryLow) return;
      Send(address, AlertKind::OnBattery, kOnBatterySummary.Pick(zh).arg(unit),
           kOnBatteryBody.Pick(zh).arg(charge).arg(minutes), true);
      return;
    case Protection::BatteryLow:
      Send(address, AlertKind::BatteryLow, kBatteryLowSummary.Pick(zh).arg(unit),
           kBatteryLowBody.Pick(zh).arg(charge).arg(minutes), true);
      return;
    case Protection::NotProtected:
      Send(address, AlertKind::NotProtected, kNotProtectedSummary.Pick(zh).arg(unit),
           kNotProtectedBody.Pick(zh).arg(runState), true);
      return;
    case Protection::ContactLost:
      // Watching a server that went away, the unit may be fine: say what was lost.
      Send(address, AlertKind::ContactLost, kContactLostSummary.Pick(zh).arg(unit),
           source_.LinkState() == SourceLink::Lost ? source_.LinkText(zh)
                                                   : kContactLostBody.Pick(zh),
           true);
      return;
    // Example: OnBattery to Protected sends "load protected again", while NoData to Protected
    // sends nothing.
    case Protection::Protected:
      // The first answer of a unit that is fine is no news.
      if (!IsWarning(before)) return;
      Send(address, AlertKind::ProtectedAgain, kProtectedSummary.Pick(zh).arg(unit),
           kProtectedBody.Pick(zh).arg(runState), false);
      return;
    case Protection::NoData:
      return;
  }
}

// Three cases are handled, in this order: a retry after a failure sends nothing, a computer that
// cannot hibernate gets a warning, and otherwise the countdown itself is announced.
void ProtectionAlerts::CountdownStarted(int address, CountdownReason reason) {
  if (!IsUpsAddress(address)) return;
  // A retry after a failed hibernation: the failure's notification says what matters.
  if (core_.Dormancy().HibernationFailing()) return;
  const bool zh = core_.settings.Language;
  const Settings& s = core_.settings;
  // Example: with action "hibernate" and fallback "poweroff", the body says the computer will be
  // powered off cleanly. With action "poweroff", the fallback changes nothing, so the body asks
  // the user to save now.
  if (!core_.Dormancy().CanHibernate()) {
    // With the fallback the computer is still powered off cleanly; without, only the user
    // can save the work.
    const bool fallback = s.ShutdownFallback == QLatin1String("poweroff") &&
                          s.ShutdownAction != QLatin1String("poweroff");
    Send(address, AlertKind::CountdownStarted,
         kCannotCountdownSummary.Pick(zh).arg(kUnit.Pick(zh).arg(address), ActionVerb(s, zh)),
         (fallback ? kPowerOffInsteadBody : kSaveNowBody).Pick(zh), true);
    return;
  }
  const bool preAlarm = reason == CountdownReason::PreAlarm;
  // The pre-alarm delay is printed as a whole number. The low-battery delay is printed in shortest
  // form, so 1.5 appears as "1.5" and 2.0 as "2".
  const QString minutes =
      preAlarm ? QString::number(s.TimeAfterBattMode)
               : QString::number(s.TimeAfterBattVLow, 'g', QLocale::FloatingPointShortest);
  // Any reason other than PreAlarm or BatteryLow takes the contact-lost-on-battery body.
  const BiText& body = preAlarm                                ? kPreAlarmBody
                       : reason == CountdownReason::BatteryLow ? kBatteryLowCountdownBody
                                                               : kLostOnBatteryBody;
  Send(address, AlertKind::CountdownStarted,
       kCountdownSummary[ActionIndex(s)].Pick(zh).arg(kUnit.Pick(zh).arg(address), minutes),
       body.Pick(zh).arg(kActionNouns[ActionIndex(s)].Pick(zh)), true);
}

// Turning desktop notifications off drops every alert here, but the callers still update last_ and
// toldCannot_. Switching notifications back on therefore does not replay changes that were missed.
void ProtectionAlerts::Send(int address, AlertKind kind, const QString& summary,
                            const QString& body, bool critical) {
  if (!core_.settings.DesktopNotifications) return;
  notifier_.Notify(DesktopNotification{address, kind, summary, body, critical});
}

}  // namespace tesmo
