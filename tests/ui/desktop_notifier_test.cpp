// Desktop notifications against a stand-in notification service on a private D-Bus
// daemon: what the call carries, a unit's notification replacing its previous one, and
// the tray's balloon where there is no service or no bus. The user's session bus is never
// touched.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "ui/desktop_notifier.h"
#include "widgets_test_support.h"

namespace tesmo {
namespace {

// The well-known notification service name and object path, which the fake service claims and
// exports under.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Answers Notify as a notification daemon does, with a new id for each notification it
// does not replace.
class FakeNotificationService final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  // One Notify call's arguments, kept so the tests can check them after the reply has come back;
  // the actions list is not recorded.
  struct Call {
    QString App;
    uint Replaces;
    QString Icon;
    QString Summary;
    QString Body;
    QVariantMap Hints;
    int Timeout;
  };
  std::vector<Call> Calls;

 public slots:
  // Every call is appended to Calls. The id returned echoes a nonzero replaces value; otherwise it
  // is the next id. Example: the first fresh call returns 41, the second 42.
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints,
              int timeout) {
    Q_UNUSED(actions);
    Calls.push_back({app, replaces, icon, summary, body, hints, timeout});
    return replaces != 0 ? replaces : ++lastId_;
  }

 private:
  // Starts at 40 so the first id handed out is 41, which is the value the first test expects to
  // see replaced.
  uint lastId_ = 40;
};

class DesktopNotifierTest : public ::testing::Test {
 protected:
  // Starts a private bus daemon and connects the client to it, so nothing reaches the user's
  // session bus. The test is skipped when no daemon is installed, before anything is started.
  void SetUp() override {
    widget_test::EnsureApplication();
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus)";
    bus_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--print-address"),
                        QStringLiteral("--nofork")});
    ASSERT_TRUE(bus_.waitForStarted(5000));
    // The daemon writes its address as one line on stdout, so the full line must be there before
    // it is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus_.canReadLine(); }, 5000));
    address_ = QString::fromUtf8(bus_.readLine().trimmed());
    // The connection is named so that TearDown can drop it with disconnectFromBus under the same
    // name.
    client_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address_, QStringLiteral("tesmo-notifier")));
    ASSERT_TRUE(client_->isConnected());
  }

  // The service gets a connection of its own on the same bus. It exports the fake's slots at the
  // path before claiming the name. Only the first test calls it, so the other test's bus has no
  // service.
  void StartService() {
    service_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address_, QStringLiteral("fake-notifications")));
    ASSERT_TRUE(service_->isConnected());
    ASSERT_TRUE(service_->registerObject(kPath, &daemon_, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service_->registerService(kService));
  }

  // The notifier, which was built on *client_, goes first, then the connections and their names,
  // and the daemon process last.
  void TearDown() override {
    notifier_.reset();
    client_.reset();
    service_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("tesmo-notifier"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    if (bus_.state() != QProcess::NotRunning) {
      bus_.terminate();
      bus_.waitForFinished(5000);
    }
  }

  // Built on first use, after SetUp has connected the client. Its fallback records each
  // notification in Balloons instead of showing a tray balloon.
  FreedesktopNotifier& Notifier() {
    if (!notifier_)
      notifier_ = std::make_unique<FreedesktopNotifier>(
          [this](const DesktopNotification& n) { Balloons.push_back(n); }, *client_);
    return *notifier_;
  }

  // The body is derived from the summary, so "UPS 2 on battery" gets the body "body of UPS 2 on
  // battery".
  static DesktopNotification Note(int address, AlertKind kind, const char* summary, bool critical) {
    return {address, kind, QString::fromUtf8(summary),
            QStringLiteral("body of ") + QString::fromUtf8(summary), critical};
  }

  std::vector<DesktopNotification> Balloons;
  FakeNotificationService daemon_;

 private:
  QProcess bus_;
  QString address_;
  std::unique_ptr<QDBusConnection> client_;
  std::unique_ptr<QDBusConnection> service_;
  std::unique_ptr<FreedesktopNotifier> notifier_;
};

TEST_F(DesktopNotifierTest, EachNotificationReachesTheServiceAndAUnitsNewStateReplacesItsLast) {
  StartService();
  // Each answer is awaited: the id it brings is what a later state replaces.
  auto notify = [&](const DesktopNotification& n) {
    Notifier().Notify(n);
    return QTest::qWaitFor([&] { return Notifier().Pending() == 0; }, 5000);
  };
  ASSERT_TRUE(notify(Note(2, AlertKind::OnBattery, "UPS 2 on battery", true)));
  ASSERT_TRUE(notify(Note(2, AlertKind::CountdownStarted, "UPS 2: hibernation", true)));
  ASSERT_TRUE(notify(Note(3, AlertKind::ContactLost, "UPS 3: contact lost", true)));
  ASSERT_TRUE(notify(Note(2, AlertKind::ProtectedAgain, "UPS 2: protected again", false)));
  // All four calls reached the service. The ids returned were 41, 42, 43 and, for the replacing
  // call, 41 again.
  ASSERT_EQ(daemon_.Calls.size(), 4u);

  const auto& calls = daemon_.Calls;
  EXPECT_EQ(calls[0].App, QStringLiteral("ZOV Izideve"));
  EXPECT_EQ(calls[0].Summary, QStringLiteral("UPS 2 on battery"));
  EXPECT_EQ(calls[0].Body, QStringLiteral("body of UPS 2 on battery"));
  EXPECT_EQ(calls[0].Icon, QStringLiteral("dialog-warning"));
  EXPECT_EQ(calls[0].Hints.value(QStringLiteral("urgency")).toInt(), 2);
  EXPECT_EQ(calls[0].Timeout, -1);
  EXPECT_EQ(calls[0].Replaces, 0u);
  EXPECT_EQ(calls[1].Replaces, 0u);   // the countdown does not take the state's place
  EXPECT_EQ(calls[2].Replaces, 0u);   // nor does another unit
  // 41 is the id the service returned for the first call, unit 2's on-battery state.
  EXPECT_EQ(calls[3].Replaces, 41u);  // unit 2's state notification
  EXPECT_EQ(calls[3].Hints.value(QStringLiteral("urgency")).toInt(), 1);
  EXPECT_EQ(calls[3].Icon, QStringLiteral("dialog-information"));
  // A service that answers means the tray fallback is never used.
  EXPECT_TRUE(Balloons.empty());
}

TEST_F(DesktopNotifierTest, NoServiceOnTheBusSendsItToTheTray) {
  // StartService is not called, so nobody owns the name and the call can only fail once its reply
  // arrives.
  Notifier().Notify(Note(1, AlertKind::NotProtected, "UPS 1: load NOT protected", true));
  EXPECT_TRUE(Balloons.empty());  // the call never waits
  ASSERT_TRUE(QTest::qWaitFor([&] { return Notifier().Pending() == 0; }, 5000));
  ASSERT_EQ(Balloons.size(), 1u);
  EXPECT_EQ(Balloons[0].Summary, QStringLiteral("UPS 1: load NOT protected"));
  EXPECT_EQ(Balloons[0].Kind, AlertKind::NotProtected);
}

// A connection to a nonexistent socket path never connects, so the notifier falls back without
// sending anything on the bus.
TEST(DesktopNotifierWithoutBus, SendsItToTheTrayAtOnce) {
  widget_test::EnsureApplication();
  std::vector<DesktopNotification> balloons;
  const QDBusConnection nowhere = QDBusConnection::connectToBus(
      QStringLiteral("unix:path=/nonexistent/tesmo-test-bus"), QStringLiteral("tesmo-nowhere"));
  ASSERT_FALSE(nowhere.isConnected());
  {
    // Scoped so the notifier is destroyed before its connection name is dropped; the balloon
    // already exists by then.
    FreedesktopNotifier notifier([&](const DesktopNotification& n) { balloons.push_back(n); },
                                 nowhere);
    // An empty body is enough here; only the summary is checked.
    notifier.Notify({1, AlertKind::OnBattery, QStringLiteral("UPS 1 on battery"), QString(), true});
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("tesmo-nowhere"));
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0].Summary, QStringLiteral("UPS 1 on battery"));
}

}  // namespace
}  // namespace tesmo

#include "desktop_notifier_test.moc"
