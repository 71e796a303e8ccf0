#include "ui/monitor_app.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QUrl>

#include "admin/windows/admin_dialogs.h"
#include "admin/windows/msg_control.h"
#include "config/autostart.h"
#include "config/interface_setting.h"
#include "config/settings_file.h"
#include "config/shipped_files.h"
#include "config/windows/frm_soft_para_set.h"
#include "events/event_texts.h"
#include "events/windows/frm_log.h"
#include "link/windows/frm_com_track.h"
#include "link/windows/frm_seek_ups.h"
#include "power/windows/countdown_notices.h"
#include "ui/demo_player.h"
#include "ui/frm_about.h"
#include "ui/frm_main.h"
#include "ui/frm_show_msg.h"
#include "ui/live_display.h"

namespace tesmo {

namespace {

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
    if (SaveSoftwareParameters(app_.settings, app_.paths.IniFile)) return std::nullopt;
    return BiText{"无法保存设置文件 ", "Cannot write the settings file "}.Pick(app_.settings.Language) +
           app_.paths.IniFile;
  }
  void UpdateAutostart() override {
    UpdateAutostartEntry(app_.settings.SelfStartUp, QCoreApplication::applicationFilePath());
  }
  void ShowMessage(const QString& text) override { app_.MainWindow().ShowOkMessage(text); }

 private:
  MonitorApp& app_;
};

QStringList SystemSerialPorts() {
  QStringList ports;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
    ports << info.systemLocation();
  return ports;
}

}  // namespace

namespace {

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
      executableDirectory_(environment.ExecutableDirectory) {
  frmMain_ = new TFrmMain(*this);
  frmMain_->setAttribute(Qt::WA_DeleteOnClose, false);
  notices_ = std::make_unique<CountdownNotices>(settings, dormancy, frmMain_);
  core_.Attach(CoreViews{*frmMain_, Display(), *this, *frmMain_, *frmMain_, *notices_, *frmMain_,
                         Display()});

  frmComTrack_ = new TFrmComTrack(core_.Trace(), frmMain_);
  frmSeekUps_ = new TFrmSeekUps(settings, frmMain_);
  DemoHooks hooks{
      [this](std::uint32_t ms) { Link().Delay(ms); },
      [this](bool on) { on ? frmMain_->Timer5.start() : frmMain_->Timer5.stop(); },
      [this](const QString& text) { frmMain_->ShowOkMessage(text); },
  };
  demo_ = std::make_unique<DemoPlayer>(store, settings, core_.TimeSource(), frmMain_->ui, Display(),
                                       Events(), events,
                                       DemoFilePath(executableDirectory_),
                                       std::move(hooks));
  admin_ = std::make_unique<AdminDialogs>(
      store, display, settings, core_.TimeSource(), *frmMain_->FrmShowMsg,
      [this](std::int32_t seconds) { return SaveSelfTestTime(seconds, paths_.IniFile); }, frmMain_);
  Display().SetAdminSink(admin_.get());
  OnCreate();
}

MonitorApp::~MonitorApp() {
  // The windows go before the core they report to.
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
}

void MonitorApp::Show() { frmMain_->show(); }

void MonitorApp::SwitchLanguage(bool chinese) {
  settings.Language = chinese;
  frmMain_->ApplyLanguage(chinese);
  if (!SaveLanguage(chinese, paths.IniFile))
    frmMain_->ShowStatusMessage(
        BiText{"无法保存语言设置: ", "The language could not be saved in "}.Pick(chinese) + paths.IniFile);
}

void MonitorApp::OpenSoftwareParameters() {
  SoftParaActionsImpl actions(*this);
  TFrmSoftParaSet dialog(settings, actions, SystemSerialPorts(), frmMain_);
  dialog.exec();
}

void MonitorApp::OpenLog() {
  TFrmLog log(settings, core_.TimeSource(), *frmMain_, frmMain_);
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
  frmSeekUps_->ProgressBar1->setValue(position);
  frmSeekUps_->StdLabel1->setText(text);
}

void MonitorApp::CloseScanWindow() { frmSeekUps_->CloseScan(); }

}  // namespace tesmo
