// tesmod starts the user's event command for every event line it prints: one run per line,
// told the event through its environment, killed at its time-out, while the line is polled
// at its usual rhythm.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "integration/monitor_process.h"
#include "integration/sim_line.h"

namespace tesmo {
namespace {

using test::MonitorProcess;
using test::SimProcess;
using test::WaitUntil;

// Quiet until 24 s (the start-up round, with two absent units given up, is over by then),
// then battery, battery low at 26 s and the mains back at 32 s.
constexpr char kScenario[] = R"(
unit 1 power 75 model 1100
unit 1 runstate 3 switch1 0x005C switch2 0x6018
unit 2 power 100 model 1100
unit 2 runstate 3 switch1 0x005C switch2 0x6018
at 24s unit 1 runstate 4 switch1 0x0040 alarm2 0x0040 InputVoltage 0
at 26s unit 1 alarm2 0x0440
at 32s unit 1 runstate 3 switch1 0x005C alarm2 0 InputVoltage 230
)";

// Every run's TESMO_ variables, as the command wrote them.
std::vector<QMap<QString, QString>> Runs(const QString& dir) {
  std::vector<QMap<QString, QString>> runs;
  for (const QString& name : QDir(dir).entryList({QStringLiteral("run.*")}, QDir::Files)) {
    QFile f(QDir(dir).filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    QMap<QString, QString> vars;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
      const qsizetype eq = line.indexOf(QLatin1Char('='));
      if (eq > 0) vars.insert(line.left(eq), line.mid(eq + 1));
    }
    runs.push_back(vars);
  }
  return runs;
}

TEST(EventCommand, OneRunPerEventLineKilledAtItsTimeWhilePollingGoesOn) {
  test::EnsureCoreApplication();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString runs = dir.filePath(QStringLiteral("runs"));
  ASSERT_TRUE(QDir().mkpath(runs));
  // Writes what it was told, then hangs until it is killed.
  const QString script = dir.filePath(QStringLiteral("on-event"));
  {
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "#!/bin/sh\n"
        "out=\"$1/run.$$\"\n"
        "env | grep '^TESMO_' > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n"
        "exec sleep 60\n");
  }
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  QFile scenarioFile(dir.filePath(QStringLiteral("events.scenario")));
  ASSERT_TRUE(scenarioFile.open(QIODevice::WriteOnly));
  scenarioFile.write(kScenario);
  scenarioFile.close();
  const QDateTime simStart = QDateTime::currentDateTime();
  SimProcess sim(dir, scenarioFile.fileName().toStdString());
  ASSERT_TRUE(sim.Start()) << sim.Error();
  MonitorProcess service(MonitorProcess::Program::Service, dir.filePath(QStringLiteral("service")),
                         sim.Link());
  service.AddSettings(
      QStringLiteral("[Events]\nCommand=%1 %2\nCommandTimeout=3\n").arg(script, runs));
  ASSERT_TRUE(service.Start());
  QFile::setPermissions(service.SettingsFile(), QFile::ReadOwner | QFile::WriteOwner);

  // The mains are back at 32 s.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return service.Output().contains(QStringLiteral("Mains Status")) &&
               service.Output().count(QStringLiteral("Mains Status")) >= 3;
      },
      60000))
      << service.Output().toStdString();
  // Every command ended (killed at 3 s) before the measurement ends.
  WaitUntil([] { return false; }, 4000);
  const QDateTime end = QDateTime::currentDateTime();
  const QString output = service.Output();

  // The event lines of the units, as printed: "yyyy-MM-dd hh:mm:ss   UPS n   text".
  static const QRegularExpression kUnitLine(
      QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d   UPS \\d   .*$"),
      QRegularExpression::MultilineOption);
  QStringList printed;
  for (auto it = kUnitLine.globalMatch(output); it.hasNext();) printed << it.next().captured(0);
  const auto made = Runs(runs);
  QStringList told;
  QMap<QString, int> events;
  for (const auto& run : made) {
    told << run.value(QStringLiteral("TESMO_TEXT"));
    ++events[run.value(QStringLiteral("TESMO_EVENT"))];
    const int address = run.value(QStringLiteral("TESMO_UPS")).toInt();
    EXPECT_TRUE(address == 1 || address == 2);
    EXPECT_EQ(run.value(QStringLiteral("TESMO_UPS_NAME")),
              address == 1 ? QStringLiteral("ups") : QStringLiteral("ups2"));
    EXPECT_TRUE(
        QDateTime::fromString(run.value(QStringLiteral("TESMO_TIME")), Qt::ISODate).isValid());
    EXPECT_TRUE(
        run.value(QStringLiteral("TESMO_TEXT"))
            .startsWith(QDateTime::fromString(run.value(QStringLiteral("TESMO_TIME")), Qt::ISODate)
                            .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
  }
  printed.sort();
  told.sort();
  EXPECT_EQ(told, printed) << output.toStdString();
  EXPECT_EQ(events.value(QStringLiteral("commok")), 2);
  EXPECT_EQ(events.value(QStringLiteral("onbatt")), 1);
  EXPECT_EQ(events.value(QStringLiteral("lowbatt")), 1);
  EXPECT_EQ(events.value(QStringLiteral("online")), 3);  // each unit at start, unit 1 at 32 s
  // The battery's status words as the network server gives them.
  const auto low = std::find_if(made.begin(), made.end(), [](const auto& r) {
    return r.value(QStringLiteral("TESMO_EVENT")) == QStringLiteral("lowbatt");
  });
  ASSERT_NE(low, made.end());
  EXPECT_TRUE(low->value(QStringLiteral("TESMO_STATUS")).startsWith(QStringLiteral("OB DISCHRG")))
      << low->value(QStringLiteral("TESMO_STATUS")).toStdString();
  EXPECT_TRUE(low->value(QStringLiteral("TESMO_STATUS")).contains(QStringLiteral("LB")));

  // Each one was killed at its time-out, and said so.
  EXPECT_EQ(output.count(QStringLiteral("ran longer than 3 s and was killed")),
            static_cast<qsizetype>(made.size()))
      << output.toStdString();

  // The poll rhythm while four commands hang and more wait is the rhythm before them.
  const auto requests = sim.Requests();
  // From the first full round on: the start, with its machine round and the absent units
  // given up, is no steady rhythm.
  const auto firstRound =
      std::find_if(requests.begin(), requests.end(),
                   [](const test::SimRequest& r) { return r.Label == "parallel 1"; });
  ASSERT_NE(firstRound, requests.end());
  const double quiet = test::MedianRequestGapMs(requests, firstRound->At, simStart.addMSecs(23500));
  const double busy = test::MedianRequestGapMs(requests, simStart.addMSecs(24500), end);
  std::cout << "median gap between requests: " << quiet << " ms before the commands, " << busy
            << " ms while they hang\n";
  ASSERT_GT(quiet, 0);
  ASSERT_GT(busy, 0);
  EXPECT_LT(std::abs(busy - quiet), 100.0);
  EXPECT_TRUE(service.Terminate());
}

}  // namespace
}  // namespace tesmo
