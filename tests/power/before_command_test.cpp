// The user's command before the shutdown action: the action waits for it, at most its time
// limit on the clock; a countdown called off meanwhile has no action. Real short shell
// scripts as the command; the power control only records.

#include <gtest/gtest.h>

#include <csignal>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/before_action_runner.h"
#include "core/core_rig.h"
#include "power/dormancy_supervisor.h"
#include "power_fakes.h"
#include "qt_app.h"
#include "support/fakes.h"

namespace tesmo {
namespace {

using End = BeforeCommandOutcome::End;
constexpr int kLow = 1 << kBatteryLowBit;
constexpr qint64 kSecond = 1000;

// Writes a /bin/sh script with the given body and makes it owner read, write and execute only, so
// the path alone can serve as the command's program. Returns an empty string if the file cannot be
// opened for writing.
QString WriteScript(const QTemporaryDir& dir, const char* name, const QByteArray& body) {
  const QString path = dir.filePath(QString::fromLatin1(name));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write("#!/bin/sh\n" + body);
  f.close();
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

// The process whose id the file holds is gone: no such process, or one that has ended and
// waits to be reaped.
bool ProcessGone(const QString& pidFile) {
  QFile f(pidFile);
  // No file yet means the script has not written its id, so the process is not counted as gone.
  if (!f.open(QIODevice::ReadOnly)) return false;
  const int pid = f.readAll().trimmed().toInt();
  // toInt gives 0 for text that is not a number, and kill with 0 or a negative id would signal a
  // process group, so such files count as not gone.
  if (pid <= 0) return false;
  // Signal 0 only checks that the process exists; any non-zero result, such as no such process,
  // counts as gone.
  if (::kill(pid, 0) != 0) return true;
  // A zombie still answers to kill, so its Linux /proc state line is checked for Z as well.
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  return status.open(QIODevice::ReadOnly) && status.readAll().contains("State:\tZ");
}

// Wires one DormancySupervisor to fakes for everything but the command, which runs through a real
// BeforeActionRunner as a child process.
class BeforeCommandTest : public ::testing::Test {
 public:
  BeforeCommandTest() {
    test::EnsureApplication();
    // TimeAfterBattVLow is in minutes: 0.5 gives the 30-second countdown that RunOut's 31
    // one-second ticks cover, and BeforeSeconds 30 is the command's limit.
    settings.bNeedDormancy = true;
    settings.TimeAfterBattVLow = 0.5;
    settings.BeforeSeconds = 30;
    supervisor.SetBeforeCommand(&runner);
  }

  // Puts one UPS answer into the store and has the supervisor look at it, as a poll would.
  void Answer(int address, int runState, int alarmWord2) {
    store.ResponseAddress = static_cast<std::uint8_t>(address);
    store.StatusRecord.RunState = static_cast<std::uint8_t>(runState);
    store.StatusRecord.AlarmWord2 = alarmWord2;
    supervisor.SuperviseDormancy();
  }
  // Battery low on UPS 2 until its countdown has run out.
  void RunOut() {
    Answer(2, kRunStateBattery, kLow);
    // The loop stops at the first tick that either starts waiting for the command or asks for the
    // action, so each test can check which of the two happened.
    const int before = power.Requests;
    for (int s = 0; s < 31 && !supervisor.WaitingForBeforeCommand() && power.Requests == before;
         ++s) {
      clock.Advance(kSecond);
      supervisor.Tick();
    }
  }
  // qWaitFor keeps the Qt event loop running, so the runner's process signals can arrive; it gives
  // up after 10 seconds.
  bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); }

  // Declared before the runner, whose initialiser uses dir.filePath; members are built in
  // declaration order.
  QTemporaryDir dir;
  // Not there: nothing to refuse.
  BeforeActionRunner runner{dir.filePath(QStringLiteral("UpsIni.ini"))};
  UpsStateStore store;
  UnitSnapshots units;
  Settings settings;
  DormancyState state;
  test::FakeClock clock;
  test::RecordingNotices notices;
  test::FakeProgram program;
  test::FakePowerControl power;
  test::RecordingReport report;
  // Last, because it takes references to every member above.
  DormancySupervisor supervisor{store,   units,   settings, state, clock,
                                notices, program, power,    report};
};

TEST_F(BeforeCommandTest, ActionFollowsTheCommandsExitAfterTheClientsWait) {
  const QString ran = dir.filePath(QStringLiteral("ran"));
  // The script writes its first argument into the file named by its second, prints a line on
  // stderr and exits with status 3; 'all guests' in quotes must reach it as one argument.
  settings.BeforeCommand =
      WriteScript(dir, "guests-down",
                  "echo \"$1\" > \"$2\"\necho 'virsh: 1 guest still running' >&2\nexit 3\n") +
      QStringLiteral(" 'all guests' ") + ran;
  settings.ShutdownAction = QStringLiteral("poweroff");
  test::FakeGate gate;
  supervisor.SetHibernationGate(&gate);

  RunOut();
  // One held call: the supervisor is waiting at the gate and has not yet started the command.
  ASSERT_EQ(gate.Held.size(), 1u);
  // The other machines first: nothing runs while they are waited for.
  EXPECT_FALSE(supervisor.WaitingForBeforeCommand());
  QTest::qWait(100);
  EXPECT_FALSE(QFile::exists(ran));

  // Running the held continuation lets the supervisor go on, which starts the command.
  gate.Held[0]();
  EXPECT_TRUE(supervisor.WaitingForBeforeCommand());
  EXPECT_EQ(power.Requests, 0);
  // Its notice is back, with the time the action can still be called off in.
  EXPECT_TRUE(notices.IsShowing(NoticeWindow::BatteryLow));
  // "0.5" is BeforeSeconds, 30 seconds, shown in minutes.
  EXPECT_EQ(notices.Living(NoticeWindow::BatteryLow), QStringLiteral("0.5"));

  // The script exits at once, long before its 30-second limit, so the action follows its exit and
  // not the limit.
  ASSERT_TRUE(WaitFor([&] { return power.Requests == 1; }));
  EXPECT_EQ(power.Actions, std::vector<PowerAction>{PowerAction::PowerOff});
  QFile f(ran);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("all guests\n"));  // its arguments, split as a shell does
  ASSERT_EQ(report.BeforeCommands.size(), 1u);
  const test::RecordingReport::BeforeEntry& told = report.BeforeCommands[0];
  EXPECT_EQ(told.Address, 2);
  EXPECT_EQ(told.Outcome.How, End::Exited);
  EXPECT_EQ(told.Outcome.ExitCode, 3);
  EXPECT_EQ(told.Outcome.Detail, QStringLiteral("virsh: 1 guest still running"));
  EXPECT_EQ(BeforeCommandText(told.Outcome, told.Action, false),
            QStringLiteral("The command before the power-off, ") + told.Outcome.Program +
                QStringLiteral(", exited with status 3: virsh: 1 guest still running"));
  // Once the action has been asked for, the wait is over and the battery-low notice is gone.
  EXPECT_FALSE(supervisor.WaitingForBeforeCommand());
  EXPECT_FALSE(notices.IsShowing(NoticeWindow::BatteryLow));
}

TEST_F(BeforeCommandTest, ActionComesAtTheTimeLimitAndTheCommandIsKilledWithItsChildren) {
  const QString pid = dir.filePath(QStringLiteral("pid"));
  const QString childPid = dir.filePath(QStringLiteral("child"));
  // The script records its own id, starts a 60-second sleep in the background, records that
  // child's id and waits for it, so a kill that reached only the shell would leave the sleep
  // behind.
  settings.BeforeCommand =
      WriteScript(dir, "slow", "echo $$ > \"$1\"\nsleep 60 &\necho $! > \"$2\"\nwait\n") +
      QLatin1Char(' ') + pid + QLatin1Char(' ') + childPid;
  settings.BeforeSeconds = 5;
  RunOut();
  ASSERT_TRUE(supervisor.WaitingForBeforeCommand());
  // Both ids must be on disk before the limit comes, or ProcessGone below could not check them.
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(childPid) && QFile(childPid).size() > 0; }));

  // Four seconds of the five: 1 second is left, 0.017 minutes, which shows as "0.0".
  for (int s = 1; s < 5; ++s) {
    clock.Advance(kSecond);
    supervisor.Tick();
  }
  EXPECT_EQ(power.Requests, 0);
  EXPECT_EQ(notices.Living(NoticeWindow::BatteryLow), QStringLiteral("0.0"));
  // The fifth second reaches BeforeSeconds, so the command is killed and the action asked for on
  // this tick.
  clock.Advance(kSecond);
  supervisor.Tick();
  EXPECT_EQ(power.Requests, 1);
  ASSERT_EQ(report.BeforeCommands.size(), 1u);
  EXPECT_EQ(report.BeforeCommands[0].Outcome.How, End::TimedOut);
  EXPECT_EQ(BeforeCommandText(report.BeforeCommands[0].Outcome, PowerAction::Hibernate, true),
            QStringLiteral("休眠前的命令 %1 运行超过 5 秒, 已终止")
                .arg(report.BeforeCommands[0].Outcome.Program));
  EXPECT_TRUE(WaitFor([&] { return ProcessGone(pid) && ProcessGone(childPid); }));
  // A late end of the killed command adds nothing.
  QTest::qWait(200);
  EXPECT_EQ(report.BeforeCommands.size(), 1u);
  EXPECT_EQ(power.Requests, 1);
}

TEST_F(BeforeCommandTest, CountdownCalledOffDuringTheWaitHasNoAction) {
  struct Case {
    const char* name;
    std::function<void(BeforeCommandTest&)> callOff;
    const char* ended;  // as the report tells it; empty: not told (a wake-up)
  };
  const Case cases[] = {
      {"Cancel dormancy", [](BeforeCommandTest& t) { t.state.BatteryLowCancelled = true; },
       "ended 2 1 2"},
      {"mains back", [](BeforeCommandTest& t) { t.Answer(2, 3, 0); }, "ended 2 1 0"},
      {"protection off", [](BeforeCommandTest& t) { t.settings.bNeedDormancy = false; },
       "ended 2 1 3"},
      {"going to sleep", [](BeforeCommandTest& t) { t.supervisor.GoingToSleep(); }, "ended 2 1 4"},
      {"woke up", [](BeforeCommandTest& t) { t.supervisor.Resumed(); }, ""},
  };
  const QString go = dir.filePath(QStringLiteral("go"));
  // The script loops until the file named go exists, so the command keeps running for as long as
  // the test needs it to.
  settings.BeforeCommand =
      WriteScript(dir, "held", "while [ ! -e \"$1\" ]; do sleep 0.02; done\n") + QLatin1Char(' ') +
      go;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts over: go removed so the script blocks again, protection on, the supervisor
    // resumed and an empty report.
    QFile::remove(go);
    settings.bNeedDormancy = true;
    supervisor.Resumed();
    report = test::RecordingReport{};
    RunOut();
    ASSERT_TRUE(supervisor.WaitingForBeforeCommand());
    c.callOff(*this);
    // One tick for the supervisor to notice the call-off.
    clock.Advance(kSecond);
    supervisor.Tick();
    EXPECT_FALSE(supervisor.WaitingForBeforeCommand());
    EXPECT_EQ(report.Ended.join(QLatin1Char(',')), QString::fromLatin1(c.ended));
    EXPECT_FALSE(notices.IsShowing(NoticeWindow::BatteryLow));
    // The command runs on to its end, which is told, and no action follows.
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(WaitFor([&] { return report.BeforeCommands.size() == 1; }));
    EXPECT_EQ(report.BeforeCommands[0].Outcome.How, End::Exited);
    // Even past the time limit.
    clock.Advance(60 * kSecond);
    supervisor.Tick();
    EXPECT_EQ(power.Requests, 0);
  }
  // A countdown after all that acts as it should.
  QFile(go).open(QIODevice::WriteOnly);
  settings.bNeedDormancy = true;
  supervisor.Resumed();
  RunOut();
  ASSERT_TRUE(WaitFor([&] { return power.Requests == 1; }));
}

TEST_F(BeforeCommandTest, CommandThatCannotRunIsToldAndTheActionGoesOn) {
  struct Case {
    const char* name;
    QString command;
    End how;
    const char* text;  // English, "%1": the program
  };
  // A path inside the temporary directory, so nothing by that name can exist.
  const QString missing = dir.filePath(QStringLiteral("no-such-program"));
  const Case cases[] = {
      {"missing", missing + QStringLiteral(" --all"), End::NotStarted,
       "The command before the hibernation, %1, could not be started: "},
      {"open quote", QStringLiteral("/bin/true 'all"), End::NotStarted,
       "The command before the hibernation, %1, could not be started: a quote is not closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    supervisor.Resumed();
    report = test::RecordingReport{};
    const int before = power.Requests;
    settings.BeforeCommand = c.command;
    RunOut();
    ASSERT_TRUE(WaitFor([&] { return power.Requests == before + 1; }));
    ASSERT_EQ(report.BeforeCommands.size(), 1u);
    const BeforeCommandOutcome& o = report.BeforeCommands[0].Outcome;
    EXPECT_EQ(o.How, c.how);
    // startsWith, because the missing-program text goes on after its colon with a reason not fixed
    // here.
    EXPECT_TRUE(BeforeCommandText(o, PowerAction::Hibernate, false)
                    .startsWith(QString::fromLatin1(c.text).arg(o.Program)))
        << BeforeCommandText(o, PowerAction::Hibernate, false).toStdString();
  }

  // Whoever can write the settings file could choose what runs: refused, the action goes on.
  const QString ini = dir.filePath(QStringLiteral("shared.ini"));
  QFile(ini).open(QIODevice::WriteOnly);
  // Group write on the settings file makes this runner refuse whatever command it is given.
  QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup);
  BeforeActionRunner refusing(ini);
  supervisor.SetBeforeCommand(&refusing);
  const QString ran = dir.filePath(QStringLiteral("ran"));
  settings.BeforeCommand = WriteScript(dir, "touch-it", "touch \"$1\"\n") + QLatin1Char(' ') + ran;
  supervisor.Resumed();
  report = test::RecordingReport{};
  const int before = power.Requests;
  RunOut();
  // A refusal does not wait: the action is asked for inside RunOut.
  EXPECT_EQ(power.Requests, before + 1);
  ASSERT_EQ(report.BeforeCommands.size(), 1u);
  EXPECT_EQ(report.BeforeCommands[0].Outcome.How, End::Refused);
  EXPECT_EQ(BeforeCommandText(report.BeforeCommands[0].Outcome, PowerAction::PowerOff, false),
            QStringLiteral("The command before the power-off was not run: the settings file ") +
                ini + QStringLiteral(" can be written by others than its owner"));
  QTest::qWait(100);
  EXPECT_FALSE(QFile::exists(ran));
}

TEST_F(BeforeCommandTest, NoCommandOrNoSecondsActsAtOnce) {
  // An empty command with 30 seconds, then a command with 0 seconds; either one skips the wait.
  for (const auto& [command, seconds] :
       {std::pair{QString(), 30}, std::pair{QStringLiteral("/bin/sleep 30"), 0}}) {
    supervisor.Resumed();
    const int before = power.Requests;
    settings.BeforeCommand = command;
    settings.BeforeSeconds = seconds;
    RunOut();
    EXPECT_EQ(power.Requests, before + 1);
    EXPECT_FALSE(runner.Running());
  }
  EXPECT_TRUE(report.BeforeCommands.empty());
}

// Through the whole core: the outcome is an event line with its key for the event command.
TEST(BeforeCommandInCore, OutcomeIsAnEventLineAndRunsTheEventCommand) {
  test::CoreRig rig;
  const QString log = rig.dir.filePath(QStringLiteral("events.log"));
  // The event command appends the TESMO_EVENT and TESMO_UPS variables it is given to the log file.
  rig.core->settings.EventCommand =
      WriteScript(rig.dir, "on-event", "echo \"$TESMO_EVENT $TESMO_UPS\" >> \"$1\"\n") +
      QLatin1Char(' ') + log;
  rig.core->settings.BeforeCommand =
      WriteScript(rig.dir, "before", "echo 'nothing to stop' >&2\nexit 1\n");
  rig.core->settings.BeforeSeconds = 60;
  // Chinese, so the event line below is matched in Chinese.
  rig.core->settings.Language = true;
  rig.core->StartPolling();
  // Answers battery-low on UPS 1 each second, for at most 33 seconds, until the supervisor waits
  // for the command.
  for (int s = 0; s <= 32 && !rig.core->Dormancy().WaitingForBeforeCommand(); ++s) {
    rig.Status(1, kRunStateBattery, kLow);
    rig.core->CountdownTick();
    rig.clock.Advance(kSecond);
  }
  ASSERT_TRUE(rig.core->Dormancy().WaitingForBeforeCommand());
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.Power->Requests == 1; }, 10000));
  // The line as the core writes it for a command that exits with status 1, with its stderr text.
  const QString want = QStringLiteral("休眠前的命令 ") +
                       rig.dir.filePath(QStringLiteral("before")) +
                       QStringLiteral(" 以状态 1 结束: nothing to stop");
  const auto line = std::find_if(rig.views.Lines.begin(), rig.views.Lines.end(),
                                 [&](const QString& l) { return l.endsWith(want); });
  ASSERT_NE(line, rig.views.Lines.end()) << rig.views.Lines.join(QLatin1Char('\n')).toStdString();
  // Told before the action is asked for.
  const auto called =
      std::find_if(rig.views.Lines.begin(), rig.views.Lines.end(),
                   [](const QString& l) { return l.contains(QStringLiteral("倒计时结束")); });
  EXPECT_LT(line, called);
  const EventCommandRunner& events = rig.core->EventCommands();
  // The event command runs on its own; the log is read only once nothing is running or queued.
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.Running() + events.Waiting() == 0; }, 10000));
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The key for this event, with UPS 1.
  EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("before-shutdown 1\n")));
}

}  // namespace
}  // namespace tesmo
