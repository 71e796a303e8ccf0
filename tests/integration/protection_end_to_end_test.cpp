// Protection of the whole chain: the real programs (build/tesmo, and tesmod once) poll the
// simulator on a pseudo-terminal and ask for hibernation over a private D-Bus system bus,
// where a stand-in for logind answers CanHibernate "yes" and records Hibernate without
// doing anything. The cases run side by side, one program and one simulator each, so the
// file takes about a minute; the delays are measured from the simulator's log, the record
// file and the stand-in's own clock.
//
// The user's "Cancel dormancy" needs a real window system: that case runs its program on
// Xvfb and presses the button with xdotool; all others run offscreen.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "events/event_record.h"
#include "integration/monitor_process.h"
#include "integration/private_system_bus.h"
#include "integration/sim_line.h"

namespace tesmo {
namespace {

using test::FakeLogind;
using test::MonitorProcess;
using test::PrivateSystemBus;
using test::SimProcess;
using test::WaitUntil;

constexpr double kDelaySeconds = 15.0;  // TimeAfterBattVLow=0.25
constexpr double kTolerance = 1.5;
// How long a case that must not hibernate is watched past the deadline it would have had.
constexpr qint64 kQuietMarginMs = 5000;

// Xvfb on a display number nobody uses, for the case that clicks.
class VirtualDisplay {
 public:
  ~VirtualDisplay() {
    if (server_.state() != QProcess::NotRunning) {
      server_.terminate();
      server_.waitForFinished(5000);
    }
  }

  bool Start(std::string* error) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
      *error = "Xvfb and xdotool are needed (Debian packages xvfb and xdotool, see scripts/setup)";
      return false;
    }
    for (int n = 140 + static_cast<int>(QCoreApplication::applicationPid() % 50); n < 240; ++n) {
      const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
      if (QFile::exists(socket) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) continue;
      server_.start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("1280x800x24"),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
      if (!server_.waitForStarted(5000)) break;
      if (WaitUntil(
              [&] { return QFile::exists(socket) || server_.state() == QProcess::NotRunning; },
              10000) &&
          server_.state() == QProcess::Running) {
        Name = QStringLiteral(":%1").arg(n);
        return true;
      }
      server_.waitForFinished(2000);
    }
    *error = "Xvfb did not start";
    return false;
  }

  // xdotool on this display; its standard output.
  QString Xdotool(const QStringList& arguments) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), Name);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), arguments);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }

  // The buttoned battery-low notice ("information"), when it is on screen.
  QString NoticeWindow() const {
    return Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QStringLiteral("^information$")});
  }

  // Focus on the notice puts Qt's focus on its first button, "Close"; Tab moves it to
  // "Cancel dormancy" and the space bar presses it.
  void PressCancelDormancy(const QString& window) const {
    Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    WaitUntil([] { return false; }, 300);
    Xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Tab")});
    WaitUntil([] { return false; }, 200);
    Xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("space")});
  }

  QString Name;

 private:
  QProcess server_;
};

// What a case does and what must come of it.
enum class Reference { FirstBatteryLowAnswer, ContactLost };

struct ProtectionCase {
  const char* Tag;
  const char* Scenario;  // after kCommonScenario
  MonitorProcess::Program Program = MonitorProcess::Program::Desktop;
  Reference From = Reference::FirstBatteryLowAnswer;
  bool Hibernates = true;
  bool UserCancels = false;
};

// Unit 1 on mains; addresses 2 to 4 stay empty, so the poll cycle spends seconds on their
// time-outs now and then, as it does on a real line with one unit.
constexpr char kCommonScenario[] = R"(
unit 1 power 75 model 1100
unit 1 runstate 3 switch1 0x005C switch2 0x6018 InputVoltage 230 BatteryCapacity 100
)";

constexpr char kBatteryLow[] =
    "at 15s unit 1 runstate 4 switch1 0x0040 alarm2 0x0400 InputVoltage 0\n";
constexpr char kOnBattery[] = "at 15s unit 1 runstate 4 switch1 0x0040 alarm2 0 InputVoltage 0\n";

// clang-format off
const ProtectionCase kCases[] = {
    {"(a) battery low, link healthy", ""},
    {"(b) battery low, then silent", "fault unit 1 silent from 26s\n"},
    {"(c) on battery, then silent", "fault unit 1 silent from 26s\n", MonitorProcess::Program::Desktop,
     Reference::ContactLost},
    {"(c') on battery, then silent: tesmod", "fault unit 1 silent from 26s\n",
     MonitorProcess::Program::Service, Reference::ContactLost},
    {"(d) the user cancels", "", MonitorProcess::Program::Desktop, Reference::FirstBatteryLowAnswer,
     false, true},
    {"(e) back on mains before the deadline",
     "at 24s unit 1 runstate 3 switch1 0x005C alarm2 0 InputVoltage 230\n",
     MonitorProcess::Program::Desktop, Reference::FirstBatteryLowAnswer, false},
    {"(e') contact lost on battery, back on mains before the deadline",
     "fault unit 1 silent from 24s to 34s\n"
     "at 33s unit 1 runstate 3 switch1 0x005C alarm2 0 InputVoltage 230\n",
     MonitorProcess::Program::Desktop, Reference::ContactLost, false},
};
// clang-format on

bool StartsOnBatteryOnly(const ProtectionCase& c) { return c.From == Reference::ContactLost; }

// The simulator's log, line by line, with the time of each.
struct SimLogLine {
  QDateTime At;
  QString Text;
};

std::vector<SimLogLine> ReadSimLog(const QString& path) {
  std::vector<SimLogLine> lines;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return lines;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.size() < 23) continue;
    lines.push_back(
        {QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
         line.mid(24)});
  }
  return lines;
}

// The first answer of unit 1 to a status request after the timed change that contains
// `change`, if there was one.
std::optional<QDateTime> FirstAnswerAfterChange(const std::vector<SimLogLine>& log,
                                                const QString& change) {
  bool changed = false;
  for (const SimLogLine& l : log) {
    if (!changed) {
      changed = l.Text.startsWith(QStringLiteral("change ")) && l.Text.contains(change);
      continue;
    }
    if (l.Text.contains(QStringLiteral("| unit 1 status: answered"))) return l.At;
  }
  return std::nullopt;
}

std::optional<QDateTime> SimStart(const std::vector<SimLogLine>& log) {
  for (const SimLogLine& l : log)
    if (l.Text.startsWith(QStringLiteral("serving "))) return l.At;
  return std::nullopt;
}

// When the program declared contact with unit 1 lost, from its record file.
std::optional<QDateTime> ContactLostAt(const MonitorProcess& program) {
  for (const EventRecord& r : program.Records())
    if (r.Kind == kRecordKindCommLost && r.Address == 1) return FromOleDate(r.EventTime);
  return std::nullopt;
}

double SecondsBetween(const QDateTime& from, const QDateTime& to) {
  return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

struct RunningCase {
  const ProtectionCase* Case = nullptr;
  std::unique_ptr<QTemporaryDir> SimDir;
  std::unique_ptr<SimProcess> Sim;
  std::unique_ptr<MonitorProcess> Program;
  QString SimLog;
  // Armed at: the first battery-low answer, or the moment contact was declared lost.
  std::optional<QDateTime> Reference;
  // The user's case: when "Cancel dormancy" was pressed; the notice back after that.
  std::optional<QDateTime> CancelledAt;
  bool NoticeCameBack = false;

  std::vector<FakeLogind::Call> Calls(const FakeLogind& logind) const {
    return logind.CallsFrom(Program->Process().processId());
  }
  std::optional<QDateTime> HibernateAt(const FakeLogind& logind) const {
    for (const FakeLogind::Call& c : Calls(logind))
      if (c.Member == QLatin1String("Hibernate")) return c.At;
    return std::nullopt;
  }
};

using test::EnsureCoreApplication;

TEST(ProtectionEndToEnd, HibernatesOnTimeWhateverTheLinkDoesAndNeverWhenItMustNot) {
#ifndef TESMO_WITH_MONITOR
  GTEST_SKIP() << "built without the monitor executable";
#endif
  EnsureCoreApplication();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  PrivateSystemBus bus;
  std::string error;
  ASSERT_TRUE(bus.Start(dir, &error)) << error;
  VirtualDisplay display;
  ASSERT_TRUE(display.Start(&error)) << error;

  std::vector<RunningCase> cases;
  for (const ProtectionCase& c : kCases) {
    RunningCase r;
    r.Case = &c;
    r.SimDir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(r.SimDir->isValid());
    const QString scenario = r.SimDir->filePath(QStringLiteral("case.scenario"));
    QFile file(scenario);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kCommonScenario);
    file.write(StartsOnBatteryOnly(c) ? kOnBattery : kBatteryLow);
    file.write(c.Scenario);
    file.close();
    r.SimLog = r.SimDir->filePath(QStringLiteral("sim.log"));
    r.Sim = std::make_unique<SimProcess>(*r.SimDir, scenario.toStdString());
    cases.push_back(std::move(r));
  }
  for (RunningCase& r : cases) ASSERT_TRUE(r.Sim->Start()) << r.Case->Tag << r.Sim->Error();

  int n = 0;
  for (RunningCase& r : cases) {
    r.Program = std::make_unique<MonitorProcess>(
        r.Case->Program, dir.filePath(QStringLiteral("program%1").arg(++n)), r.Sim->Link());
    r.Program->AddSettings(
        QStringLiteral("[AboutDormancy]\nbNeedDormancy=1\nTimeAfterBattMode=5\n"
                       "TimeAfterBattVLow=0.25\nbLostOnBattery=1"));
    QProcessEnvironment& env = r.Program->Environment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.Address);
    if (r.Case->UserCancels) {
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
      env.insert(QStringLiteral("DISPLAY"), display.Name);
      env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    // Nothing starts that could reach a bus other than the private one.
    ASSERT_TRUE(bus.IsPrivate(env.value(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"))))
        << r.Case->Tag << ": "
        << env.value(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS")).toStdString();
  }
  for (RunningCase& r : cases) ASSERT_TRUE(r.Program->Start()) << r.Case->Tag;

  // Watch until every case has settled: hibernation asked for, or its deadline long past.
  const auto settled = [&](RunningCase& r) {
    if (!r.Reference) {
      const std::vector<SimLogLine> log = ReadSimLog(r.SimLog);
      if (r.Case->From == Reference::FirstBatteryLowAnswer)
        r.Reference = FirstAnswerAfterChange(log, QStringLiteral("alarm2 0x0400"));
      else
        r.Reference = ContactLostAt(*r.Program);
    }
    if (r.Case->UserCancels) {
      const QString notice = display.NoticeWindow();
      if (!r.CancelledAt && !notice.isEmpty()) {
        display.PressCancelDormancy(notice.section(QLatin1Char('\n'), 0, 0));
        r.CancelledAt = QDateTime::currentDateTime();
      } else if (r.CancelledAt && !notice.isEmpty() &&
                 r.CancelledAt->msecsTo(QDateTime::currentDateTime()) > 1500) {
        r.NoticeCameBack = true;
      }
    }
    if (r.Case->Hibernates) return r.HibernateAt(bus.Logind).has_value();
    return r.Reference && r.Reference->msecsTo(QDateTime::currentDateTime()) >
                              static_cast<qint64>(kDelaySeconds * 1000) + kQuietMarginMs;
  };
  // Looked at four times a second: the stand-in's answers wait while xdotool runs.
  QElapsedTimer sinceCheck;
  sinceCheck.start();
  bool allSettled = false;
  WaitUntil(
      [&] {
        if (sinceCheck.elapsed() < 250) return false;
        sinceCheck.restart();
        bool all = true;
        for (RunningCase& r : cases) all = settled(r) && all;
        allSettled = all;
        return all;
      },
      100000);
  WaitUntil([] { return false; }, 500);  // a late call of any program has time to land

  for (RunningCase& r : cases) {
    SCOPED_TRACE(r.Case->Tag);
    const std::vector<SimLogLine> log = ReadSimLog(r.SimLog);
    const std::optional<QDateTime> start = SimStart(log);
    ASSERT_TRUE(start.has_value());
    ASSERT_TRUE(r.Reference.has_value())
        << "never armed; program output:\n"
        << r.Program->Output().toStdString() << r.Program->Errors().toStdString();
    std::printf("[ measured ] %s: armed %.3f s after the simulator started", r.Case->Tag,
                SecondsBetween(*start, *r.Reference));

    const std::vector<FakeLogind::Call> calls = r.Calls(bus.Logind);
    for (const FakeLogind::Call& c : calls)
      EXPECT_TRUE(c.Member == QLatin1String("CanHibernate") ||
                  c.Member == QLatin1String("Hibernate"))
          << "called " << c.Member.toStdString();
    const std::optional<QDateTime> hibernate = r.HibernateAt(bus.Logind);
    if (r.Case->Hibernates) {
      ASSERT_TRUE(hibernate.has_value()) << "no Hibernate call";
      const double delay = SecondsBetween(*r.Reference, *hibernate);
      std::printf(", Hibernate %.3f s after %s\n", delay,
                  r.Case->From == Reference::ContactLost ? "contact was declared lost"
                                                         : "the first battery-low answer");
      EXPECT_NEAR(delay, kDelaySeconds, kTolerance);
      // The stand-in never hibernates, so a unit still on battery and answering arms a fresh
      // countdown: a further request comes only after a full delay.
      std::optional<QDateTime> previous;
      for (const FakeLogind::Call& c : calls) {
        if (c.Member != QLatin1String("Hibernate")) continue;
        if (previous) {
          EXPECT_GT(SecondsBetween(*previous, c.At), kDelaySeconds - kTolerance);
        }
        previous = c.At;
      }
    } else {
      std::printf(", no call %.1f s after it\n",
                  SecondsBetween(*r.Reference, QDateTime::currentDateTime()));
      // CanHibernate is asked at start; Hibernate never.
      EXPECT_FALSE(hibernate.has_value()) << "Hibernate called";
    }

    // Each case played out as written: the silence or the change came after what it follows.
    const QString tag = QString::fromUtf8(r.Case->Tag);
    if (tag.startsWith(QStringLiteral("(b)"))) {
      EXPECT_LT(start->msecsTo(*r.Reference), 26000) << "battery low came after the silence";
    }
    if (tag.startsWith(QStringLiteral("(c")) || tag.startsWith(QStringLiteral("(e')"))) {
      const std::optional<QDateTime> onBattery =
          FirstAnswerAfterChange(log, QStringLiteral("runstate 4"));
      ASSERT_TRUE(onBattery.has_value());
      EXPECT_LT(*onBattery, *r.Reference) << "no battery answer before the loss";
    }
    if (tag.startsWith(QStringLiteral("(e)"))) {
      EXPECT_LT(start->msecsTo(*r.Reference), 24000) << "battery low came after mains";
    }
    if (tag.startsWith(QStringLiteral("(e')"))) {
      const std::optional<QDateTime> mains =
          FirstAnswerAfterChange(log, QStringLiteral("runstate 3"));
      ASSERT_TRUE(mains.has_value()) << "no answer on mains";
      EXPECT_LT(SecondsBetween(*r.Reference, *mains), kDelaySeconds) << "mains came too late";
    }
    if (r.Case->UserCancels) {
      ASSERT_TRUE(r.CancelledAt.has_value()) << "the notice never came up";
      EXPECT_LT(SecondsBetween(*r.Reference, *r.CancelledAt), kDelaySeconds);
      EXPECT_FALSE(r.NoticeCameBack) << "\"Cancel dormancy\" was not what was pressed";
    }
    if (r.Case->Program == MonitorProcess::Program::Service) {
      // The service tells the journal what the desktop program shows.
      const QString out = r.Program->Output();
      EXPECT_TRUE(out.contains(QStringLiteral(
          "UPS 1   Contact lost while on battery; the computer will hibernate in 0.25 minutes")))
          << out.toStdString();
      EXPECT_TRUE(out.contains(QStringLiteral(
          "UPS 1: Contact with UPS 1 was lost while it ran on battery; the computer will "
          "hibernate. Time left : 0.25 Minute")))
          << out.toStdString();
    }
  }
  EXPECT_TRUE(allSettled);
  for (RunningCase& r : cases) EXPECT_TRUE(r.Program->Terminate()) << r.Case->Tag;
}

// The wall clock of tesmod alone jumps (libfaketime, its monotonic clock left alone) while a
// battery-low countdown runs: Hibernate comes at the configured delay all the same. The
// delay is measured on this process's clock, from the simulator's first battery-low answer
// to the stand-in logind's record of the call.
TEST(ProtectionEndToEnd, WallClockStepsDuringACountdownMoveNothing) {
  const QString faketime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
  if (!QFileInfo::exists(faketime))
    GTEST_SKIP() << "libfaketime is needed (Debian package faketime, see scripts/setup)";
  EnsureCoreApplication();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  PrivateSystemBus bus;
  std::string error;
  ASSERT_TRUE(bus.Start(dir, &error)) << error;

  struct Jump {
    double AfterSeconds;  // after the first battery-low answer
    const char* Offset;   // libfaketime's offset from the real time, in seconds
  };
  struct StepCase {
    const char* Tag;
    std::vector<Jump> Jumps;
    qint64 LastOffsetSeconds;
  };
  const StepCase stepCases[] = {
      {"+1 h", {{4.0, "+3600"}}, 3600},
      {"-1 h", {{4.0, "-3600"}}, -3600},
      {"+10 min, then back and -1 h", {{3.0, "+600"}, {9.0, "+0"}, {12.0, "-3600"}}, -3600},
  };
  struct Run {
    const StepCase* Case = nullptr;
    std::unique_ptr<QTemporaryDir> SimDir;
    std::unique_ptr<SimProcess> Sim;
    std::unique_ptr<MonitorProcess> Program;
    QString SimLog;
    QString TimeFile;
    std::optional<QDateTime> Reference;
    std::size_t JumpsDone = 0;
  };
  std::vector<Run> runs;
  for (const StepCase& c : stepCases) {
    Run r;
    r.Case = &c;
    r.SimDir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(r.SimDir->isValid());
    const QString scenario = r.SimDir->filePath(QStringLiteral("case.scenario"));
    QFile file(scenario);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kCommonScenario);
    file.write(kBatteryLow);
    file.close();
    r.SimLog = r.SimDir->filePath(QStringLiteral("sim.log"));
    r.TimeFile = r.SimDir->filePath(QStringLiteral("faketime"));
    QFile time(r.TimeFile);
    ASSERT_TRUE(time.open(QIODevice::WriteOnly));
    time.write("+0\n");
    time.close();
    r.Sim = std::make_unique<SimProcess>(*r.SimDir, scenario.toStdString());
    runs.push_back(std::move(r));
  }
  for (Run& r : runs) ASSERT_TRUE(r.Sim->Start()) << r.Case->Tag << r.Sim->Error();
  int n = 0;
  for (Run& r : runs) {
    r.Program = std::make_unique<MonitorProcess>(MonitorProcess::Program::Service,
                                                 dir.filePath(QStringLiteral("service%1").arg(++n)),
                                                 r.Sim->Link());
    r.Program->AddSettings(
        QStringLiteral("[AboutDormancy]\nbNeedDormancy=1\nTimeAfterBattMode=5\n"
                       "TimeAfterBattVLow=0.25\nbLostOnBattery=1"));
    QProcessEnvironment& env = r.Program->Environment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.Address);
    env.insert(QStringLiteral("LD_PRELOAD"), faketime);
    env.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), r.TimeFile);
    env.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    ASSERT_TRUE(bus.IsPrivate(env.value(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"))));
  }
  for (Run& r : runs) ASSERT_TRUE(r.Program->Start()) << r.Case->Tag;

  const auto hibernateAt = [&](const Run& r) -> std::optional<QDateTime> {
    for (const FakeLogind::Call& c : bus.Logind.CallsFrom(r.Program->Process().processId()))
      if (c.Member == QLatin1String("Hibernate")) return c.At;
    return std::nullopt;
  };
  WaitUntil(
      [&] {
        bool all = true;
        for (Run& r : runs) {
          if (!r.Reference)
            r.Reference =
                FirstAnswerAfterChange(ReadSimLog(r.SimLog), QStringLiteral("alarm2 0x0400"));
          if (r.Reference && r.JumpsDone < r.Case->Jumps.size()) {
            const Jump& j = r.Case->Jumps[r.JumpsDone];
            if (SecondsBetween(*r.Reference, QDateTime::currentDateTime()) >= j.AfterSeconds) {
              QFile time(r.TimeFile);
              time.open(QIODevice::WriteOnly | QIODevice::Truncate);
              time.write(QByteArray(j.Offset) + '\n');
              time.close();
              ++r.JumpsDone;
            }
          }
          const bool late =
              r.Reference &&
              SecondsBetween(*r.Reference, QDateTime::currentDateTime()) > kDelaySeconds + 10;
          all = all && (hibernateAt(r).has_value() || late);
        }
        return all;
      },
      90000);

  for (Run& r : runs) {
    SCOPED_TRACE(r.Case->Tag);
    const QString out = r.Program->Output();
    ASSERT_TRUE(r.Reference.has_value()) << "never battery low; output:\n" << out.toStdString();
    EXPECT_EQ(r.JumpsDone, r.Case->Jumps.size());
    const std::optional<QDateTime> hibernate = hibernateAt(r);
    ASSERT_TRUE(hibernate.has_value()) << "no Hibernate; output:\n" << out.toStdString();
    const double delay = SecondsBetween(*r.Reference, *hibernate);
    std::printf("[ measured ] wall clock %s: Hibernate %.3f s after the first battery-low answer\n",
                r.Case->Tag, delay);
    EXPECT_NEAR(delay, kDelaySeconds, kTolerance) << out.toStdString();
    // The service did live on the stepped clock: its line of the call carries that time.
    const QString called =
        QStringLiteral("Countdown over: asking the system to hibernate the computer");
    const qsizetype at = out.indexOf(called);
    ASSERT_GE(at, 0) << out.toStdString();
    const qsizetype lineStart = out.lastIndexOf(QLatin1Char('\n'), at) + 1;
    const QDateTime stamped =
        QDateTime::fromString(out.mid(lineStart, 19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    ASSERT_TRUE(stamped.isValid()) << out.mid(lineStart, 60).toStdString();
    EXPECT_NEAR(static_cast<double>(hibernate->secsTo(stamped)),
                static_cast<double>(r.Case->LastOffsetSeconds), 3.0);
  }
  for (Run& r : runs) EXPECT_TRUE(r.Program->Terminate()) << r.Case->Tag;
}

}  // namespace
}  // namespace tesmo
