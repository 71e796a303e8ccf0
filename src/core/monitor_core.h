#pragma once
// The monitor without a screen: settings, the state store and the per-unit snapshots, the
// serial link and its poll cycle, event detection and the record file, power protection.
// After each accepted answer it takes the answer in (unit state, events, snapshot) and only
// then tells its views, so the desktop program and the service run the same rules and
// write the same records.

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QTimer>

#include "config/settings.h"
#include "config/settings_file.h"
#include "core/before_action_runner.h"
#include "core/core_views.h"
#include "core/monitor_source.h"
#include "core/protection_state.h"
#include "core/self_test_schedule.h"
#include "events/event_command.h"
#include "events/event_detector.h"
#include "events/record_file.h"
#include "link/communication_trace.h"
#include "link/delay.h"
#include "link/link_controller.h"
#include "link/serial_link.h"
#include "power/dormancy_state.h"
#include "power/dormancy_supervisor.h"
#include "power/power_control.h"
#include "protocol/response_dispatch.h"
#include "state/clock.h"
#include "state/core_ports.h"
#include "state/display_state.h"
#include "state/unit_snapshot.h"
#include "state/ups_state_store.h"

namespace tesmo {

// Where the core keeps its files and which clock, pump, power control and serial line it
// uses. Tests replace the clock, the pump, the power control and the line; nothing else
// differs from a real run.
struct CoreEnvironment {
  QString IniFile;       // the settings file
  QString LogDirectory;  // holds Record.dat; ends with '/'
  const Clock* ClockOverride = nullptr;
  std::unique_ptr<PowerControl> PowerOverride;
  EventPump* PumpOverride = nullptr;
  // The serial port otherwise.
  std::unique_ptr<SerialLine> LineOverride;
};

// An event line as the event list got it (see monitor_source.h).
using CoreEventLine = SourceEventLine;

class MonitorCore final : public QObject,
                          public MachineTypeSource,
                          public HibernationReport,
                          public ResumeListener,
                          public MonitorSource,
                          public RequestAsker,
                          private DisplaySink,
                          private CommunicationEvents,
                          private WriteOutcomeSink,
                          private SettingsReport {
  Q_OBJECT
 public:
  explicit MonitorCore(CoreEnvironment environment);
  ~MonitorCore() override;
  MonitorCore(const MonitorCore&) = delete;
  MonitorCore& operator=(const MonitorCore&) = delete;

  // Builds the parts that report to views. Call once, before anything else runs.
  void Attach(const CoreViews& views);

  // Reads the settings file into settings (missing keys are written with their defaults)
  // and sets the record directory. False when the file could not be read or the missing
  // keys could not be written. Values replaced by their defaults become lines of the event
  // list; a failing file is told there and in the status bar, once per run.
  bool LoadSettings();
  // Every later write of the settings file goes through here, so its failures are told
  // under the same once-per-run rule.
  SettingsFile& IniSettings() { return settingsFile_; }
  // Opens the port named in the settings (a failure is told through the prompts), waits
  // 100 ms, starts counting the silence and starts the link supervisor. True when open.
  bool StartPolling();
  // Timers stopped, port closed. The record file needs no closing: every append is whole.
  void Stop();

  // The process-wide records.
  Settings settings;
  UpsStateStore store;
  DisplayState display;
  EventState events;
  DormancyState dormancy;
  UnitSnapshots units;
  ProtectionTracker protection;

  const QString& IniFile() const { return iniFile_; }
  const tesmo::Clock& TimeSource() const { return *clock_; }
  EventPump& Pump() { return *pump_; }
  SerialLine& Line() { return *line_; }
  CommunicationTrace& Trace() { return trace_; }
  RecordFile& Records() { return records_; }
  PowerControl& Power() { return *power_; }
  LinkController& Link() { return *link_; }
  EventDetector& Events() { return *eventDetector_; }
  DormancySupervisor& Dormancy() { return *dormancySupervisor_; }
  const DormancySupervisor& Dormancy() const { return *dormancySupervisor_; }
  SelfTestSchedule& SelfTests() { return *selfTests_; }

  // The link supervisor (1000 ms, started by StartPolling) and the scan supervisor
  // (1000 ms, running from Attach).
  QTimer LinkTimer;
  QTimer ScanTimer;
  // Runs the armed countdowns on the clock (1000 ms, started by StartPolling), so they end
  // on time while their UPS is silent.
  QTimer CountdownTimer;
  // Looks each minute whether a scheduled battery test is due (started by StartPolling).
  QTimer SelfTestTimer;

  // The snapshot of a unit (1..4), or nullptr for any other address.
  const UnitSnapshot* Unit(int address) const;
  // True when the unit's last status answer has missed more than two status rounds.
  bool StatusIsOld(int address) const;

  // How the last write request (control, rating, calibration, machine type) ended.
  std::optional<WriteOutcome> LastWrite;

  // What the user's event command learns of a unit besides its line: its name on the
  // network server and its status words there. Set by the program that serves them.
  std::function<QString(int address)> NetworkUpsName;
  std::function<QString(int address)> NetworkUpsStatus;
  // Starts the event command of the settings for one event line; nothing without one.
  void RunEventCommand(const QString& event, int address, const QDateTime& time,
                       const QString& line);
  const EventCommandRunner& EventCommands() const { return eventCommands_; }

 signals:
  // A unit's protection changed (after its answer has been taken in completely).
  void ProtectionChanged(int address, tesmo::Protection state);
  // The computer woke up from hibernation or sleep; whatever was under way before is over.
  void Resumed();
  // A countdown to hibernation began for that unit (once per arming, not per answer).
  void CountdownStarted(int address, tesmo::CountdownReason reason);
  // That countdown is over: ended, cancelled by the user, or fired.
  void CountdownOver(int address, tesmo::CountdownReason reason);
  // The computer is about to sleep: waits for other machines are called off.
  void GoingToSleepNow();
  // Hibernate was asked for a unit and the system refused or failed; text says why.
  void HibernationFailed(int address, const QString& text);
  // The shutdown action was refused or failed and the computer is being powered off
  // instead; text says so.
  void PoweringOffInstead(int address, const QString& text);
  // CanHibernate answered differently from before (see CannotHibernateReason).
  void HibernationAvailabilityChanged();
  // A write request ended. Emitted from inside the poll cycle or the dispatcher: whoever
  // shows a window for it should do so from a queued connection.
  void WriteEnded(tesmo::WriteOutcome outcome);
  // A line was added to the event list (every line but the demo's).
  void EventLineAdded(const tesmo::CoreEventLine& line);

 public:
  // MachineTypeSource
  int MachineType(int address) const override {
    return IsUpsAddress(address) ? display.MachineType[address] : kMachineTypeSingle;
  }
  // HibernationReport
  void HibernationNotDone(int address, const QDateTime& when,
                          const HibernateOutcome& outcome) override;
  void HibernationRequested(int address, const QDateTime& when, PowerAction action) override;
  void FallbackPowerOff(int address, const QDateTime& when,
                        const HibernateOutcome& outcome) override;
  void CountdownEnded(int address, CountdownReason reason, CountdownEnd why,
                      const QDateTime& when) override;
  void BeforeCommandEnded(int address, const QDateTime& when, PowerAction action,
                          const BeforeCommandOutcome& outcome) override;
  // ResumeListener: the computer is going to sleep; every countdown ends.
  void GoingToSleep() override;
  // ResumeListener: the computer woke up; drop the countdowns, reopen the port and poll
  // at once.
  void ResumedFromSleep() override;

  // What CountdownTimer does every second: the countdowns against the clock, and
  // CanHibernate asked when protection has just been switched on.
  void CountdownTick();

  // Asks the system whether it would carry out the shutdown action (at start, whenever
  // protection is switched on and whenever the action changes); the answer reaches the notices, the
  // event list and HibernationAvailabilityChanged.
  void CheckHibernation();
  // A countdown of that unit runs (armed and not cancelled), as last told.
  bool CountdownRunning(int address) const {
    return IsUpsAddress(address) && runningSeen_[address] != 0;
  }
  // Empty while the computer can hibernate, as last asked; else the system's answer.
  QString CannotHibernateReason() const;

  // RequestAsker: a request for the poll cycle's next free tick (dialogs, network server).
  void Ask(RequestKind kind, const RequestPayload& payload) override;
  // Asked for and not yet sent, or on the line and not yet answered.
  bool RequestOutstanding(RequestKind kind) const;

  // What the network server was asked to do by other machines, or does itself: each an
  // event line.
  void NetworkFsd(int address, const QString& who);
  void NetworkCommand(int address, const QString& command, const QString& who);
  void WaitingForNetworkClients(int address, int clients, int seconds);

  // MonitorSource: the local units (monitor_core_source.cpp).
  SourceSignals& Signals() override { return sourceSignals_; }
  const UnitSnapshot* SnapshotOf(int address) const override { return Unit(address); }
  bool ValuesOld(int address) const override { return StatusIsOld(address); }
  std::int64_t ValuesAgeSeconds(int address) const override;
  std::uint8_t UnitMachineType(int address) const override;
  bool AlarmListHeldBack(int address) const override;
  QString UnitName(int address) const override;
  Protection UnitProtection(int address) const override;
  Protection LineProtection() const override { return protection.Line(units); }
  QDateTime ProtectionSince(int address) const override { return protection.Unit(address).Since; }
  OwnAction ThisComputer() const override;
  std::optional<SourceCountdown> Countdown(int address) const override;
  bool CanCancelCountdown(bool chinese, QString* whyNot) const override;
  bool CancelCountdown(int address) override;
  int MainUps() const override { return store.Selector.Address(); }
  void SelectMainUps(int address) override;
  SourceLink LinkState() const override { return SourceLink::Local; }
  QString LinkText(bool) const override { return {}; }
  bool CanAdminister(bool chinese, QString* whyNot) const override;
  QString CannotActReason(bool) const override { return CannotHibernateReason(); }

 private:
  SourceSignals sourceSignals_;
  // DisplaySink: after every accepted answer.
  void DisplayResponse() override;
  // CommunicationEvents: reachability changes go through the snapshots to the events.
  void CommunicationEstablished(int address) override;
  void CommunicationLost(int address) override;
  // WriteOutcomeSink
  void WriteFinished(const WriteOutcome& outcome) override;
  // SettingsReport
  void SettingsFileFailed(const QString& text) override;
  void SettingReplaced(const QString& text) override;

  void TakeStatus(int address);
  void TakeMachineInfo(int address);
  void ChooseMainUpsIfNone();
  void UpdateProtection(int address);
  // Tells of every countdown armed, and every one over, since the last look.
  void NoteArmedCountdowns();
  void CanHibernateAnswered(const HibernateOutcome& outcome);
  // A protection line and the event command with its key (address 0: no unit).
  void AddProtectionLine(int address, const QDateTime& when, const QString& event,
                         const QString& text);

  QString iniFile_;
  QString logDirectory_;
  SystemClock systemClock_;
  const tesmo::Clock* clock_ = nullptr;
  QtEventPump qtPump_;
  EventPump* pump_ = &qtPump_;
  std::unique_ptr<SerialLine> line_;
  CommunicationTrace trace_{store};
  RecordFile records_{settings};
  std::unique_ptr<PowerControl> power_;
  std::optional<CoreViews> views_;
  std::unique_ptr<EventDetector> eventDetector_;
  std::unique_ptr<DormancySupervisor> dormancySupervisor_;
  std::unique_ptr<LinkController> link_;
  std::unique_ptr<SelfTestSchedule> selfTests_;
  // The command before the shutdown action; refused like the event command.
  BeforeActionRunner beforeCommand_{iniFile_};
  SettingsFile settingsFile_{iniFile_, settings, *this};
  // The event command as last configured, so a changed setting takes effect at the next event.
  EventCommandRunner eventCommands_{[this](const QString& text) { EventCommandFailed(text); }};
  std::optional<QString> eventCommandSeen_;
  std::int32_t eventTimeoutSeen_ = 0;
  bool eventLanguageSeen_ = false;
  void EventCommandFailed(const QString& text);
  // A line just added to the event list: told to EventLineAdded and to the event command.
  void Publish(const QString& event, int address, const QDateTime& time, const QString& line);
  // An event line of the core's own, with its key for the event command (address 0: none).
  void AddCoreLine(int address, const QString& event, const QString& text);
  // The countdowns seen armed, per unit: bit n = CountdownReason n.
  PerUps<unsigned> armedSeen_{};
  // The same, of those not cancelled by the user.
  PerUps<unsigned> runningSeen_{};
  // Protection as last seen by the countdown timer, to ask CanHibernate when it comes on.
  bool protectionOn_ = false;
  // The shutdown action that CanAct was last asked about.
  QString checkedAction_;
  // Lets a late answer of the power control find out that the core is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tesmo
