// Debian's own NUT clients against the server on 127.0.0.1 with a fake monitor behind it:
// what upsc, upscmd and upsrw print and return, and how upsmon as secondary and as primary
// shuts its machine down (its shutdown command only writes a file).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "fake_net_backend.h"
#include "net/net_ups_server.h"
#include "net_test_support.h"
#include "support/nut_tools.h"

namespace tesmo {
namespace {

using test::NutProgram;
using test::RunTool;
using test::ToolRun;
using test::WaitUntil;

// Runs a real NetUpsServer on a free loopback port, backed by a fake whose units 1 and 3 have
// answered. The users file defines three logins: an admin allowed every command and SET, a upsmon
// secondary and a upsmon primary. Each test then runs the installed NUT programs against this
// server.
class NutClientsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureCoreApp();
    // Tests skip rather than fail when the client tools are missing.
    if (NutProgram(QStringLiteral("upsc")).isEmpty()) GTEST_SKIP() << "nut-client is not installed";
    TStatusRecord unit1 = test::MainsStatus();
    // 0xFF38 as a signed 16-bit value is -200, which upsc shows as ups.temperature -2.00.
    unit1.Temperature = 0xFF38;
    backend.Answer(1, unit1);
    // Unit 2 never answers, which UpscFailsForAUnitThatNeverAnswered relies on.
    backend.Answer(3, test::BatteryStatus());
    const QString users = dir.filePath(QStringLiteral("upsd.users"));
    QFile f(users);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "[admin]\n  password = adminpw\n  instcmds = ALL\n  actions = SET\n"
        "[mon]\n  password = monpw\n  upsmon secondary\n"
        "[boss]\n  password = bosspw\n  upsmon primary\n");
    f.close();
    ::chmod(QFile::encodeName(users).constData(), 0600);
    NetworkSettings s;
    // Port 0 lets the system pick a free port. The real one is read back from Listening once Start
    // succeeds, and every Target uses it.
    s.Listen = QStringLiteral("127.0.0.1:0");
    ASSERT_TRUE(server.Start(s, users, nullptr, false));
    port = server.Listening().front().Port;
  }

  // NutProgram finds the installed program; RunTool returns its exit code, standard output and
  // standard error.
  ToolRun Run(const char* program, QStringList args) {
    return RunTool(NutProgram(QString::fromLatin1(program)), args);
  }
  QString Target(const char* ups) { return test::NutTarget(QString::fromLatin1(ups), port); }

  QTemporaryDir dir;
  test::FakeNetBackend backend;
  // Declared after backend, so it is built after it and destroyed before it.
  NetUpsServer server{backend};
  quint16 port = 0;
};

// Only units that answered are listed: unit 1 as "ups" and unit 3 as "ups3". Unit 2 is left out.
TEST_F(NutClientsTest, UpscListsTheUnitsThatAnswered) {
  const ToolRun r = Run("upsc", {QStringLiteral("-l"), QStringLiteral("127.0.0.1:%1").arg(port)});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
  EXPECT_EQ(r.Out, "ups\nups3\n");
}

// upsc prints every variable that has a value, in name order. Variables without one, such as
// ups.alarm or the nominal values, are left out rather than printed empty.
TEST_F(NutClientsTest, UpscReadsAUnit) {
  const ToolRun all = Run("upsc", {Target("ups")});
  EXPECT_EQ(all.ExitCode, 0) << all.Err.constData();
  EXPECT_EQ(all.Out,
            "battery.charge: 100\n"
            "battery.current: 0.00\n"
            "battery.runtime: 2520\n"
            "battery.voltage: 272.10\n"
            "device.type: ups\n"
            "input.current: 12.50\n"
            "input.frequency: 50.00\n"
            "input.voltage: 230.00\n"
            "output.current: 9.80\n"
            "output.frequency: 50.00\n"
            "output.powerfactor: 0.00\n"
            "output.voltage: 220.00\n"
            "tesmo.alarm.held: 0\n"
            "tesmo.alarm.word1: 0\n"
            "tesmo.alarm.word2: 0\n"
            "tesmo.alarm.word3: 0\n"
            "tesmo.alarm.word4: 0\n"
            "tesmo.battery.negative.current: 0.00\n"
            "tesmo.battery.negative.voltage: 0.00\n"
            "tesmo.bus.negative.voltage: 0.00\n"
            "tesmo.bus.positive.voltage: 0.00\n"
            "tesmo.bypass.transfers: 0\n"
            "tesmo.input.powerfactor: 0.00\n"
            "tesmo.inverter.frequency: 0.00\n"
            "tesmo.inverter.voltage: 0.00\n"
            "tesmo.machine.type: 1\n"
            "tesmo.output.peak_rate: 0.00\n"
            "tesmo.status.age: 0\n"
            "tesmo.status.old: 0\n"
            "tesmo.status.run_state: 3\n"
            "tesmo.switch.word1: 92\n"
            "tesmo.switch.word2: 24600\n"
            "ups.load: 30\n"
            "ups.power: 2150\n"
            "ups.realpower: 1950\n"
            "ups.status: OL CHRG\n"
            "ups.temperature: -2.00\n");
  // With a variable name, upsc prints just its value; unit 3 answered with BatteryStatus.
  const ToolRun one = Run("upsc", {Target("ups3"), QStringLiteral("ups.status")});
  EXPECT_EQ(one.ExitCode, 0);
  EXPECT_EQ(one.Out, "OB DISCHRG\n");
}

TEST_F(NutClientsTest, UpscFailsForAUnitThatNeverAnswered) {
  // Configured, so known, but nothing to read yet; a name nobody configured is unknown.
  const ToolRun r = Run("upsc", {Target("ups2")});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(r.Err.contains("Error: Driver not connected")) << r.Err.constData();
  EXPECT_TRUE(r.Out.isEmpty());
  const ToolRun unknown = Run("upsc", {Target("ups5")});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_TRUE(unknown.Err.contains("Error: Unknown UPS")) << unknown.Err.constData();
}

// What `printf ... | socat - TCP:...` and `nc -N` do: send, end the sending side, read.
TEST_F(NutClientsTest, AOneShotPipeGetsEveryAnswerAsSpelt) {
  if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
    GTEST_SKIP() << "socat is not installed";
  const ToolRun r = RunTool(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"), QStringLiteral("printf 'LIST UPS\\nGET VAR UPS UPS.STATUS\\n' | "
                                            "socat - TCP:127.0.0.1:%1")
                                 .arg(port)});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
  EXPECT_EQ(r.Out,
            "BEGIN LIST UPS\nUPS ups \"UPS 1\"\nUPS ups3 \"UPS 3\"\nEND LIST UPS\n"
            "VAR UPS UPS.STATUS \"OL CHRG\"\n");
}

// 100 connections that never say a word: upsc still reads and a upsmon still logs in.
TEST_F(NutClientsTest, SilentConnectionsLockNobodyOut) {
  std::vector<std::unique_ptr<QTcpSocket>> silent;
  for (int i = 0; i < 100; ++i) {
    silent.push_back(std::make_unique<QTcpSocket>());
    silent.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  }
  // First waits until the server sees any client, then waits the full 300 ms, since that condition
  // never holds, so the remaining connects can arrive.
  WaitUntil([&] { return server.ClientCount() > 0; });
  WaitUntil([] { return false; }, 300);
  EXPECT_LE(server.ClientCount(), kNetDefaultMaxClients);
  const ToolRun r = Run("upsc", {Target("ups"), QStringLiteral("ups.status")});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
  EXPECT_EQ(r.Out, "OL CHRG\n");
  // upsmon is optional here; without it the test ends after the upsc check.
  if (!test::UpsmonRun::Unavailable().isEmpty()) return;
  test::UpsmonRun upsmon;
  ASSERT_TRUE(upsmon.Start(Target("ups"), QStringLiteral("mon"), QStringLiteral("monpw"),
                           QStringLiteral("secondary"), 2));
  EXPECT_TRUE(WaitUntil([&] { return server.Protocol().LoginCount(1) == 1; }, 10000))
      << upsmon.Log().toStdString();
}

// upscmd -w asks for tracking and waits for what the unit made of the command.
TEST_F(NutClientsTest, UpscmdWaitsForTheOutcomeOnTheLine) {
  struct Case {
    bool CarriedOut;
    int Exit;
    const char* Says;
  };
  // upscmd 2.8.0 tells a failure on standard error and still returns 0, as against upsd.
  for (const Case k : {Case{true, 0, "SUCCESS"}, Case{false, 0, "ERR FAILED"}}) {
    SCOPED_TRACE(k.Says);
    // Counted before the run, so this pass's submission shows as growth in Submitted.
    const std::size_t before = backend.Submitted.size();
    // The unit answers the command a second after the monitor took it.
    QTimer answer;
    answer.setSingleShot(true);
    // Tells the backend whether unit 1 carried the command out; upscmd is still waiting at that
    // moment.
    QObject::connect(&answer, &QTimer::timeout, [&] { backend.EndControl(1, k.CarriedOut); });
    QTimer watch;
    // Polls every 20 ms for this pass's submission, then stops itself and starts the single-shot
    // answer one second later.
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (backend.Submitted.size() > before && !answer.isActive()) {
        watch.stop();
        answer.start(1000);
      }
    });
    watch.start(20);
    const ToolRun r =
        Run("upscmd", {QStringLiteral("-w"), QStringLiteral("-u"), QStringLiteral("admin"),
                       QStringLiteral("-p"), QStringLiteral("adminpw"), Target("ups"),
                       QStringLiteral("test.battery.start"), QStringLiteral("20")});
    EXPECT_EQ(r.ExitCode, k.Exit) << r.Err.constData();
    EXPECT_EQ(r.Err.trimmed(), k.Says);
    // Exactly one submission per pass, whatever the outcome.
    EXPECT_EQ(backend.Submitted.size(), before + 1);
  }
}

TEST_F(NutClientsTest, ASilentUnitIsStaleWhileTheOtherAnswers) {
  // 16 seconds pass on the fake clock and only unit 3 answers again, so unit 1's data are stale
  // while unit 3's stay fresh.
  backend.Clock.Advance(16000);
  backend.Answer(3, test::BatteryStatus());
  const ToolRun stale = Run("upsc", {Target("ups")});
  EXPECT_EQ(stale.ExitCode, 1);
  EXPECT_TRUE(stale.Err.contains("Error: Data stale")) << stale.Err.constData();
  const ToolRun fresh = Run("upsc", {Target("ups3"), QStringLiteral("ups.status")});
  EXPECT_EQ(fresh.ExitCode, 0);
  EXPECT_EQ(fresh.Out, "OB DISCHRG\n");
}

TEST_F(NutClientsTest, UpscmdListsTheCommands) {
  const ToolRun r = Run("upscmd", {QStringLiteral("-l"), Target("ups")});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
  EXPECT_EQ(r.Out,
            "Instant commands supported on UPS [ups]:\n\n"
            "load.off - Turn the inverter off; the load moves to bypass if the bypass is "
            "available, otherwise it loses power\n"
            "load.on - Turn the inverter on\n"
            "shutdown.stop - Stop the countdown to this computer's shutdown for this UPS\n"
            "test.battery.start - Start a battery self-test (optional duration 0..999 seconds)\n"
            "test.battery.stop - Stop the battery self-test\n");
}

TEST_F(NutClientsTest, UpscmdRunsAnAuthorisedCommandOnce) {
  // Logs in on unit "ups" as the given user, then appends the command and its argument.
  auto cmd = [&](const char* user, const char* pass, QStringList rest) {
    QStringList args{QStringLiteral("-u"), QString::fromLatin1(user), QStringLiteral("-p"),
                     QString::fromLatin1(pass), Target("ups")};
    return Run("upscmd", args + rest);
  };
  const QString start = QStringLiteral("test.battery.start");
  // Refused before anything goes out: no such right, wrong password, out of range.
  const ToolRun notAllowed = cmd("mon", "monpw", {start, QStringLiteral("30")});
  EXPECT_NE(notAllowed.ExitCode, 0);
  EXPECT_TRUE(notAllowed.Err.contains("ERR ACCESS-DENIED")) << notAllowed.Err.constData();
  const ToolRun wrong = cmd("admin", "nope", {start, QStringLiteral("30")});
  EXPECT_NE(wrong.ExitCode, 0);
  EXPECT_TRUE(wrong.Err.contains("ERR ACCESS-DENIED")) << wrong.Err.constData();
  const ToolRun range = cmd("admin", "adminpw", {start, QStringLiteral("1000")});
  EXPECT_NE(range.ExitCode, 0);
  EXPECT_TRUE(range.Err.contains("ERR INVALID-ARGUMENT")) << range.Err.constData();
  // None of the three refusals reached the backend.
  EXPECT_TRUE(backend.Submitted.empty());

  const ToolRun ok = cmd("admin", "adminpw", {start, QStringLiteral("30")});
  EXPECT_EQ(ok.ExitCode, 0) << ok.Err.constData();
  EXPECT_EQ(ok.Out + ok.Err, "OK\n");  // upscmd tells it on standard error
  // The command goes to unit 1 with the duration 30 as its argument.
  EXPECT_EQ(backend.Submitted, (std::vector<ControlInputs>{{1, kControlStartSelfTest, 30}}));

  // A second one while the first waits for the poll cycle.
  const ToolRun second = cmd("admin", "adminpw", {QStringLiteral("load.off")});
  EXPECT_NE(second.ExitCode, 0);
  EXPECT_TRUE(second.Err.contains("ERR INSTCMD-FAILED")) << second.Err.constData();
  // The refused second command was never submitted.
  EXPECT_EQ(backend.Submitted.size(), 1u);
}

// Every SET is refused with ERR READONLY, even for admin, who has actions = SET. Listing with
// upsrw still succeeds, and nothing reaches the backend.
TEST_F(NutClientsTest, UpsrwCannotSetAnything) {
  const ToolRun set =
      Run("upsrw", {QStringLiteral("-s"), QStringLiteral("ups.status=OB"), QStringLiteral("-u"),
                    QStringLiteral("admin"), QStringLiteral("-p"), QStringLiteral("adminpw"),
                    Target("ups")});
  EXPECT_NE(set.ExitCode, 0);
  EXPECT_TRUE(set.Err.contains("ERR READONLY")) << set.Err.constData();
  const ToolRun list = Run("upsrw", {Target("ups")});
  EXPECT_EQ(list.ExitCode, 0) << list.Err.constData();
  EXPECT_TRUE(backend.Submitted.empty());
}

// Adds a skip when upsmon cannot run, on top of the base fixture's checks.
class UpsmonTest : public NutClientsTest {
 protected:
  void SetUp() override {
    NutClientsTest::SetUp();
    // GTEST_SKIP in the base SetUp only returns from that function, so the skip has to be checked
    // here before going on.
    if (IsSkipped()) return;
    const QString why = test::UpsmonRun::Unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
  }
  // What a low battery on unit 1 looks like.
  static TStatusRecord LowBattery() {
    TStatusRecord s = test::BatteryStatus();
    s.AlarmWord2 |= 1 << 10;
    return s;
  }
};

// The secondary logs in and sees the unit go on battery, but does nothing on that alone. At LB it
// shuts down exactly once, exits and logs out.
TEST_F(UpsmonTest, SecondaryShutsDownOnceAtLowBattery) {
  test::UpsmonRun secondary;
  ASSERT_TRUE(secondary.Start(Target("ups"), QStringLiteral("mon"), QStringLiteral("monpw"),
                              QStringLiteral("secondary"), 2));
  // LoginCount(1) counts the upsmon logins held on unit 1.
  ASSERT_TRUE(WaitUntil([&] { return server.Protocol().LoginCount(1) == 1; }, 10000))
      << secondary.Log().toStdString();
  backend.Answer(1, test::BatteryStatus());
  ASSERT_TRUE(
      WaitUntil([&] { return secondary.Log().contains(QStringLiteral("on battery")); }, 10000));
  WaitUntil([] { return false; }, 2500);  // on battery alone is no reason
  EXPECT_TRUE(secondary.ShutdownTimes().isEmpty());
  backend.Answer(1, LowBattery());
  ASSERT_TRUE(WaitUntil([&] { return !secondary.ShutdownTimes().isEmpty(); }, 15000))
      << secondary.Log().toStdString();
  EXPECT_TRUE(WaitUntil([&] { return !secondary.Running(); }, 5000));
  EXPECT_EQ(secondary.ShutdownTimes().size(), 1);
  // Once upsmon has exited, its login on unit 1 is gone.
  EXPECT_TRUE(WaitUntil([&] { return server.Protocol().LoginCount(1) == 0; }));
}

// Two upsmon clients watch unit 1 while BeginShutdownSync runs the monitor's own shutdown. The
// secondary must shut down first, and the primary no later than the callback. By then neither is
// still logged in.
TEST_F(UpsmonTest, ForcedShutdownReachesTheSecondaryFirstAndTheMonitorWaitsForBoth) {
  test::UpsmonRun secondary;
  test::UpsmonRun primary;
  // The secondary would wait 30 s for a primary's FSD before it acts on its own.
  ASSERT_TRUE(secondary.Start(Target("ups"), QStringLiteral("mon"), QStringLiteral("monpw"),
                              QStringLiteral("secondary"), 30));
  ASSERT_TRUE(primary.Start(Target("ups"), QStringLiteral("boss"), QStringLiteral("bosspw"),
                            QStringLiteral("primary"), 10));
  // Both clients must be logged in before the shutdown begins, so both are waited for.
  ASSERT_TRUE(WaitUntil([&] { return server.Protocol().LoginCount(1) == 2; }, 10000))
      << primary.Log().toStdString() << secondary.Log().toStdString();
  // Battery low: the monitor itself is about to hibernate for unit 1.
  double monitorGoesAt = 0;
  backend.Answer(1, LowBattery());
  // The callback records the moment in seconds since the epoch, the scale the comparisons with
  // ShutdownTimes below use.
  server.BeginShutdownSync(1,
                           [&] { monitorGoesAt = QDateTime::currentMSecsSinceEpoch() / 1000.0; });
  ASSERT_TRUE(WaitUntil([&] { return monitorGoesAt > 0; }, 20000))
      << primary.Log().toStdString() << secondary.Log().toStdString();
  ASSERT_EQ(secondary.ShutdownTimes().size(), 1);
  ASSERT_EQ(primary.ShutdownTimes().size(), 1);
  EXPECT_LT(secondary.ShutdownTimes().front(), primary.ShutdownTimes().front());
  EXPECT_LE(primary.ShutdownTimes().front(), monitorGoesAt);
  // The primary's log shows it held its own shutdown until the secondary had gone.
  EXPECT_TRUE(primary.Log().contains(QStringLiteral("waiting for secondaries")));
  EXPECT_EQ(server.Protocol().LoginCount(1), 0);
}

}  // namespace
}  // namespace tesmo
