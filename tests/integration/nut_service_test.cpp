// Debian's own NUT clients (upsc, upscmd, upsrw) against the real tesmod polling the
// simulator on a pseudo-terminal, over 127.0.0.1 on a port the system picks.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "integration/monitor_process.h"
#include "integration/private_system_bus.h"
#include "integration/sim_line.h"
#include "net/net_line.h"
#include "support/nut_tools.h"

namespace tesmo {
namespace {

using test::EnsureCoreApplication;
using test::MonitorProcess;
using test::NutProgram;
using test::NutTarget;
using test::RunTool;
using test::SimProcess;
using test::ToolRun;
using test::WaitUntil;

// Unit 1 goes through mains -> battery -> battery low -> mains; unit 3 stays on mains and
// falls silent at 26 s.
constexpr char kScenario[] = R"(
unit 1 power 75 model 1100
unit 1 runstate 3 switch1 0x005C switch2 0x6018
unit 1 InputVoltage 230 OutputVoltage 220 BatteryCapacity 100 BackupTime 42 Temperature -2
unit 3 power 100 model 1100
unit 3 runstate 3 switch1 0x005C switch2 0x6018
unit 3 InputVoltage 228 OutputVoltage 221 BatteryCapacity 95 BackupTime 30
at 9s unit 1 runstate 4 switch1 0x0040 alarm2 0x0040 InputVoltage 0 BatteryCapacity 60 BackupTime 12
at 15s unit 1 alarm2 0x0440 BatteryCapacity 20 BackupTime 3
at 21s unit 1 runstate 3 switch1 0x005C alarm2 0 InputVoltage 230 BatteryCapacity 25 BackupTime 5
fault unit 3 silent from 26s
)";

// The service with its own users file, listening on a free loopback port.
class NutService {
 public:
  // The scenario is written into the temporary directory, and the simulator is only built here; it
  // runs once Start is called. If the file cannot be written, construction still goes on.
  explicit NutService(const char* scenarioText = kScenario) {
    EnsureCoreApplication();
    QFile scenario(dir_.filePath(QStringLiteral("nut.scenario")));
    if (scenario.open(QIODevice::WriteOnly)) scenario.write(scenarioText);
    sim_ = std::make_unique<SimProcess>(dir_, scenario.fileName().toStdString());
  }

  // Before Start: more settings, and the private system bus the service calls logind on.
  void AddSettings(const QString& text) { settings_ += text; }
  // An empty address leaves MonitorProcess's unreachable system bus in place.
  void UseSystemBus(const QString& address) { bus_ = address; }

  bool Start() {
    // The simulator must run first, because its Link() is the port the service's settings name.
    if (!sim_->Start()) return false;
    service_ = std::make_unique<MonitorProcess>(
        MonitorProcess::Program::Service, dir_.filePath(QStringLiteral("service")), sim_->Link());
    // Port 0 lets the system choose a free port. Text from AddSettings comes after the [Network]
    // section, so it may open sections of its own.
    service_->AddSettings(QStringLiteral("[Network]\nListen=127.0.0.1:0\nMaxAge=15\n") + settings_);
    if (!bus_.isEmpty())
      service_->Environment().insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus_);
    // The users file sits in the service directory beside UpsIni.ini. The tests rely on these
    // rights: admin may run every command and SET, viewer has no commands, stopper may only run
    // shutdown.stop, and tester may only run test.battery.start.
    QFile users(dir_.filePath(QStringLiteral("service/upsd.users")));
    if (!users.open(QIODevice::WriteOnly)) return false;
    users.write(
        "[admin]\n  password = s3cret\n  instcmds = ALL\n  actions = SET\n\n"
        "[viewer]\n  password = look\n"
        "[stopper]\n  password = halt\n  instcmds = shutdown.stop\n"
        "[tester]\n  password = test\n  instcmds = test.battery.start\n");
    users.close();
    // Set after close, so the file ends up readable and writable by its owner only.
    users.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!service_->Start()) return false;
    // It says where it listens once it is ready.
    static const QRegularExpression listening(
        QStringLiteral("listening on 127\\.0\\.0\\.1 port (\\d+)"));
    // Polls program.out until the listening line appears and its port number is parsed. If that
    // does not happen within 15 s, port_ stays 0 and Start returns false.
    return WaitUntil(
        [&] {
          const QRegularExpressionMatch m = listening.match(service_->Output());
          if (m.hasMatch()) port_ = static_cast<quint16>(m.captured(1).toUInt());
          return port_ != 0;
        },
        15000);
  }

  // Only meaningful after a successful Start, since port_ is 0 before that.
  QString Target(const char* ups) const { return NutTarget(QLatin1String(ups), port_); }
  quint16 Port() const { return port_; }
  SimProcess& Sim() { return *sim_; }
  MonitorProcess& Service() { return *service_; }
  QTemporaryDir& Dir() { return dir_; }

  // upsc UPS VAR, or the whole list.
  ToolRun Upsc(const char* ups, const char* variable = nullptr) const {
    QStringList args{Target(ups)};
    // Without a variable, upsc prints every variable as "name: value" lines.
    if (variable) args << QLatin1String(variable);
    return RunTool(NutProgram(QStringLiteral("upsc")), args);
  }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<MonitorProcess> service_;
  quint16 port_ = 0;
  QString settings_;
  QString bus_;
};

// One request line on a connection of its own, and the reply up to its last line.
QByteArray Exchange(quint16 port, const QByteArray& request, const QByteArray& lastLineStart) {
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), port);
  // An empty reply means no connection was made within two seconds.
  if (!socket.waitForConnected(2000)) return {};
  socket.write(request + '\n');
  QByteArray reply;
  QElapsedTimer waited;
  waited.start();
  // Keeps reading in 200 ms steps for at most five seconds overall. A reply that never reaches the
  // expected last line is returned as it stands.
  while (waited.elapsed() < 5000) {
    socket.waitForReadyRead(200);
    reply += socket.readAll();
    // Searching from size-2 skips the final newline, so mid(last + 1) is the last complete line.
    // For "BEGIN X\nEND X\n" (14 bytes) the search starts at 12, finds 7, and mid(8) is "END X\n".
    // With a single line, last is -1 and the whole reply is checked.
    const qsizetype last = reply.lastIndexOf('\n', reply.size() - 2);
    if (reply.endsWith('\n') && reply.mid(last + 1).startsWith(lastLineStart)) break;
  }
  return reply;
}

QString Trimmed(const QByteArray& text) { return QString::fromUtf8(text).trimmed(); }

std::map<QString, QString> Variables(const QByteArray& listing) {
  std::map<QString, QString> values;
  for (const QByteArray& line : listing.split('\n')) {
    // Lines without ": ", or beginning with it, are skipped. A repeated name keeps its last value.
    const qsizetype colon = line.indexOf(": ");
    if (colon > 0)
      values[QString::fromUtf8(line.left(colon))] = QString::fromUtf8(line.mid(colon + 2));
  }
  return values;
}

std::vector<test::SimRequest> ControlRequests(const SimProcess& sim) {
  std::vector<test::SimRequest> controls;
  for (const test::SimRequest& r : sim.Requests())
    if (r.Cid2 == 0x90) controls.push_back(r);
  return controls;
}

TEST(NutService, StatusFollowsTheUnitThroughAPowerFailureAndASilentUnitIsStale) {
  // All these tests depend on the installed NUT client programs. NutProgram returns empty when one
  // is not found.
  if (NutProgram(QStringLiteral("upsc")).isEmpty()) GTEST_SKIP() << "nut-client is not installed";
  NutService nut;
  ASSERT_TRUE(nut.Start()) << nut.Service().Output().toStdString()
                           << nut.Service().Errors().toStdString();

  // Both units are listed once they have answered; address 2 has no unit, so its name is
  // known but has nothing to read.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const ToolRun list =
            RunTool(NutProgram(QStringLiteral("upsc")),
                    {QStringLiteral("-l"), QStringLiteral("127.0.0.1:%1").arg(nut.Port())});
        // Only units that have answered are listed, so unit 2 is absent even though its name is
        // served below.
        return Trimmed(list.Out) == QStringLiteral("ups\nups3");
      },
      15000));
  const ToolRun missing = nut.Upsc("ups2");
  EXPECT_NE(missing.ExitCode, 0);
  EXPECT_TRUE(missing.Err.contains("Driver not connected")) << missing.Err.toStdString();

  // A unit is listed from its first answer of any kind; its values from its first status.
  std::map<QString, QString> mains;
  ASSERT_TRUE(WaitUntil(
      [&] {
        // Repeated until the first status has arrived, since the listing can exist before any
        // values do.
        mains = Variables(nut.Upsc("ups").Out);
        return mains.count(QStringLiteral("ups.status")) > 0;
      },
      10000));
  EXPECT_EQ(mains[QStringLiteral("ups.status")], QStringLiteral("OL CHRG"));
  EXPECT_EQ(mains[QStringLiteral("input.voltage")], QStringLiteral("230.00"));
  EXPECT_EQ(mains[QStringLiteral("output.voltage")], QStringLiteral("220.00"));
  EXPECT_EQ(mains[QStringLiteral("battery.charge")], QStringLiteral("100"));
  // The scenario's BackupTime 42, times 60, gives the 2520 expected here.
  EXPECT_EQ(mains[QStringLiteral("battery.runtime")], QStringLiteral("2520"));
  EXPECT_EQ(mains[QStringLiteral("ups.temperature")], QStringLiteral("-2.00"));

  // A timed table of ups.status, every half second, until the unit is back on mains.
  QElapsedTimer since;
  since.start();
  std::vector<std::pair<qint64, QString>> table;
  std::map<QString, std::map<QString, QString>> valuesBy;
  // Records a row only when the status changes. When upsc fails, its error text takes the place of
  // a status. The loop ends once at least four rows exist and the unit is back to OL CHRG, or
  // after 30 s. The result is ignored, because the comparison of seen below reports the failure
  // with the printed table.
  WaitUntil(
      [&] {
        const ToolRun run = nut.Upsc("ups");
        const auto values = Variables(run.Out);
        const auto it = values.find(QStringLiteral("ups.status"));
        const QString status = it == values.end() ? Trimmed(run.Err) : it->second;
        if (table.empty() || table.back().second != status)
          table.emplace_back(since.elapsed(), status);
        // Holds the last full listing seen in each status, so the checks below read values from
        // the latest poll in that state.
        valuesBy[status] = values;
        return table.size() >= 4 && status == QStringLiteral("OL CHRG");
      },
      30000);
  QStringList seen;
  std::string printed;
  for (const auto& [ms, status] : table) {
    seen << status;
    printed += std::to_string(ms) + " ms: " + status.toStdString() + "\n";
  }
  EXPECT_EQ(seen, (QStringList{QStringLiteral("OL CHRG"), QStringLiteral("OB DISCHRG"),
                               QStringLiteral("OB DISCHRG LB"), QStringLiteral("OL CHRG")}))
      << printed;
  std::cout << "ups.status over time:\n" << printed;
  EXPECT_EQ(valuesBy[QStringLiteral("OB DISCHRG")][QStringLiteral("battery.charge")],
            QStringLiteral("60"));
  EXPECT_EQ(valuesBy[QStringLiteral("OB DISCHRG")][QStringLiteral("input.voltage")],
            QStringLiteral("0.00"));
  // BackupTime 3 from the 15 s step, times 60.
  EXPECT_EQ(valuesBy[QStringLiteral("OB DISCHRG LB")][QStringLiteral("battery.runtime")],
            QStringLiteral("180"));

  // Unit 3 falls silent: its reads are stale while unit 1 still answers.
  ToolRun stale;
  EXPECT_TRUE(WaitUntil(
      [&] {
        stale = nut.Upsc("ups3", "ups.status");
        // Exit code 1 from upsc is taken as the stale reply, which the error text then confirms.
        // The scenario silences unit 3 from 26 s.
        return stale.ExitCode == 1;
      },
      30000))
      << stale.Out.toStdString() << stale.Err.toStdString();
  EXPECT_TRUE(stale.Err.contains("Error: Data stale")) << stale.Err.toStdString();
  const ToolRun alive = nut.Upsc("ups", "ups.status");
  EXPECT_EQ(alive.ExitCode, 0) << alive.Err.toStdString();
  EXPECT_EQ(Trimmed(alive.Out), QStringLiteral("OL CHRG"));
  EXPECT_TRUE(nut.Service().Terminate());
}

// Two units that answer steadily: the poll cycle's own rhythm stays the same throughout, and
// a command goes out however long the refused logins before it were held.
constexpr char kSteadyScenario[] = R"(
unit 1 power 75 model 1100
unit 3 power 100 model 1100
)";

TEST(NutService, InstantCommandsReachTheLineOnlyWhenAllowedAndSetIsRefused) {
  if (NutProgram(QStringLiteral("upscmd")).isEmpty()) GTEST_SKIP() << "nut-client is not installed";
  NutService nut(kSteadyScenario);
  ASSERT_TRUE(nut.Start()) << nut.Service().Output().toStdString()
                           << nut.Service().Errors().toStdString();
  // Waits until unit 3 has served a status, so the command list and the refusals below reach a
  // unit that is already known.
  ASSERT_TRUE(WaitUntil([&] { return nut.Upsc("ups3", "ups.status").ExitCode == 0; }, 15000));
  const QString upscmd = NutProgram(QStringLiteral("upscmd"));

  // upscmd -l lists the commands the service offers for ups3.
  const ToolRun list = RunTool(upscmd, {QStringLiteral("-l"), nut.Target("ups3")});
  for (const char* command : {"load.off", "load.on", "test.battery.start", "test.battery.stop"})
    EXPECT_TRUE(list.Out.contains(command)) << command << "\n" << list.Out.toStdString();

  // Refused, and nothing goes out on the line.
  struct Refusal {
    const char* Why;
    QStringList Args;
  };
  // clang-format off
  const Refusal refusals[] = {
      {"no account", {nut.Target("ups3"), QStringLiteral("test.battery.start"), QStringLiteral("30")}},
      {"wrong password", {QStringLiteral("-u"), QStringLiteral("admin"), QStringLiteral("-p"),
                          QStringLiteral("wrong"), nut.Target("ups3"), QStringLiteral("test.battery.start")}},
      {"no right", {QStringLiteral("-u"), QStringLiteral("viewer"), QStringLiteral("-p"),
                    QStringLiteral("look"), nut.Target("ups3"), QStringLiteral("test.battery.start")}},
      {"out of range", {QStringLiteral("-u"), QStringLiteral("admin"), QStringLiteral("-p"),
                        QStringLiteral("s3cret"), nut.Target("ups3"), QStringLiteral("test.battery.start"),
                        QStringLiteral("1000")}},
  };
  // clang-format on
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.Why);
    // Each refused run is given 20 s, and it must end by itself rather than hang.
    const ToolRun run = RunTool(upscmd, r.Args, 20000);
    EXPECT_TRUE(run.Finished);
    EXPECT_NE(Trimmed(run.Out + run.Err), QStringLiteral("OK"));
    EXPECT_NE(run.ExitCode, 0) << run.Err.toStdString();
  }
  // A condition that never holds turns WaitUntil into a fixed 1.5 s pause. This gives a wrongly
  // sent command time to reach the simulator before the check.
  WaitUntil([] { return false; }, 1500);
  EXPECT_TRUE(ControlRequests(nut.Sim()).empty());

  const ToolRun accepted =
      RunTool(upscmd, {QStringLiteral("-u"), QStringLiteral("admin"), QStringLiteral("-p"),
                       QStringLiteral("s3cret"), nut.Target("ups3"),
                       QStringLiteral("test.battery.start"), QStringLiteral("30")});
  // upscmd says OK on its standard error.
  EXPECT_EQ(Trimmed(accepted.Out + accepted.Err), QStringLiteral("OK"));
  EXPECT_EQ(accepted.ExitCode, 0);
  // The command is delivered asynchronously, so the test waits for the simulator to see it.
  ASSERT_TRUE(WaitUntil([&] { return !ControlRequests(nut.Sim()).empty(); }, 10000));
  const std::vector<test::SimRequest> controls = ControlRequests(nut.Sim());
  std::string notes;
  for (const test::SimRequest& r : controls)
    notes += r.At.toString(Qt::ISODateWithMs).toStdString() + " " + r.Note + "\n";
  // Exactly one control request must be seen: the accepted command, with nothing from the refusals
  // before it.
  ASSERT_EQ(controls.size(), 1u) << notes;
  EXPECT_EQ(controls[0].Address, 3);
  EXPECT_NE(controls[0].Note.find("command 3"), std::string::npos) << controls[0].Note;
  // The 30 given to upscmd must reach the line as the command's parameter.
  EXPECT_NE(controls[0].Note.find("parameter 30"), std::string::npos) << controls[0].Note;
  // A command from the network leaves its trace on the service's output.
  EXPECT_TRUE(nut.Service().Output().contains(
      QStringLiteral("UPS 3   Instant command test.battery.start received from admin@127.0.0.1")))
      << nut.Service().Output().toStdString();

  const ToolRun set = RunTool(NutProgram(QStringLiteral("upsrw")),
                              {QStringLiteral("-s"), QStringLiteral("battery.charge=20"),
                               QStringLiteral("-u"), QStringLiteral("admin"), QStringLiteral("-p"),
                               QStringLiteral("s3cret"), nut.Target("ups3")});
  // Writing a variable is refused with READONLY even for admin, who holds SET in the users file.
  EXPECT_NE(set.ExitCode, 0);
  EXPECT_TRUE((set.Out + set.Err).contains("READONLY")) << (set.Out + set.Err).toStdString();
  EXPECT_TRUE(nut.Service().Terminate());
}

// Unit 1 carries control commands out; unit 3 refuses them (return code 4).
constexpr char kRefusingScenario[] = R"(
unit 1 power 75 model 1100
unit 3 power 100 model 1100
fault unit 3 rtn 4 on control
)";

TEST(NutService, UpscmdWaitsForWhatTheUnitMadeOfTheCommandAndPipesGetEveryAnswer) {
  if (NutProgram(QStringLiteral("upscmd")).isEmpty()) GTEST_SKIP() << "nut-client is not installed";
  NutService nut(kRefusingScenario);
  ASSERT_TRUE(nut.Start()) << nut.Service().Output().toStdString()
                           << nut.Service().Errors().toStdString();
  ASSERT_TRUE(WaitUntil([&] { return nut.Upsc("ups3", "ups.status").ExitCode == 0; }, 15000));
  // Both units must be answering before the pipe and the commands below, or their replies could
  // differ.
  ASSERT_TRUE(WaitUntil([&] { return nut.Upsc("ups", "ups.status").ExitCode == 0; }, 15000));

  // A pipe that ends its sending side after the requests, as socat and nc -N do; names
  // come back as spelt.
  const ToolRun pipe = RunTool(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"), QStringLiteral("printf 'LIST UPS\\nGET VAR UPS UPS.STATUS\\n' | "
                                            "socat - TCP:127.0.0.1:%1")
                                 .arg(nut.Port())});
  // Both requests get their replies even though socat closes its sending side right after them.
  // The UPS name and variable name come back spelt as they were sent.
  EXPECT_EQ(pipe.Out.toStdString(),
            "BEGIN LIST UPS\nUPS ups \"UPS 1\"\nUPS ups3 \"UPS 3\"\nEND LIST UPS\n"
            "VAR UPS UPS.STATUS \"OL\"\n")
      << pipe.Err.toStdString();

  const QString upscmd = NutProgram(QStringLiteral("upscmd"));
  // upscmd -w waits for the outcome of the command, and -t 20 bounds that wait. The process limit
  // of 30 s sits above it.
  auto waitFor = [&](const char* ups) {
    return RunTool(
        upscmd,
        {QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("20"), QStringLiteral("-u"),
         QStringLiteral("admin"), QStringLiteral("-p"), QStringLiteral("s3cret"), nut.Target(ups),
         QStringLiteral("test.battery.start"), QStringLiteral("30")},
        30000);
  };
  const ToolRun done = waitFor("ups");
  EXPECT_EQ(done.ExitCode, 0) << done.Err.toStdString();
  EXPECT_EQ(Trimmed(done.Out + done.Err), QStringLiteral("SUCCESS"));
  const ToolRun refused = waitFor("ups3");
  // The scenario makes unit 3 refuse control requests, and upscmd reports this as ERR FAILED
  // instead of success.
  EXPECT_EQ(Trimmed(refused.Out + refused.Err), QStringLiteral("ERR FAILED"));
  const std::vector<test::SimRequest> controls = ControlRequests(nut.Sim());
  // Unit 1's command was sent first and unit 3's last, so those are the front and the back of the
  // list.
  ASSERT_GE(controls.size(), 2u);
  EXPECT_EQ(controls.front().Address, 1);
  EXPECT_EQ(controls.back().Address, 3);
  EXPECT_TRUE(nut.Service().Terminate());
}

TEST(NutService, AbusiveClientsNeitherStopOthersNorMoveThePollCycle) {
  if (NutProgram(QStringLiteral("upsc")).isEmpty()) GTEST_SKIP() << "nut-client is not installed";
  NutService nut(kSteadyScenario);
  ASSERT_TRUE(nut.Start()) << nut.Service().Output().toStdString();
  ASSERT_TRUE(WaitUntil([&] { return nut.Upsc("ups", "ups.status").ExitCode == 0; }, 15000));
  // The start, with its machine round and the absent units given up, is no steady rhythm:
  // measure from the first full status round on, over spans that hold several rounds.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto requests = nut.Sim().Requests();
        // The first request labelled "parallel 1" marks where steady polling rounds begin.
        return std::any_of(requests.begin(), requests.end(),
                           [](const test::SimRequest& r) { return r.Label == "parallel 1"; });
      },
      30000));
  // Six quiet seconds from here are the baseline rhythm.
  const QDateTime quietFrom = QDateTime::currentDateTime();
  WaitUntil([] { return false; }, 6000);
  const QDateTime abuseFrom = QDateTime::currentDateTime();

  std::vector<std::unique_ptr<QTcpSocket>> sockets;
  // Each socket is kept in sockets, so its connection stays open until the list is cleared. A
  // failed connect is not checked; such a socket simply counts as not connected below.
  auto connect = [&] {
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QStringLiteral("127.0.0.1"), nut.Port());
    s->waitForConnected(2000);
    sockets.push_back(std::move(s));
    return sockets.back().get();
  };
  // An overlong line, garbage, and a client that asks for a list and vanishes.
  connect()->write(QByteArray(600, 'A') + '\n');
  // The length is given explicitly so that all 17 bytes, the high and control bytes included, are
  // sent as written.
  connect()->write(QByteArray("\x01\xff\xfe garbage \x7f\n\n\r\n", 17));
  QTcpSocket* vanishing = connect();
  vanishing->write("LIST VAR ups\n");
  // abort drops the connection at once, without waiting for the list that was asked for.
  vanishing->abort();
  // Then 100 connections that never say a word, more than there are places.
  for (int i = 0; i < 100; ++i) connect();
  WaitUntil([] { return false; }, 500);
  // After half a second, at most 64 of the 103 connections may still be open, so the service must
  // have closed the rest.
  const int open =
      static_cast<int>(std::count_if(sockets.begin(), sockets.end(), [](const auto& s) {
        return s->state() == QAbstractSocket::ConnectedState;
      }));
  EXPECT_LE(open, 64);

  // A client that reads properly is served all the same: the quietest makes room.
  const ToolRun served = nut.Upsc("ups", "ups.status");
  EXPECT_EQ(served.ExitCode, 0) << served.Err.toStdString();
  // Five more seconds of the abuse window, so the median gap covers several rounds.
  WaitUntil([] { return false; }, 5000);
  const QDateTime abuseTo = QDateTime::currentDateTime();
  // Destroying the sockets closes every connection that is still open.
  sockets.clear();

  const auto requests = nut.Sim().Requests();
  const double quiet = test::MedianRequestGapMs(requests, quietFrom, abuseFrom);
  const double abused = test::MedianRequestGapMs(requests, abuseFrom, abuseTo);
  std::cout << "median gap between requests: " << quiet << " ms before, " << abused
            << " ms during\n";
  ASSERT_GT(quiet, 0);
  ASSERT_GT(abused, 0);
  // The median gap between simulator requests may move by less than 150 ms while the abuse goes
  // on.
  EXPECT_LT(std::abs(abused - quiet), 150.0);
  EXPECT_TRUE(nut.Service().Running());
  EXPECT_TRUE(nut.Service().Terminate());
}

// Unit 1 runs low on battery at 5 s; its rating is known. The countdown is half a minute.
constexpr char kCountdownScenario[] = R"(
unit 1 power 75 model 1100
unit 1 runstate 3 switch1 0x005C switch2 0x6018 InputVoltage 230 BatteryCapacity 100
unit 1 rating 1011105222041413537004120051
at 5s unit 1 runstate 4 switch1 0x0040 alarm2 0x0400 InputVoltage 0
)";

// Two services side by side on one recording logind: in one, upscmd stops the countdown
// with an account that may; in the other every attempt is refused and the computer would
// hibernate.
TEST(NutService, ShutdownStopCancelsTheCountdownOnlyForAnAccountWithTheRight) {
  const QString upscmd = NutProgram(QStringLiteral("upscmd"));
  if (upscmd.isEmpty()) GTEST_SKIP() << "nut-client is not installed";
  EnsureCoreApplication();
  QTemporaryDir busDir;
  // A private bus with a fake logind that records each call it receives, together with the
  // caller's process.
  test::PrivateSystemBus bus;
  std::string error;
  ASSERT_TRUE(bus.Start(busDir, &error)) << error;
  ASSERT_TRUE(bus.IsPrivate(bus.Address));
  NutService stopped(kCountdownScenario);
  NutService refused(kCountdownScenario);
  // Both services run the same scenario and settings on the same bus. They differ only in what the
  // test does to each.
  for (NutService* nut : {&stopped, &refused}) {
    nut->AddSettings(
        QStringLiteral("[AboutDormancy]\nbNeedDormancy=1\nTimeAfterBattMode=5\n"
                       "TimeAfterBattVLow=0.5\n"));
    nut->UseSystemBus(bus.Address);
    ASSERT_TRUE(nut->Start()) << nut->Service().Output().toStdString();
  }
  // Calls whose member begins with "Can" are skipped, which leaves the actions the service
  // actually asked for.
  auto actions = [&](NutService& nut) {
    QStringList called;
    for (const test::FakeLogind::Call& call :
         bus.Logind.CallsFrom(nut.Service().Process().processId()))
      if (!call.Member.startsWith(QLatin1String("Can"))) called << call.Member;
    return called;
  };

  // The rating, asked by the service itself after the unit's first answer.
  std::map<QString, QString> values;
  ASSERT_TRUE(WaitUntil(
      [&] {
        values = Variables(stopped.Upsc("ups").Out);
        return values.count(QStringLiteral("tesmo.rating.info")) > 0;
      },
      15000));
  EXPECT_EQ(values[QStringLiteral("battery.runtime.low")], QStringLiteral("300"));
  EXPECT_EQ(values[QStringLiteral("output.voltage.nominal")], QStringLiteral("220"));
  EXPECT_EQ(values[QStringLiteral("output.frequency.nominal")], QStringLiteral("50"));
  EXPECT_EQ(values[QStringLiteral("input.voltage.nominal")], QStringLiteral("220"));
  EXPECT_EQ(values[QStringLiteral("tesmo.rating.info")],
            QStringLiteral("1011105222041413537004120051"));
  int ratingQueries = 0;
  // Over the whole run so far, exactly one request with Cid2 0x83 is expected, so the rating is
  // asked only once.
  for (const test::SimRequest& r : stopped.Sim().Requests()) ratingQueries += r.Cid2 == 0x83;
  EXPECT_EQ(ratingQueries, 1);

  // The countdown, served on the unit whose countdown runs.
  ASSERT_TRUE(WaitUntil(
      [&] { return stopped.Upsc("ups", "tesmo.countdown.reason").Out.startsWith("battery-low"); },
      15000))
      << stopped.Service().Output().toStdString();
  bool ok = false;
  const int seconds = Trimmed(stopped.Upsc("ups", "tesmo.countdown.seconds").Out).toInt(&ok);
  // The value must parse as a number and lie between 1 and the 30 s of the countdown.
  EXPECT_TRUE(ok && seconds > 0 && seconds <= 30) << seconds;

  const ToolRun stop = RunTool(
      upscmd, {QStringLiteral("-u"), QStringLiteral("stopper"), QStringLiteral("-p"),
               QStringLiteral("halt"), stopped.Target("ups"), QStringLiteral("shutdown.stop")});
  EXPECT_EQ(Trimmed(stop.Out + stop.Err), QStringLiteral("OK"));
  // Once cancelled, the countdown reason is no longer served, and upsc exits with 1.
  EXPECT_EQ(stopped.Upsc("ups", "tesmo.countdown.reason").ExitCode, 1);

  // Refused: no account, a wrong password, an account without the right.
  ASSERT_TRUE(WaitUntil(
      [&] { return refused.Upsc("ups", "tesmo.countdown.reason").Out.startsWith("battery-low"); },
      15000));
  // A bare INSTCMD with no login is refused. Reading stops at the line starting with "ERR".
  EXPECT_EQ(Exchange(refused.Port(), "INSTCMD ups shutdown.stop", "ERR"),
            "ERR USERNAME-REQUIRED\n");
  // stopper with a wrong password, and tester, who has a valid login but not shutdown.stop.
  const QStringList wrong[] = {
      {QStringLiteral("-u"), QStringLiteral("stopper"), QStringLiteral("-p"),
       QStringLiteral("wrong")},
      {QStringLiteral("-u"), QStringLiteral("tester"), QStringLiteral("-p"),
       QStringLiteral("test")},
  };
  for (const QStringList& account : wrong) {
    const ToolRun run = RunTool(
        upscmd, account + QStringList{refused.Target("ups"), QStringLiteral("shutdown.stop")},
        20000);
    EXPECT_NE(run.ExitCode, 0) << account.join(u' ').toStdString();
    EXPECT_TRUE((run.Out + run.Err).contains("ERR ACCESS-DENIED"))
        << (run.Out + run.Err).toStdString();
  }

  // Past the half minute: the refused one hibernates, the stopped one does not.
  ASSERT_TRUE(WaitUntil([&] { return !actions(refused).isEmpty(); }, 40000))
      << refused.Service().Output().toStdString();
  EXPECT_EQ(actions(refused).first(), QStringLiteral("Hibernate"));
  // Three more seconds, so that a late action from the stopped service would show up before the
  // check.
  WaitUntil([] { return false; }, 3000);
  EXPECT_TRUE(actions(stopped).isEmpty()) << actions(stopped).join(u',').toStdString();
  const QString out = stopped.Service().Output();
  const qsizetype received = out.indexOf(
      QStringLiteral("UPS 1   Instant command shutdown.stop received from stopper@127.0.0.1"));
  const qsizetype cancelled = out.indexOf(
      QStringLiteral("UPS 1   The user cancelled the battery low countdown to hibernation"));
  EXPECT_GE(received, 0) << out.toStdString();
  // The cancellation must be logged after the command was received.
  EXPECT_GT(cancelled, received) << out.toStdString();
  EXPECT_FALSE(refused.Service().Output().contains(QStringLiteral("cancelled")))
      << refused.Service().Output().toStdString();

  // The service's event lines, from before this client, each with its number and key.
  const QByteArray events = Exchange(stopped.Port(), "LIST EVENTS", "END LIST EVENTS");
  EXPECT_TRUE(events.startsWith("BEGIN LIST EVENTS\nEVENT 1 ")) << events.toStdString();
  EXPECT_TRUE(events.endsWith("END LIST EVENTS\n")) << events.toStdString();
  for (const char* key :
       {"\"commok\"", "\"online\"", "\"lowbatt\"", "\"instcmd\"", "\"countdown-cancelled\""})
    EXPECT_TRUE(events.contains(QByteArray("\"ups\" ") + key)) << key << "\n"
                                                               << events.toStdString();
  // Every event line the service printed, in order.
  QStringList served;
  for (const QByteArray& line : events.split('\n')) {
    // SplitNetLine gives the words of a protocol line, or nothing when the line cannot be split.
    // An event line has six words, and its last word is the text that was printed.
    const auto words = SplitNetLine(line);
    if (words && words->size() == 6 && words->front() == "EVENT")
      served << QString::fromUtf8(words->back());
  }
  // Each served line is searched for after the end of the previous match. This proves the event
  // lines appear in the output in the same order. A line that is not found leaves the starting
  // point unchanged.
  qsizetype from = 0;
  for (const QString& line : served) {
    const qsizetype at = out.indexOf(line, from);
    EXPECT_GE(at, 0) << line.toStdString();
    if (at >= 0) from = at + line.size();
  }
  for (NutService* nut : {&stopped, &refused}) EXPECT_TRUE(nut->Service().Terminate());
}

TEST(NutService, DefaultsListenOnLoopbackOnly) {
  EnsureCoreApplication();
  QTemporaryDir dir;
  SimProcess sim(dir, test::ScenarioPath("two-units.scenario"));
  ASSERT_TRUE(sim.Start()) << sim.Error();
  MonitorProcess service(MonitorProcess::Program::Service, dir.filePath(QStringLiteral("service")),
                         sim.Link());
  ASSERT_TRUE(service.Start());
  // With no [Network] section the defaults are written back and used.
  ASSERT_TRUE(
      WaitUntil([&] { return service.Output().contains(QStringLiteral("listening on")); }, 15000))
      << service.Output().toStdString();
  // The service writes its default [Network] settings back into the settings file; the file is
  // read only after the listening line appeared.
  QFile ini(service.SettingsFile());
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  const QByteArray settings = ini.readAll();
  EXPECT_TRUE(settings.contains("Listen=127.0.0.1:3493")) << settings.toStdString();

  // ss flags: -H drops the header, -l lists listening sockets, -t limits them to TCP, -n keeps
  // addresses numeric, and -p adds the owning process.
  const ToolRun ss = RunTool(QStringLiteral("ss"), {QStringLiteral("-Hltnp")});
  // The trailing comma stops a pid such as 12 from matching the line of pid 123.
  const QString pid = QStringLiteral("pid=%1,").arg(service.Process().processId());
  QStringList mine;
  for (const QString& line : QString::fromUtf8(ss.Out).split(QLatin1Char('\n')))
    if (line.contains(pid)) mine << line.simplified();
  ASSERT_FALSE(mine.isEmpty()) << ss.Out.toStdString();
  for (const QString& line : mine)
    EXPECT_TRUE(line.contains(QStringLiteral(" 127.0.0.1:3493 "))) << line.toStdString();
  EXPECT_TRUE(service.Terminate());
}

}  // namespace
}  // namespace tesmo
