#include "power/dormancy_supervisor.h"

#include <array>

#include <QLocale>

#include "codec/frame_codec.h"

namespace tesmo {

// The two countdown kinds differ only in these rows.
struct CountdownKind {
  int AlarmBit;
  bool CountdownRecord::*Armed;
  QDateTime CountdownRecord::*Start;
  bool DormancyState::*Cancelled;
  std::int32_t DormancyState::*NoticeTick;
  NoticeWindow Buttoned;
  NoticeWindow Plain;
  double (*Delay)(const Settings&);
  // The delay as shown when the countdown is armed.
  QString (*ArmedText)(const Settings&);
};

namespace {

constexpr CountdownKind kPreAlarm{
    kPreAlarmBit,
    &CountdownRecord::PreAlarmArmed,
    &CountdownRecord::PreAlarmStart,
    &DormancyState::PreAlarmCancelled,
    &DormancyState::PreAlarmNoticeTick,
    NoticeWindow::FrmDormancy,
    NoticeWindow::Form1,
    [](const Settings& s) { return static_cast<double>(s.TimeAfterBattMode); },
    [](const Settings& s) { return QString::number(s.TimeAfterBattMode); },
};

constexpr CountdownKind kBatteryLow{
    kBatteryLowBit,
    &CountdownRecord::BatteryLowArmed,
    &CountdownRecord::BatteryLowStart,
    &DormancyState::BatteryLowCancelled,
    &DormancyState::BatteryLowNoticeTick,
    NoticeWindow::FrmDormancy2,
    NoticeWindow::Form2,
    [](const Settings& s) { return s.TimeAfterBattVLow; },
    [](const Settings& s) {
      return QString::number(s.TimeAfterBattVLow, 'g', QLocale::FloatingPointShortest);
    },
};

// Closed in this order when a countdown fires.
constexpr std::array<NoticeWindow, 4> kAllNotices = {NoticeWindow::FrmDormancy,
                                                     NoticeWindow::FrmDormancy2,
                                                     NoticeWindow::Form1, NoticeWindow::Form2};

constexpr int kPromptEvery = 5;

}  // namespace

DormancySupervisor::DormancySupervisor(const UpsStateStore& store, const Settings& settings,
                                       DormancyState& state, const Clock& clock,
                                       DormancyNoticeView& notices,
                                       const ProgramWindowState& program, PowerControl& power,
                                       HibernationReport& report)
    : store_(store),
      settings_(settings),
      state_(state),
      clock_(clock),
      notices_(notices),
      program_(program),
      power_(power),
      report_(report) {}

void DormancySupervisor::SuperviseDormancy() {
  // When the pre-alarm countdown fires, the battery-low one is not looked at for this answer.
  if (!EvaluatePreAlarmCountdown() && !EvaluateBatteryLowCountdown()) return;
  for (CountdownRecord& r : state_.CountdownState) {
    r.PreAlarmArmed = false;
    r.BatteryLowArmed = false;
  }
  for (NoticeWindow w : kAllNotices) {
    if (notices_.IsShowing(w)) notices_.CloseNotice(w);
  }
  HibernateComputer();
}

bool DormancySupervisor::EvaluatePreAlarmCountdown() { return EvaluateCountdown(kPreAlarm); }
bool DormancySupervisor::EvaluateBatteryLowCountdown() { return EvaluateCountdown(kBatteryLow); }
void DormancySupervisor::PromptPreAlarmNotice() { PromptNotice(kPreAlarm); }
void DormancySupervisor::PromptBatteryLowNotice() { PromptNotice(kBatteryLow); }

bool DormancySupervisor::EvaluateCountdown(const CountdownKind& kind) {
  if (!settings_.bNeedDormancy) return false;
  const int address = store_.ResponseAddress;
  if (!IsUpsAddress(address)) return false;

  CountdownRecord& record = state_.CountdownState[address];
  const TStatusRecord& status = store_.StatusRecord;
  const bool condition =
      IsBitSet(status.AlarmWord2, kind.AlarmBit) && status.RunState == kRunStateBattery;

  if (!condition) {
    if (record.*kind.Armed) {
      if (notices_.IsShowing(kind.Buttoned)) notices_.CloseNotice(kind.Buttoned);
      if (notices_.IsShowing(kind.Plain)) notices_.CloseNotice(kind.Plain);
    }
    record.*kind.Armed = false;
    return false;
  }

  if (!(record.*kind.Armed)) {
    // Arming never hibernates, not even with a delay of 0: the user sees the notice first.
    record.*kind.Start = clock_.Now();
    state_.*kind.Cancelled = false;
    PromptNotice(kind);
    SetNoticeTexts(kind, address, kind.ArmedText(settings_));
    record.*kind.Armed = true;
    return false;
  }

  const auto elapsed = static_cast<double>(ElapsedMilliseconds(record.*kind.Start, clock_.Now()));
  const double remaining = kind.Delay(settings_) - elapsed / 60000.0;
  PromptNotice(kind);
  SetNoticeTexts(kind, address, QString::asprintf("%.1f", remaining));
  return remaining <= 0.0 && !(state_.*kind.Cancelled);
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
  for (NoticeWindow w : {kind.Buttoned, kind.Plain}) {
    notices_.SetLivingTimeText(w, livingTime);
    notices_.SetUpsIdText(w, upsId);
  }
}

void DormancySupervisor::HibernateComputer() {
  const int address = store_.ResponseAddress;
  std::weak_ptr<int> alive = alive_;
  power_.Hibernate([this, alive, address](const HibernateOutcome& outcome) {
    if (alive.expired() || outcome.Result == HibernateResult::Started) return;
    // The countdowns are idle already, so the next answer with the condition still true
    // arms a new one with the full delay and the attempt repeats.
    report_.HibernationNotDone(address, clock_.Now(), outcome);
  });
}

}  // namespace tesmo
