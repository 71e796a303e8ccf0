/*
 * Ties the line, the poll link, event detection, the self-test schedule, dormancy supervision and
 * the event commands together, and reports to the views given to Attach. The constructor sets up
 * the timers and forwards signals to sourceSignals_. Attach must run before StartPolling or any
 * answer, because it creates eventDetector_, selfTests_, dormancySupervisor_ and link_, which most
 * methods dereference. DisplayResponse takes one answer per call from the store's marks into
 * units, and TakeStatus then drives events, self-tests, the choice of a main UPS and protection.
 * Event lines go through the detector and Publish, which also runs the user's event command unless
 * the settings file is refused.
 */
#include "core/monitor_core.h"

#include <array>

#include <QLocale>

#include "admin/ups_control.h"
#include "config/settings_file.h"
#include "events/event_texts.h"
#include "power/notice_texts.h"
#include "state/status_texts.h"

namespace tesmo {

namespace {

// The order in which the display marks are looked at; the first raised one is taken.
constexpr std::array<AnswerKind, 6> kMarkOrder = {
    AnswerKind::Status,      AnswerKind::Rating,      AnswerKind::Parallel,
    AnswerKind::Calibration, AnswerKind::ModuleClock, AnswerKind::Machine,
};

// Link, scan and countdown supervision each tick once a second.
constexpr int kSupervisorIntervalMs = 1000;

// %2: the shutdown action's verb.
constexpr BiText kCannotHibernateEvent{"此计算机不能%2 (%1)：电池耗尽时无法保护您的工作",
                                       "This computer cannot %2 (%1): protection cannot "
                                       "save your work when the battery runs out"};
constexpr BiText kCanHibernateAgainEvent{"此计算机可以%1了", "This computer can %1 again"};
// %1: who set it ("this computer", "upsmon@192.168.1.7").
constexpr BiText kFsdEvent{"强制关机 (FSD) 已设置，来自 %1", "Forced shutdown (FSD) set by %1"};
constexpr BiText kNetCommandEvent{"收到网络命令 %1，来自 %2",
                                  "Instant command %1 received from %2"};
constexpr BiText kWaitingForClientsEvent{
    "等待 %1 个网络客户端关机，最多 %2 秒",
    "Waiting up to %2 s for %1 network client(s) to shut down"};
constexpr BiText kThisComputer{"本机", "this computer"};
// The self-test schedule is checked once a minute.
constexpr int kSelfTestCheckMs = 60 * 1000;
// Beside Record.dat, where the service may write.
constexpr char kSelfTestFile[] = "LastSelfTest.txt";
// A unit's values are old once they have missed this many status rounds.
constexpr std::uint32_t kRoundsBeforeOld = 2;

}  // namespace

// Each override in the environment replaces the real part: clock, line and power control. Without
// an override these fall back to the system clock, a SerialLink and the system power control. The
// pump is replaced only when an override is given.
MonitorCore::MonitorCore(CoreEnvironment environment)
    : iniFile_(environment.IniFile),
      logDirectory_(environment.LogDirectory),
      clock_(environment.ClockOverride ? environment.ClockOverride : &systemClock_),
      line_(environment.LineOverride ? std::move(environment.LineOverride)
                                     : std::make_unique<SerialLink>()) {
  if (environment.PumpOverride) pump_ = environment.PumpOverride;
  power_ = environment.PowerOverride ? std::move(environment.PowerOverride)
                                     : CreateSystemPowerControl(*this);
  for (QTimer* timer : {&LinkTimer, &ScanTimer, &CountdownTimer}) {
    timer->setParent(this);
    timer->setInterval(kSupervisorIntervalMs);
  }
  // A coarse timer may drift by tens of milliseconds a tick; a deadline should not.
  CountdownTimer.setTimerType(Qt::PreciseTimer);
  // These lambdas dereference link_ and selfTests_, which only Attach creates, so no timer may
  // start before Attach.
  connect(&LinkTimer, &QTimer::timeout, this, [this] { link_->SuperviseLink(); });
  connect(&ScanTimer, &QTimer::timeout, this, [this] { link_->SuperviseScan(); });
  connect(&CountdownTimer, &QTimer::timeout, this, &MonitorCore::CountdownTick);
  SelfTestTimer.setParent(this);
  SelfTestTimer.setInterval(kSelfTestCheckMs);
  connect(&SelfTestTimer, &QTimer::timeout, this, [this] { selfTests_->Check(); });
  // The protection and countdown signals are forwarded with the address alone; their state or
  // reason is dropped.
  connect(this, &MonitorCore::EventLineAdded, &sourceSignals_, &SourceSignals::EventLineAdded);
  connect(this, &MonitorCore::ProtectionChanged, &sourceSignals_,
          [this](int address) { emit sourceSignals_.ProtectionChanged(address); });
  const auto countdownMoved = [this](int address) {
    emit sourceSignals_.CountdownChanged(address);
  };
  connect(this, &MonitorCore::CountdownStarted, &sourceSignals_, countdownMoved);
  connect(this, &MonitorCore::CountdownOver, &sourceSignals_, countdownMoved);
}

MonitorCore::~MonitorCore() {
  LinkTimer.stop();
  ScanTimer.stop();
  CountdownTimer.stop();
  SelfTestTimer.stop();
}

// The order matters: the self-test ports and the detector's LineAdded call back into this core,
// and the link's ports take the supervisor by reference, so the supervisor is made before link_.
void MonitorCore::Attach(const CoreViews& views) {
  views_.emplace(views);
  eventDetector_ = std::make_unique<EventDetector>(events, store, settings, *clock_, records_,
                                                   views.EventList, *this);
  selfTests_ = std::make_unique<SelfTestSchedule>(
      settings, units, *clock_, logDirectory_ + QLatin1String(kSelfTestFile),
      SelfTestSchedule::Ports{
          [this] { return RequestOutstanding(RequestKind::Control); },
          [this](int address) {
            // A scheduled self-test goes through the same control-request path as a user's
            // command, with the configured self-test time.
            ApplyControlRequest({address, kControlStartSelfTest, settings.SelfTestTime}, *this);
          },
          [this](int address, const QString& event, const QString& text) {
            AddCoreLine(address, event, text);
          }});
  eventDetector_->LineAdded = [this](const AddedEventLine& added) {
    Publish(EventKey(added.Entry), added.Address, added.Time, added.Line);
  };
  dormancySupervisor_ = std::make_unique<DormancySupervisor>(
      store, units, settings, dormancy, *clock_, views.Notices, views.Program, *power_, *this);
  dormancySupervisor_->SetBeforeCommand(&beforeCommand_);
  const LinkPorts ports{
      *line_, *pump_,     trace_,        *this,        views.Monitor, *dormancySupervisor_,
      *this,  views.Scan, views.MainUps, views.Prompts};
  link_ = std::make_unique<LinkController>(store, settings, *clock_, ports);
  // Write outcomes from both the dispatcher and the poll come back to WriteFinished.
  link_->Dispatcher().SetWriteOutcomeSink(this);
  link_->Poll().SetWriteOutcomeSink(this);
}

// The log directory from the environment replaces whatever the file held; the result is false when
// loading reported an error.
bool MonitorCore::LoadSettings() {
  settingsFile_.Load();
  settings.LogDirectory = logDirectory_;
  return !settingsFile_.LastError();
}

void MonitorCore::SettingsFileFailed(const QString& text) {
  SettingReplaced(text);
  views_->EventList.ShowStatusMessage(text);
}

// Sent with address 0 and an empty event name; unlike Publish, it runs no event command.
void MonitorCore::SettingReplaced(const QString& text) {
  // No UPS is concerned: the line has the time alone and no registry entry.
  const QDateTime now = clock_->Now();
  const QString line =
      now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral("   ") + text;
  eventDetector_->AddEventLine(line);
  emit EventLineAdded({0, now, QString(), line});
}

// The timers start whether or not the port opened, and ScanTimer is not started here.
bool MonitorCore::StartPolling() {
  const bool open = link_->OpenPortAtStart();
  LinkTimer.start();
  CountdownTimer.start();
  SelfTestTimer.start();
  // Recorded here so that the next tick does not ask about hibernation a second time.
  protectionOn_ = settings.bNeedDormancy;
  if (protectionOn_) CheckHibernation();
  return open;
}

// For example, if protection was off at the last tick and is on now, or the action changed from
// one word to another, the power control is asked again.
void MonitorCore::CountdownTick() {
  // Asked again when protection is switched on or the shutdown action is changed.
  if (settings.bNeedDormancy && (!protectionOn_ || settings.ShutdownAction != checkedAction_))
    CheckHibernation();
  protectionOn_ = settings.bNeedDormancy;
  dormancySupervisor_->Tick();
  NoteArmedCountdowns();
}

void MonitorCore::CheckHibernation() {
  // A weak pointer to alive_ lets a late answer from the power control find the core gone and do
  // nothing.
  std::weak_ptr<int> alive = alive_;
  checkedAction_ = settings.ShutdownAction;
  // A word that is not recognised is checked as Hibernate.
  const PowerAction action =
      PowerActionFromWord(settings.ShutdownAction).value_or(PowerAction::Hibernate);
  power_->CanAct(action, [this, alive, action](HibernateOutcome outcome) {
    if (alive.expired()) return;
    outcome.Action = action;
    CanHibernateAnswered(outcome);
  });
}

// An empty reason means the action can be done; otherwise the detail is used, or a text built from
// the outcome. A line is written only when the reason differs from the one stored, so a repeated
// refusal is logged once.
void MonitorCore::CanHibernateAnswered(const HibernateOutcome& outcome) {
  const QString why =
      outcome.Result == HibernateResult::Started
          ? QString()
          : (outcome.Detail.isEmpty() ? HibernationNotDoneText(outcome, false) : outcome.Detail);
  const QString before = dormancySupervisor_->CannotHibernateReason();
  if (why == before) return;
  dormancySupervisor_->SetCannotHibernate(why);
  const QDateTime now = clock_->Now();
  const bool zh = settings.Language;
  const QString verb = kActionVerbs[static_cast<int>(outcome.Action)].Pick(zh);
  AddProtectionLine(
      0, now, why.isEmpty() ? QStringLiteral("can-hibernate") : QStringLiteral("cannot-hibernate"),
      why.isEmpty() ? kCanHibernateAgainEvent.Pick(zh).arg(verb)
                    : kCannotHibernateEvent.Pick(zh).arg(why, verb));
  emit HibernationAvailabilityChanged();
}

QString MonitorCore::CannotHibernateReason() const {
  return dormancySupervisor_ ? dormancySupervisor_->CannotHibernateReason() : QString();
}

// A line with a non-UPS address has the time and three spaces, the same layout as SettingReplaced.
void MonitorCore::AddProtectionLine(int address, const QDateTime& when, const QString& event,
                                    const QString& text) {
  // Like the hibernation lines, it keeps the language it was written in.
  const QString line =
      IsUpsAddress(address)
          ? EventLinePrefix(when, address) + text
          : when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral("   ") + text;
  eventDetector_->AddEventLine(line);
  Publish(event, address, when, line);
}

void MonitorCore::NetworkFsd(int address, const QString& who) {
  // The server names itself in English; the line is in the user's language.
  const QString by =
      who == QLatin1String("this computer") ? kThisComputer.Pick(settings.Language) : who;
  AddProtectionLine(address, clock_->Now(), QStringLiteral("fsd"),
                    kFsdEvent.Pick(settings.Language).arg(by));
}

void MonitorCore::NetworkCommand(int address, const QString& command, const QString& who) {
  AddProtectionLine(address, clock_->Now(), QStringLiteral("instcmd"),
                    kNetCommandEvent.Pick(settings.Language).arg(command, who));
}

void MonitorCore::WaitingForNetworkClients(int address, int clients, int seconds) {
  AddProtectionLine(address, clock_->Now(), QStringLiteral("waiting-for-clients"),
                    kWaitingForClientsEvent.Pick(settings.Language).arg(clients).arg(seconds));
}

void MonitorCore::Ask(RequestKind kind, const RequestPayload& payload) {
  link_->Poll().Ask(kind, payload);
}

bool MonitorCore::RequestOutstanding(RequestKind kind) const {
  return link_->Poll().Outstanding(kind);
}

void MonitorCore::Stop() {
  LinkTimer.stop();
  ScanTimer.stop();
  CountdownTimer.stop();
  SelfTestTimer.stop();
  link_->ClosePort();
}

// units is indexed directly by address, so the range check guards against reading outside it.
const UnitSnapshot* MonitorCore::Unit(int address) const {
  return IsUpsAddress(address) ? &units[address] : nullptr;
}

// For example, with 10 completed rounds, a unit last seen in round 7 is old (10 − 7 = 3 > 2), and
// one seen in round 8 is not.
bool MonitorCore::StatusIsOld(int address) const {
  const UnitSnapshot* u = Unit(address);
  return u && u->HasStatus && store.CompletedStatusRounds - u->StatusRound > kRoundsBeforeOld;
}

// Each call handles only the first raised mark in kMarkOrder and clears it; the other raised marks
// wait for a later call. If Status and Rating are both raised, only Status is taken now.
void MonitorCore::DisplayResponse() {
  const int n = store.ResponseAddress;
  if (IsUpsAddress(n)) {
    UnitSnapshot& u = units[n];
    u.LastAnswerTime = clock_->Now();
    u.EverAnswered = true;
    u.ExtendedWords = store.ExtendedWords[n];
  }
  for (AnswerKind kind : kMarkOrder) {
    std::uint8_t& mark = store.ResponseMarks[static_cast<std::size_t>(kind)];
    if (mark == 0) continue;
    mark = 0;
    int address = n;
    switch (kind) {
      case AnswerKind::Status:
        TakeStatus(n);
        break;
      case AnswerKind::Rating:
        if (IsUpsAddress(n)) {
          units[n].Rating = store.Rating;
          units[n].HasRating = true;
        }
        // Asked by the core for its own use: no dialog waits for this one.
        if (link_->Poll().QuietRatingAsked()) return;
        break;
      case AnswerKind::Parallel:
        if (IsUpsAddress(n)) {
          units[n].Parallel = store.ParallelInfo;
          units[n].HasParallel = true;
        }
        break;
      case AnswerKind::Machine:
        // A machine answer belongs to the target address, not to the address that answered.
        address = store.TargetAddress;
        TakeMachineInfo(address);
        break;
      case AnswerKind::Calibration:
      // These only tell the views; the snapshot is not touched.
      case AnswerKind::ModuleClock:
        break;
    }
    views_->Answers.AnswerTaken(kind, address);
    if (IsUpsAddress(address)) emit sourceSignals_.UnitChanged(address);
    // The supervisor arms countdowns while the status answer is decoded.
    NoteArmedCountdowns();
    return;
  }
}

// A not-connected run state turns the LED off and sets UpsOnline to 0, otherwise to -1. Measured
// values are copied only from connected answers, so the last measurement survives a not-connected
// status. The previous run state is read before the overwrite, for the self-test schedule.
void MonitorCore::TakeStatus(int n) {
  if (!IsUpsAddress(n)) return;
  const TStatusRecord& r = store.StatusRecord;
  const bool notConnected = r.RunState == kRunStateNotConnected;

  store.OnlineLedLit[n] = !notConnected;
  views_->Monitor.SetOnlineLed(n, !notConnected);
  store.UpsOnline[n] = notConnected ? 0 : -1;

  UnitSnapshot& u = units[n];
  const int previousRunState = u.HasStatus ? u.Status.RunState : kRunStateUnknown;
  u.HasStatus = true;
  u.Status = r;
  u.RawSwitchCodes = store.RawSwitchCodes;
  u.RawAlarmCodes = store.RawAlarmCodes;
  u.StatusTime = store.LastStatusTime;
  u.StatusRound = store.CompletedStatusRounds;
  if (!notConnected) {
    u.HasMeasured = true;
    u.Measured = r;
  }

  eventDetector_->DetectStatusEvents();
  selfTests_->StatusTaken(n, previousRunState);
  u.TestResult = selfTests_->TestResult(n);
  display.SelfTestActive[n] = r.RunState == 5;
  display.InverterSwitchState[n] = static_cast<std::uint8_t>(InverterStateOf(r.SwitchWord2));
  ChooseMainUpsIfNone();
  UpdateProtection(n);
}

// The phase counts are parsed from the first two characters of the model code, one hex digit each;
// they are stored even for a non-UPS address. For example, a model code starting "31" gives three
// inputs and one output, which is the three-phase type. When no rule matches, the machine type
// keeps its earlier value.
void MonitorCore::TakeMachineInfo(int a) {
  store.ModelAddress = static_cast<std::uint8_t>(a);
  const QString model = store.MachineInfo.ModelCode;
  store.InputPhaseCount =
      static_cast<std::uint8_t>(ParseHexField(model.left(1).toLatin1().constData(), 1));
  store.OutputPhaseCount =
      static_cast<std::uint8_t>(ParseHexField(model.mid(1, 1).toLatin1().constData(), 1));
  if (!IsUpsAddress(a)) return;
  const int power = store.MachineInfo.RatedPowerCode;
  const int in = store.InputPhaseCount, out = store.OutputPhaseCount;
  if (power == 75 && in == 1 && out == 1)
    display.MachineType[a] = kMachineTypeSingle75;
  else if ((power == 60 || power == 100) && in == 1 && out == 1)
    display.MachineType[a] = kMachineTypeSingle;
  else if (in == 3 && out == 1)
    display.MachineType[a] = kMachineTypeThreePhase;

  UnitSnapshot& u = units[a];
  u.HasMachine = true;
  u.Machine = store.MachineInfo;
  u.InputPhaseCount = store.InputPhaseCount;
  u.OutputPhaseCount = store.OutputPhaseCount;
  // Once a three-phase input has been seen, HasExtended stays set; this line never clears it.
  u.HasExtended = u.HasExtended || in == 3;
}

void MonitorCore::ChooseMainUpsIfNone() {
  // The first unit that answers becomes the main UPS at once, so its values are drawn with
  // its first answer; the user's choice, once made, is never overridden.
  MainUpsSelector& selector = store.Selector;
  // An empty selector text means no main UPS has been chosen yet; the scan goes from address 1
  // upward.
  if (!selector.Text.isEmpty()) return;
  for (int a = 1; a <= kMaxUps; ++a) {
    if (!store.OnlineLedLit[a]) continue;
    selector.Text = QString::number(a);
    views_->MainUps.ShowSelector(selector);
    views_->Answers.MainUpsChosen(a);
    return;
  }
}

// Clears ContactLost and asks for the unit's rating again.
void MonitorCore::CommunicationEstablished(int address) {
  if (IsUpsAddress(address)) units[address].ContactLost = false;
  // Its rating may have changed while it was away (or it is a new unit).
  if (IsUpsAddress(address)) link_->Poll().WantRating(address);
  eventDetector_->CommunicationEstablished(address);
}

// The lost-on-battery line is written here; NoteArmedCountdowns skips that reason when it starts.
// The battery time is printed in the shortest form, so 2.5 shows as "2.5" and 3 as "3".
void MonitorCore::CommunicationLost(int address) {
  if (IsUpsAddress(address)) units[address].ContactLost = true;
  eventDetector_->CommunicationLost(address);
  // The snapshot still holds the unit's last status answer: lost on battery, it counts down.
  if (dormancySupervisor_->ContactLost(address)) {
    // Like the hibernation lines, it keeps the language it was written in.
    const QDateTime now = clock_->Now();
    const QString line =
        EventLinePrefix(now, address) +
        kLostOnBatteryEvent[ActionRow(settings.ShutdownAction)]
            .Pick(settings.Language)
            .arg(QString::number(settings.TimeAfterBattVLow, 'g', QLocale::FloatingPointShortest));
    eventDetector_->AddEventLine(line);
    Publish(QStringLiteral("countdown-started"), address, now, line);
  }
  UpdateProtection(address);
  NoteArmedCountdowns();
}

void MonitorCore::WriteFinished(const WriteOutcome& outcome) {
  LastWrite = outcome;
  emit WriteEnded(outcome);
}

void MonitorCore::UpdateProtection(int address) {
  if (!IsUpsAddress(address)) return;
  // ProtectionChanged is emitted only when the update reports a change.
  if (protection.Update(address, units[address], clock_->Now()))
    emit ProtectionChanged(address, protection.Unit(address).State);
}

// Compares each unit's armed and uncancelled countdowns with those of the last call, as bit sets
// indexed by the CountdownReason value. The cancelled array is indexed by that same value, so its
// order must follow the enum. Example: BatteryLow armed and not cancelled sets its bit in both
// sets; if it was absent before, it has started. When the user cancels it, it drops from running,
// so it is over, while its armed bit stays and no second start is reported.
void MonitorCore::NoteArmedCountdowns() {
  struct Armed {
    CountdownReason Reason;
    bool CountdownRecord::*Flag;
  };
  static constexpr std::array<Armed, 3> kArmed = {{
      {CountdownReason::PreAlarm, &CountdownRecord::PreAlarmArmed},
      {CountdownReason::BatteryLow, &CountdownRecord::BatteryLowArmed},
      {CountdownReason::LostOnBattery, &CountdownRecord::LostOnBatteryArmed},
  }};
  const std::array<bool, 3> cancelled = {dormancy.PreAlarmCancelled, dormancy.BatteryLowCancelled,
                                         dormancy.LostOnBatteryCancelled};
  for (int a = 1; a <= kMaxUps; ++a) {
    unsigned now = 0;
    unsigned running = 0;
    for (const Armed& k : kArmed) {
      if (!(dormancy.CountdownState[a].*k.Flag)) continue;
      const unsigned bit = 1u << static_cast<unsigned>(k.Reason);
      now |= bit;
      if (!cancelled[static_cast<std::size_t>(k.Reason)]) running |= bit;
    }
    const unsigned started = now & ~armedSeen_[a];
    // Ended, fired, or cancelled by the user: its warning has nothing more to say.
    const unsigned over = runningSeen_[a] & ~running;
    armedSeen_[a] = now;
    runningSeen_[a] = running;
    for (const Armed& k : kArmed) {
      const unsigned bit = 1u << static_cast<unsigned>(k.Reason);
      if (started & bit) {
        // Contact lost on battery has a line of its own, which ran the command already.
        if (k.Reason != CountdownReason::LostOnBattery) {
          const bool zh = settings.Language;
          const QDateTime when = clock_->Now();
          RunEventCommand(QStringLiteral("countdown-started"), a, when,
                          EventLinePrefix(when, a) +
                              kCountdownStartedText.Pick(zh).arg(
                                  kCountdownNames[static_cast<int>(k.Reason)].Pick(zh),
                                  kActionNouns[ActionRow(settings.ShutdownAction)].Pick(zh)));
        }
        emit CountdownStarted(a, k.Reason);
      }
      if (over & bit) emit CountdownOver(a, k.Reason);
    }
  }
}

// A Refused outcome also updates the stored reason why the action cannot be done.
void MonitorCore::HibernationNotDone(int address, const QDateTime& when,
                                     const HibernateOutcome& outcome) {
  // The line has no registry entry, so a language switch leaves it as written.
  const QString text = HibernationNotDoneText(outcome, settings.Language);
  const QString line = EventLinePrefix(when, address) + text;
  eventDetector_->AddEventLine(line);
  Publish(QStringLiteral("shutdown-failed"), address, when, line);
  if (outcome.Result == HibernateResult::Refused) CanHibernateAnswered(outcome);
  emit HibernationFailed(address, text);
}

void MonitorCore::HibernationRequested(int address, const QDateTime& when, PowerAction action) {
  const bool zh = settings.Language;
  AddProtectionLine(
      address, when, QStringLiteral("shutdown"),
      kHibernateCalledEvent.Pick(zh).arg(kActionVerbs[static_cast<int>(action)].Pick(zh)));
  NoteArmedCountdowns();
}

void MonitorCore::FallbackPowerOff(int address, const QDateTime& when,
                                   const HibernateOutcome& outcome) {
  const bool zh = settings.Language;
  const QString text =
      kFallbackPowerOffEvent.Pick(zh).arg(kActionNouns[static_cast<int>(outcome.Action)].Pick(zh));
  const QString line = EventLinePrefix(when, address) + text;
  eventDetector_->AddEventLine(line);
  Publish(QStringLiteral("shutdown-fallback"), address, when, line);
  emit PoweringOffInstead(address, text);
}

void MonitorCore::CountdownEnded(int address, CountdownReason reason, CountdownEnd why,
                                 const QDateTime& when) {
  const BiText* text = &kCountdownLeftBatteryEvent;
  switch (why) {
    case CountdownEnd::LeftBattery:
      break;
    case CountdownEnd::ContactBack:
      text = &kCountdownContactBackEvent;
      break;
    case CountdownEnd::UserCancelled:
      text = &kCountdownUserCancelledEvent;
      break;
    case CountdownEnd::SwitchedOff:
      // The switched-off texts are chosen by action row and take only the countdown name.
      text = &kCountdownSwitchedOffEvent[ActionRow(settings.ShutdownAction)];
      break;
    case CountdownEnd::Sleep:
      text = &kCountdownSleepEvent;
      break;
  }
  const bool zh = settings.Language;
  const QString name = kCountdownNames[static_cast<int>(reason)].Pick(zh);
  const QString noun = kActionNouns[ActionRow(settings.ShutdownAction)].Pick(zh);
  // The switched-off lines name the action in their own words.
  AddProtectionLine(
      address, when, QStringLiteral("countdown-cancelled"),
      why == CountdownEnd::SwitchedOff ? text->Pick(zh).arg(name) : text->Pick(zh).arg(name, noun));
}

void MonitorCore::BeforeCommandEnded(int address, const QDateTime& when, PowerAction action,
                                     const BeforeCommandOutcome& outcome) {
  AddProtectionLine(address, when, QStringLiteral("before-shutdown"),
                    BeforeCommandText(outcome, action, settings.Language));
}

void MonitorCore::GoingToSleep() {
  dormancySupervisor_->GoingToSleep();
  NoteArmedCountdowns();
  emit GoingToSleepNow();
}

// Addresses outside the UPS range are reported as 0.
void MonitorCore::Publish(const QString& event, int address, const QDateTime& time,
                          const QString& line) {
  emit EventLineAdded({IsUpsAddress(address) ? address : 0, time, event, line});
  RunEventCommand(event, address, time, line);
}

void MonitorCore::RunEventCommand(const QString& event, int address, const QDateTime& time,
                                  const QString& line) {
  // An empty command forgets the command it last saw, so setting the same command again later is
  // configured and checked anew.
  if (settings.EventCommand.trimmed().isEmpty()) {
    eventCommandSeen_.reset();
    return;
  }
  // The command is reconfigured and the settings file checked again only when the command, timeout
  // or language has changed. When only the timeout or language changed, told is true and a refusal
  // is not logged again.
  if (eventCommandSeen_ != settings.EventCommand ||
      eventTimeoutSeen_ != settings.EventCommandTimeout ||
      eventLanguageSeen_ != settings.Language) {
    const bool told = eventCommandSeen_ == settings.EventCommand;
    eventCommandSeen_ = settings.EventCommand;
    eventTimeoutSeen_ = settings.EventCommandTimeout;
    eventLanguageSeen_ = settings.Language;
    // Whoever can write the settings file could choose what runs here.
    const QString refusal = CommandRefusal(iniFile_, settings.Language);
    if (!refusal.isEmpty()) {
      eventCommands_.Configure(QString(), settings.EventCommandTimeout, settings.Language);
      if (!told) EventCommandFailed(refusal);
      return;
    }
    eventCommands_.Configure(settings.EventCommand, settings.EventCommandTimeout,
                             settings.Language);
  }
  EventCommandJob job;
  job.Event = event;
  job.Address = IsUpsAddress(address) ? address : 0;
  // The network name and status are asked only when their callbacks are set and the address is a
  // UPS.
  job.UpsName = NetworkUpsName && job.Address != 0 ? NetworkUpsName(job.Address) : QString();
  job.Status = NetworkUpsStatus && job.Address != 0 ? NetworkUpsStatus(job.Address) : QString();
  job.Text = line;
  job.Time = time;
  eventCommands_.Run(job);
}

void MonitorCore::AddCoreLine(int address, const QString& event, const QString& text) {
  const QDateTime now = clock_->Now();
  const QString line = IsUpsAddress(address) ? EventLinePrefix(now, address) + text
                                             : now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                                                   QStringLiteral("   ") + text;
  eventDetector_->AddEventLine(line);
  Publish(event, address, now, line);
}

void MonitorCore::EventCommandFailed(const QString& text) {
  // Its own failures run no command: a failing command would start itself again.
  const QDateTime now = clock_->Now();
  const QString line =
      now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral("   ") + text;
  eventDetector_->AddEventLine(line);
  emit EventLineAdded({0, now, QString(), line});
}

// The receive start times are reset to now, and a poll runs at once after the port restarts.
void MonitorCore::ResumedFromSleep() {
  // The computer did sleep: the deadlines and answers before it mean nothing now.
  dormancySupervisor_->Resumed();
  NoteArmedCountdowns();
  link_->Port().RestartPort();
  store.LastReceiveStart = clock_->Now();
  store.LastReceiveStartMs = clock_->MonotonicMilliseconds();
  link_->Poll().PollTick();
  emit Resumed();
}

}  // namespace tesmo
