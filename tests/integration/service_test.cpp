// tesmod, the service, against the simulator: it records what the desktop program records,
// stops promptly on SIGTERM, tells systemd when it is ready, keeps the line to itself, and
// needs no display.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "integration/monitor_process.h"
#include "integration/sim_line.h"

namespace tesmo {
namespace {

using test::MonitorProcess;
using test::SimProcess;
using test::WaitUntil;

using test::EnsureCoreApplication;

// Steady values, so that both programs record the same measurements, and changes far
// enough apart that both see each of them: mains, battery, pre-alarm, mains again.
constexpr char kParityScenario[] = R"(
unit 1 power 75 model 1100
unit 1 runstate 3 switch1 0x005C switch2 0x6018
unit 1 InputVoltage 230 OutputVoltage 220 BatteryCapacity 100 BackupTime 42 Temperature 31.5
unit 2 power 100 model 1100
unit 2 runstate 3 switch1 0x005C switch2 0x6018
unit 2 InputVoltage 231 OutputVoltage 221 BatteryCapacity 90 BackupTime 40 Temperature 30
at 9s unit 1 runstate 4 switch1 0x0040 alarm2 0x0040 InputVoltage 0
at 15s unit 1 alarm2 0x0140
at 12s unit 2 alarm1 0x0001
at 21s unit 1 runstate 3 switch1 0x005C alarm2 0 InputVoltage 230
)";

std::string WriteScenario(const QTemporaryDir& dir, const char* name, const char* text) {
  const QString path = dir.filePath(QLatin1String(name));
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(text);
  return path.toStdString();
}

// The records as both programs write them, with the moment of each left out.
std::vector<EventRecord> WithoutTimes(std::vector<EventRecord> records) {
  for (EventRecord& r : records) r.EventTime = 0;
  return records;
}

std::string Describe(const std::vector<EventRecord>& records) {
  std::string text;
  for (const EventRecord& r : records)
    text += "#" + std::to_string(r.RecordNumber) + " ups " + std::to_string(r.Address) + " kind " +
            std::to_string(r.Kind) + " " + std::to_string(r.PreviousRunState) + "->" +
            std::to_string(r.CurrentRunState) + " alarm2 " +
            std::to_string(r.CurrentAlarmWords[1]) + "\n";
  return text;
}

TEST(Service, RecordsTheSameScenarioAsTheDesktopProgram) {
  EnsureCoreApplication();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string scenario = WriteScenario(dir, "parity.scenario", kParityScenario);
  QTemporaryDir desktopSimDir, serviceSimDir;
  SimProcess desktopSim(desktopSimDir, scenario);
  SimProcess serviceSim(serviceSimDir, scenario);
  ASSERT_TRUE(desktopSim.Start()) << desktopSim.Error();
  ASSERT_TRUE(serviceSim.Start()) << serviceSim.Error();

  MonitorProcess desktop(MonitorProcess::Program::Desktop, dir.filePath(QStringLiteral("desktop")),
                         desktopSim.Link());
  MonitorProcess service(MonitorProcess::Program::Service, dir.filePath(QStringLiteral("service")),
                         serviceSim.Link());
  ASSERT_TRUE(desktop.Start());
  ASSERT_TRUE(service.Start());

  // The scenario is over after 21 s; both programs then hold the same records.
  const auto back = [](const std::vector<EventRecord>& records) {
    for (const EventRecord& r : records)
      if (r.Address == 1 && r.PreviousRunState == 4 && r.CurrentRunState == 3) return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil([&] { return back(desktop.Records()) && back(service.Records()); }, 40000))
      << "desktop:\n"
      << Describe(desktop.Records()) << "service:\n"
      << Describe(service.Records()) << desktop.Errors().toStdString()
      << service.Output().toStdString();
  WaitUntil([] { return false; }, 1500);  // a late answer of unit 2 has time to land
  EXPECT_TRUE(service.Terminate());
  EXPECT_TRUE(desktop.Terminate());

  const std::vector<EventRecord> fromDesktop = desktop.Records();
  const std::vector<EventRecord> fromService = service.Records();
  EXPECT_GE(fromDesktop.size(), 7u) << Describe(fromDesktop);
  EXPECT_TRUE(WithoutTimes(fromDesktop) == WithoutTimes(fromService))
      << "desktop:\n"
      << Describe(fromDesktop) << "service:\n"
      << Describe(fromService);

  // The service printed the event lines of the desktop program's event list.
  const QString out = service.Output();
  EXPECT_TRUE(out.contains(QStringLiteral("UPS 1   Communication is established")))
      << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("UPS 1   Battery Status"))) << out.toStdString();
}

TEST(Service, EndsPromptlyOnSigtermAndLeavesTheLineFree) {
  EnsureCoreApplication();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SimProcess sim(dir, test::ScenarioPath("two-units.scenario"));
  ASSERT_TRUE(sim.Start()) << sim.Error();
  MonitorProcess service(MonitorProcess::Program::Service, dir.filePath(QStringLiteral("service")),
                         sim.Link());
  // The service needs no display at all.
  service.Environment().remove(QStringLiteral("DISPLAY"));
  service.Environment().remove(QStringLiteral("WAYLAND_DISPLAY"));
  service.Environment().remove(QStringLiteral("QT_QPA_PLATFORM"));
  ASSERT_TRUE(service.Start());
  ASSERT_TRUE(WaitUntil(
      [&] { return service.Output().contains(QStringLiteral("Communication is established")); },
      20000))
      << service.Output().toStdString() << service.Errors().toStdString();
  const QString device = QFileInfo(sim.Link()).symLinkTarget();
  EXPECT_TRUE(test::DeviceLocked(device));

  QElapsedTimer stopping;
  stopping.start();
  ASSERT_TRUE(service.Terminate(2000)) << "still running after 2 s";
  EXPECT_LT(stopping.elapsed(), 2000);
  EXPECT_EQ(service.Process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(service.Process().exitCode(), 0) << service.Errors().toStdString();
  EXPECT_FALSE(test::DeviceLocked(device));
}

TEST(Service, KeepsTheLineFromADesktopProgramStartedMeanwhile) {
  EnsureCoreApplication();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SimProcess sim(dir, test::ScenarioPath("two-units.scenario"));
  ASSERT_TRUE(sim.Start()) << sim.Error();
  MonitorProcess service(MonitorProcess::Program::Service, dir.filePath(QStringLiteral("service")),
                         sim.Link());
  ASSERT_TRUE(service.Start());
  ASSERT_TRUE(WaitUntil(
      [&] { return service.Output().contains(QStringLiteral("Communication is established")); },
      20000));

  MonitorProcess desktop(MonitorProcess::Program::Desktop, dir.filePath(QStringLiteral("desktop")),
                         sim.Link());
  ASSERT_TRUE(desktop.Start());
  WaitUntil([] { return false; }, 2000);  // the desktop program tries the port

  // With the service held still, every request on the line would be the desktop program's.
  ::kill(static_cast<pid_t>(service.Process().processId()), SIGSTOP);
  WaitUntil([] { return false; }, 500);
  const std::size_t before = sim.Requests().size();
  WaitUntil([] { return false; }, 5000);
  const std::size_t after = sim.Requests().size();
  ::kill(static_cast<pid_t>(service.Process().processId()), SIGCONT);
  EXPECT_EQ(after, before) << "the desktop program wrote to a line the service polls";
  EXPECT_TRUE(desktop.Running()) << "a refused port must not end the desktop program";
  EXPECT_TRUE(service.Terminate());
  EXPECT_TRUE(desktop.Terminate());
}

// `tesmod | head -n 2`: the reader of its output goes away; the monitor goes on recording.
TEST(Service, GoesOnWhenTheReaderOfItsOutputGoesAway) {
  EnsureCoreApplication();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // On battery for longer than a status round with three silent addresses (about 7 s), so
  // the change is seen wherever in the round the poll stands.
  const std::string scenario = WriteScenario(dir, "battery.scenario", R"(
unit 1 runstate 3
at 8s unit 1 runstate 4 switch1 0x0040
at 20s unit 1 runstate 3 switch1 0x005C
)");
  SimProcess sim(dir, scenario);
  ASSERT_TRUE(sim.Start()) << sim.Error();
  MonitorProcess service(MonitorProcess::Program::Service, dir.filePath(QStringLiteral("service")),
                         sim.Link());
  service.PipeOutput();
  ASSERT_TRUE(service.Start());
  QProcess& process = service.Process();
  int lines = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        while (process.canReadLine()) {
          process.readLine();
          ++lines;
        }
        return lines >= 2;
      },
      20000));
  process.closeReadChannel(QProcess::StandardOutput);

  // Both changes after the reader left are recorded, and the service still runs.
  const auto backOnMains = [&] {
    for (const EventRecord& r : service.Records())
      if (r.PreviousRunState == 4 && r.CurrentRunState == 3) return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil(backOnMains, 40000)) << Describe(service.Records());
  EXPECT_TRUE(service.Running()) << "exit status " << process.exitStatus() << " code "
                                 << process.exitCode();
  ASSERT_TRUE(service.Terminate());
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
}

// Qt's lock file of a serial port ("LCK.." and the port's path with '_' for '/'), where
// it lies; empty when there is none.
QString PortLockFile(const QString& port, const QString& tmp) {
  const QString name =
      QStringLiteral("LCK..") + QString(port).replace(QLatin1Char('/'), QLatin1Char('_'));
  for (const QString& dir : {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"), tmp}) {
    const QString path = QDir(dir).filePath(name);
    if (QFile::exists(path)) return path;
  }
  return {};
}

// Ended from outside (logout, kill), the desktop program closes its port as "Exit" does:
// the line, its lock file and the single-instance socket are given back.
TEST(DesktopProgram, ClosesThePortAndEndsNormallyOnSigterm) {
#ifndef TESMO_WITH_MONITOR
  GTEST_SKIP() << "built without the monitor executable";
#endif
  EnsureCoreApplication();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SimProcess sim(dir, test::ScenarioPath("two-units.scenario"));
  ASSERT_TRUE(sim.Start()) << sim.Error();
  MonitorProcess desktop(MonitorProcess::Program::Desktop, dir.filePath(QStringLiteral("desktop")),
                         sim.Link());
  ASSERT_TRUE(desktop.Start());
  ASSERT_TRUE(WaitUntil([&] { return !desktop.Records().empty(); }, 20000))
      << desktop.Errors().toStdString();
  const QString device = QFileInfo(sim.Link()).symLinkTarget();
  const QString tmp = QDir(desktop.Directory()).filePath(QStringLiteral("tmp"));
  const QString lock = PortLockFile(sim.Link(), tmp);
  EXPECT_FALSE(lock.isEmpty()) << "no lock file of the port was found";
  EXPECT_TRUE(test::DeviceLocked(device));
  const QDir runtime(QDir(desktop.Directory()).filePath(QStringLiteral("runtime")));
  const QStringList sockets = runtime.entryList(QDir::System | QDir::Files);

  ASSERT_TRUE(desktop.Terminate(5000)) << "still running 5 s after SIGTERM";
  EXPECT_EQ(desktop.Process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(desktop.Process().exitCode(), 0) << desktop.Errors().toStdString();
  EXPECT_FALSE(test::DeviceLocked(device));
  if (!lock.isEmpty()) {
    EXPECT_FALSE(QFile::exists(lock)) << lock.toStdString();
  }
  EXPECT_FALSE(sockets.isEmpty());
  EXPECT_TRUE(runtime.entryList(QDir::System | QDir::Files).isEmpty())
      << runtime.entryList(QDir::System | QDir::Files).join(QLatin1Char(' ')).toStdString();
}

// A settings file saved as UTF-16 is told once, at the start, and stays as it is through a
// reload: neither the core's keys nor the network keys are appended to it.
TEST(Service, TellsASettingsFileThatIsNotTextOnceAndNeverWritesIt) {
  EnsureCoreApplication();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SimProcess sim(dir, test::ScenarioPath("two-units.scenario"));
  ASSERT_TRUE(sim.Start()) << sim.Error();
  MonitorProcess service(MonitorProcess::Program::Service, dir.filePath(QStringLiteral("service")),
                         sim.Link());
  const QString text =
      QStringLiteral("[COM]\r\nComName=%1\r\n[Network]\r\nListen=\r\n").arg(sim.Link());
  // Little-endian with its mark, as Windows' Notepad saves "Unicode".
  QByteArray utf16("\xFF\xFE", 2);
  for (QChar c : text) {
    utf16 += static_cast<char>(c.unicode() & 0xFF);
    utf16 += static_cast<char>(c.unicode() >> 8);
  }
  {
    QFile ini(service.SettingsFile());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(utf16);
  }
  ASSERT_TRUE(service.Start());
  ASSERT_TRUE(WaitUntil(
      [&] { return service.Output().contains(QStringLiteral("Cannot read the settings file")); },
      10000))
      << service.Output().toStdString();
  ::kill(static_cast<pid_t>(service.Process().processId()), SIGHUP);
  ASSERT_TRUE(WaitUntil(
      [&] { return service.Output().contains(QStringLiteral("Settings reloaded")); }, 10000));
  EXPECT_TRUE(service.Terminate());
  const QString out = service.Output();
  EXPECT_EQ(out.count(QStringLiteral("settings file")), 1) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("not a text file this program reads (UTF-16)")))
      << out.toStdString();
  QFile ini(service.SettingsFile());
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_EQ(ini.readAll(), utf16);
}

TEST(Service, TellsSystemdOnceItIsReady) {
  EnsureCoreApplication();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SimProcess sim(dir, test::ScenarioPath("two-units.scenario"));
  ASSERT_TRUE(sim.Start()) << sim.Error();

  // A datagram socket standing in for systemd's notification socket.
  const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("notify")));
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

  MonitorProcess service(MonitorProcess::Program::Service, dir.filePath(QStringLiteral("service")),
                         sim.Link());
  service.Environment().insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(path));
  ASSERT_TRUE(service.Start());

  QByteArray received;
  QElapsedTimer waited;
  waited.start();
  while (!received.contains("READY=1") && waited.elapsed() < 15000) {
    pollfd p{fd, POLLIN, 0};
    QCoreApplication::processEvents();
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n > 0) received.append(buffer, n).append('\n');
  }
  ::close(fd);
  EXPECT_TRUE(received.contains("READY=1")) << received.toStdString();
  // Ready means the port has been tried: by then it is open.
  EXPECT_TRUE(service.Output().contains(QStringLiteral("is open")))
      << service.Output().toStdString();
  EXPECT_TRUE(service.Terminate());
}

TEST(Service, LinksNoGuiLibrary) {
  QProcess ldd;
  ldd.start(QStringLiteral("ldd"), {QStringLiteral(TESMO_BINARY_DIR "/tesmod")});
  ASSERT_TRUE(ldd.waitForFinished(10000));
  const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
  ASSERT_TRUE(libraries.contains(QStringLiteral("libQt6Core"))) << libraries.toStdString();
  for (const char* gui : {"libQt6Gui", "libQt6Widgets", "libX11", "libxcb"})
    EXPECT_FALSE(libraries.contains(QLatin1String(gui))) << gui;
}

}  // namespace
}  // namespace tesmo
