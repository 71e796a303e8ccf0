// The desktop program in client mode watching the real tesmod, beside the desktop program
// in standalone mode on a second simulator playing the same scenario: both windows must
// show the same, and the client must come through a restart of the service.

#include <gtest/gtest.h>

#ifdef TESMO_TEST_WIDGETS

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>

#include "client/network_source.h"
#include "events/event_texts.h"
#include "integration/monitor_process.h"
#include "integration/private_system_bus.h"
#include "integration/sim_line.h"
#include "power/power_control.h"
#include "power/windows/countdown_notice.h"
#include "power/windows/countdown_notices.h"
#include "ui/desktop_notifier.h"
#include "ui/live_display.h"
#include "ui/main_window.h"
#include "ui/monitor_app.h"
#include "ui/protection_line.h"
#include "ui/widgets/module_diagram.h"
#include "ui/widgets_test_support.h"

namespace tesmo {
namespace {

using test::MonitorProcess;
using test::SimProcess;
using test::WaitUntil;

// Unit 1 on mains, then on battery from 25 s; unit 2 stays on mains throughout.
constexpr char kScenario[] = R"(
unit 1 power 100 model 1100
unit 1 runstate 3 switch1 0x005C switch2 0x6018
unit 1 InputVoltage 230 OutputVoltage 220 BatteryCapacity 100 BackupTime 42 Temperature 25
unit 2 power 60 model 1100
unit 2 runstate 3 switch1 0x005C switch2 0x6018
unit 2 InputVoltage 228 OutputVoltage 221 BatteryCapacity 95 BackupTime 30
at 25s unit 1 runstate 4 switch1 0x0040 alarm2 0x0040 InputVoltage 0 BatteryCapacity 60 BackupTime 12
)";

// Stands in for power control: each Act call is counted and completed at once with a Refused
// result tagged "test" that echoes the action, so nothing is carried out.
class NeverActs final : public PowerControl {
 public:
  void Act(PowerAction action, Completion done) override {
    ++Calls;
    done({HibernateResult::Refused, QStringLiteral("test"), action});
  }
  int Calls = 0;
};

// Desktop notifier that drops every notification and countdown close.
class Silent final : public DesktopNotifier {
 public:
  void Notify(const DesktopNotification&) override {}
  void CloseCountdown(int) override {}
};

// Builds and shows a MonitorApp rooted in dir: UpsIni.ini in that directory names port as the
// serial line at 115200 baud, the user directory is dir/user, and power control and desktop
// notices go to the two fakes above. A nonempty client is handed to the environment as it stands;
// the test passes std::nullopt for the standalone window. If the ini cannot be opened, the app is
// still built, without it.
std::unique_ptr<MonitorApp> MakeApp(const QString& dir, std::optional<NutClientOptions> client,
                                    const QString& port) {
  // QFile does not create missing directories, so the directory must exist before the ini is
  // opened for writing.
  QDir().mkpath(dir);
  QFile ini(dir + QStringLiteral("/UpsIni.ini"));
  if (ini.open(QIODevice::WriteOnly))
    ini.write(QStringLiteral("[COM]\nComName=%1\nBaudRate=115200\n").arg(port).toUtf8());
  ini.close();
  MonitorEnvironment environment;
  environment.ExecutableDirectory = dir;
  environment.UserDirectory = dir + QStringLiteral("/user");
  environment.PowerOverride = std::make_unique<NeverActs>();
  environment.NotifierOverride = std::make_unique<Silent>();
  environment.Client = std::move(client);
  auto app = std::make_unique<MonitorApp>(std::move(environment));
  app->Show();
  return app;
}

// What a page shows: the visible rows of the grids, the diagram's mode and the mode labels.
QStringList PageTexts(MonitorApp& app) {
  MainWindowLayout& ui = app.Window().ui;
  QStringList texts;
  for (QTableWidget* grid : {ui.AnalogGrid, ui.BatteryGrid, ui.StatusGrid, ui.AlarmGrid}) {
    for (int row = 0; row < grid->rowCount(); ++row) {
      // A row a window keeps but hides is left out, so it cannot make two windows differ.
      if (grid->isRowHidden(row)) continue;
      QStringList cells;
      for (int column = 0; column < grid->columnCount(); ++column)
        cells << (grid->item(row, column) ? grid->item(row, column)->text() : QString());
      texts << grid->objectName() + QLatin1Char(':') + cells.join(QLatin1Char('|'));
    }
  }
  texts << QStringLiteral("diagram:%1").arg(static_cast<int>(ui.Diagram->Mode()));
  // isVisibleTo(parent) asks whether the label itself is hidden, whether or not the window is on
  // screen at the moment.
  texts << QStringLiteral("other:") + (ui.OtherText->isVisibleTo(ui.OtherText->parentWidget())
                                           ? ui.OtherText->text()
                                           : QString());
  texts << QStringLiteral("main:") + ui.MainUPS->text();
  texts << QStringLiteral("rating:") + ui.RatingPower->text();
  return texts;
}

// The event lines of the units, without their times.
QStringList UnitEventTexts(MonitorApp& app) {
  QStringList texts;
  for (const QString& line : app.Window().ui.EventList->toPlainText().split(QLatin1Char('\n'))) {
    if (!line.contains(QLatin1String("UPS 1")) && !line.contains(QLatin1String("UPS 2"))) continue;
    texts << line.mid(EventLinePrefixLength(line)).trimmed();
  }
  return texts;
}

// With TESMO_SHOTS_DIR set: every page of the window in both languages, as PNG files
// named <name>-<language>-<page>.png.
void SaveShots(MonitorApp& app, const QString& name, bool everyPage = true) {
  const QString dir = qEnvironmentVariable("TESMO_SHOTS_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  MainWindowLayout& ui = app.Window().ui;
  const bool language = app.settings.Language;
  const int outer = ui.UnitTabs->currentIndex();
  const int inner = ui.PageTabs->currentIndex();
  for (const bool chinese : {false, true}) {
    app.SwitchLanguage(chinese);
    const auto save = [&](const QString& page) {
      // Handles the events queued by the tab or language switch before the window is grabbed.
      QCoreApplication::processEvents();
      const QString path =
          QStringLiteral("%1/%2-%3-%4.png")
              .arg(dir, name, chinese ? QStringLiteral("zh") : QStringLiteral("en"), page);
      EXPECT_TRUE(app.Window().grab().save(path)) << path.toStdString();
    };
    if (!everyPage) {
      save(QStringLiteral("shown"));
      continue;
    }
    for (int o = 0; o < ui.UnitTabs->count(); ++o) {
      ui.UnitTabs->setCurrentIndex(o);
      if (ui.UnitTabs->currentWidget() != ui.UnitPage) {
        save(QStringLiteral("page%1").arg(o));
        continue;
      }
      for (int i = 0; i < ui.PageTabs->count(); ++i) {
        ui.PageTabs->setCurrentIndex(i);
        save(QStringLiteral("page%1-%2").arg(o).arg(i));
      }
    }
  }
  ui.UnitTabs->setCurrentIndex(outer);
  ui.PageTabs->setCurrentIndex(inner);
  app.SwitchLanguage(language);
}

// Listening on port 0 lets the system choose a free loopback port. The probe closes when it is
// destroyed on return, which leaves the port free for tesmod. If listen fails, serverPort() gives
// 0.
quint16 FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// tesmod on a fixed loopback port (a restart listens where the client looks), with an
// account that may stop its countdown.
class Service {
 public:
  // Keeps a reference to dir, so the QTemporaryDir must outlive the Service.
  Service(const QTemporaryDir& dir, const QString& line, quint16 port)
      : dir_(dir), line_(line), port_(port) {}
  // Appended to the ini after the [Network] section; SystemBus, when not empty, becomes
  // DBUS_SYSTEM_BUS_ADDRESS of the process.
  QString Settings;
  QString SystemBus;
  // Each call replaces process_ with a new MonitorProcess over dir/service, so a restart starts
  // fresh output. The users file with the stopper account is written before the process starts.
  // Start returns true only once the output reports listening, within 15 s, and false if the users
  // file cannot be opened or the process does not start.
  bool Start() {
    process_ = std::make_unique<MonitorProcess>(MonitorProcess::Program::Service,
                                                dir_.filePath(QStringLiteral("service")), line_);
    process_->AddSettings(QStringLiteral("[Network]\nListen=127.0.0.1:%1\n").arg(port_) + Settings);
    if (!SystemBus.isEmpty())
      process_->Environment().insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), SystemBus);
    QFile users(dir_.filePath(QStringLiteral("service/upsd.users")));
    if (!users.open(QIODevice::WriteOnly)) return false;
    users.write("[stopper]\n  password = halt\n  instcmds = shutdown.stop\n");
    users.close();
    // Only the owner may read or write the file, which holds the account's password.
    users.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!process_->Start()) return false;
    return WaitUntil(
        [&] { return process_->Output().contains(QStringLiteral("listening on 127.0.0.1")); },
        15000);
  }
  // Start must have run first, as process_ is set only there.
  bool Stop() { return process_->Terminate(); }
  MonitorProcess& Process() { return *process_; }

 private:
  const QTemporaryDir& dir_;
  QString line_;
  quint16 port_;
  std::unique_ptr<MonitorProcess> process_;
};

TEST(ClientMode, TheWindowOnTesmodShowsWhatStandaloneShowsAndComesThroughARestart) {
  test::EnsureCoreApplication();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile scenario(dir.filePath(QStringLiteral("client.scenario")));
  ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
  scenario.write(kScenario);
  scenario.close();
  // Each simulator publishes its line in a folder of its own.
  QTemporaryDir windowDir;
  ASSERT_TRUE(windowDir.isValid());
  // Both simulators play the same scenario file; each one's line sits under its own directory.
  SimProcess serviceSim(dir, scenario.fileName().toStdString());
  SimProcess windowSim(windowDir, scenario.fileName().toStdString());
  // Both timelines start together, so the two windows see the same phase at the same time.
  ASSERT_TRUE(serviceSim.Start()) << serviceSim.Error();
  ASSERT_TRUE(windowSim.Start()) << windowSim.Error();
  // The port is fixed before the service starts, so the restart below listens where the client
  // already connects.
  const quint16 port = FreePort();
  Service service(dir, serviceSim.Link(), port);
  ASSERT_TRUE(service.Start());

  NutClientOptions options;
  options.Host = QStringLiteral("127.0.0.1");
  options.Port = port;
  // The client's serial line is /dev/null; its values come from the service at
  // options.Host:options.Port.
  auto client =
      MakeApp(dir.filePath(QStringLiteral("client")), options, QStringLiteral("/dev/null"));
  auto standalone =
      MakeApp(dir.filePath(QStringLiteral("standalone")), std::nullopt, windowSim.Link());
  ASSERT_TRUE(client->ClientMode());

  // Each phase once both windows have settled in it: the same texts on every grid.
  const auto same = [&] { return PageTexts(*client) == PageTexts(*standalone); };
  const auto onBattery = [](MonitorApp& app) {
    return app.Window().ui.Diagram->Mode() == DiagramModeForRunState(4);
  };
  // First phase: both units have snapshots, unit 1 has its rating, and both windows show the same
  // texts, within 20 s. The scenario's battery switch comes only at 25 s.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return client->Source().SnapshotOf(1) && client->Source().SnapshotOf(2) &&
               client->Source().SnapshotOf(1)->HasRating && same();
      },
      20000))
      << PageTexts(*client).join(QLatin1Char('\n')).toStdString() << "\n----\n"
      << PageTexts(*standalone).join(QLatin1Char('\n')).toStdString();
  // Second phase: both diagrams show run state 4, which the scenario gives unit 1 at 25 s, and the
  // pages agree again; the limit is 30 s.
  ASSERT_TRUE(
      WaitUntil([&] { return onBattery(*client) && onBattery(*standalone) && same(); }, 30000))
      << PageTexts(*client).join(QLatin1Char('\n')).toStdString() << "\n----\n"
      << PageTexts(*standalone).join(QLatin1Char('\n')).toStdString();
  // The other unit's page.
  for (MonitorApp* app : {client.get(), standalone.get()}) {
    app->store.Selector.Text = QStringLiteral("2");
    app->Window().ShowSelector(app->store.Selector);
    app->Display().MainUpsChosen(2);
  }
  EXPECT_TRUE(WaitUntil(same, 5000))
      << PageTexts(*client).join(QLatin1Char('\n')).toStdString() << "\n----\n"
      << PageTexts(*standalone).join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(WaitUntil(
      [&] {
        // The standalone list must not be empty, or two empty lists would pass.
        return !UnitEventTexts(*standalone).isEmpty() &&
               UnitEventTexts(*client) == UnitEventTexts(*standalone);
      },
      5000))
      << UnitEventTexts(*client).join(QLatin1Char('\n')).toStdString() << "\n----\n"
      << UnitEventTexts(*standalone).join(QLatin1Char('\n')).toStdString();

  // Another language keeps the server's lines in the list.
  const QStringList linesBefore = UnitEventTexts(*client);
  client->SwitchLanguage(!client->settings.Language);
  EXPECT_EQ(UnitEventTexts(*client), linesBefore);
  // Switching back restores the starting language before the shots are taken.
  client->SwitchLanguage(!client->settings.Language);
  SaveShots(*client, QStringLiteral("client-unit2"));
  for (MonitorApp* app : {client.get(), standalone.get()}) {
    app->store.Selector.Text = QStringLiteral("1");
    app->Window().ShowSelector(app->store.Selector);
    app->Display().MainUpsChosen(1);
  }
  SaveShots(*client, QStringLiteral("client-unit1-battery"));
  if (!qEnvironmentVariableIsEmpty("TESMO_SHOTS_DIR")) {
    // The same page on a dark desktop.
    const QPalette light = QApplication::palette();
    QApplication::setPalette(widget_test::DarkPalette());
    SaveShots(*client, QStringLiteral("client-dark"), false);
    QApplication::setPalette(light);
  }

  // The service goes: the window says the server is lost and greys the values it keeps.
  ASSERT_TRUE(service.Stop());
  // After the service stops, the client must report the link as lost within 10 s and show its kept
  // values as old. The protection bar names the server and not the serial-line message.
  ASSERT_TRUE(WaitUntil([&] { return client->Source().LinkState() == SourceLink::Lost; }, 10000));
  EXPECT_TRUE(client->Display().ValuesShownOld());
  const QString lost = client->Window().ui.ProtectionBar->text();
  EXPECT_TRUE(lost.contains(QStringLiteral("127.0.0.1"))) << lost.toStdString();
  EXPECT_FALSE(lost.contains(QStringLiteral("Communication Is Lost"))) << lost.toStdString();
  SaveShots(*client, QStringLiteral("client-lost"), false);
  // Values never turn fresh while the server is away.
  bool freshWhileAway = false;
  // While the server is away, any unit change that leaves the display fresh without a connection
  // sets the flag.
  QMetaObject::Connection watch =
      QObject::connect(&client->Source().Signals(), &SourceSignals::UnitChanged, client.get(), [&] {
        if (client->Source().LinkState() != SourceLink::Connected &&
            !client->Display().ValuesShownOld())
          freshWhileAway = true;
      });
  // The predicate is always false, so this only runs the event loop for 3 s with the service down.
  WaitUntil([] { return false; }, 3000);
  ASSERT_TRUE(service.Start());
  QElapsedTimer back;
  back.start();
  // The restarted service must be connected and its values shown fresh within 5 s.
  EXPECT_TRUE(WaitUntil(
      [&] {
        return client->Source().LinkState() == SourceLink::Connected &&
               !client->Display().ValuesShownOld();
      },
      5000));
  // Disconnected before the flag is checked, so changes after reconnecting do not count.
  QObject::disconnect(watch);
  EXPECT_FALSE(freshWhileAway);
  // The next round of the service's values draws the page as before.
  EXPECT_TRUE(WaitUntil(same, 5000))
      << PageTexts(*client).join(QLatin1Char('\n')).toStdString() << "\n----\n"
      << PageTexts(*standalone).join(QLatin1Char('\n')).toStdString();
  service.Stop();
}

// Unit 1 runs low on battery at 5 s; the countdown is half a minute.
constexpr char kCountdownScenario[] = R"(
unit 1 power 75 model 1100
unit 1 runstate 3 switch1 0x005C switch2 0x6018 InputVoltage 230 BatteryCapacity 100
unit 1 rating 1011105222041413537004120051
at 5s unit 1 runstate 4 switch1 0x0040 alarm2 0x0400 InputVoltage 0
)";

// "Cancel dormancy" on the notice of the server's countdown: with an account it stops the
// service's countdown (its computer is not hibernated); without one the button is disabled
// and says why.
TEST(ClientMode, CancelOnTheNoticeStopsTheServersCountdownOnlyWithAnAccount) {
  test::EnsureCoreApplication();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A private bus with a fake logind lets the service's power calls be recorded without reaching
  // the host. IsPrivate checks that the address is that bus.
  test::PrivateSystemBus bus;
  std::string error;
  ASSERT_TRUE(bus.Start(dir, &error)) << error;
  ASSERT_TRUE(bus.IsPrivate(bus.Address));
  QFile scenario(dir.filePath(QStringLiteral("countdown.scenario")));
  ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
  scenario.write(kCountdownScenario);
  scenario.close();
  SimProcess sim(dir, scenario.fileName().toStdString());
  ASSERT_TRUE(sim.Start()) << sim.Error();
  const quint16 port = FreePort();
  Service service(dir, sim.Link(), port);
  // With these settings, the file's scenario comment and the 32 s wait below both count on a
  // half-minute countdown after battery low.
  service.Settings = QStringLiteral(
      "[AboutDormancy]\nbNeedDormancy=1\nTimeAfterBattMode=5\nTimeAfterBattVLow=0.5\n");
  service.SystemBus = bus.Address;
  ASSERT_TRUE(service.Start());

  NutClientOptions withAccount;
  withAccount.Port = port;
  withAccount.User = QStringLiteral("stopper");
  withAccount.Password = QStringLiteral("halt");
  // The copy differs from withAccount only in its empty user and password.
  NutClientOptions without = withAccount;
  without.User.clear();
  without.Password.clear();
  auto stopper =
      MakeApp(dir.filePath(QStringLiteral("stopper")), withAccount, QStringLiteral("/dev/null"));
  auto viewer =
      MakeApp(dir.filePath(QStringLiteral("viewer")), without, QStringLiteral("/dev/null"));
  const auto notice = [](MonitorApp& app) -> CountdownNotice& {
    return app.Notices().Window(NoticeWindow::BatteryLow);
  };
  // Both clients must show the battery-low notice within 20 s; on failure the service output is
  // printed.
  ASSERT_TRUE(
      WaitUntil([&] { return notice(*stopper).IsShowing() && notice(*viewer).IsShowing(); }, 20000))
      << service.Process().Output().toStdString();
  // The notice names the server's unit and its time left, and says this computer stays up.
  EXPECT_EQ(notice(*stopper).UnitLabel->text(), QStringLiteral("ups"));
  EXPECT_TRUE(notice(*stopper).WarningLabel->text().contains(QStringLiteral("127.0.0.1")));
  // The viewer, without an account, gets a disabled button whose tooltip names the shutdown.stop
  // command.
  EXPECT_FALSE(notice(*viewer).CancelButton->isEnabled());
  EXPECT_TRUE(notice(*viewer).CancelButton->toolTip().contains(QStringLiteral("shutdown.stop")));
  ASSERT_TRUE(notice(*stopper).CancelButton->isEnabled());

  if (const QString shots = qEnvironmentVariable("TESMO_SHOTS_DIR"); !shots.isEmpty()) {
    QDir().mkpath(shots);
    notice(*stopper).grab().save(shots + QStringLiteral("/client-notice-account-en.png"));
    notice(*viewer).grab().save(shots + QStringLiteral("/client-notice-no-account-en.png"));
  }
  // After the stopper's click, its source must drop unit 1's countdown within 10 s. The viewer,
  // which sent nothing, must also lose its notice.
  notice(*stopper).CancelButton->click();
  EXPECT_TRUE(WaitUntil([&] { return !stopper->Source().Countdown(1).has_value(); }, 10000));
  EXPECT_TRUE(WaitUntil([&] { return !notice(*viewer).IsShowing(); }, 10000));
  // Past the half minute: the service's computer was never asked to hibernate.
  WaitUntil([] { return false; }, 32000);
  // Calls from the service's process to the fake logind, apart from those whose names start with
  // "Can", must be absent. The service output must name the stop command and the stopper account.
  QStringList called;
  for (const test::FakeLogind::Call& call :
       bus.Logind.CallsFrom(service.Process().Process().processId()))
    if (!call.Member.startsWith(QLatin1String("Can"))) called << call.Member;
  EXPECT_TRUE(called.isEmpty()) << called.join(u',').toStdString();
  EXPECT_TRUE(service.Process().Output().contains(
      QStringLiteral("Instant command shutdown.stop received from stopper@127.0.0.1")))
      << service.Process().Output().toStdString();
  service.Stop();
}

}  // namespace
}  // namespace tesmo

#endif
