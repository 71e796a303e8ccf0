// The network client against Debian's upsd with the dummy-ups driver (package nut-server),
// both started here in a temporary folder on a free port of 127.0.0.1.

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "client/nut_client.h"
#include "client/service_log_copy.h"
#include "client/status_words.h"

namespace tesmo {
namespace {

using namespace Qt::StringLiterals;

constexpr int kWaitMs = 30000;

const QString kDriver = u"/lib/nut/dummy-ups"_s;
const QString kUpsd = u"/lib/nut/upsd"_s;  // /usr/sbin/upsd only starts it when nut.conf says so

bool Write(const QString& path, const QByteArray& text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(text);
  f.close();
  return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

quint16 FreePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

class UpsdClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QFile::exists(kDriver) || !QFile::exists(kUpsd))
      GTEST_SKIP() << "nut-server is not installed";
    ASSERT_TRUE(dir_.isValid());
    port_ = FreePort();
    ASSERT_NE(port_, 0);
    // On line, on battery, on battery and low, and round again: two seconds each.
    ASSERT_TRUE(Write(dir_.filePath(u"dummy.seq"_s),
                      "ups.status: OL CHRG\nbattery.charge: 100\nups.mfr: \"Test Maker\"\n"
                      "TIMER 2\nups.status: OB DISCHRG\nbattery.charge: 60\n"
                      "TIMER 2\nups.status: OB DISCHRG LB\nbattery.charge: 10\nTIMER 2\n"));
    ASSERT_TRUE(
        Write(dir_.filePath(u"ups.conf"_s),
              "[dummy]\n  driver = dummy-ups\n  port = dummy.seq\n  desc = \"a test unit\"\n"));
    ASSERT_TRUE(Write(dir_.filePath(u"upsd.conf"_s),
                      "LISTEN 127.0.0.1 " + QByteArray::number(port_) + '\n'));
    ASSERT_TRUE(Write(dir_.filePath(u"upsd.users"_s), ""));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : {u"NUT_CONFPATH"_s, u"NUT_STATEPATH"_s, u"NUT_ALTPIDPATH"_s})
      env.insert(key, dir_.path());
    // As root both would change to the nut user, who cannot reach this folder.
    const QStringList asUser = geteuid() == 0 ? QStringList{u"-u"_s, u"root"_s} : QStringList{};
    for (QProcess* p : {&driver_, &upsd_}) {
      p->setProcessEnvironment(env);
      p->setWorkingDirectory(dir_.path());
      p->setProcessChannelMode(QProcess::MergedChannels);
    }
    driver_.start(kDriver, QStringList{u"-a"_s, u"dummy"_s, u"-F"_s} + asUser);
    ASSERT_TRUE(driver_.waitForStarted());
    upsd_.start(kUpsd, QStringList{u"-F"_s} + asUser);
    ASSERT_TRUE(upsd_.waitForStarted());
  }

  void TearDown() override {
    for (QProcess* p : {&upsd_, &driver_}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(5000)) p->kill();
      p->waitForFinished(2000);
    }
  }

  QString Logs() {
    return QString::fromUtf8("--- upsd:\n" + upsd_.readAll() + "--- dummy-ups:\n" +
                             driver_.readAll());
  }

  QTemporaryDir dir_;
  quint16 port_ = 0;
  QProcess driver_;
  QProcess upsd_;
};

TEST_F(UpsdClientTest, ReadsValuesFollowsTheStatusAndHasNoEventLines) {
  NutClient client;
  QList<StatusWords> seen;
  QObject::connect(&client, &NutClient::ValuesRead, &client, [&](const NutUnitValues& v) {
    if (v.Stale || !v.Values.contains(u"ups.status"_s)) return;
    const StatusWords s = StatusWords::Parse(v.Values.value(u"ups.status"_s));
    if (seen.isEmpty() || !(seen.last() == s)) seen.append(s);
  });
  NutClientOptions o;
  o.Port = port_;
  o.PollSeconds = 1;
  o.User = u"admin"_s;  // not an account of this upsd
  o.Password = u"pw"_s;
  client.Start(o);

  // The server may come up after the client's first try; the back-off brings it in.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return client.Values(u"dummy"_s).Values.contains(u"ups.status"_s); }, kWaitMs))
      << Logs().toStdString() << client.Connection().Reason.toStdString();
  EXPECT_EQ(client.Connection().State, NutConnectionState::Connected);
  EXPECT_EQ(client.Units(), QStringList{u"dummy"_s});
  // upsd has no event lines to give: it refuses LIST EVENTS.
  ASSERT_TRUE(QTest::qWaitFor([&] { return client.EventsSupport() != NutEventsSupport::Unknown; },
                              kWaitMs));
  EXPECT_EQ(client.EventsSupport(), NutEventsSupport::Unsupported);
  // Nor an event log: the copy for the log window ends with upsd's refusal, and the
  // connection goes on.
  {
    QTemporaryDir logDir;
    ServiceLogCopy copy(client, logDir.filePath(u"Record.dat"_s));
    std::optional<QString> refused;
    QObject::connect(&copy, &ServiceLogCopy::Finished, &copy,
                     [&](bool ok, const QString& error) { refused = ok ? QString() : error; });
    copy.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused.has_value(); }, kWaitMs));
    EXPECT_FALSE(refused->isEmpty());
    EXPECT_EQ(client.Connection().State, NutConnectionState::Connected);
  }

  // OL -> OB -> OB LB, in that order, as the driver plays them.
  auto indexOf = [&](auto&& match, qsizetype from) {
    for (qsizetype i = from; i < seen.size(); ++i)
      if (match(seen[i])) return i;
    return qsizetype{-1};
  };
  auto online = [](const StatusWords& s) { return s.Online && s.Charging && !s.OnBattery; };
  auto onBattery = [](const StatusWords& s) {
    return s.OnBattery && s.Discharging && !s.LowBattery && !s.Online;
  };
  auto low = [](const StatusWords& s) { return s.OnBattery && s.LowBattery; };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const qsizetype a = indexOf(online, 0);
        const qsizetype b = a < 0 ? -1 : indexOf(onBattery, a + 1);
        return b >= 0 && indexOf(low, b + 1) >= 0;
      },
      kWaitMs))
      << seen.size();
  // A quoted value with a blank, as upsd quotes it.
  EXPECT_EQ(client.Values(u"dummy"_s).Values.value(u"ups.mfr"_s), u"Test Maker"_s);

  // upsd refuses a command to an account it does not have.
  QList<NutCommandResult> results;
  QObject::connect(&client, &NutClient::CommandDone, &client,
                   [&](const NutCommandResult& r) { results.append(r); });
  client.InstantCommand(u"dummy"_s, u"shutdown.stop"_s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, kWaitMs));
  EXPECT_EQ(results[0].Result, NutCommandResult::Outcome::Refused);
  EXPECT_FALSE(results[0].Error.isEmpty());

  // The driver gone: upsd still answers, the unit's values are stale, the connection is not lost.
  driver_.terminate();
  ASSERT_TRUE(driver_.waitForFinished(5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return client.Values(u"dummy"_s).Stale; }, kWaitMs));
  EXPECT_TRUE(client.Values(u"dummy"_s).StaleCode == u"DATA-STALE"_s ||
              client.Values(u"dummy"_s).StaleCode == u"DRIVER-NOT-CONNECTED"_s)
      << client.Values(u"dummy"_s).StaleCode.toStdString();
  EXPECT_EQ(client.Values(u"dummy"_s).Values.value(u"ups.mfr"_s), u"Test Maker"_s);
  EXPECT_EQ(client.Connection().State, NutConnectionState::Connected);
}

}  // namespace
}  // namespace tesmo
