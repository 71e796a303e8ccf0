// One look at a server: what the probe makes of each kind of answer, or of none.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include "client/fake_nut_server.h"
#include "client/server_probe.h"

namespace tesmo {
namespace {

using test::FakeNutServer;
using Outcome = ProbeResult::Outcome;
using namespace std::chrono_literals;

// Generous: the machine running the tests may be busy; nothing asserts on a duration.
constexpr int kWaitMs = 15000;

ProbeResult Probe(quint16 port, std::chrono::milliseconds limit = ServerProbe::kDefaultLimit) {
  ServerProbe probe;
  QSignalSpy finished(&probe, &ServerProbe::Finished);
  probe.Start(QStringLiteral("127.0.0.1"), port, limit);
  EXPECT_EQ(finished.count(), 0) << "told from inside Start";
  EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kWaitMs));
  QTest::qWait(50);  // nothing more comes
  EXPECT_EQ(finished.count(), 1);
  // The result is the first argument of the first Finished emission.
  return finished.isEmpty() ? ProbeResult{} : finished.first().first().value<ProbeResult>();
}

// A free port: listened on, then let go.
quint16 ClosedPort() {
  // s is destroyed on return, so the port it held has no listener afterwards and connecting to it
  // is expected to be refused.
  QTcpServer s;
  EXPECT_TRUE(s.listen(QHostAddress::LocalHost));
  return s.serverPort();
}

TEST(ServerProbeTest, TellsWhatTheServerAnswered) {
  struct Case {
    const char* name;
    std::function<void(FakeNutServer&)> setUp;
    Outcome outcome;
    QStringList units;
    QString detail;
  };
  // Each case gets a fresh fake server. An ERR line and a line of another protocol both give
  // NotAServer, with Detail holding the text after ERR or the whole first line without its CR LF.
  // A list that begins but never ends, and no answer at all, both give NoAnswer with no Detail.
  const Case cases[] = {
      {"two units",
       [](FakeNutServer& s) {
         s.Units["ups1"] = {};
         s.Units["ups2"] = {};
       },
       Outcome::Units,
       {QStringLiteral("ups1"), QStringLiteral("ups2")},
       {}},
      {"no units", [](FakeNutServer&) {}, Outcome::NoUnits, {}, {}},
      {"an error",
       [](FakeNutServer& s) {
         s.Override = [](const QByteArray&) { return "ERR ACCESS-DENIED\n"; };
       },
       Outcome::NotAServer,
       {},
       QStringLiteral("ACCESS-DENIED")},
      {"another protocol",
       [](FakeNutServer& s) {
         s.Override = [](const QByteArray&) { return "HTTP/1.1 400 Bad Request\r\n"; };
       },
       Outcome::NotAServer,
       {},
       QStringLiteral("HTTP/1.1 400 Bad Request")},
      {"answer cut short",
       [](FakeNutServer& s) {
         s.Override = [](const QByteArray&) { return "BEGIN LIST UPS\nUPS a \"x\"\n"; };
       },
       Outcome::NoAnswer,
       {},
       {}},
      {"silence",
       [](FakeNutServer& s) { s.Override = [](const QByteArray&) { return ""; }; },
       Outcome::NoAnswer,
       {},
       {}},
  };
  for (const Case& c : cases) {
    FakeNutServer server;
    ASSERT_TRUE(server.Listen());
    c.setUp(server);
    // The 500 ms limit bounds the wait in the two NoAnswer cases.
    const ProbeResult r = Probe(server.Port(), 500ms);
    EXPECT_EQ(r.Result, c.outcome) << c.name;
    EXPECT_EQ(r.Units, c.units) << c.name;
    EXPECT_EQ(r.Detail, c.detail) << c.name;
    // Whatever the answer, the first command the probe sends is LIST UPS; value(0) yields an empty
    // array instead of failing when nothing arrived.
    EXPECT_EQ(server.Received.value(0), QByteArray("LIST UPS")) << c.name;
  }
}

TEST(ServerProbeTest, ARefusedConnectionIsToldAsSuch) {
  EXPECT_EQ(Probe(ClosedPort()).Result, Outcome::Refused);
}

TEST(ServerProbeTest, ANewStartDropsTheOldProbeAndCancelSilencesIt) {
  FakeNutServer server;
  ASSERT_TRUE(server.Listen());
  server.Units["ups1"] = {};
  ServerProbe probe;
  QSignalSpy finished(&probe, &ServerProbe::Finished);
  probe.Start(QStringLiteral("127.0.0.1"), ClosedPort());
  // Starting again drops the probe to the closed port, so its refusal is never reported and the
  // one Finished carries the second probe's Units.
  probe.Start(QStringLiteral("127.0.0.1"), server.Port());
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kWaitMs));
  QTest::qWait(100);
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished.first().first().value<ProbeResult>().Result, Outcome::Units);

  probe.Start(QStringLiteral("127.0.0.1"), server.Port(), 200ms);
  // Cancel stops the probe at once, and waiting past its 200 ms limit shows that no late Finished
  // comes.
  probe.Cancel();
  EXPECT_FALSE(probe.Running());
  QTest::qWait(400);
  EXPECT_EQ(finished.count(), 1);
}

TEST(ServerProbeTest, TextsNameTheServerAndTheOutcome) {
  const QString server = QStringLiteral("127.0.0.1:3493");
  ProbeResult units{Outcome::Units, {QStringLiteral("ups1"), QStringLiteral("ups2")}, {}};
  EXPECT_EQ(ProbeResultText(units, server, false),
            QStringLiteral("127.0.0.1:3493 serves 2 UPS unit(s): ups1, ups2"));
  EXPECT_TRUE(ProbeResultText({Outcome::Refused, {}, {}}, server, false).contains(u"refused"));
  // The third argument chooses Chinese text.
  EXPECT_TRUE(ProbeResultText({Outcome::NoAnswer, {}, {}}, server, true).contains(u"没有应答"));
  EXPECT_TRUE(
      ProbeResultText({Outcome::Failed, {}, QStringLiteral("Host not found")}, server, false)
          .endsWith(u"Host not found"));
}

}  // namespace
}  // namespace tesmo
