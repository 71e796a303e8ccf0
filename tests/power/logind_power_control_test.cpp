// LogindPowerControl against a fake logind on a private D-Bus daemon: the exact calls and
// arguments, the answers, and the resume signal. The real system bus is never touched.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "power/logind_power_control.h"
#include "qt_app.h"

namespace tesmo {
namespace {

// Answers CanHibernate and Hibernate the way logind does, recording every call as
// "<interface>.<member>(<signature>:<arguments>) at <path>".
class FakeLogind final : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  QString CanHibernateAnswer = QStringLiteral("yes");
  // An empty name means Hibernate returns normally; any other name makes it answer with that D-Bus
  // error, whose text the client is expected to fold into the outcome's detail.
  QString HibernateErrorName;  // non-empty: Hibernate answers with this error
  // Cleared by the test before each case and compared whole with the expected list, so both the
  // order of calls and the exact text of each entry matter.
  QStringList Calls;

 public slots:
  // Exported by ExportAllSlots on the service connection; the returned string is the whole reply,
  // so the answer set by the test reaches the client unchanged.
  QString CanHibernate() {
    Record();
    return CanHibernateAnswer;
  }
  // The bool parameter gives the exported method the signature "b", which the expected
  // "Hibernate(b:false)" entry checks along with the value the client sends.
  void Hibernate(bool interactive) {
    Q_UNUSED(interactive);
    Record();
    if (!HibernateErrorName.isEmpty())
      sendErrorReply(HibernateErrorName, QStringLiteral("refused by the test"));
  }

 private:
  // message() is the D-Bus message of the call being served, so Record only works inside a slot
  // invoked over the bus. A call with no arguments records as "(:)", because both the signature
  // and the joined argument list are empty.
  void Record() {
    const QDBusMessage& m = message();
    QStringList args;
    for (const QVariant& a : m.arguments()) {
      args << (a.typeId() == QMetaType::Bool
                   ? (a.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                   : a.toString());
    }
    // For example, Hibernate(false) from the client gives
    // "org.freedesktop.login1.Manager.Hibernate(b:false) at /org/freedesktop/login1", which is
    // kHibernateCall exactly.
    Calls << QStringLiteral("%1.%2(%3:%4) at %5")
                 .arg(m.interface(), m.member(), m.signature(), args.join(QLatin1Char(',')),
                      m.path());
  }
};

// Counts every PrepareForSleep on the bus, whoever sent it: tells when all signals of a test
// have reached the client connection.
class SignalSpy final : public QObject {
  Q_OBJECT

 public:
  int Seen = 0;

 public slots:
  // Takes a bool so the string-based connect to the "b" PrepareForSleep signal matches; the value
  // itself is ignored.
  void PrepareForSleep(bool) { ++Seen; }
};

class CountingResume final : public ResumeListener {
 public:
  // The wake-up test expects this count to be exactly 1.
  void ResumedFromSleep() override { ++Count; }
  int Count = 0;
};

class LogindPowerControlTest : public ::testing::Test {
 protected:
  // Runs once, before any test of the suite.
  static void SetUpTestSuite() { test::EnsureApplication(); }

  // Each test gets its own dbus-daemon: --print-address writes the bus address as its first output
  // line, and --nofork keeps it a child that TearDown can terminate. Two connections are opened
  // under different names, so they are separate clients. The fake logind is exported on one of
  // them, and the code under test uses the other, so every call really crosses the daemon.
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus)";
    bus_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--print-address"),
                        QStringLiteral("--nofork")});
    ASSERT_TRUE(bus_.waitForStarted(5000));
    // qWaitFor spins the event loop while waiting, so QProcess can read the daemon's output.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus_.canReadLine(); }, 5000))
        << "dbus-daemon printed no address";
    address_ = QString::fromUtf8(bus_.readLine().trimmed());
    ASSERT_FALSE(address_.isEmpty());

    service_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address_, QStringLiteral("fake-logind")));
    client_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address_, QStringLiteral("tesmo-client")));
    ASSERT_TRUE(service_->isConnected());
    ASSERT_TRUE(client_->isConnected());
    // The object is exported at the path the client calls, and the well-known name is taken so
    // calls addressed to it are routed here; the missing-logind test drops that name again.
    ASSERT_TRUE(service_->registerObject(QLatin1String(LogindPowerControl::kPath), &logind_,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service_->registerService(QLatin1String(LogindPowerControl::kService)));
  }

  // power_ goes first because it was built on *client_ and resume_. Dropping the QDBusConnection
  // objects does not close named connections, so each name is disconnected explicitly, including
  // the one the wake-up test may open. Only then is the daemon stopped.
  void TearDown() override {
    power_.reset();
    client_.reset();
    service_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("tesmo-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    if (bus_.state() != QProcess::NotRunning) {
      bus_.terminate();
      bus_.waitForFinished(5000);
    }
  }

  // Built on first use against the client connection and reused for the rest of the test, so every
  // case of a table-driven test goes through the same instance.
  LogindPowerControl& Power() {
    if (!power_) power_ = std::make_unique<LogindPowerControl>(*client_, resume_);
    return *power_;
  }

  // Runs one hibernation request to its end.
  HibernateOutcome HibernateAndWait() {
    // The test uses EXPECT rather than ASSERT because the gtest ASSERT macros need a void
    // function. A request that never completes then yields a Failed "no answer" outcome, and the
    // caller's checks report it instead of reading an empty optional.
    std::optional<HibernateOutcome> outcome;
    Power().Hibernate([&](const HibernateOutcome& o) { outcome = o; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
    return outcome.value_or(HibernateOutcome{HibernateResult::Failed, QStringLiteral("no answer")});
  }

  // start true announces going to sleep, false waking up. The signal carries logind's path and
  // interface, so only the sending connection tells a real logind from another client.
  static void SendPrepareForSleep(const QDBusConnection& from, bool start) {
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(LogindPowerControl::kPath),
                                                     QLatin1String(LogindPowerControl::kInterface),
                                                     QStringLiteral("PrepareForSleep"));
    signal << start;
    ASSERT_TRUE(QDBusConnection(from).send(signal));
  }

  QProcess bus_;
  QString address_;
  std::unique_ptr<QDBusConnection> service_;
  std::unique_ptr<QDBusConnection> client_;
  FakeLogind logind_;
  CountingResume resume_;
  std::unique_ptr<LogindPowerControl> power_;
};

// CanHibernate takes no arguments, hence "(:)".
const QString kCanHibernateCall =
    QStringLiteral("org.freedesktop.login1.Manager.CanHibernate(:) at /org/freedesktop/login1");
const QString kHibernateCall =
    QStringLiteral("org.freedesktop.login1.Manager.Hibernate(b:false) at /org/freedesktop/login1");

// "yes" and "challenge" both lead on to Hibernate and Started. "no" and "na" stop after the
// question, giving Refused with "CanHibernate: <answer>". An error reply to Hibernate gives
// Failed, with the detail made of the error name and its message.
TEST_F(LogindPowerControlTest, AsksCanHibernateThenHibernatesOnlyWhenAllowed) {
  struct Case {
    const char* canHibernate;
    const char* hibernateError;
    QStringList calls;
    HibernateResult result;
    const char* detail;
  };
  const Case cases[] = {
      {"yes", "", {kCanHibernateCall, kHibernateCall}, HibernateResult::Started, ""},
      {"challenge", "", {kCanHibernateCall, kHibernateCall}, HibernateResult::Started, ""},
      {"no", "", {kCanHibernateCall}, HibernateResult::Refused, "CanHibernate: no"},
      {"na", "", {kCanHibernateCall}, HibernateResult::Refused, "CanHibernate: na"},
      {"yes",
       "org.freedesktop.DBus.Error.AccessDenied",
       {kCanHibernateCall, kHibernateCall},
       HibernateResult::Failed,
       "Hibernate: org.freedesktop.DBus.Error.AccessDenied: refused by the test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.canHibernate << " " << c.hibernateError);
    // The fake and the power control persist across cases, so the recorded calls must start empty
    // each time.
    logind_.Calls.clear();
    logind_.CanHibernateAnswer = QString::fromUtf8(c.canHibernate);
    logind_.HibernateErrorName = QString::fromUtf8(c.hibernateError);
    const HibernateOutcome outcome = HibernateAndWait();
    EXPECT_EQ(logind_.Calls, c.calls);
    EXPECT_EQ(outcome.Result, c.result);
    EXPECT_EQ(outcome.Detail, QString::fromUtf8(c.detail));
  }
}

// With the well-known name released, the daemon itself answers the first call with ServiceUnknown,
// so nothing reaches the fake. Only the prefix is checked because the rest of the message text
// comes from the daemon.
TEST_F(LogindPowerControlTest, MissingLogindIsAFailureWithTheBusError) {
  ASSERT_TRUE(service_->unregisterService(QLatin1String(LogindPowerControl::kService)));
  const HibernateOutcome outcome = HibernateAndWait();
  EXPECT_EQ(outcome.Result, HibernateResult::Failed);
  EXPECT_TRUE(outcome.Detail.startsWith(
      QStringLiteral("CanHibernate: org.freedesktop.DBus.Error.ServiceUnknown")))
      << outcome.Detail.toStdString();
  EXPECT_TRUE(logind_.Calls.isEmpty());
}

// The connection to a path that does not exist is never connected. Both checks run without
// waiting: WatchesSleep is false, and the completion must already have run when Hibernate returns.
TEST_F(LogindPowerControlTest, NoBusAtAllIsAFailureReportedAtOnce) {
  const QDBusConnection none = QDBusConnection::connectToBus(
      QStringLiteral("unix:path=/nonexistent/tesmo-bus"), QStringLiteral("no-bus"));
  CountingResume resume;
  LogindPowerControl power(none, resume);
  EXPECT_FALSE(power.WatchesSleep());
  std::optional<HibernateOutcome> outcome;
  power.Hibernate([&](const HibernateOutcome& o) { outcome = o; });
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->Result, HibernateResult::Failed);
  // Named connections stay registered until disconnected, even when they never connected.
  QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST_F(LogindPowerControlTest, WakingUpFromSleepIsReportedOnceAndOnlyFromLogind) {
  ASSERT_TRUE(Power().WatchesSleep());
  SignalSpy spy;
  // An empty service string matches any sender, so the spy counts the impostor's signal too and
  // tells when all three signals have been delivered to this connection.
  ASSERT_TRUE(client_->connect(QString(), QLatin1String(LogindPowerControl::kPath),
                               QLatin1String(LogindPowerControl::kInterface),
                               QStringLiteral("PrepareForSleep"), &spy,
                               SLOT(PrepareForSleep(bool))));
  // Another client of the bus sending the same signal must not make us reopen the port.
  const QDBusConnection impostor =
      QDBusConnection::connectToBus(address_, QStringLiteral("impostor"));
  // Claims to be waking up without any preceding sleep, from a sender that does not own logind's
  // name.
  SendPrepareForSleep(impostor, false);
  // A round trip on the impostor's connection: its signal has been routed before the reply.
  ASSERT_TRUE(impostor.interface()
                  ->isServiceRegistered(QLatin1String(LogindPowerControl::kService))
                  .value());
  // Sent from the connection that owns logind's name, so this pair is the one that must be
  // reported.
  SendPrepareForSleep(*service_, true);   // going to sleep
  SendPrepareForSleep(*service_, false);  // woken up
  // Waiting only until the count is positive could stop before a wrong extra report, so the wait
  // also requires the spy to have seen all three signals.
  ASSERT_TRUE(QTest::qWaitFor([&] { return spy.Seen == 3 && resume_.Count > 0; }, 10000));
  // Lets any queued extra delivery run, so a second report would show up in the count checked
  // next.
  QCoreApplication::processEvents();
  EXPECT_EQ(resume_.Count, 1);
}

}  // namespace
}  // namespace tesmo

#include "logind_power_control_test.moc"
