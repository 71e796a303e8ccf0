// The desktop program in client mode against Debian's upsd with the dummy-ups driver
// (package nut-server): the pages are drawn from the standard variables alone.

#include <gtest/gtest.h>

#ifdef TESMO_TEST_WIDGETS

#include <unistd.h>

#include <algorithm>
#include <vector>

#include <QAction>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>

#include "codec/frame_codec.h"
#include "integration/sim_line.h"
#include "power/power_control.h"
#include "ui/desktop_notifier.h"
#include "ui/live_display.h"
#include "ui/main_window.h"
#include "ui/monitor_app.h"
#include "ui/protection_line.h"
#include "ui/widgets/module_diagram.h"

namespace tesmo {
namespace {

using namespace Qt::StringLiterals;
using test::WaitUntil;

// The test skips unless both executables exist at these exact paths.
const QString kDriver = u"/lib/nut/dummy-ups"_s;
const QString kUpsd = u"/lib/nut/upsd"_s;

// Succeeds only if the file opens and its permissions then narrow to owner read and write; the
// write's own result is not checked.
bool Write(const QString& path, const QByteArray& text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(text);
  f.close();
  return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Completes every request at once with HibernateResult::Refused, echoing back the action it was
// given.
class NeverActs final : public PowerControl {
 public:
  void Act(PowerAction action, Completion done) override {
    done({HibernateResult::Refused, u"test"_s, action});
  }
};

// Drops every notification and every countdown close.
class Silent final : public DesktopNotifier {
 public:
  void Notify(const DesktopNotification&) override {}
  void CloseCountdown(int) override {}
};

// The value cell of a row, or "(absent)" while the row is hidden.
QString GridValue(QTableWidget* grid, int row) {
  // A hidden row reads "(absent)", so it differs from a shown row with an empty cell; a row with
  // no item in column 1 gives an empty string.
  if (grid->isRowHidden(row)) return u"(absent)"_s;
  return grid->item(row, 1) ? grid->item(row, 1)->text() : QString();
}
// Rows of the measurement grid and the battery grid (display_tables.cpp).
constexpr int kInputVoltageRow = 1;
// These indices must match the grid layouts; GridValue reads column 1 of the row.
constexpr int kOutputVoltageRow = 6;
constexpr int kBatteryChargeRow = 5;

TEST(ClientModeUpsd, TheDiagramFollowsTheStatusWordsAndNothingCanBeAdministered) {
  if (!QFile::exists(kDriver) || !QFile::exists(kUpsd))
    GTEST_SKIP() << "nut-server is not installed";
  test::EnsureCoreApplication();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Listening on port 0 lets the system pick a free local port, which is closed again so upsd can
  // bind it.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 port = probe.serverPort();
  probe.close();
  // On line, on battery, on battery and low: three seconds each, round again.
  ASSERT_TRUE(Write(dir.filePath(u"dummy.seq"_s),
                    "ups.status: OL CHRG\nbattery.charge: 100\ninput.voltage: 230.0\n"
                    "TIMER 3\nups.status: OB DISCHRG\nbattery.charge: 60\ninput.voltage: 0.0\n"
                    "TIMER 3\nups.status: OB DISCHRG LB\nbattery.charge: 10\nTIMER 3\n"));
  // The driver's port names the sequence file relative to its working directory, the temporary
  // directory set below.
  ASSERT_TRUE(
      Write(dir.filePath(u"ups.conf"_s),
            "[dummy]\n  driver = dummy-ups\n  port = dummy.seq\n  desc = \"a test unit\"\n"));
  // upsd listens only on the loopback address at the probed port.
  ASSERT_TRUE(
      Write(dir.filePath(u"upsd.conf"_s), "LISTEN 127.0.0.1 " + QByteArray::number(port) + '\n'));
  // The users file is empty, so it declares no accounts.
  ASSERT_TRUE(Write(dir.filePath(u"upsd.users"_s), ""));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // All three paths point at the temporary directory, so both daemons read these configuration
  // files and keep their state and pid files there.
  for (const QString& key : {u"NUT_CONFPATH"_s, u"NUT_STATEPATH"_s, u"NUT_ALTPIDPATH"_s})
    env.insert(key, dir.path());
  // Under root, both daemons are also given "-u root".
  const QStringList asUser = geteuid() == 0 ? QStringList{u"-u"_s, u"root"_s} : QStringList{};
  QProcess driver;
  QProcess upsd;
  for (QProcess* p : {&driver, &upsd}) {
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(dir.path());
    // Both output streams go to one channel, so a failure message can show everything the daemons
    // printed.
    p->setProcessChannelMode(QProcess::MergedChannels);
  }
  // "-a dummy" selects the [dummy] section; "-F" keeps each daemon in the foreground, so QProcess
  // can stop it at the end.
  driver.start(kDriver, QStringList{u"-a"_s, u"dummy"_s, u"-F"_s} + asUser);
  ASSERT_TRUE(driver.waitForStarted());
  upsd.start(kUpsd, QStringList{u"-F"_s} + asUser);
  ASSERT_TRUE(upsd.waitForStarted());

  MonitorEnvironment environment;
  environment.ExecutableDirectory = dir.filePath(u"window"_s);
  environment.UserDirectory = dir.filePath(u"user"_s);
  QDir().mkpath(environment.ExecutableDirectory);
  environment.PowerOverride = std::make_unique<NeverActs>();
  environment.NotifierOverride = std::make_unique<Silent>();
  NutClientOptions options;
  options.Port = port;
  // A one-second poll gives each three-second stage of the sequence several polls.
  options.PollSeconds = 1;
  environment.Client = options;
  MonitorApp app(std::move(environment));
  app.Show();
  MainWindowLayout& ui = app.Window().ui;

  // The diagram passes through mains, battery, and battery with its symbol red.
  std::vector<DiagramMode> modes;
  bool lowSeen = false;
  QString chargeOnMains;
  QString inputOnMains;
  QString outputVoltage;
  const bool done = WaitUntil(
      [&] {
        // Records only changes of mode and ignores None, so polls showing A, A, None, B give {A,
        // B}.
        const DiagramMode mode = ui.Diagram->Mode();
        if (mode != DiagramMode::None && (modes.empty() || modes.back() != mode))
          modes.push_back(mode);
        const UnitSnapshot* u = app.Source().SnapshotOf(1);
        // The mains-stage grid values are taken once, at the first poll that has a unit-1 snapshot
        // while the diagram shows the run-state-3 mode.
        if (u && mode == DiagramModeForRunState(3) && chargeOnMains.isEmpty()) {
          chargeOnMains = GridValue(ui.BatteryGrid, kBatteryChargeRow);
          inputOnMains = GridValue(ui.AnalogGrid, kInputVoltageRow);
        }
        // Set only when the snapshot has bit 10 of AlarmWord2 and the diagram shows the
        // run-state-4 mode at the same poll.
        if (u && mode == DiagramModeForRunState(4) && IsBitSet(u->Status.AlarmWord2, 10))
          lowSeen = true;
        // Overwritten on every poll, so it keeps the last value seen.
        outputVoltage = GridValue(ui.AnalogGrid, kOutputVoltageRow);
        // Thirty seconds covers more than three rounds of the nine-second sequence.
        return lowSeen && modes.size() >= 2;
      },
      30000);
  // On a time-out, the failure message carries the daemons' output.
  ASSERT_TRUE(done) << upsd.readAll().toStdString() << driver.readAll().toStdString();
  ASSERT_GE(modes.size(), 2u);
  // The run-state-4 mode must appear at or after the first run-state-3 mode.
  const auto mains = std::find(modes.begin(), modes.end(), DiagramModeForRunState(3));
  ASSERT_NE(mains, modes.end());
  EXPECT_NE(std::find(mains, modes.end(), DiagramModeForRunState(4)), modes.end());
  // Values shown as they came.
  EXPECT_EQ(chargeOnMains, u"100"_s);
  // The input voltage "230.0" is shown with two decimals, but the charge "100" is shown with none.
  EXPECT_EQ(inputOnMains, u"230.00"_s);
  // A value the server has no variable for has no row; never 0.
  EXPECT_EQ(outputVoltage, u"(absent)"_s);
  EXPECT_FALSE(app.Window().ui.ProtectionBar->text().isEmpty());

  // Nothing of the unit can be changed from here, and each menu entry says why.
  for (QAction* action : {ui.RatedParametersAction, ui.MachineTypeAction, ui.CalibrationAction,
                          ui.ModuleClockAction, ui.ControlAction, ui.QueryUpsSettingsAction}) {
    EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_TRUE(action->toolTip().contains(u"127.0.0.1"_s)) << action->toolTip().toStdString();
  }
  QString why;
  // The reason written to `why` is not checked.
  EXPECT_FALSE(app.Source().CanAdminister(false, &why));
  EXPECT_FALSE(app.Source().CanCancelCountdown(false, &why));

  // upsd stops before the driver; a process still running after 5 s is killed.
  for (QProcess* p : {&upsd, &driver}) {
    p->terminate();
    if (!p->waitForFinished(5000)) p->kill();
  }
}

}  // namespace
}  // namespace tesmo

#endif
