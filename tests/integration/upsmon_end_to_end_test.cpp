// The other machines on a UPS shut down before this one hibernates, with every piece real:
// tesmod polls the simulator on a pseudo-terminal, Debian's upsmon logs in to it over
// 127.0.0.1 once as a primary and once as a secondary (their shutdown commands only write
// the time into a file), and tesmod asks a stand-in for logind on a private system bus to
// hibernate. The test watches the logins and ups.status over a connection of its own.
//
// Two cases run side by side, one simulator, one tesmod and two upsmon each (about 35 s):
// - the monitor decides first: its pre-alarm countdown (delay 0) fires while the clients
//   still see the unit as merely on battery, so the forced shutdown they obey is the one
//   tesmod sets before hibernating, and its hibernation must wait for their logouts;
// - the primary upsmon decides at battery low, as NUT's own primaries do, long before the
//   monitor's 15 s battery-low countdown ends; when it ends nobody is logged in any more,
//   so the wait must not hold the hibernation back.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "integration/monitor_process.h"
#include "integration/private_system_bus.h"
#include "integration/sim_line.h"
#include "support/nut_tools.h"

namespace tesmo {
namespace {

using test::FakeLogind;
using test::MonitorProcess;
using test::PrivateSystemBus;
using test::SimProcess;
using test::UpsmonRun;
using test::WaitUntil;

// tesmod's wait for the other machines; long, so that a hibernation held until it ran out
// cannot pass for one that followed the last logout.
constexpr int kHostSyncSeconds = 20;
// The secondary's own patience with a primary that does not set FSD at battery low.
constexpr int kSecondaryHostSync = 30;
constexpr int kPrimaryHostSync = 15;

// Unit 1 on mains, on battery at 12 s, its battery alarm at 16 s: time enough for tesmod to
// start and both upsmon to log in first.
constexpr char kCommonScenario[] = R"(
unit 1 power 75 model 1100
unit 1 runstate 3 switch1 0x005C switch2 0x6018 InputVoltage 230 BatteryCapacity 100
at 12s unit 1 runstate 4 switch1 0x0040 InputVoltage 0 BatteryCapacity 60
)";

struct UpsmonCase {
  const char* Tag;
  const char* Scenario;  // after kCommonScenario
  const char* Dormancy;  // the [AboutDormancy] keys
  const char* Network;   // [Network] keys besides Listen and HostSync
  const char* Alarm;     // the change that starts it, as the simulator logs it
  bool MonitorSetsFsd;
  double MonitorDelaySeconds;  // the countdown from the first answer with the alarm
};

// clang-format off
const UpsmonCase kCases[] = {
    // The pre-alarm shows as LB only when LowBatteryOnPreAlarm is on: here the clients see
    // "OB DISCHRG ALARM", nothing they act on.
    {"monitor decides first", "at 16s unit 1 alarm2 0x0100 BatteryCapacity 30\n",
     "bNeedDormancy=1\nTimeAfterBattMode=0\nTimeAfterBattVLow=5\n", "LowBatteryOnPreAlarm=0\n",
     "alarm2 0x0100", true, 0.0},
    {"primary upsmon decides at battery low", "at 16s unit 1 alarm2 0x0400 BatteryCapacity 10\n",
     "bNeedDormancy=1\nTimeAfterBattMode=5\nTimeAfterBattVLow=0.25\n", "", "alarm2 0x0400",
     false, 15.0},
};
// clang-format on

double EpochSeconds(const QDateTime& t) {
  return static_cast<double>(t.toMSecsSinceEpoch()) / 1000.0;
}

// The first answer of unit 1 to a status request after the timed change that contains
// `change`, from the simulator's log.
std::optional<QDateTime> FirstAnswerAfterChange(const QString& log, const QString& change) {
  QFile file(log);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  bool changed = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    const QString text = line.mid(24);
    if (!changed) {
      changed = text.startsWith(QStringLiteral("change ")) && text.contains(change);
      continue;
    }
    if (text.contains(QStringLiteral("| unit 1 status: answered")))
      return QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
  }
  return std::nullopt;
}

// A reading client of tesmod's: every 100 ms it asks for the number of logins and the
// status of "ups" and notes each answer with the time it came.
class NutWatch final : public QObject {
 public:
  struct Reading {
    QDateTime At;
    int Logins = -1;
    QString Status;
  };

  void Start(quint16 port) {
    socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
    connect(&socket_, &QTcpSocket::readyRead, this, [this] { Read(); });
    connect(&timer_, &QTimer::timeout, this, [this] {
      if (socket_.state() == QAbstractSocket::ConnectedState)
        socket_.write("GET NUMLOGINS ups\nGET VAR ups ups.status\n");
    });
    timer_.start(100);
  }

  int Logins() const { return logins_; }
  std::optional<QDateTime> LastLoggedIn() const { return lastLoggedIn_; }
  std::optional<QDateTime> FsdFirstSeen() const { return fsdSeen_; }

 private:
  void Read() {
    static const QRegularExpression status(QStringLiteral("^VAR ups ups\\.status \"(.*)\"$"));
    while (socket_.canReadLine()) {
      const QString line = QString::fromUtf8(socket_.readLine()).trimmed();
      const QDateTime now = QDateTime::currentDateTime();
      if (line.startsWith(QStringLiteral("NUMLOGINS ups "))) {
        logins_ = line.section(QLatin1Char(' '), 2).toInt();
        if (logins_ > 0) lastLoggedIn_ = now;
      } else if (const QRegularExpressionMatch m = status.match(line); m.hasMatch()) {
        if (!fsdSeen_ && m.captured(1).startsWith(QStringLiteral("FSD"))) fsdSeen_ = now;
      }
    }
  }

  QTcpSocket socket_;
  QTimer timer_;
  int logins_ = -1;
  std::optional<QDateTime> lastLoggedIn_;
  std::optional<QDateTime> fsdSeen_;
};

struct RunningCase {
  const UpsmonCase* Case = nullptr;
  std::unique_ptr<QTemporaryDir> Dir;
  std::unique_ptr<SimProcess> Sim;
  std::unique_ptr<MonitorProcess> Service;
  quint16 Port = 0;
  std::unique_ptr<UpsmonRun> Primary;
  std::unique_ptr<UpsmonRun> Secondary;
  std::unique_ptr<NutWatch> Watch;
  std::optional<QDateTime> BothLoggedIn;

  QString SimLog() const { return Dir->filePath(QStringLiteral("sim.log")); }
  qint64 Pid() const { return Service->Process().processId(); }
  std::optional<QDateTime> HibernateAt(const FakeLogind& logind) const {
    for (const FakeLogind::Call& c : logind.CallsFrom(Pid()))
      if (c.Member == QLatin1String("Hibernate")) return c.At;
    return std::nullopt;
  }
  // From tesmod's own log: when the forced shutdown of unit 1 was set, and by whom.
  std::optional<std::pair<QDateTime, QString>> FsdLatched() const {
    static const QRegularExpression latched(
        QStringLiteral("^(\\S+ \\S+) .*forced shutdown set on unit 1 by \"([^\"]*)\""),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = latched.match(Service->Errors());
    if (!m.hasMatch()) return std::nullopt;
    return std::make_pair(
        QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
        m.captured(2));
  }
  QString Logs() const {
    return QStringLiteral("--- tesmod:\n") + Service->Output() + Service->Errors() +
           QStringLiteral("--- primary upsmon:\n") + Primary->Log() +
           QStringLiteral("--- secondary upsmon:\n") + Secondary->Log();
  }
};

TEST(UpsmonEndToEnd, OtherMachinesShutDownInOrderBeforeTheMonitorHibernates) {
  test::EnsureCoreApplication();
  const QString why = UpsmonRun::Unavailable();
  if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
  QTemporaryDir busDir;
  ASSERT_TRUE(busDir.isValid());
  PrivateSystemBus bus;
  std::string error;
  ASSERT_TRUE(bus.Start(busDir, &error)) << error;

  std::vector<RunningCase> cases;
  for (const UpsmonCase& c : kCases) {
    RunningCase r;
    r.Case = &c;
    r.Dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(r.Dir->isValid());
    QFile scenario(r.Dir->filePath(QStringLiteral("upsmon.scenario")));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    scenario.write(kCommonScenario);
    scenario.write(c.Scenario);
    scenario.close();
    r.Sim = std::make_unique<SimProcess>(*r.Dir, scenario.fileName().toStdString());
    cases.push_back(std::move(r));
  }
  for (RunningCase& r : cases) ASSERT_TRUE(r.Sim->Start()) << r.Case->Tag << r.Sim->Error();

  for (RunningCase& r : cases) {
    r.Service =
        std::make_unique<MonitorProcess>(MonitorProcess::Program::Service,
                                         r.Dir->filePath(QStringLiteral("service")), r.Sim->Link());
    r.Service->AddSettings(
        QStringLiteral("[AboutDormancy]\n%1[Network]\nListen=127.0.0.1:0\nHostSync=%2\n%3")
            .arg(QLatin1String(r.Case->Dormancy))
            .arg(kHostSyncSeconds)
            .arg(QLatin1String(r.Case->Network)));
    QFile users(r.Dir->filePath(QStringLiteral("service/upsd.users")));
    ASSERT_TRUE(users.open(QIODevice::WriteOnly));
    users.write(
        "[boss]\n  password = bosspw\n  upsmon primary\n\n"
        "[mon]\n  password = monpw\n  upsmon secondary\n");
    users.close();
    ASSERT_TRUE(users.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QProcessEnvironment& env = r.Service->Environment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.Address);
    // The server's own account of logins and forced shutdowns, with times, on standard error.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tesmo.net.info=true"));
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
               QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} %{category} %{message}"));
    env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    ASSERT_TRUE(bus.IsPrivate(env.value(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"))))
        << env.value(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS")).toStdString();
    ASSERT_TRUE(r.Service->Start()) << r.Case->Tag;
  }
  // Each says where it listens once it is ready.
  static const QRegularExpression listening(
      QStringLiteral("listening on 127\\.0\\.0\\.1 port (\\d+)"));
  for (RunningCase& r : cases) {
    ASSERT_TRUE(WaitUntil(
        [&] {
          const QRegularExpressionMatch m = listening.match(r.Service->Output());
          if (m.hasMatch()) r.Port = static_cast<quint16>(m.captured(1).toUInt());
          return r.Port != 0;
        },
        15000))
        << r.Case->Tag << "\n"
        << r.Service->Output().toStdString() << r.Service->Errors().toStdString();
    r.Watch = std::make_unique<NutWatch>();
    r.Watch->Start(r.Port);
  }
  for (RunningCase& r : cases) {
    // upsmon does not try again after a login refused for a unit not known yet.
    ASSERT_TRUE(WaitUntil([&] { return r.Watch->Logins() == 0; }, 15000))
        << r.Case->Tag << ": unit 1 never became known\n"
        << r.Service->Output().toStdString();
    const QString target = test::NutTarget(QStringLiteral("ups"), r.Port);
    r.Secondary = std::make_unique<UpsmonRun>();
    r.Primary = std::make_unique<UpsmonRun>();
    ASSERT_TRUE(r.Secondary->Start(target, QStringLiteral("mon"), QStringLiteral("monpw"),
                                   QStringLiteral("secondary"), kSecondaryHostSync));
    ASSERT_TRUE(r.Primary->Start(target, QStringLiteral("boss"), QStringLiteral("bosspw"),
                                 QStringLiteral("primary"), kPrimaryHostSync));
  }
  for (RunningCase& r : cases) {
    ASSERT_TRUE(WaitUntil([&] { return r.Watch->Logins() == 2; }, 12000))
        << r.Case->Tag << ": logins " << r.Watch->Logins() << "\n"
        << r.Logs().toStdString();
    r.BothLoggedIn = QDateTime::currentDateTime();
  }

  // Until both upsmon have shut down and tesmod has asked to hibernate, or it is clearly late.
  const bool settled = WaitUntil(
      [&] {
        for (const RunningCase& r : cases)
          if (r.Primary->Running() || r.Secondary->Running() || !r.HibernateAt(bus.Logind))
            return false;
        return true;
      },
      40000);
  WaitUntil([] { return false; }, 1000);  // a late shutdown command or call has time to land
  EXPECT_TRUE(settled);

  for (RunningCase& r : cases) {
    SCOPED_TRACE(r.Case->Tag);
    const std::string logs = r.Logs().toStdString();
    const std::optional<QDateTime> alarm =
        FirstAnswerAfterChange(r.SimLog(), QString::fromLatin1(r.Case->Alarm));
    ASSERT_TRUE(alarm.has_value()) << "the alarm never reached tesmod";
    // Every time below in seconds from the first answer with the alarm.
    const double t0 = EpochSeconds(*alarm);
    const auto since = [t0](const QDateTime& t) { return EpochSeconds(t) - t0; };

    // Both were logged in before the unit left the mains, so each could have acted on anything.
    const std::optional<QDateTime> onBattery =
        FirstAnswerAfterChange(r.SimLog(), QStringLiteral("runstate 4"));
    ASSERT_TRUE(onBattery.has_value());
    EXPECT_LT(since(*r.BothLoggedIn), since(*onBattery));

    const QList<double> secondary = r.Secondary->ShutdownTimes();
    const QList<double> primary = r.Primary->ShutdownTimes();
    ASSERT_EQ(secondary.size(), 1) << logs;
    ASSERT_EQ(primary.size(), 1) << logs;
    const auto fsd = r.FsdLatched();
    ASSERT_TRUE(fsd.has_value()) << logs;
    ASSERT_TRUE(r.Watch->FsdFirstSeen().has_value()) << "ups.status never showed FSD";
    const std::optional<QDateTime> hibernate = r.HibernateAt(bus.Logind);
    ASSERT_TRUE(hibernate.has_value()) << "no Hibernate call\n" << logs;
    ASSERT_TRUE(r.Watch->LastLoggedIn().has_value());

    const double fsdAt = since(fsd->first);
    const double secondaryAt = secondary.front() - t0;
    const double primaryAt = primary.front() - t0;
    const double lastLoginAt = since(*r.Watch->LastLoggedIn());
    const double hibernateAt = since(*hibernate);
    std::printf(
        "[ measured ] %s: from the first answer with the alarm, FSD set by %s at %.3f s, the "
        "secondary's "
        "shutdown command at %.3f s, the primary's at %.3f s, a login last seen at %.3f s, "
        "Hibernate at %.3f s\n",
        r.Case->Tag, fsd->second.toUtf8().constData(), fsdAt, secondaryAt, primaryAt, lastLoginAt,
        hibernateAt);

    const QString expectedBy =
        r.Case->MonitorSetsFsd ? QStringLiteral("this computer") : QStringLiteral("boss@");
    EXPECT_TRUE(fsd->second.startsWith(expectedBy)) << "set by " << fsd->second.toStdString();
    // The secondary obeyed the forced shutdown, not its own patience running out; the
    // primary waited for it to log out.
    EXPECT_LT(fsdAt, secondaryAt);
    EXPECT_LT(secondaryAt, kSecondaryHostSync);
    EXPECT_LT(secondaryAt, primaryAt) << logs;
    EXPECT_TRUE(r.Primary->Log().contains(QStringLiteral("waiting for secondaries"))) << logs;

    const std::vector<FakeLogind::Call> calls = bus.Logind.CallsFrom(r.Pid());
    for (const FakeLogind::Call& c : calls)
      EXPECT_TRUE(c.Member == QLatin1String("CanHibernate") ||
                  c.Member == QLatin1String("Hibernate"))
          << "called " << c.Member.toStdString();
    // Hibernation after both machines shut down and their last login was seen.
    EXPECT_EQ(r.Watch->Logins(), 0);
    EXPECT_LT(primaryAt, hibernateAt);
    EXPECT_LT(lastLoginAt, hibernateAt);
    if (r.Case->MonitorSetsFsd) {
      // The clients saw no battery low: the forced shutdown came from the monitor's countdown,
      // which then held the hibernation until they were gone, not until HostSync ran out.
      EXPECT_GT(fsdAt, 0.0);
      EXPECT_LT(hibernateAt - fsdAt, kHostSyncSeconds - 5.0);
      // Its output tells each step: the call, the forced shutdown, the wait.
      const QString out = r.Service->Output();
      EXPECT_TRUE(
          out.contains(QStringLiteral("UPS 1   Countdown over: asking the system to hibernate")))
          << logs;
      EXPECT_TRUE(
          out.contains(QStringLiteral("UPS 1   Forced shutdown (FSD) set by this computer")))
          << logs;
      EXPECT_TRUE(
          out.contains(QStringLiteral("UPS 1   Waiting up to %1 s for ").arg(kHostSyncSeconds)))
          << logs;
    } else {
      // The forced shutdown a client set is told on the service's output.
      EXPECT_TRUE(r.Service->Output().contains(
          QStringLiteral("UPS 1   Forced shutdown (FSD) set by boss@")))
          << logs;
      // Nobody was left when the countdown ended: nothing to wait for.
      EXPECT_LT(fsdAt, r.Case->MonitorDelaySeconds);
      EXPECT_NEAR(hibernateAt, r.Case->MonitorDelaySeconds, 1.5);
    }
  }
  for (RunningCase& r : cases) EXPECT_TRUE(r.Service->Terminate()) << r.Case->Tag;
}

}  // namespace
}  // namespace tesmo
