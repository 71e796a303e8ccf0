#pragma once
// The one object that owns the monitor for a run: the process-wide records, the core
// subsystems and the windows that live for the whole run, wired together.

#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include "client/nut_client.h"
#include "config/secret_store.h"
#include "config/settings.h"
#include "config/settings_location.h"
#include "config/windows/source_choice.h"
#include "core/monitor_core.h"
#include "events/event_detector.h"
#include "link/communication_trace.h"
#include "link/delay.h"
#include "link/link_controller.h"
#include "link/serial_link.h"
#include "net/monitor_net_backend.h"
#include "net/net_hibernation_gate.h"
#include "net/net_settings.h"
#include "net/net_ups_server.h"
#include "power/dormancy_state.h"
#include "power/power_control.h"
#include "state/clock.h"
#include "state/display_state.h"
#include "state/ups_state_store.h"
#include "ui/desktop_notifier.h"

namespace tesmo {

class ServiceLogCopy;
class AdminDialogs;
class CountdownNotices;
class NetworkSource;
class DemoPlayer;
class ProtectionAlerts;
class ProtectionTray;
class LiveDisplay;
class TraceWindow;
class MainWindow;
class ScanProgressWindow;

// Where the monitor keeps its files and which clock and power control it uses. Tests
// replace the clock and the power control; nothing else differs from a real run.
struct MonitorEnvironment {
  QString ExecutableDirectory;  // UpsIni.ini, Record/ and Demo.txt live here when writable
  QString UserDirectory;        // the fallback for a read-only program directory
  const Clock* ClockOverride = nullptr;
  std::unique_ptr<PowerControl> PowerOverride;
  EventPump* PumpOverride = nullptr;  // what Delay waits with; tests move a fake clock
  // Where protection changes are told outside the window; tests record them. Without
  // one, the desktop's notification service (or the tray's balloons).
  std::unique_ptr<DesktopNotifier> NotifierOverride;
  // Where the password of a network server's account is kept; the desktop's secret store
  // otherwise. Tests use a fake: none may depend on a running keyring.
  std::unique_ptr<SecretStore> SecretsOverride;
  // Watch a network UPS server instead of this computer's serial line (client mode): the
  // window never opens the port, never acts on this computer and never serves its own.
  std::optional<NutClientOptions> Client;
};

class MonitorApp final : public QObject, public ScanView {
  Q_OBJECT
 public:
  explicit MonitorApp(MonitorEnvironment environment);
  ~MonitorApp() override;

  // Shows the main window; its first showing opens the port and starts polling.
  void Show();

  MonitorCore& Core() { return core_; }
  // What the views read: the core, or in client mode the network source.
  MonitorSource& Source();
  bool ClientMode() const { return netSource_ != nullptr; }
  NetworkSource* Network() { return netSource_.get(); }
  // The first showing: the port opened and polled, or the server watched.
  void StartMonitoring();

 private:
  SettingsPaths paths_;
  // What the core draws on the module page (mode picture, online LEDs), kept off the
  // screen while the demo plays there; before the core, which reports to it.
  std::unique_ptr<MonitorView> coreMonitor_;
  MonitorCore core_;
  // Client mode only; before the windows, which read it.
  std::unique_ptr<NetworkSource> netSource_;
  std::optional<NutClientOptions> clientOptions_;

 public:
  // The process-wide records, owned by the core.
  Settings& settings = core_.settings;
  UpsStateStore& store = core_.store;
  DisplayState& display = core_.display;
  EventState& events = core_.events;
  DormancyState& dormancy = core_.dormancy;
  const SettingsPaths& paths = paths_;

  const tesmo::Clock& TimeSource() const { return core_.TimeSource(); }
  MainWindow& Window() { return *mainWindow_; }
  LiveDisplay& Display();
  LinkController& Link() { return core_.Link(); }
  EventDetector& Events() { return core_.Events(); }
  CommunicationTrace& Trace() { return core_.Trace(); }
  TraceWindow& ComTrack() { return *frmComTrack_; }
  ScanProgressWindow& SeekUps() { return *frmSeekUps_; }
  CountdownNotices& Notices() { return *notices_; }
  DemoPlayer& Demo() { return *demo_; }
  SerialLine& Line() { return core_.Line(); }
  AdminDialogs& Admin() { return *admin_; }
  QString ExecutableDirectory() const { return executableDirectory_; }

  // Menu commands and their counterparts.
  void SwitchLanguage(bool chinese);
  void OpenSoftwareParameters();
  void OpenNetworkServer();
  NetUpsServer& NetServer() { return *netServer_; }
  // Setting > "UPS source", and the offer to watch the service holding the port.
  SourceChoice& Choice() { return *source_; }
  void OpenLog();
  void OpenAbout();
  void ShowTrace();
  void OpenHelp();
  // The exit confirmed: timers stopped, port closed.
  void Shutdown();

  // The protection line and the tray as the core has them now.
  void RefreshProtection();
  // The tray icon; nullptr when the settings turn it off.
  ProtectionTray* Tray() { return tray_.get(); }
  // Whether the desktop shows tray icons (QSystemTrayIcon::isSystemTrayAvailable unless a
  // test says otherwise). With the icon there, closing the window hides it to the tray.
  void SetTrayAvailable(std::function<bool()> available) { trayAvailable_ = std::move(available); }

 private:
  // ScanView
  void ShowScanWindow(const QString& caption) override;
  void SetScanProgress(int position, const QString& text) override;
  void CloseScanWindow() override;

  void OnCreate();
  // Client mode: the window follows the network source.
  void FollowNetworkSource();
  // The account's password from the session or the secret store, for shutdown.stop.
  void ReadClientPassword();
  // The log window on a copy of the watched tesmod's event log.
  void OpenServiceLog();
  void NetworkUnitChanged(int address);
  // The server's countdown of that unit in the notices.
  void ShowServerCountdown(int address);
  // Administration acts on this computer's UPS only.
  void DisableAdministration();
  // The tray icon (when the settings want it) and the notifications of protection changes.
  void StartProtectionWarnings();
  // The "UPS source" dialog, and a port held by another program: retried every 10 s, told,
  // and the service on this computer offered instead.
  void StartSourceChoice(std::unique_ptr<SecretStore> secrets);
  // Serves the network UPS protocol as [Network] says (off while Listen is empty); the
  // messages are for the user.
  QList<QString> StartNetworkServer(const NetworkSettings& network);

  QString executableDirectory_;
  // Windows first (the core reports to them), then what builds on the core.
  MainWindow* mainWindow_ = nullptr;
  TraceWindow* frmComTrack_ = nullptr;
  ScanProgressWindow* frmSeekUps_ = nullptr;
  std::unique_ptr<CountdownNotices> notices_;
  std::unique_ptr<DemoPlayer> demo_;
  std::unique_ptr<AdminDialogs> admin_;
  // The backend outlives the server, whose shutdown waits may call back through it.
  std::unique_ptr<MonitorNetBackend> netBackend_;
  std::unique_ptr<NetUpsServer> netServer_;
  std::unique_ptr<NetHibernationGate> netGate_;
  NetworkSettings network_;
  // After the core: they follow its signals.
  std::unique_ptr<ProtectionTray> tray_;
  std::unique_ptr<DesktopNotifier> notifier_;
  std::unique_ptr<ProtectionAlerts> alerts_;
  std::unique_ptr<SourceChoice> source_;
  // The copy of a watched tesmod's event log for the log window, and its reading.
  std::unique_ptr<QTemporaryDir> serviceLog_;
  ServiceLogCopy* serviceLogCopy_ = nullptr;
  std::function<bool()> trayAvailable_;
  // The notice that closing only hid the window comes once per run.
  bool toldHiddenToTray_ = false;
};

}  // namespace tesmo
