/*
 * Checks the event command support: how SplitCommandLine splits words like a shell, how
 * CommandRefusal checks the settings file's permissions, and EventCommandRunner from start to
 * finish. The runner tests configure it with a generated shell script and pass it the temporary
 * directory as its first argument. Runs finish asynchronously, so each test waits with
 * QTest::qWaitFor until Running() reaches zero. Each run leaves a run.<pid> file listing the
 * TESMO_ variables it saw, so Runs() counts runs and RunText() shows their environment. Failures
 * reach the test through the callback given to the runner.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include "events/event_command.h"

namespace tesmo {
namespace {

struct SplitCase {
  const char* Line;
  std::vector<const char*> Words;  // empty: refused
};

TEST(SplitCommandLine, SplitsLikeAShellWithoutExpanding) {
  // Quotes group words and are removed, and a backslash escapes a space. $HOME, backticks and ;
  // stay literal words. An empty quoted pair still yields an empty word, while a blank line or an
  // unclosed quote of either kind is refused.
  const SplitCase cases[] = {
      {"/usr/bin/notify", {"/usr/bin/notify"}},
      {"  curl  -s   -d x  ", {"curl", "-s", "-d", "x"}},
      {"mail -s 'UPS on battery' root", {"mail", "-s", "UPS on battery", "root"}},
      {R"(sh -c "echo \"$TESMO_TEXT\"")", {"sh", "-c", R"(echo "$TESMO_TEXT")"}},
      {R"(a\ b c)", {"a b", "c"}},
      {"echo $HOME `id` ; rm", {"echo", "$HOME", "`id`", ";", "rm"}},
      {"x ''", {"x", ""}},
      {"", {}},
      {"   ", {}},
      {"mail 'open", {}},
      {"mail \"open", {}},
  };
  for (const SplitCase& c : cases) {
    const std::optional<QStringList> words = SplitCommandLine(QString::fromUtf8(c.Line));
    if (c.Words.empty()) {
      EXPECT_FALSE(words.has_value()) << c.Line;
      continue;
    }
    QStringList expected;
    for (const char* w : c.Words) expected << QString::fromUtf8(w);
    // ASSERT ends the test before *words is read from an empty optional.
    ASSERT_TRUE(words.has_value()) << c.Line;
    EXPECT_EQ(*words, expected) << c.Line;
  }
}

TEST(CommandRefusal, RefusedWhenOthersCanWriteTheSettings) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("UpsIni.ini"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // Write permission for the group or for others makes CommandRefusal return a non-empty message
  // naming the file; read permission for them alone does not.
  const struct {
    QFile::Permissions Permissions;
    bool Refused;
  } cases[] = {
      {QFile::ReadOwner | QFile::WriteOwner, false},
      {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther, false},
      {QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup, true},
      {QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther, true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(QFile::setPermissions(path, c.Permissions));
    const QString refusal = CommandRefusal(path, false);
    EXPECT_EQ(!refusal.isEmpty(), c.Refused) << int(c.Permissions);
    if (c.Refused) {
      EXPECT_TRUE(refusal.contains(path));
    }
  }
}

// Owns the temporary directory the scripts write into, and a runner whose failure callback
// collects each reported text in failures_.
class EventCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // A script that records each run's environment in its own file, then does `tail`.
  QString Script(const QString& tail) {
    const QString path = dir_.filePath(QStringLiteral("cmd.sh"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // $$ is the shell's PID, so runs that overlap write distinct files; the list goes to a .tmp
    // name first and is moved into place once complete.
    f.write(
        "#!/bin/sh\n"
        "out=\"$1/run.$$\"\n"
        // Only the runner's variables: the tests' own environment may hold others (CI sets
        // TESMO_WERROR).
        "env | grep -E '^TESMO_(EVENT|STATUS|TEXT|TIME|UPS|UPS_NAME)=' | sort > \"$out.tmp\"\n"
        "mv \"$out.tmp\" \"$out\"\n");
    f.write(tail.toUtf8());
    f.write("\n");
    f.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }

  QStringList Runs() const {
    return QDir(dir_.path()).entryList({QStringLiteral("run.*")}, QDir::Files);
  }
  QString RunText(const QString& name) const {
    QFile f(dir_.filePath(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  // Text holds non-ASCII characters, quotes and a $, so the test shows they reach TESMO_TEXT
  // unchanged; Time carries a one-hour offset.
  static EventCommandJob Job(const QString& event) {
    EventCommandJob job;
    job.Event = event;
    job.Address = 3;
    job.UpsName = QStringLiteral("ups3");
    job.Text = QString::fromUtf8("2026-12-13 10:00:00 UPS 3 电池模式 'x' $y");
    job.Time = QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0), QTimeZone(3600));
    job.Status = QStringLiteral("OB LB");
    return job;
  }

  QTemporaryDir dir_;
  QStringList failures_;
  // Declared after failures_, so the list exists before the runner whose callback captures this.
  EventCommandRunner runner_{[this](const QString& t) { failures_ << t; }};
};

TEST_F(EventCommandTest, EachEventRunsTheCommandWithItsEnvironment) {
  // The directory is quoted so SplitCommandLine keeps it as one word, which the script receives as
  // $1; 30 is the time limit in seconds, as the 1 s case below shows.
  runner_.Configure(Script({}) + QStringLiteral(" '") + dir_.path() + QStringLiteral("'"), 30,
                    false);
  runner_.Run(Job(QStringLiteral("lowbatt")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return runner_.Running() == 0; }, 10000));
  const QStringList runs = Runs();
  ASSERT_EQ(runs.size(), 1);
  // The one-hour offset appears as +01:00 in TESMO_TIME, and the text keeps its quotes and $y
  // literally.
  EXPECT_EQ(RunText(runs.first()),
            QString::fromUtf8("TESMO_EVENT=lowbatt\n"
                              "TESMO_STATUS=OB LB\n"
                              "TESMO_TEXT=2026-12-13 10:00:00 UPS 3 电池模式 'x' $y\n"
                              "TESMO_TIME=2026-12-13T10:00:00+01:00\n"
                              "TESMO_UPS=3\n"
                              "TESMO_UPS_NAME=ups3\n"));
  EXPECT_TRUE(failures_.isEmpty()) << failures_.join(QLatin1Char('\n')).toStdString();
}

TEST_F(EventCommandTest, AtMostFourRunAtOnceTheRestWaitTheirTurn) {
  const QString gate = dir_.filePath(QStringLiteral("go"));
  // Each run blocks until the gate file exists, so the first runs keep their slots while the rest
  // queue.
  runner_.Configure(Script(QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done").arg(gate)) +
                        QStringLiteral(" '") + dir_.path() + QStringLiteral("'"),
                    30, false);
  // Seven jobs: kMaxRunning start at once and the other three wait.
  for (int i = 0; i < 7; ++i) runner_.Run(Job(QStringLiteral("onbatt")));
  EXPECT_EQ(runner_.Running(), EventCommandRunner::kMaxRunning);
  EXPECT_EQ(runner_.Waiting(), 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Runs().size() == 4; }, 10000));
  // None of the waiting ones starts while the four hold their places.
  QTest::qWait(300);
  EXPECT_EQ(Runs().size(), 4);
  // Creating the gate lets the four running scripts finish; each waiting one then starts and
  // passes the gate at once.
  QFile(gate).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QTest::qWaitFor([&] { return runner_.Running() == 0; }, 10000));
  EXPECT_EQ(Runs().size(), 7);
  EXPECT_EQ(runner_.Waiting(), 0);
  EXPECT_TRUE(failures_.isEmpty());
}

TEST_F(EventCommandTest, AHangingCommandIsKilledWithWhatItStarted) {
  const QString pidFile = dir_.filePath(QStringLiteral("child.pid"));
  // The script starts a background sleep, writes its PID to the file and waits for it, so with a 1
  // s limit the runner has to kill it.
  runner_.Configure(Script(QStringLiteral("sleep 300 & echo $! > '%1'; wait").arg(pidFile)) +
                        QStringLiteral(" '") + dir_.path() + QStringLiteral("'"),
                    1, false);
  runner_.Run(Job(QStringLiteral("commbad")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return runner_.Running() == 0; }, 15000));
  ASSERT_EQ(failures_.size(), 1);
  EXPECT_TRUE(failures_.first().contains(QStringLiteral("ran longer than 1 s and was killed")))
      << failures_.first().toStdString();
  QFile f(pidFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const pid_t grandchild = f.readAll().trimmed().toInt();
  ASSERT_GT(grandchild, 0);
  // The sleep it started went with it (a zombie reaped by init counts as gone).
  ASSERT_TRUE(QTest::qWaitFor([&] { return ::kill(grandchild, 0) != 0 && errno == ESRCH; }, 5000));
}

TEST_F(EventCommandTest, FailuresBecomeOneLineEach) {
  // Each message only has to start with the expected text. It names the program word rather than
  // the whole command, and for a nonzero exit it quotes only the first line of standard error.
  const struct {
    const char* Name;
    QString Command;
    QString Expected;
  } cases[] = {
      {"missing program", QStringLiteral("/nonexistent/notify-me"),
       QStringLiteral("The event command /nonexistent/notify-me could not be started")},
      {"exit status with the first error line",
       QStringLiteral("sh -c 'echo \"no route to host\" >&2; echo second >&2; exit 3'"),
       QStringLiteral("The event command sh exited with status 3: no route to host")},
      {"ended by a signal", QStringLiteral("sh -c 'kill -9 $$'"),
       QStringLiteral("The event command sh was ended by a signal")},
      {"success says nothing", QStringLiteral("true"), QString()},
  };
  for (const auto& c : cases) {
    // Cleared so each case counts only its own reports.
    failures_.clear();
    runner_.Configure(c.Command, 30, false);
    runner_.Run(Job(QStringLiteral("online")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner_.Running() == 0; }, 10000)) << c.Name;
    if (c.Expected.isEmpty()) {
      EXPECT_TRUE(failures_.isEmpty()) << c.Name;
      continue;
    }
    ASSERT_EQ(failures_.size(), 1) << c.Name;
    EXPECT_TRUE(failures_.first().startsWith(c.Expected))
        << c.Name << ": " << failures_.first().toStdString();
  }
}

TEST_F(EventCommandTest, AnUnreadableOrEmptyCommandRunsNothing) {
  // An unclosed quote is reported through the callback at Configure time and leaves the runner
  // disabled. An empty command disables it as well, and Run then neither starts nor queues
  // anything.
  runner_.Configure(QStringLiteral("mail 'open"), 30, false);
  EXPECT_FALSE(runner_.Enabled());
  ASSERT_EQ(failures_.size(), 1);
  runner_.Configure(QString(), 30, false);
  EXPECT_FALSE(runner_.Enabled());
  runner_.Run(Job(QStringLiteral("online")));
  EXPECT_EQ(runner_.Running() + runner_.Waiting(), 0);
}

}  // namespace
}  // namespace tesmo
