#include "power/dormancy_supervisor.h"

#include <algorithm>
#include <array>

#include <QLocale>

#include "codec/frame_codec.h"
#include "power/notice_texts.h"

namespace tesmo {

// The countdown kinds differ only in these rows.
struct CountdownKind {
  // AlarmWord2 bit that, with run state 4, arms it; -1: armed by a loss of contact.
  int AlarmBit;
  CountdownReason Reason;
  bool CountdownRecord::*Armed;
  std::int64_t CountdownRecord::*Start;
  bool DormancyState::*Cancelled;
  std::int32_t DormancyState::*NoticeTick;
  NoticeWindow Buttoned;
  NoticeWindow Plain;
  bool (*Enabled)(const Settings&);
  double (*Delay)(const Settings&);
  // The delay as shown when the countdown is armed.
  QString (*ArmedText)(const Settings&);
};

namespace {

QString ShortestText(double minutes) {
  return QString::number(minutes, 'g', QLocale::FloatingPointShortest);
}

constexpr CountdownKind kPreAlarm{
    kPreAlarmBit,
    CountdownReason::PreAlarm,
    &CountdownRecord::PreAlarmArmed,
    &CountdownRecord::PreAlarmStart,
    &DormancyState::PreAlarmCancelled,
    &DormancyState::PreAlarmNoticeTick,
    NoticeWindow::PreAlarm,
    NoticeWindow::PreAlarmPlain,
    [](const Settings& s) { return s.bNeedDormancy; },
    [](const Settings& s) { return static_cast<double>(s.TimeAfterBattMode); },
    [](const Settings& s) { return QString::number(s.TimeAfterBattMode); },
};

constexpr CountdownKind kBatteryLow{
    kBatteryLowBit,
    CountdownReason::BatteryLow,
    &CountdownRecord::BatteryLowArmed,
    &CountdownRecord::BatteryLowStart,
    &DormancyState::BatteryLowCancelled,
    &DormancyState::BatteryLowNoticeTick,
    NoticeWindow::BatteryLow,
    NoticeWindow::BatteryLowPlain,
    [](const Settings& s) { return s.bNeedDormancy; },
    [](const Settings& s) { return s.TimeAfterBattVLow; },
    [](const Settings& s) { return ShortestText(s.TimeAfterBattVLow); },
};

// Nobody can tell how far the battery has run down once the UPS stops answering, so this
// one takes the battery-low delay.
constexpr CountdownKind kLostOnBattery{
    -1,
    CountdownReason::LostOnBattery,
    &CountdownRecord::LostOnBatteryArmed,
    &CountdownRecord::LostOnBatteryStart,
    &DormancyState::LostOnBatteryCancelled,
    &DormancyState::LostOnBatteryNoticeTick,
    NoticeWindow::LostOnBattery,
    NoticeWindow::LostOnBatteryPlain,
    [](const Settings& s) { return s.bNeedDormancy && s.bLostOnBattery; },
    [](const Settings& s) { return s.TimeAfterBattVLow; },
    [](const Settings& s) { return ShortestText(s.TimeAfterBattVLow); },
};

constexpr std::array<const CountdownKind*, 3> kAllKinds = {&kPreAlarm, &kBatteryLow,
                                                           &kLostOnBattery};

// Closed in this order when a countdown fires.
constexpr std::array<NoticeWindow, kNoticeWindowCount> kAllNotices = {
    NoticeWindow::PreAlarm,      NoticeWindow::BatteryLow,      NoticeWindow::LostOnBattery,
    NoticeWindow::PreAlarmPlain, NoticeWindow::BatteryLowPlain, NoticeWindow::LostOnBatteryPlain};

constexpr int kPromptEvery = 5;

// Once the system has accepted a hibernation, answers that come before the freeze do not
// arm a countdown: at the wake-up it would fire on what the UPS said before the sleep. If
// the computer has not gone to sleep after this long, the hibernation did not happen and
// the answers count again.
constexpr std::int64_t kFreezeGraceMs = 30000;

// An accepted action that has left the computer running this long did not happen (an
// inhibitor, a stuck logind): with the fallback chosen, the computer is powered off.
constexpr std::int64_t kStillRunningMs = 120000;
// Past this much more wall time than monotonic time since the acceptance, the computer did
// sleep (the monotonic reading stands still in a sleep), whether or not the wake-up was told.
constexpr std::int64_t kSleptSlackMs = 10000;

}  // namespace

DormancySupervisor::DormancySupervisor(const UpsStateStore& store, const UnitSnapshots& units,
                                       const Settings& settings, DormancyState& state,
                                       const Clock& clock, DormancyNoticeView& notices,
                                       const ProgramWindowState& program, PowerControl& power,
                                       HibernationReport& report)
    : store_(store),
      units_(units),
      settings_(settings),
      state_(state),
      clock_(clock),
      notices_(notices),
      program_(program),
      power_(power),
      report_(report) {}

void DormancySupervisor::SuperviseDormancy() {
  EndCountdownsSwitchedOff();
  NoteUserCancels();
  // The mains are back for the unit whose action waits for the command before it.
  if (waitKind_ != nullptr && store_.ResponseAddress == waitAddress_ &&
      store_.StatusRecord.RunState != kRunStateBattery)
    CallOffWait(CountdownEnd::LeftBattery);
  if (Frozen()) return;
  const int address = store_.ResponseAddress;
  if (IsUpsAddress(address)) fresh_[address] = true;
  if (!settings_.bNeedDormancy || !IsUpsAddress(address)) return;
  // It answers again: off battery the loss no longer matters, on battery the alarm
  // countdowns below judge it from what it says.
  EndCountdown(kLostOnBattery, address, CountdownEnd::ContactBack);
  // When the pre-alarm countdown fires, the battery-low one is not looked at for this answer.
  if (EvaluateCountdown(kPreAlarm)) {
    Fire(kPreAlarm, address);
  } else if (EvaluateCountdown(kBatteryLow)) {
    Fire(kBatteryLow, address);
  }
}

void DormancySupervisor::Tick() {
  EndCountdownsSwitchedOff();
  NoteUserCancels();
  CheckStillRunning();
  if (waitKind_ != nullptr) {
    SuperviseWait();
    return;
  }
  for (const CountdownKind* kind : kAllKinds) {
    // The shared notices of a kind show the UPS whose countdown ends first.
    int shown = 0;
    double shownRemaining = 0.0;
    for (int a = 1; a <= kMaxUps; ++a) {
      if (!(state_.CountdownState[a].*kind->Armed)) continue;
      const double remaining = Remaining(*kind, a);
      if (remaining <= 0.0 && !(state_.*kind->Cancelled)) {
        Fire(*kind, a);
        return;
      }
      if (shown == 0 || remaining < shownRemaining) {
        shown = a;
        shownRemaining = remaining;
      }
    }
    if (shown == 0) continue;
    PromptNotice(*kind);
    SetNoticeTexts(*kind, shown, QString::asprintf("%.1f", shownRemaining));
  }
}

bool DormancySupervisor::ContactLost(int address) {
  if (!kLostOnBattery.Enabled(settings_) || !IsUpsAddress(address)) return false;
  // A last answer from before a sleep says nothing of the battery now.
  if (Frozen() || !fresh_[address]) return false;
  const UnitSnapshot& unit = units_[address];
  if (!unit.HasStatus || unit.Status.RunState != kRunStateBattery) return false;
  if (state_.CountdownState[address].LostOnBatteryArmed) return false;
  Arm(kLostOnBattery, address);
  return true;
}

void DormancySupervisor::DropAllCountdowns() {
  for (CountdownRecord& r : state_.CountdownState) r = CountdownRecord{};
  for (NoticeWindow w : kAllNotices) {
    if (notices_.IsShowing(w)) notices_.CloseNotice(w);
  }
  for (const CountdownKind* kind : kAllKinds) state_.*kind->Cancelled = false;
  // The command before the action runs on; its end no longer leads to the action.
  waitKind_ = nullptr;
  ++wakeUps_;
  gateHolding_ = false;
  cancelSeen_.fill(false);
}

void DormancySupervisor::GoingToSleep() {
  if (waitKind_ != nullptr) CallOffWait(CountdownEnd::Sleep);
  for (const CountdownKind* kind : kAllKinds)
    for (int a = 1; a <= kMaxUps; ++a) EndCountdown(*kind, a, CountdownEnd::Sleep);
  DropAllCountdowns();
  asleep_ = true;
  fresh_.fill(false);
}

void DormancySupervisor::Resumed() {
  DropAllCountdowns();
  asleep_ = false;
  hibernatingSince_ = 0;
  accepted_.reset();
  fresh_.fill(false);
  SetFailing(false);
}

bool DormancySupervisor::Frozen() const {
  // While the action waits for the command before it, the countdown that ran out is the
  // one that counts; no other starts beside it.
  if (asleep_ || waitKind_ != nullptr) return true;
  return hibernatingSince_ != 0 &&
         clock_.MonotonicMilliseconds() - hibernatingSince_ < kFreezeGraceMs;
}

void DormancySupervisor::SetCannotHibernate(const QString& why) {
  if (why == cannotHibernate_) return;
  cannotHibernate_ = why;
  ShowNotHibernatingText();
}

void DormancySupervisor::SetFailing(bool failing) {
  if (failing == failing_) return;
  failing_ = failing;
  ShowNotHibernatingText();
}

void DormancySupervisor::ShowNotHibernatingText() {
  const bool zh = settings_.Language;
  const int action = static_cast<int>(ChosenAction());
  notices_.SetNotHibernatingText(failing_ ? kHibernationFailedNotice[action].Pick(zh)
                                 : !cannotHibernate_.isEmpty()
                                     ? kCannotHibernateNotice[action].Pick(zh)
                                     : QString());
}

void DormancySupervisor::NoteUserCancels() {
  for (std::size_t i = 0; i < kAllKinds.size(); ++i) {
    const CountdownKind& kind = *kAllKinds[i];
    const bool cancelled = state_.*kind.Cancelled;
    if (cancelled && !cancelSeen_[i]) {
      for (int a = 1; a <= kMaxUps; ++a) {
        if (state_.CountdownState[a].*kind.Armed)
          report_.CountdownEnded(a, kind.Reason, CountdownEnd::UserCancelled, clock_.Now());
      }
    }
    cancelSeen_[i] = cancelled;
  }
}

bool DormancySupervisor::EvaluatePreAlarmCountdown() { return EvaluateCountdown(kPreAlarm); }
bool DormancySupervisor::EvaluateBatteryLowCountdown() { return EvaluateCountdown(kBatteryLow); }
void DormancySupervisor::PromptPreAlarmNotice() { PromptNotice(kPreAlarm); }
void DormancySupervisor::PromptBatteryLowNotice() { PromptNotice(kBatteryLow); }

bool DormancySupervisor::EvaluateCountdown(const CountdownKind& kind) {
  if (!kind.Enabled(settings_)) return false;
  const int address = store_.ResponseAddress;
  if (!IsUpsAddress(address)) return false;

  CountdownRecord& record = state_.CountdownState[address];
  const TStatusRecord& status = store_.StatusRecord;
  const bool onBattery = status.RunState == kRunStateBattery;

  if (!onBattery) {
    if (record.*kind.Armed) {
      EndCountdown(kind, address, CountdownEnd::LeftBattery);
      // The battery is charging again: a failed attempt no longer stands.
      SetFailing(false);
    }
    return false;
  }
  if (!(record.*kind.Armed)) {
    if (!IsBitSet(status.AlarmWord2, kind.AlarmBit)) return false;
    // Arming never hibernates, not even with a delay of 0: the user sees the notice first.
    Arm(kind, address);
    return false;
  }
  // Armed and still on battery: the alarm bit clearing for a while changes nothing.
  const double remaining = Remaining(kind, address);
  PromptNotice(kind);
  SetNoticeTexts(kind, address, QString::asprintf("%.1f", remaining));
  return remaining <= 0.0 && !(state_.*kind.Cancelled);
}

void DormancySupervisor::Arm(const CountdownKind& kind, int address) {
  // A cancel pressed just before is told before this arming clears it.
  NoteUserCancels();
  CountdownRecord& record = state_.CountdownState[address];
  record.*kind.Start = clock_.MonotonicMilliseconds();
  state_.*kind.Cancelled = false;
  PromptNotice(kind);
  SetNoticeTexts(kind, address, kind.ArmedText(settings_));
  record.*kind.Armed = true;
}

std::optional<DormancySupervisor::Running> DormancySupervisor::FirstRunning(int address) const {
  if (!IsUpsAddress(address)) return std::nullopt;
  std::optional<Running> first;
  for (const CountdownKind* kind : kAllKinds) {
    if (!(state_.CountdownState[address].*kind->Armed) || state_.*kind->Cancelled) continue;
    const double left = Remaining(*kind, address);
    if (!first || left < first->MinutesLeft) first = Running{kind->Reason, left};
  }
  return first;
}

bool DormancySupervisor::CancelRunning(int address) {
  if (!IsUpsAddress(address)) return false;
  bool any = false;
  for (const CountdownKind* kind : kAllKinds) {
    if (!(state_.CountdownState[address].*kind->Armed) || state_.*kind->Cancelled) continue;
    state_.*kind->Cancelled = true;
    for (NoticeWindow w : {kind->Buttoned, kind->Plain})
      if (notices_.IsShowing(w)) notices_.CloseNotice(w);
    any = true;
  }
  return any;
}

double DormancySupervisor::Remaining(const CountdownKind& kind, int address) const {
  const std::int64_t start = state_.CountdownState[address].*kind.Start;
  const auto elapsed = static_cast<double>(clock_.MonotonicMilliseconds() - start);
  return kind.Delay(settings_) - elapsed / 60000.0;
}

void DormancySupervisor::EndCountdown(const CountdownKind& kind, int address, CountdownEnd why) {
  CountdownRecord& record = state_.CountdownState[address];
  if (!(record.*kind.Armed)) return;
  if (notices_.IsShowing(kind.Buttoned)) notices_.CloseNotice(kind.Buttoned);
  if (notices_.IsShowing(kind.Plain)) notices_.CloseNotice(kind.Plain);
  record.*kind.Armed = false;
  // A countdown the user cancelled was told as ended then.
  if (!(state_.*kind.Cancelled)) report_.CountdownEnded(address, kind.Reason, why, clock_.Now());
}

void DormancySupervisor::EndCountdownsSwitchedOff() {
  // A countdown left standing while its rule is off would fire the moment the rule is
  // switched on again, with no notice before it.
  for (const CountdownKind* kind : kAllKinds) {
    if (kind->Enabled(settings_)) continue;
    for (int a = 1; a <= kMaxUps; ++a) EndCountdown(*kind, a, CountdownEnd::SwitchedOff);
    if (waitKind_ == kind) CallOffWait(CountdownEnd::SwitchedOff);
  }
}

void DormancySupervisor::Fire(const CountdownKind& kind, int address) {
  for (CountdownRecord& r : state_.CountdownState) {
    for (const CountdownKind* k : kAllKinds) r.*k->Armed = false;
  }
  for (NoticeWindow w : kAllNotices) {
    if (notices_.IsShowing(w)) notices_.CloseNotice(w);
  }
  firedKind_ = &kind;
  HibernateComputer(address);
}

void DormancySupervisor::PromptNotice(const CountdownKind& kind) {
  std::int32_t& tick = state_.*kind.NoticeTick;
  // The tick advances on every call, also while cancelled, and is never reset.
  ++tick;
  if (tick >= kPromptEvery) tick = 0;
  if (state_.*kind.Cancelled || tick != 0) return;

  if (program_.IsProgramMinimised()) {
    // The buttoned notice is hidden with the minimised program; the plain one stays visible.
    if (!notices_.IsShowing(kind.Plain)) notices_.ShowNotice(kind.Plain);
    return;
  }
  if (notices_.IsShowing(kind.Buttoned)) return;
  notices_.ShowNotice(kind.Buttoned);
  notices_.CloseNotice(kind.Plain);
}

void DormancySupervisor::SetNoticeTexts(const CountdownKind& kind, int address,
                                        const QString& livingTime) {
  const QString upsId = QStringLiteral("UPS ") + QString::number(address);
  // The UPS first: a view that writes a line when the time changes names the right one.
  for (NoticeWindow w : {kind.Buttoned, kind.Plain}) {
    notices_.SetUpsIdText(w, upsId);
    notices_.SetUpsAddress(w, address);
    notices_.SetLivingTimeText(w, livingTime);
  }
}

void DormancySupervisor::HibernateComputer(int address) {
  if (gate_ == nullptr) {
    RunBeforeCommand(address);
    return;
  }
  if (gateHolding_) return;
  gateHolding_ = true;
  std::weak_ptr<int> alive = alive_;
  auto proceeded = std::make_shared<bool>(false);
  const std::uint64_t wakeUps = wakeUps_;
  gate_->BeforeHibernate(address, [this, alive, proceeded, address, wakeUps] {
    if (alive.expired() || *proceeded || wakeUps != wakeUps_) return;
    *proceeded = true;
    gateHolding_ = false;
    RunBeforeCommand(address);
  });
}

void DormancySupervisor::RunBeforeCommand(int address) {
  const int seconds = settings_.BeforeSeconds;
  if (before_ == nullptr || seconds <= 0 || settings_.BeforeCommand.trimmed().isEmpty()) {
    RequestHibernation(address);
    return;
  }
  if (waitKind_ != nullptr) return;  // one wait at a time; the first countdown's stands
  // Countdowns armed again while the gate held end here, as at the expiry: the wait is the
  // one countdown now.
  for (CountdownRecord& r : state_.CountdownState) {
    for (const CountdownKind* k : kAllKinds) r.*k->Armed = false;
  }
  for (NoticeWindow w : kAllNotices) {
    if (notices_.IsShowing(w)) notices_.CloseNotice(w);
  }
  const CountdownKind& kind = firedKind_ != nullptr ? *firedKind_ : kBatteryLow;
  waitKind_ = &kind;
  waitAddress_ = address;
  waitSeconds_ = seconds;
  waitDeadline_ = clock_.MonotonicMilliseconds() + std::int64_t{seconds} * 1000;
  state_.*kind.Cancelled = false;
  // Its notice at once, with the time the action may still be called off in.
  state_.*kind.NoticeTick = kPromptEvery - 1;
  SuperviseWait();
  if (waitKind_ == nullptr) return;
  // A command from a countdown called off earlier still runs: its end is awaited, not a
  // second one started beside it.
  if (before_->Running()) return;
  commandAddress_ = address;
  std::weak_ptr<int> alive = alive_;
  before_->Start(settings_.BeforeCommand, [this, alive, seconds](BeforeCommandOutcome outcome) {
    if (alive.expired()) return;
    outcome.LimitSeconds = seconds;
    BeforeCommandEnded(outcome);
  });
}

void DormancySupervisor::BeforeCommandEnded(const BeforeCommandOutcome& outcome) {
  const CountdownKind* kind = waitKind_;
  const int address = kind != nullptr ? waitAddress_ : commandAddress_;
  if (kind != nullptr) {
    waitKind_ = nullptr;
    if (notices_.IsShowing(kind->Buttoned)) notices_.CloseNotice(kind->Buttoned);
    if (notices_.IsShowing(kind->Plain)) notices_.CloseNotice(kind->Plain);
  }
  report_.BeforeCommandEnded(address, clock_.Now(), ChosenAction(), outcome);
  if (kind != nullptr) RequestHibernation(address);
}

void DormancySupervisor::SuperviseWait() {
  const CountdownKind& kind = *waitKind_;
  if (state_.*kind.Cancelled) {
    CallOffWait(CountdownEnd::UserCancelled);
    return;
  }
  const std::int64_t left = waitDeadline_ - clock_.MonotonicMilliseconds();
  if (left <= 0) {
    BeforeCommandOutcome outcome;
    outcome.How = BeforeCommandOutcome::End::TimedOut;
    outcome.LimitSeconds = waitSeconds_;
    outcome.Program = before_->Program();
    before_->Kill();
    BeforeCommandEnded(outcome);
    return;
  }
  PromptNotice(kind);
  SetNoticeTexts(kind, waitAddress_,
                 QString::asprintf("%.1f", static_cast<double>(left) / 60000.0));
}

void DormancySupervisor::CallOffWait(CountdownEnd why) {
  const CountdownKind* kind = waitKind_;
  if (kind == nullptr) return;
  waitKind_ = nullptr;
  if (notices_.IsShowing(kind->Buttoned)) notices_.CloseNotice(kind->Buttoned);
  if (notices_.IsShowing(kind->Plain)) notices_.CloseNotice(kind->Plain);
  report_.CountdownEnded(waitAddress_, kind->Reason, why, clock_.Now());
}

PowerAction DormancySupervisor::ChosenAction() const {
  return PowerActionFromWord(settings_.ShutdownAction).value_or(PowerAction::Hibernate);
}

bool DormancySupervisor::FallbackChosen() const {
  return settings_.ShutdownFallback == QLatin1String("poweroff");
}

void DormancySupervisor::RequestHibernation(int address) {
  std::weak_ptr<int> alive = alive_;
  const PowerAction action = ChosenAction();
  report_.HibernationRequested(address, clock_.Now(), action);
  power_.Act(action, [this, alive, address, action](HibernateOutcome outcome) {
    if (alive.expired()) return;
    outcome.Action = action;
    if (outcome.Result == HibernateResult::Started) {
      hibernatingSince_ = std::max<std::int64_t>(clock_.MonotonicMilliseconds(), 1);
      SetFailing(false);
      // The first acceptance since the last wake-up is the one measured.
      if (!accepted_)
        accepted_ = Accepted{address, action, clock_.MonotonicMilliseconds(), clock_.Now(), false};
      return;
    }
    // Powering off is the fallback's own action: asking for it twice gains nothing.
    if (FallbackChosen() && action != PowerAction::PowerOff) {
      RequestFallback(address, outcome);
      return;
    }
    ActionNotDone(address, outcome);
  });
}

void DormancySupervisor::RequestFallback(int address, const HibernateOutcome& failed) {
  report_.HibernationNotDone(address, clock_.Now(), failed);
  // Told before the call: once the system accepts, there may be no time left to tell.
  report_.FallbackPowerOff(address, clock_.Now(), failed);
  std::weak_ptr<int> alive = alive_;
  power_.Act(PowerAction::PowerOff, [this, alive, address](HibernateOutcome outcome) {
    if (alive.expired()) return;
    outcome.Action = PowerAction::PowerOff;
    if (outcome.Result == HibernateResult::Started) {
      hibernatingSince_ = std::max<std::int64_t>(clock_.MonotonicMilliseconds(), 1);
      SetFailing(false);
      return;
    }
    ActionNotDone(address, outcome);
  });
}

void DormancySupervisor::CheckStillRunning() {
  if (!accepted_ || accepted_->Handled || asleep_) return;
  const std::int64_t monotonic = clock_.MonotonicMilliseconds() - accepted_->Monotonic;
  if (monotonic < kStillRunningMs) return;
  accepted_->Handled = true;
  const std::int64_t wall = accepted_->Wall.msecsTo(clock_.Now());
  if (wall - monotonic > kSleptSlackMs) return;
  HibernateOutcome outcome{HibernateResult::Failed, kStillRunningDetail.Pick(settings_.Language),
                           accepted_->Action};
  if (FallbackChosen() && accepted_->Action != PowerAction::PowerOff) {
    RequestFallback(accepted_->Address, outcome);
  } else {
    ActionNotDone(accepted_->Address, outcome);
  }
}

void DormancySupervisor::ActionNotDone(int address, const HibernateOutcome& outcome) {
  // The countdowns are idle already, so the next answer with the condition still true
  // arms a new one with the full delay and the attempt repeats; its notice says that the
  // computer will not hibernate.
  SetFailing(true);
  report_.HibernationNotDone(address, clock_.Now(), outcome);
}

}  // namespace tesmo
