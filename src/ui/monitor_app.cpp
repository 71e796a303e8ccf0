#include "ui/monitor_app.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QUrl>

#include "admin/windows/admin_dialogs.h"
#include "admin/windows/control_message_box.h"
#include "config/autostart.h"
#include "config/interface_setting.h"
#include "config/settings_file.h"
#include "config/windows/frm_soft_para_set.h"
#include "events/event_texts.h"
#include "events/windows/log_window.h"
#include "link/serial_link.h"
#include "link/windows/scan_progress_window.h"
#include "link/windows/trace_window.h"
#include "power/windows/countdown_notices.h"
#include "ui/demo_player.h"
#include "ui/desktop_identity.h"
#include "ui/desktop_notifier.h"
#include "ui/frm_about.h"
#include "ui/frm_main.h"
#include "ui/frm_msg.h"
#include "ui/frm_net_server.h"
#include "ui/frm_show_msg.h"
#include "ui/live_display.h"
#include "ui/protection_alerts.h"
#include "ui/protection_line.h"
#include "ui/protection_tray.h"

namespace tesmo {

namespace {

constexpr BiText kCannotWriteSettings{"无法保存设置文件 ", "Cannot write the settings file "};
// Said once per run, when closing the window first hides it to the tray.
constexpr BiText kHiddenToTraySummary{
    "窗口已隐藏到托盘, 监控继续进行; 退出请用托盘图标菜单中的“退出”",
    "Monitoring goes on in the tray; to quit, choose \"Quit\" in the tray icon's menu"};

// What saving the software parameters does beyond the settings record.
class SoftParaActionsImpl final : public SoftParaActions {
 public:
  explicit SoftParaActionsImpl(MonitorApp& app) : app_(app) {}
  std::optional<QString> ReopenPort(const QString&, int) override {
    if (app_.Link().ApplyPortSettings()) return std::nullopt;
    // The reason already names the device; without one, the device is named alone.
    const QString reason = app_.Link().LastOpenFailureText();
    return reason.isEmpty() ? app_.settings.ComName : reason;
  }
  void ApplyInterfaceSetting(int value) override {
    tesmo::ApplyInterfaceSetting(value, app_.Admin().RatedDialogOpen(), app_.MainWindow());
  }
  std::optional<QString> WriteSoftParameters() override {
    SettingsFile& ini = app_.Core().IniSettings();
    if (ini.SaveSoftwareParameters()) return std::nullopt;
    return SettingsFileErrorText(*ini.LastError(), app_.settings.Language);
  }
  void UpdateAutostart() override {
    UpdateAutostartEntry(app_.settings.SelfStartUp, QCoreApplication::applicationFilePath());
  }
  void ShowMessage(const QString& text) override { app_.MainWindow().ShowOkMessage(text); }

 private:
  MonitorApp& app_;
};

// The core's drawing on the module page. While the demo plays the page is the demo's: the
// real mode and LEDs stay in the store and come back when the demo ends.
class DemoAwareMonitorView final : public MonitorView {
 public:
  DemoAwareMonitorView(MonitorView& display, const UpsStateStore& store)
      : display_(display), store_(store) {}
  void ShowModeIndicator(int runState) override {
    if (!store_.DemoActive) display_.ShowModeIndicator(runState);
  }
  void SetOnlineLed(int address, bool lit) override {
    if (!store_.DemoActive) display_.SetOnlineLed(address, lit);
  }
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
int ProtectionLineUnit(const MonitorCore& core, int mainAddress) {
  const int worst = WorstUnit(core);
  if (worst == 0 || worst == mainAddress) return mainAddress;
  const int worstSeverity = Severity(core.protection.Unit(worst).State);
  if (worstSeverity < Severity(Protection::OnBattery)) return mainAddress;
  if (IsUpsAddress(mainAddress) &&
      Severity(core.protection.Unit(mainAddress).State) >= worstSeverity)
    return mainAddress;
  return worst;
}

CoreEnvironment CoreEnvironmentOf(const SettingsPaths& paths, MonitorEnvironment& environment) {
  CoreEnvironment core;
  core.IniFile = paths.IniFile;
  core.LogDirectory = paths.LogDirectory;
  core.ClockOverride = environment.ClockOverride;
  core.PowerOverride = std::move(environment.PowerOverride);
  core.PumpOverride = environment.PumpOverride;
  return core;
}

}  // namespace

MonitorApp::MonitorApp(MonitorEnvironment environment)
    : paths_(ChooseSettingsPaths(environment.ExecutableDirectory, environment.UserDirectory)),
      core_(CoreEnvironmentOf(paths_, environment)),
      executableDirectory_(environment.ExecutableDirectory),
      notifier_(std::move(environment.NotifierOverride)) {
  ApplyDesktopIdentity();
  frmMain_ = new TFrmMain(*this);
  frmMain_->setAttribute(Qt::WA_DeleteOnClose, false);
  notices_ = std::make_unique<CountdownNotices>(settings, dormancy, frmMain_);
  coreMonitor_ = std::make_unique<DemoAwareMonitorView>(Display(), store);
  core_.Attach(CoreViews{*frmMain_, *coreMonitor_, *this, *frmMain_, *frmMain_, *notices_,
                         *frmMain_, Display()});

  frmComTrack_ = new TraceWindow(core_.Trace(), settings, frmMain_);
  frmSeekUps_ = new ScanProgressWindow(settings, frmMain_);
  DemoHooks hooks{
      [this](std::uint32_t ms) { Link().Delay(ms); },
      [this](bool on) { on ? frmMain_->Timer5.start() : frmMain_->Timer5.stop(); },
      [this](const QString& text) { frmMain_->ShowOkMessage(text); },
      [this] {
        frmMain_->ShowMainUpsChoice();
        RefreshProtection();  // the line and the tray carry the demo mark while it plays
      },
  };
  demo_ = std::make_unique<DemoPlayer>(store, settings, core_.TimeSource(), frmMain_->ui, Display(),
                                       Events(), events, executableDirectory_, std::move(hooks));
  admin_ = std::make_unique<AdminDialogs>(
      store, core_, display, settings, core_.TimeSource(), *frmMain_->FrmShowMsg, *frmMain_->FrmMsg,
      [this](std::int32_t seconds) { return core_.IniSettings().SaveSelfTestTime(seconds); },
      frmMain_);
  admin_->SetStatusLine([this](const QString& text) { frmMain_->ShowStatusMessage(text); });
  // Queued: the outcome is found inside the poll cycle, and telling it may open the OK box.
  connect(
      &core_, &MonitorCore::WriteEnded, frmMain_,
      [this](const WriteOutcome& outcome) { admin_->WriteFinished(outcome); },
      Qt::QueuedConnection);
  Display().SetAdminSink(admin_.get());
  Link().Dispatcher().SetAdminSink(admin_.get());
  netBackend_ = std::make_unique<MonitorNetBackend>(core_);
  netServer_ = std::make_unique<NetUpsServer>(*netBackend_);
  // Other machines on the UPS shut down first; this one hibernates after them.
  netGate_ = std::make_unique<NetHibernationGate>(*netServer_);
  core_.Dormancy().SetHibernationGate(netGate_.get());
  ShareNetworkNames(core_, *netServer_, network_);
  connect(&core_, &MonitorCore::Resumed, netServer_.get(), &NetUpsServer::Resume);
  connect(&core_, &MonitorCore::GoingToSleepNow, netServer_.get(),
          &NetUpsServer::CancelShutdownWaits);
  // What other machines make this monitor do, and its own forced shutdowns, are told.
  connect(netServer_.get(), &NetUpsServer::fsdLatched, &core_, &MonitorCore::NetworkFsd);
  connect(netServer_.get(), &NetUpsServer::commandAccepted, &core_, &MonitorCore::NetworkCommand);
  connect(netServer_.get(), &NetUpsServer::shutdownWaitStarted, &core_,
          &MonitorCore::WaitingForNetworkClients);
  OnCreate();
}

MonitorApp::~MonitorApp() {
  // The windows and the server go before the core they report to.
  core_.Dormancy().SetHibernationGate(nullptr);
  alerts_.reset();
  tray_.reset();
  netServer_.reset();
  demo_.reset();
  admin_.reset();
  delete frmMain_;
}

LiveDisplay& MonitorApp::Display() { return frmMain_->Display(); }

void MonitorApp::OnCreate() {
  TFrmMain& main = *frmMain_;
  Link().UpdateMainUpsTitle();
  store.LastReceiveEnd = core_.TimeSource().Now();
  core_.LoadSettings();
  main.PollStarted = false;
  main.ApplyLanguage(settings.Language);
  ApplyInterfaceSetting(settings.InterfaceSelect, false, main);
  display.ChartStartTime = core_.TimeSource().Now();
  display.LastChartPointTime = core_.TimeSource().Now();
  main.ui.bsSkinPageControl1->setCurrentWidget(main.ui.bsSkinTabSheet2);
  main.ui.bsSkinPageControl2->setCurrentWidget(main.ui.bsSkinTabSheet1);
  for (int row : {3, 18, 19, 20}) main.ui.AdvStringGrid1->setRowHidden(row, true);
  main.ShowSelector(store.Selector);
  main.Timer1.start();
  main.Timer3.start();
  main.HousekeepingTick();
  QList<QString> problems;
  const NetworkSettings network =
      LoadNetworkSettings(paths_.IniFile, NetworkHost::Desktop, &problems, settings.Language);
  problems += StartNetworkServer(network);
  StartProtectionWarnings();
  if (!problems.isEmpty()) main.ShowStatusMessage(QStringList(problems).join(QStringLiteral("; ")));
}

QList<QString> MonitorApp::StartNetworkServer(const NetworkSettings& network) {
  network_ = network;
  QList<QString> messages;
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
  TFrmNetServer dialog(
      network_, listening.join(QStringLiteral(", ")), settings.Language,
      [this](const NetworkSettings& next) {
        QList<QString> problems;
        if (!SaveNetworkSettings(next, paths_.IniFile))
          problems << kCannotWriteSettings.Pick(settings.Language) + paths_.IniFile;
        return problems + StartNetworkServer(next);
      },
      [this](const QString& text) { frmMain_->ShowOkMessage(text); }, frmMain_);
  dialog.exec();
}

void MonitorApp::StartProtectionWarnings() {
  if (settings.TrayIcon) {
    tray_ = std::make_unique<ProtectionTray>(
        core_, [this] { frmMain_->BringToFront(); }, [this] { frmMain_->Quit(); });
    frmMain_->SetHideToTray([this] {
      return tray_ != nullptr &&
             (trayAvailable_ ? trayAvailable_() : QSystemTrayIcon::isSystemTrayAvailable());
    });
    connect(frmMain_, &TFrmMain::HiddenToTray, this, [this] {
      if (toldHiddenToTray_) return;
      toldHiddenToTray_ = true;
      const bool zh = settings.Language;
      notifier_->Notify(
          {0, AlertKind::HiddenToTray, kHiddenToTraySummary.Pick(zh), QString(), false});
    });
  }
  if (!notifier_)
    notifier_ = std::make_unique<FreedesktopNotifier>([this](const DesktopNotification& n) {
      if (tray_) tray_->ShowMessage(n);
    });
  alerts_ = std::make_unique<ProtectionAlerts>(core_, *notifier_);
  connect(&core_, &MonitorCore::ProtectionChanged, this, [this] { RefreshProtection(); });
  connect(&core_, &MonitorCore::HibernationAvailabilityChanged, this,
          [this] { RefreshProtection(); });
  connect(&core_, &MonitorCore::HibernationFailed, this, [this] { RefreshProtection(); });
  connect(&core_, &MonitorCore::Resumed, this, [this] { RefreshProtection(); });
  RefreshProtection();
}

void MonitorApp::RefreshProtection() {
  const QDateTime now = core_.TimeSource().Now();
  frmMain_->ui.ProtectionBar->ShowUnit(core_, ProtectionLineUnit(core_, store.Selector.Address()),
                                       now, settings.Language);
  if (tray_) tray_->Refresh(now);
}

void MonitorApp::Show() {
  frmMain_->show();
  if (tray_) tray_->Show();
}

void MonitorApp::SwitchLanguage(bool chinese) {
  settings.Language = chinese;
  frmMain_->ApplyLanguage(chinese);
  frmComTrack_->ApplyLanguage();
  core_.IniSettings().SaveLanguage();  // the core tells a failing file itself, once
}

void MonitorApp::OpenSoftwareParameters() {
  SoftParaActionsImpl actions(*this);
  TFrmSoftParaSet dialog(settings, actions, AvailablePortNames(), frmMain_);
  dialog.exec();
}

void MonitorApp::OpenLog() {
  LogWindow log(settings, core_.TimeSource(), *frmMain_, frmMain_);
  log.exec();
}

void MonitorApp::OpenAbout() {
  TFrmAbout about(settings, frmMain_);
  about.exec();
}

void MonitorApp::ShowTrace() {
  frmComTrack_->show();
  frmComTrack_->raise();
  frmComTrack_->activateWindow();
}

void MonitorApp::OpenHelp() {
  QDesktopServices::openUrl(QUrl::fromLocalFile(
      QDir(executableDirectory_).filePath(QStringLiteral("ZUVOZORUZEVUDU.HLP"))));
}

void MonitorApp::Shutdown() {
  for (QTimer* t : {&frmMain_->Timer2, &frmMain_->Timer3, &frmMain_->Timer5}) t->stop();
  Link().ClosePort();
}

void MonitorApp::ShowScanWindow(const QString&) { frmSeekUps_->show(); }

void MonitorApp::SetScanProgress(int position, const QString& text) {
  frmSeekUps_->progressBar->setValue(position);
  frmSeekUps_->progressLabel->setText(text);
}

void MonitorApp::CloseScanWindow() { frmSeekUps_->CloseScan(); }

}  // namespace tesmo
