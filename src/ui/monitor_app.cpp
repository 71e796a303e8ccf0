/*
 * Ties the desktop monitor together. MonitorApp builds the main window and attaches it and its
 * helpers to the MonitorCore as the core's views. It reads the units either from the core's own
 * link or, in client mode, from a NetworkSource that watches a server; Source() returns whichever
 * one is in use. Protection state from that source reaches the protection bar and the tray through
 * RefreshProtection, which the core and network signals call. The constructor's order matters: the
 * window and notices exist before the core is attached, and the network server exists before the
 * hibernation gate. The destructor clears the listeners that point back into the app before
 * releasing its parts.
 */
#include "ui/monitor_app.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QUrl>

#include <QMenu>
#include <QPlainTextEdit>

#include "admin/windows/admin_dialogs.h"
#include "admin/windows/control_message_box.h"
#include "client/network_source.h"
#include "client/service_log_copy.h"
#include "client/source_options.h"
#include "config/autostart.h"
#include "config/interface_setting.h"
#include "config/settings_file.h"
#include "config/source_setting.h"
#include "config/windows/keychain_secret_store.h"
#include "config/windows/software_parameters_dialog.h"
#include "events/event_line_registry.h"
#include "events/event_texts.h"
#include "events/record_file.h"
#include "events/windows/log_window.h"
#include "link/serial_link.h"
#include "link/windows/scan_progress_window.h"
#include "link/windows/trace_window.h"
#include "power/windows/countdown_notices.h"
#include "ui/about_dialog.h"
#include "ui/demo_player.h"
#include "ui/desktop_identity.h"
#include "ui/desktop_notifier.h"
#include "ui/live_display.h"
#include "ui/main_window.h"
#include "ui/message_dialog.h"
#include "ui/network_server_dialog.h"
#include "ui/protection_alerts.h"
#include "ui/protection_line.h"
#include "ui/protection_tray.h"
#include "ui/question_dialog.h"

namespace tesmo {

namespace {

// The notices in client mode: the countdown runs on the server, for its computer.
constexpr BiText kServerCountdownText{
    "服务器 %1 的计算机将在 %3 秒后关机（%2）；本机不受影响",
    "The computer of the server %1 shuts down in %3 s (%2); this computer is not affected"};
// The texts of OpenServiceLog: %1 is the server's address text and %2 the reading error.
constexpr BiText kReadingServiceLog{"正在读取 UPS 服务器 %1 的事件日志…",
                                    "Reading the event log of the UPS server %1…"};
constexpr BiText kNoServiceLog{"UPS 服务器 %1 没有本窗口能读取的事件日志。",
                               "The UPS server %1 keeps no event log this window can read."};
constexpr BiText kServiceLogFailed{"无法读取 UPS 服务器 %1 的事件日志: %2",
                                   "The event log of the UPS server %1 could not be read: %2"};
constexpr BiText kServiceLogClear{"此日志属于 UPS 服务器, 不能在此清除。",
                                  "This log belongs to the UPS server; it cannot be cleared here."};
// The path of the settings file is appended after this text.
constexpr BiText kCannotWriteSettings{"无法保存设置文件 ", "Cannot write the settings file "};
// Said once per run, when closing the window first hides it to the tray.
constexpr BiText kHiddenToTraySummary{
    "窗口已隐藏到托盘, 监控继续进行; 退出请用托盘图标菜单中的“退出”",
    "Monitoring goes on in the tray; to quit, choose \"Quit\" in the tray icon's menu"};

// What saving the software parameters does beyond the settings record.
class SoftParaActionsImpl final : public SoftwareParametersActions {
 public:
  explicit SoftParaActionsImpl(MonitorApp& app) : app_(app) {}
  // Returns nothing on success. Otherwise it returns the text to show: the link's open-failure
  // reason, or just the configured port name when the link gives no reason.
  std::optional<QString> ReopenPort(const QString&, int) override {
    if (app_.Link().ApplyPortSettings()) return std::nullopt;
    // The reason already names the device; without one, the device is named alone.
    const QString reason = app_.Link().LastOpenFailureText();
    return reason.isEmpty() ? app_.settings.ComName : reason;
  }
  void ApplyInterfaceSetting(int value) override {
    tesmo::ApplyInterfaceSetting(value, app_.Admin().RatedDialogOpen(), app_.Window());
  }
  // Follows the same convention: nothing on success, else the settings file's last error as text.
  // This relies on LastError being set whenever the save fails.
  std::optional<QString> WriteSoftParameters() override {
    SettingsFile& ini = app_.Core().IniSettings();
    if (ini.SaveSoftwareParameters()) return std::nullopt;
    return SettingsFileErrorText(*ini.LastError(), app_.settings.Language);
  }
  void UpdateAutostart() override {
    // Brings the autostart entry for this executable in line with SelfStartUp.
    UpdateAutostartEntry(app_.settings.SelfStartUp, QCoreApplication::applicationFilePath());
  }
  void ShowMessage(const QString& text) override { app_.Window().ShowOkMessage(text); }

 private:
  MonitorApp& app_;
};

// The core's drawing on the module page. While the demo plays the page is the demo's: the
// real mode and LEDs stay in the store and come back when the demo ends.
class DemoAwareMonitorView final : public MonitorView {
 public:
  DemoAwareMonitorView(MonitorView& display, const UpsStateStore& store)
      : display_(display), store_(store) {}
  // While the demo is active the call is dropped, not queued.
  void ShowModeIndicator(int runState) override {
    if (!store_.DemoActive) display_.ShowModeIndicator(runState);
  }
  void SetOnlineLed(int address, bool lit) override {
    if (!store_.DemoActive) display_.SetOnlineLed(address, lit);
  }
  // Not gated: the communication LED keeps showing the real link even while the demo plays.
  void SetCommunicationLed(bool on) override { display_.SetCommunicationLed(on); }

 private:
  MonitorView& display_;
  const UpsStateStore& store_;
};

}  // namespace

namespace {

// The unit the protection line speaks of: the main UPS, unless another unit's load is in
// danger (on battery, battery low, not protected) and worse off than the main UPS's: a
// countdown for that unit must not run under a green line.
int ProtectionLineUnit(const MonitorSource& source, int mainAddress) {
  // Example: main UPS 1 and unit 3 is the worst, on battery. If unit 1's severity is lower than
  // unit 3's, the line speaks of unit 3. If unit 1 is as bad or worse, unit 1 is kept, so ties go
  // to the main UPS.
  const int worst = WorstUnit(source);
  // A worst unit of 0 is treated as no unit standing out.
  if (worst == 0 || worst == mainAddress) return mainAddress;
  const int worstSeverity = Severity(source.UnitProtection(worst));
  if (worstSeverity < Severity(Protection::OnBattery)) return mainAddress;
  // A main address that fails IsUpsAddress never wins this comparison, so the worse unit is shown
  // instead.
  if (IsUpsAddress(mainAddress) && Severity(source.UnitProtection(mainAddress)) >= worstSeverity)
    return mainAddress;
  return worst;
}

// Client mode: the server protects its own computer; this one is never acted on, and the
// system's sleep signals are not followed (no port to reopen).
class ClientModePowerControl final : public PowerControl {
 public:
  void Act(PowerAction action, Completion done) override {
    // Completes at once with Refused and a reason text, so whatever waits on the action is told
    // immediately.
    done({HibernateResult::Refused, QStringLiteral("client mode"), action});
  }
};

// This runs inside the constructor's initializer list and may fill environment.Client and
// environment.PowerOverride. netSource_ and clientOptions_ also read environment.Client, so they
// see a client chosen here only if core_ is initialised before them.
CoreEnvironment CoreEnvironmentOf(const SettingsPaths& paths, MonitorEnvironment& environment) {
  CoreEnvironment core;
  // Without --connect the "UPS source" setting says whether this window watches a server
  // (its problems are told once the language is known).
  if (!environment.Client) {
    // The language is passed as false and no problem list is given, since settings are not loaded
    // yet. OnCreate reads the setting again with the real language to collect its problems.
    const SourceSetting source = ReadSourceSetting(paths.IniFile, false);
    if (source.Network) environment.Client = NutClientOptionsFrom(source);
  }
  // A power override given by the caller wins; otherwise client mode gets the control that refuses
  // every action.
  if (environment.Client && !environment.PowerOverride)
    environment.PowerOverride = std::make_unique<ClientModePowerControl>();
  core.IniFile = paths.IniFile;
  core.LogDirectory = paths.LogDirectory;
  core.ClockOverride = environment.ClockOverride;
  // environment.PowerOverride is empty after this move.
  core.PowerOverride = std::move(environment.PowerOverride);
  core.PumpOverride = environment.PumpOverride;
  return core;
}

}  // namespace

MonitorApp::MonitorApp(MonitorEnvironment environment)
    : paths_(ChooseSettingsPaths(environment.ExecutableDirectory, environment.UserDirectory)),
      core_(CoreEnvironmentOf(paths_, environment)),
      netSource_(environment.Client ? std::make_unique<NetworkSource>(*environment.Client)
                                    : nullptr),
      clientOptions_(environment.Client),
      executableDirectory_(environment.ExecutableDirectory),
      notifier_(std::move(environment.NotifierOverride)) {
  ApplyDesktopIdentity();
  mainWindow_ = new MainWindow(*this);
  // The destructor deletes the window itself, so closing the window must not delete it.
  mainWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
  notices_ = std::make_unique<CountdownNotices>(settings, dormancy, mainWindow_);
  // The core draws the mode indicator and online LEDs through this filter, so a playing demo is
  // not overwritten.
  coreMonitor_ = std::make_unique<DemoAwareMonitorView>(Display(), store);
  // The main window fills several of the view roles. notices_ and coreMonitor_ must already exist
  // at this point.
  core_.Attach(CoreViews{*mainWindow_, *coreMonitor_, *this, *mainWindow_, *mainWindow_, *notices_,
                         *mainWindow_, Display()});

  frmComTrack_ = new TraceWindow(core_.Trace(), settings, mainWindow_);
  frmSeekUps_ = new ScanProgressWindow(settings, mainWindow_);
  DemoHooks hooks{
      [this](std::uint32_t ms) { Link().Delay(ms); },
      [this](bool on) { on ? mainWindow_->DemoTimer.start() : mainWindow_->DemoTimer.stop(); },
      [this](const QString& text) { mainWindow_->ShowOkMessage(text); },
      [this] {
        mainWindow_->ShowMainUpsChoice();
        RefreshProtection();  // the line and the tray carry the demo mark while it plays
      },
  };
  demo_ =
      std::make_unique<DemoPlayer>(store, settings, core_.TimeSource(), mainWindow_->ui, Display(),
                                   Events(), events, executableDirectory_, std::move(hooks));
  // The self-test time is saved through the core's settings file; the lambda returns whatever
  // SaveSelfTestTime returns.
  admin_ = std::make_unique<AdminDialogs>(
      store, core_, display, settings, core_.TimeSource(), *mainWindow_->MessageWindow,
      *mainWindow_->QuestionWindow,
      [this](std::int32_t seconds) { return core_.IniSettings().SaveSelfTestTime(seconds); },
      mainWindow_);
  admin_->SetStatusLine([this](const QString& text) { mainWindow_->ShowStatusMessage(text); });
  // Queued: the outcome is found inside the poll cycle, and telling it may open the OK box.
  connect(
      &core_, &MonitorCore::WriteEnded, mainWindow_,
      [this](const WriteOutcome& outcome) { admin_->WriteFinished(outcome); },
      Qt::QueuedConnection);
  // Both the display and the link dispatcher hand their answers for administration to admin_.
  Display().SetAdminSink(admin_.get());
  Link().Dispatcher().SetAdminSink(admin_.get());
  netBackend_ = std::make_unique<MonitorNetBackend>(core_);
  netServer_ = std::make_unique<NetUpsServer>(*netBackend_);
  // Other machines on the UPS shut down first; this one hibernates after them.
  netGate_ = std::make_unique<NetHibernationGate>(*netServer_);
  // The core's dormancy consults netGate_ before hibernating; the destructor clears this link
  // first.
  core_.Dormancy().SetHibernationGate(netGate_.get());
  ShareNetworkNames(core_, *netServer_, network_);
  // After a resume the network server resumes too, and just before sleep it cancels its shutdown
  // waits.
  connect(&core_, &MonitorCore::Resumed, netServer_.get(), &NetUpsServer::Resume);
  connect(&core_, &MonitorCore::GoingToSleepNow, netServer_.get(),
          &NetUpsServer::CancelShutdownWaits);
  // What other machines make this monitor do, and its own forced shutdowns, are told.
  connect(netServer_.get(), &NetUpsServer::fsdLatched, &core_, &MonitorCore::NetworkFsd);
  connect(netServer_.get(), &NetUpsServer::commandAccepted, &core_, &MonitorCore::NetworkCommand);
  connect(netServer_.get(), &NetUpsServer::shutdownWaitStarted, &core_,
          &MonitorCore::WaitingForNetworkClients);
  // source_ and the busy-port listener are set up before OnCreate loads the settings and starts
  // the timers.
  StartSourceChoice(std::move(environment.SecretsOverride));
  OnCreate();
  // Client mode only. Both steps read settings.Language, which OnCreate has loaded by this point.
  if (netSource_) {
    FollowNetworkSource();
    ReadClientPassword();
  }
}

void MonitorApp::ReadClientPassword() {
  const NutClientOptions& options = *clientOptions_;
  // A password given with --connect, or no account: nothing to look up.
  if (options.User.isEmpty() || !options.Password.isEmpty()) return;
  ReadAccountPassword(
      options.User, options.Host, options.Port, TakeSessionPassword(), source_->Secrets(),
      [this](const QString& password, const QString& problem) {
        if (!password.isEmpty()) netSource_->SetPassword(password);
        if (!problem.isEmpty()) mainWindow_->ShowStatusMessage(problem);
      },
      settings.Language);
}

MonitorApp::~MonitorApp() {
  // The windows and the server go before the core they report to.
  core_.Dormancy().SetHibernationGate(nullptr);
  // The busy-port listener's lambda uses source_, so it is cleared before source_ is released.
  Link().Port().SetBusyPortListener(nullptr);
  source_.reset();
  alerts_.reset();
  tray_.reset();
  netServer_.reset();
  demo_.reset();
  admin_.reset();
  // Deleted last and by hand, since WA_DeleteOnClose was turned off. The trace and scan windows
  // are its children and go with it.
  delete mainWindow_;
}

LiveDisplay& MonitorApp::Display() { return mainWindow_->Display(); }

// netSource_ is set only in the constructor, so the answer stays the same for the app's whole
// life.
MonitorSource& MonitorApp::Source() {
  if (netSource_) return *netSource_;
  return core_;
}

void MonitorApp::StartMonitoring() {
  // Only one source runs: either the network client or the core's polling, never both.
  if (netSource_)
    netSource_->Start(*clientOptions_);
  else
    core_.StartPolling();
}

void MonitorApp::FollowNetworkSource() {
  NetworkSource& net = *netSource_;
  net.SetLanguage(settings.Language);
  SourceSignals& s = net.Signals();
  connect(&s, &SourceSignals::UnitChanged, this, &MonitorApp::NetworkUnitChanged);
  // The selector text is cleared so that NetworkUnitChanged lets the next unit with a status
  // become the main UPS.
  connect(&s, &SourceSignals::UnitsChanged, this, [this] {
    // Another list of units: nothing of the old ones stays on screen.
    store.Selector.Text.clear();
    mainWindow_->ShowSelector(store.Selector);
    Display().ShowBlank();
    // Addresses run from 1 to kMaxUps inclusive.
    for (int a = 1; a <= kMaxUps; ++a) coreMonitor_->SetOnlineLed(a, false);
    RefreshProtection();
  });
  connect(&s, &SourceSignals::LinkChanged, this, [this] {
    // The communication LED is lit only while the client is Connected.
    const bool up = netSource_->LinkState() == SourceLink::Connected;
    coreMonitor_->SetCommunicationLed(up);
    mainWindow_->ShowStatusMessage(netSource_->LinkText(settings.Language));
    Display().ShowValueAge();
    RefreshProtection();
  });
  connect(&s, &SourceSignals::EventLineAdded, this, [this](const SourceEventLine& line) {
    // Keeps the event list at kEventLineCapacity lines by dropping the oldest line before
    // appending the new one.
    if (mainWindow_->ui.EventList->blockCount() >= kEventLineCapacity)
      mainWindow_->RemoveFirstEventLine();
    mainWindow_->AppendEventLine(line.Line);
  });
  connect(&s, &SourceSignals::CountdownChanged, this, &MonitorApp::ShowServerCountdown);
  connect(&s, &SourceSignals::CommandFailed, mainWindow_, &MainWindow::ShowStatusMessage);
  connect(&s, &SourceSignals::ProtectionChanged, this, [this] { RefreshProtection(); });
  // Called only for its reason text; the result is ignored. whyNot goes to the notices along with
  // the remote cancel.
  QString whyNot;
  net.CanCancelCountdown(settings.Language, &whyNot);
  notices_->UseRemoteCancel([this](int address) { netSource_->CancelCountdown(address); }, whyNot);
  DisableAdministration();
  mainWindow_->ShowStatusMessage(net.LinkText(settings.Language));
}

// Disables every administration action, using the source's reason as the tooltip. The menus are
// told to show tooltips so the reason can be read. It is called again on a language switch to
// translate the reason.
void MonitorApp::DisableAdministration() {
  QString why;
  Source().CanAdminister(settings.Language, &why);
  for (QAction* action :
       {mainWindow_->ui.QueryUpsSettingsAction, mainWindow_->ui.QueryParallelAction,
        mainWindow_->ui.RatedParametersAction, mainWindow_->ui.MachineTypeAction,
        mainWindow_->ui.CalibrationAction, mainWindow_->ui.ModuleClockAction,
        mainWindow_->ui.ControlAction, mainWindow_->ui.NetworkServerAction}) {
    action->setEnabled(false);
    action->setToolTip(why);
  }
  for (QMenu* menu :
       {mainWindow_->ui.SystemMenu, mainWindow_->ui.SettingMenu, mainWindow_->ui.UpsParameterMenu})
    menu->setToolTipsVisible(true);
}

void MonitorApp::NetworkUnitChanged(int address) {
  const UnitSnapshot* u = netSource_->SnapshotOf(address);
  if (!u) return;
  // While no main UPS is chosen, the first unit that reports a status becomes the main UPS.
  if (store.Selector.Text.isEmpty() && u->HasStatus) {
    store.Selector.Text = QString::number(address);
    mainWindow_->ShowSelector(store.Selector);
    Display().MainUpsChosen(address);
  }
  const std::uint8_t type = netSource_->UnitMachineType(address);
  // Redrawn when the type has changed or when the snapshot carries machine data.
  if (display.MachineType[address] != type || u->HasMachine) {
    display.MachineType[address] = type;
    Display().ShowMachineType(address);
  }
  // Lit only when the unit has a status, has not lost contact, and the link is Connected.
  coreMonitor_->SetOnlineLed(
      address, u->HasStatus && !u->ContactLost && netSource_->LinkState() == SourceLink::Connected);
  if (u->HasStatus) Display().AnswerTaken(AnswerKind::Status, address);
  if (u->HasParallel) Display().AnswerTaken(AnswerKind::Parallel, address);
  Display().ShowValueAge();
  ShowServerCountdown(address);
  RefreshProtection();
}

void MonitorApp::ShowServerCountdown(int address) {
  if (!netSource_ || !IsUpsAddress(address)) return;
  const std::optional<SourceCountdown> countdown = netSource_->Countdown(address);
  const bool zh = settings.Language;
  // Each reason has a normal notice and a plain one; the plain one is used while the main window
  // is minimised.
  constexpr std::array<std::pair<CountdownReason, std::pair<NoticeWindow, NoticeWindow>>, 3>
      kWindows{{
          {CountdownReason::PreAlarm, {NoticeWindow::PreAlarm, NoticeWindow::PreAlarmPlain}},
          {CountdownReason::BatteryLow, {NoticeWindow::BatteryLow, NoticeWindow::BatteryLowPlain}},
          {CountdownReason::LostOnBattery,
           {NoticeWindow::LostOnBattery, NoticeWindow::LostOnBatteryPlain}},
      }};
  for (const auto& [reason, windows] : kWindows) {
    const bool running = countdown && countdown->Reason == reason;
    // A notice is closed only if it shows this address, so a countdown for another unit keeps its
    // window.
    const bool shownHere = notices_->ShownFor(windows.first) == address;
    if (!running) {
      if (shownHere) {
        notices_->CloseNotice(windows.first);
        // Both variants are closed, because the window may have been minimised or restored since
        // the notice opened.
        notices_->CloseNotice(windows.second);
      }
      continue;
    }
    const NoticeWindow window = mainWindow_->isMinimized() ? windows.second : windows.first;
    notices_->SetUpsAddress(window, address);
    notices_->SetUpsIdText(window, netSource_->UnitName(address));
    // Shown in minutes with one decimal; for example, 150 seconds left gives "2.5".
    notices_->SetLivingTimeText(window, QString::number(countdown->SecondsLeft / 60.0, 'f', 1));
    notices_->SetNotHibernatingText(
        kServerCountdownText.Pick(zh).arg(netSource_->Options().Host, netSource_->UnitName(address),
                                          QString::number(countdown->SecondsLeft)));
    if (!notices_->IsShowing(window)) notices_->ShowNotice(window);
  }
}

void MonitorApp::OnCreate() {
  MainWindow& main = *mainWindow_;
  Link().UpdateMainUpsTitle();
  store.LastReceiveEnd = core_.TimeSource().Now();
  // Settings are loaded before the language and interface are applied below, since both read them.
  core_.LoadSettings();
  main.PollStarted = false;
  main.ApplyLanguage(settings.Language);
  ApplyInterfaceSetting(settings.InterfaceSelect, false, main);
  display.ChartStartTime = core_.TimeSource().Now();
  display.LastChartPointTime = core_.TimeSource().Now();
  main.ui.UnitTabs->setCurrentWidget(main.ui.UnitPage);
  main.ui.PageTabs->setCurrentWidget(main.ui.ModulePage);
  for (int row : {3, 18, 19, 20}) main.ui.AnalogGrid->setRowHidden(row, true);
  main.ShowSelector(store.Selector);
  // The scan timer runs only outside client mode.
  if (!ClientMode()) main.ScanTimer.start();
  main.HousekeepingTimer.start();
  // One tick runs at once, so housekeeping does not wait for the first timeout.
  main.HousekeepingTick();
  QList<QString> problems;
  // Read again now that the language is known, only to collect problems; the result is discarded.
  ReadSourceSetting(paths_.IniFile, settings.Language, &problems);
  const NetworkSettings network =
      LoadNetworkSettings(paths_.IniFile, NetworkHost::Desktop, &problems, settings.Language);
  // In client mode the server watched serves the units; this window serves nothing.
  if (!ClientMode()) problems += StartNetworkServer(network);
  StartProtectionWarnings();
  // All problems go on a single status line, joined by "; ".
  if (!problems.isEmpty()) main.ShowStatusMessage(QStringList(problems).join(QStringLiteral("; ")));
}

void MonitorApp::StartSourceChoice(std::unique_ptr<SecretStore> secrets) {
  // Without an injected store, the keychain store is used.
  if (!secrets) secrets = std::make_unique<KeychainSecretStore>();
  SourceChoiceHooks hooks;
  hooks.Window = mainWindow_;
  hooks.IniFile = paths_.IniFile;
  hooks.Chinese = [this] { return settings.Language; };
  hooks.ShowMessage = [this](const QString& text) { mainWindow_->ShowOkMessage(text); };
  hooks.AskYesNo = [this](const QString& text) { return mainWindow_->AskYesNo(mainWindow_, text); };
  hooks.ShowPortNotice = [this](const QString& text) {
    mainWindow_->ui.ProtectionBar->SetNotice(text);
    if (!text.isEmpty()) mainWindow_->ShowStatusMessage(text);
    RefreshProtection();
  };
  source_ = std::make_unique<SourceChoice>(std::move(hooks), std::move(secrets));
  LinkPort& port = Link().Port();
  // A busy port is retried, and each change in that waiting state goes to source_ along with the
  // last open-failure text.
  port.SetRetryBusyPort(true);
  port.SetBusyPortListener([this] {
    source_->PortWaiting(Link().Port().WaitingForBusyPort(), Link().LastOpenFailureText());
  });
}

QList<QString> MonitorApp::StartNetworkServer(const NetworkSettings& network) {
  // Stored first, so that OpenNetworkServer shows these settings even when starting fails.
  network_ = network;
  QList<QString> messages;
  // An empty or blank listen setting stops the server and reports no problem.
  if (network.Listen.trimmed().isEmpty()) {
    netServer_->Stop();
    return messages;
  }
  netServer_->Start(network, ResolveUsersFile(network, paths_.IniFile), &messages,
                    settings.Language);
  return messages;
}

void MonitorApp::OpenNetworkServer() {
  QStringList listening;
  for (const ListenAddress& a : netServer_->Listening())
    listening << QStringLiteral("%1:%2").arg(a.Host.toString()).arg(a.Port);
  NetworkServerDialog dialog(
      network_, listening.join(QStringLiteral(", ")), settings.Language,
      [this](const NetworkSettings& next) {
        QList<QString> problems;
        // The server is restarted with the new settings even if saving them failed; both sets of
        // problems go back to the dialog.
        if (!SaveNetworkSettings(next, paths_.IniFile))
          problems << kCannotWriteSettings.Pick(settings.Language) + paths_.IniFile;
        return problems + StartNetworkServer(next);
      },
      [this](const QString& text) { mainWindow_->ShowOkMessage(text); }, mainWindow_);
  dialog.exec();
}

void MonitorApp::StartProtectionWarnings() {
  if (settings.TrayIcon) {
    tray_ = std::make_unique<ProtectionTray>(
        Source(), settings, store, [this] { mainWindow_->BringToFront(); },
        [this] { mainWindow_->Quit(); });
    // Closing hides to the tray only while tray_ exists and a tray is available. When
    // trayAvailable_ is set, it replaces the system check.
    mainWindow_->SetHideToTray([this] {
      return tray_ != nullptr &&
             (trayAvailable_ ? trayAvailable_() : QSystemTrayIcon::isSystemTrayAvailable());
    });
    connect(mainWindow_, &MainWindow::HiddenToTray, this, [this] {
      // The notice is sent only once per run.
      if (toldHiddenToTray_) return;
      toldHiddenToTray_ = true;
      const bool zh = settings.Language;
      notifier_->Notify(
          {0, AlertKind::HiddenToTray, kHiddenToTraySummary.Pick(zh), QString(), false});
    });
  }
  // A notifier given in the environment is kept. The default one forwards to the tray, and only
  // when tray_ exists at that moment.
  if (!notifier_)
    notifier_ = std::make_unique<FreedesktopNotifier>([this](const DesktopNotification& n) {
      if (tray_) tray_->ShowMessage(n);
    });
  alerts_ = std::make_unique<ProtectionAlerts>(core_, Source(), *notifier_);
  connect(&core_, &MonitorCore::ProtectionChanged, this, [this] { RefreshProtection(); });
  connect(&core_, &MonitorCore::HibernationAvailabilityChanged, this,
          [this] { RefreshProtection(); });
  connect(&core_, &MonitorCore::HibernationFailed, this, [this] { RefreshProtection(); });
  connect(&core_, &MonitorCore::Resumed, this, [this] { RefreshProtection(); });
  RefreshProtection();
}

void MonitorApp::RefreshProtection() {
  const QDateTime now = core_.TimeSource().Now();
  // The line speaks of the unit chosen by ProtectionLineUnit, and it carries the demo mark while
  // store.DemoActive is true.
  mainWindow_->ui.ProtectionBar->ShowUnit(Source(),
                                          ProtectionLineUnit(Source(), store.Selector.Address()),
                                          now, settings.Language, store.DemoActive);
  if (tray_) tray_->Refresh(now);
}

void MonitorApp::Show() {
  mainWindow_->show();
  if (tray_) tray_->Show();
}

void MonitorApp::SwitchLanguage(bool chinese) {
  // The flag is set first, because everything below reads settings.Language or the passed value.
  settings.Language = chinese;
  mainWindow_->ApplyLanguage(chinese);
  if (netSource_) {
    netSource_->SetLanguage(chinese);
    // In client mode, the tooltips, the countdown-cancel reason and the link text are all rebuilt
    // in the new language.
    DisableAdministration();
    QString whyNot;
    netSource_->CanCancelCountdown(chinese, &whyNot);
    notices_->UseRemoteCancel([this](int address) { netSource_->CancelCountdown(address); },
                              whyNot);
    mainWindow_->ShowStatusMessage(netSource_->LinkText(chinese));
  }
  frmComTrack_->ApplyLanguage();
  core_.IniSettings().SaveLanguage();  // the core tells a failing file itself, once
}

void MonitorApp::OpenSoftwareParameters() {
  // Lives on the stack for as long as the modal dialog runs, which is all the reference in the
  // dialog needs.
  SoftParaActionsImpl actions(*this);
  SoftwareParametersDialog dialog(settings, actions, AvailablePortNames(), mainWindow_);
  dialog.exec();
}

void MonitorApp::OpenLog() {
  // In client mode the log shown is the server's, copied over the network.
  if (netSource_) {
    OpenServiceLog();
    return;
  }
  LogWindow log(settings, core_.TimeSource(), *mainWindow_, mainWindow_);
  log.exec();
}

void MonitorApp::OpenServiceLog() {
  const bool zh = settings.Language;
  const QString server = ServerAddressText(clientOptions_->Host, clientOptions_->Port);
  if (serviceLogCopy_) return;  // still reading
  if (!netSource_->ServerIsTesmo()) {
    mainWindow_->ShowOkMessage(kNoServiceLog.Pick(zh).arg(server));
    return;
  }
  // A fresh copy each time: the service goes on writing its log.
  serviceLog_ = std::make_unique<QTemporaryDir>();
  const QString file = serviceLog_->filePath(QString::fromLatin1(kRecordFileName));
  serviceLogCopy_ =
      new ServiceLogCopy(netSource_->Client(), file, ServiceLogCopy::kMaxRecords, this);
  mainWindow_->ShowStatusMessage(kReadingServiceLog.Pick(zh).arg(server));
  connect(serviceLogCopy_, &ServiceLogCopy::Finished, this,
          [this, server](bool ok, const QString& error) {
            serviceLogCopy_->deleteLater();
            serviceLogCopy_ = nullptr;
            const bool zh = settings.Language;
            mainWindow_->ShowStatusMessage(netSource_->LinkText(zh));
            if (!ok) {
              mainWindow_->ShowOkMessage(kServiceLogFailed.Pick(zh).arg(server, error));
              return;
            }
            // The log window reads from the copied directory, so it gets a copy of the settings
            // with LogDirectory changed; the real settings are left untouched.
            Settings copy = settings;
            copy.LogDirectory = serviceLog_->path() + QLatin1Char('/');
            LogWindow log(copy, core_.TimeSource(), *mainWindow_, mainWindow_);
            // Clearing is turned off because the file is only a temporary copy of the server's
            // log.
            log.clearButton->setEnabled(false);
            log.clearButton->setToolTip(kServiceLogClear.Pick(zh));
            log.exec();
          });
  serviceLogCopy_->Start();
}

void MonitorApp::OpenAbout() {
  AboutDialog about(settings, mainWindow_);
  about.exec();
}

void MonitorApp::ShowTrace() {
  frmComTrack_->show();
  frmComTrack_->raise();
  frmComTrack_->activateWindow();
}

void MonitorApp::OpenHelp() {
  // The help file is looked for beside the executable.
  QDesktopServices::openUrl(QUrl::fromLocalFile(
      QDir(executableDirectory_).filePath(QStringLiteral("ZUVOZORUZEVUDU.HLP"))));
}

void MonitorApp::Shutdown() {
  // The timers are stopped before the port closes, so no tick can run against a closed link.
  for (QTimer* t :
       {&mainWindow_->LinkTimer, &mainWindow_->HousekeepingTimer, &mainWindow_->DemoTimer})
    t->stop();
  Link().ClosePort();
}

void MonitorApp::ShowScanWindow(const QString&) { frmSeekUps_->show(); }

void MonitorApp::SetScanProgress(int position, const QString& text) {
  // The bar and label are written directly on the scan window, which must exist from the
  // constructor on.
  frmSeekUps_->progressBar->setValue(position);
  frmSeekUps_->progressLabel->setText(text);
}

void MonitorApp::CloseScanWindow() { frmSeekUps_->CloseScan(); }

}  // namespace tesmo
