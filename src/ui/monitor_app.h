#pragma once
// The one object that owns the monitor for a run: the process-wide records, the core
// subsystems and the windows that live for the whole run, wired together.

#include <memory>

#include <QObject>
#include <QString>

#include "config/settings.h"
#include "config/settings_file.h"
#include "config/settings_location.h"
#include "events/event_detector.h"
#include "events/record_file.h"
#include "link/communication_trace.h"
#include "link/delay.h"
#include "link/link_controller.h"
#include "link/serial_link.h"
#include "power/dormancy_state.h"
#include "power/dormancy_supervisor.h"
#include "power/power_control.h"
#include "state/clock.h"
#include "state/core_ports.h"
#include "state/display_state.h"
#include "state/ups_state_store.h"

namespace tesmo {

class AdminDialogs;
class CountdownNotices;
class DemoPlayer;
class LiveDisplay;
class TFrmComTrack;
class TFrmMain;
class TFrmSeekUps;

// Where the monitor keeps its files and which clock and power control it uses. Tests
// replace the clock and the power control; nothing else differs from a real run.
struct MonitorEnvironment {
  QString ExecutableDirectory;  // UpsIni.ini, Record/ and Demo.txt live here when writable
  QString UserDirectory;        // the fallback for a read-only program directory
  const Clock* ClockOverride = nullptr;
  std::unique_ptr<PowerControl> PowerOverride;
  EventPump* PumpOverride = nullptr;  // what Delay waits with; tests move a fake clock
  bool WatchResume = true;  // listen for wake-ups on the system bus
};

class MonitorApp final : public QObject,
                         public StatusEventSink,
                         public ScanView,
                         public HibernationReport,
                         public ResumeListener,
                         public SettingsReport {
  Q_OBJECT
 public:
  explicit MonitorApp(MonitorEnvironment environment);
  ~MonitorApp() override;

  // Shows the main window; its first showing opens the port and starts polling.
  void Show();

  // The process-wide records.
  Settings settings;
  UpsStateStore store;
  DisplayState display;
  EventState events;
  DormancyState dormancy;
  SettingsPaths paths;
  SettingsFile& IniFile() { return *settingsFile_; }

  const tesmo::Clock& TimeSource() const { return *clock_; }
  TFrmMain& MainWindow() { return *frmMain_; }
  LiveDisplay& Display();
  LinkController& Link() { return *link_; }
  EventDetector& Events() { return *eventDetector_; }
  CommunicationTrace& Trace() { return trace_; }
  TFrmComTrack& ComTrack() { return *frmComTrack_; }
  TFrmSeekUps& SeekUps() { return *frmSeekUps_; }
  CountdownNotices& Notices() { return *notices_; }
  DemoPlayer& Demo() { return *demo_; }
  SerialLink& Line() { return line_; }
  AdminDialogs& Admin() { return *admin_; }
  QString ExecutableDirectory() const { return executableDirectory_; }

  // Menu commands and their counterparts.
  void SwitchLanguage(bool chinese);
  void OpenSoftwareParameters();
  void OpenLog();
  void OpenAbout();
  void ShowTrace();
  void OpenHelp();
  // The exit confirmed: timers stopped, port closed.
  void Shutdown();

 private:
  // StatusEventSink
  void DetectStatusEvents() override;
  bool AlarmBurstHeld(int address) const override;
  // ScanView
  void ShowScanWindow(const QString& caption) override;
  void SetScanProgress(int position, const QString& text) override;
  void CloseScanWindow() override;
  // HibernationReport
  void HibernationNotDone(int address, const QDateTime& when,
                          const HibernateOutcome& outcome) override;
  // ResumeListener: the PC woke up; reopen the port and poll at once.
  void ResumedFromSleep() override;
  // SettingsReport: lines of the event list; a failing file is also shown in the status bar.
  void SettingsFileFailed(const QString& text) override;
  void SettingReplaced(const QString& text) override;

  void OnCreate();

  QString executableDirectory_;
  SystemClock systemClock_;
  const tesmo::Clock* clock_ = nullptr;
  QtEventPump qtPump_;
  EventPump* pump_ = &qtPump_;
  SerialLink line_;
  CommunicationTrace trace_{store};
  RecordFile records_{settings};
  std::unique_ptr<SettingsFile> settingsFile_;
  std::unique_ptr<PowerControl> power_;

  // Windows first (the core reports to them), then the core.
  TFrmMain* frmMain_ = nullptr;
  TFrmComTrack* frmComTrack_ = nullptr;
  TFrmSeekUps* frmSeekUps_ = nullptr;
  std::unique_ptr<CountdownNotices> notices_;
  std::unique_ptr<EventDetector> eventDetector_;
  std::unique_ptr<DormancySupervisor> dormancySupervisor_;
  std::unique_ptr<LinkController> link_;
  std::unique_ptr<DemoPlayer> demo_;
  std::unique_ptr<AdminDialogs> admin_;
};

}  // namespace tesmo
