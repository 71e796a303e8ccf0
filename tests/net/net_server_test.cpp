// The server over real loopback sockets: replies ending in LF, connections that misbehave
// (overlong lines, garbage, too many, vanishing or not reading) and a held refusal, while
// the other clients go on being served.

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include "fake_net_backend.h"
#include "net/net_ups_server.h"
#include "net_test_support.h"

namespace tesmo {
namespace {

using test::LineClient;
using test::WaitUntil;

class NetServerTest : public ::testing::Test {
 protected:
  NetServerTest() {
    test::EnsureCoreApp();
    backend.Answer(1, test::MainsStatus());
    backend.Answer(3, test::BatteryStatus());
    usersFile = dir.filePath(QStringLiteral("upsd.users"));
    WriteUsers(
        "[admin]\npassword = adminpw\ninstcmds = ALL\n[mon]\npassword = monpw\nupsmon secondary\n",
        0600);
  }
  ~NetServerTest() override { server.Stop(); }

  void WriteUsers(const QByteArray& text, mode_t mode) {
    QFile f(usersFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    ::chmod(QFile::encodeName(usersFile).constData(), mode);
  }

  bool Start(int maxClients = kNetDefaultMaxClients) {
    NetworkSettings s;
    s.Listen = QStringLiteral("127.0.0.1:0");
    s.MaxClients = maxClients;
    messages.clear();
    if (!server.Start(s, usersFile, &messages, false)) return false;
    port = server.Listening().front().Port;
    return port != 0;
  }

  QTemporaryDir dir;
  QString usersFile;
  test::FakeNetBackend backend;
  NetUpsServer server{backend};
  QList<QString> messages;
  quint16 port = 0;
};

TEST_F(NetServerTest, ListensOnLoopbackAndRepliesWithLfOnlyLines) {
  ASSERT_TRUE(Start());
  const auto listening = server.Listening();
  ASSERT_EQ(listening.size(), 1);
  EXPECT_TRUE(listening.front().Host.isLoopback());
  LineClient c;
  ASSERT_TRUE(c.Connect(port));
  EXPECT_EQ(c.Ask("LIST UPS", 4), (QList<QByteArray>{"BEGIN LIST UPS", "UPS ups \"UPS 1\"",
                                                     "UPS ups3 \"UPS 3\"", "END LIST UPS"}));
  c.Ask("GET VAR ups ups.status\r");  // a CR LF request is fine too
  EXPECT_EQ(c.Received,
            "BEGIN LIST UPS\nUPS ups \"UPS 1\"\nUPS ups3 \"UPS 3\"\nEND LIST UPS\n"
            "VAR ups ups.status \"OL CHRG\"\n");
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(NetServerTest, LogoutClosesTheConnection) {
  ASSERT_TRUE(Start());
  LineClient c;
  ASSERT_TRUE(c.Connect(port));
  EXPECT_EQ(c.Ask("LOGOUT"), QList<QByteArray>{"OK Goodbye"});
  EXPECT_TRUE(c.WaitClosed());
  EXPECT_TRUE(WaitUntil([&] { return server.ClientCount() == 0; }));
}

TEST_F(NetServerTest, AnOverlongLineClosesThatConnectionOnly) {
  ASSERT_TRUE(Start());
  LineClient good;
  ASSERT_TRUE(good.Connect(port));
  LineClient partial;   // never ends its line
  LineClient complete;  // ends it, one byte too late
  ASSERT_TRUE(partial.Connect(port));
  ASSERT_TRUE(complete.Connect(port));
  partial.Send(QByteArray(600, 'A'));
  complete.Send(QByteArray(513, 'B') + '\n');
  EXPECT_TRUE(partial.WaitClosed());
  EXPECT_TRUE(complete.WaitClosed());
  EXPECT_TRUE(partial.Received.isEmpty());
  EXPECT_EQ(good.Ask("GET VAR ups3 ups.status"),
            QList<QByteArray>{"VAR ups3 ups.status \"OB DISCHRG\""});
  // 512 bytes are still a line.
  EXPECT_EQ(good.Ask("VER " + QByteArray(508, 'x')),
            QList<QByteArray>{"Tesmo network UPS server " TESMO_VERSION});
}

TEST_F(NetServerTest, GarbageGetsErrorsAndTheConnectionStays) {
  ASSERT_TRUE(Start());
  LineClient c;
  ASSERT_TRUE(c.Connect(port));
  QByteArray garbage;
  for (int i = 0; i < 256; ++i) garbage += static_cast<char>(i == '\n' ? 0 : i);
  c.Send(garbage + "\n\x01\x02\x03\n\xff\xfe\n");
  // The first holds a lone quote, so it cannot even be split into words.
  EXPECT_EQ(c.WaitLines(3), (QList<QByteArray>{"ERR INVALID-ARGUMENT", "ERR UNKNOWN-COMMAND",
                                               "ERR UNKNOWN-COMMAND"}));
  EXPECT_EQ(c.Ask("GET VAR ups ups.load"), QList<QByteArray>{"VAR ups ups.load \"30\""});
}

// Connections that hold a place without using it never keep out a reader or a machine
// that logs in: one address holds a quarter of the places at most, a quarter is kept for
// logged-in machines, and the quietest waiting connection makes room for a new one.
TEST_F(NetServerTest, SilentConnectionsCannotLockOthersOut) {
  ASSERT_TRUE(Start(8));
  LineClient upsmon;
  ASSERT_TRUE(upsmon.Connect(port, 5000, QStringLiteral("127.0.0.2")));
  upsmon.Ask("USERNAME mon");
  upsmon.Ask("PASSWORD monpw");
  ASSERT_EQ(upsmon.Ask("LOGIN ups"), QList<QByteArray>{"OK"});
  std::vector<std::unique_ptr<LineClient>> flood;
  for (int i = 0; i < 40; ++i) {
    flood.push_back(std::make_unique<LineClient>());
    ASSERT_TRUE(
        flood.back()->Socket.bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(3 + i % 4)), 0));
    flood.back()->Socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    WaitUntil([&] { return flood.back()->Socket.state() != QAbstractSocket::ConnectingState; });
  }
  // Two per address, and two of the eight places stay for logins.
  EXPECT_TRUE(WaitUntil([&] { return server.ClientCount() == 7; })) << server.ClientCount();
  LineClient reader;
  ASSERT_TRUE(reader.Connect(port, 5000, QStringLiteral("127.0.0.7")));
  EXPECT_EQ(reader.Ask("NETVER"), QList<QByteArray>{"1.3"});
  LineClient secondMachine;
  ASSERT_TRUE(secondMachine.Connect(port, 5000, QStringLiteral("127.0.0.8")));
  secondMachine.Ask("USERNAME mon");
  secondMachine.Ask("PASSWORD monpw");
  EXPECT_EQ(secondMachine.Ask("LOGIN ups"), QList<QByteArray>{"OK"});
  // Logged-in machines are never the ones to make room.
  EXPECT_EQ(upsmon.Ask("GET NUMLOGINS ups"), QList<QByteArray>{"NUMLOGINS ups 2"});
  EXPECT_LE(server.ClientCount(), 8);
  // A flood from the reader's own address pushes out its own connections, not the others'.
  for (auto& f : flood) f->Socket.abort();
  std::vector<std::unique_ptr<LineClient>> own;
  for (int i = 0; i < 6; ++i) {
    own.push_back(std::make_unique<LineClient>());
    ASSERT_TRUE(own.back()->Connect(port, 5000, QStringLiteral("127.0.0.9")));
  }
  EXPECT_EQ(reader.Ask("NETVER"), QList<QByteArray>{"1.3"});
  EXPECT_TRUE(WaitUntil([&] {
    return std::count_if(own.begin(), own.end(), [](const auto& c) { return c->Connected(); }) == 2;
  }));
}

TEST_F(NetServerTest, ConnectionsWithoutAWholeLineOrALoginAreClosedInTime) {
  std::int64_t now = 0;
  server.SetTickSource([&] { return now; });
  ASSERT_TRUE(Start());
  LineClient silent;
  LineClient dribbling;  // one byte a second, never a whole line
  LineClient reader;     // whole lines, no login
  LineClient upsmon;     // logged in, then quiet
  for (LineClient* c : {&silent, &dribbling, &reader, &upsmon}) ASSERT_TRUE(c->Connect(port));
  EXPECT_EQ(reader.Ask("NETVER"), QList<QByteArray>{"1.3"});
  upsmon.Ask("USERNAME mon");
  upsmon.Ask("PASSWORD monpw");
  ASSERT_EQ(upsmon.Ask("LOGIN ups"), QList<QByteArray>{"OK"});
  ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 4; }));
  auto advance = [&](std::int64_t ms) {
    now += ms;
    server.Housekeep();
    QCoreApplication::processEvents();
  };
  for (int second = 1; second < 60; ++second) {
    dribbling.Send("G");
    advance(1000);
  }
  EXPECT_EQ(server.ClientCount(), 4);
  advance(1000);
  EXPECT_TRUE(silent.WaitClosed());
  EXPECT_TRUE(dribbling.WaitClosed());
  EXPECT_EQ(server.ClientCount(), 2);
  // Between whole lines a reader without a login may stay quiet five minutes.
  EXPECT_EQ(reader.Ask("NETVER"), QList<QByteArray>{"1.3"});
  advance(kNetIdleTimeoutMs - 1);
  EXPECT_TRUE(reader.Connected());
  EXPECT_EQ(server.ClientCount(), 2);
  advance(1);
  EXPECT_TRUE(reader.WaitClosed());
  // A logged-in machine may be quiet as long as it likes.
  advance(3600 * 1000);
  EXPECT_EQ(upsmon.Ask("GET NUMLOGINS ups"), QList<QByteArray>{"NUMLOGINS ups 1"});
}

TEST_F(NetServerTest, EverythingSentBeforeTheClientEndsItsSideIsAnswered) {
  ASSERT_TRUE(Start());
  LineClient c;
  ASSERT_TRUE(c.Connect(port));
  c.Send("LIST UPS\nGET VAR ups ups.status\nGET VAR ups3 ups.load\nNETVER");  // the last is no line
  c.EndSending();
  EXPECT_TRUE(c.WaitClosed());
  EXPECT_EQ(c.Received,
            "BEGIN LIST UPS\nUPS ups \"UPS 1\"\nUPS ups3 \"UPS 3\"\nEND LIST UPS\n"
            "VAR ups ups.status \"OL CHRG\"\nVAR ups3 ups.load \"30\"\n");
  // A held refusal and what came after it are answered too, then the connection closes.
  LineClient g;
  ASSERT_TRUE(g.Connect(port));
  g.Send("USERNAME mon\nPASSWORD guess\nLOGIN ups\nGET NUMLOGINS ups\n");
  g.EndSending();
  EXPECT_TRUE(g.WaitClosed(6000));
  EXPECT_EQ(g.Lines, (QList<QByteArray>{"OK", "OK", "ERR ACCESS-DENIED", "NUMLOGINS ups 0"}));
  EXPECT_TRUE(WaitUntil([&] { return server.ClientCount() == 0; }));
}

// A client that gives up on an answer after 150 ms must not learn that a password was
// right: after a refusal from its address, the right one waits too.
TEST_F(NetServerTest, AfterARefusalTheRightPasswordIsNotAnsweredSooner) {
  ASSERT_TRUE(Start());
  LineClient guesser;
  ASSERT_TRUE(guesser.Connect(port));
  guesser.Ask("USERNAME mon");
  guesser.Ask("PASSWORD guess");
  ASSERT_EQ(guesser.Ask("LOGIN ups"), QList<QByteArray>{"ERR ACCESS-DENIED"});
  LineClient next;
  ASSERT_TRUE(next.Connect(port));
  next.Send("USERNAME mon\nPASSWORD monpw\nLOGIN ups\n");
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(next.Lines, QList<QByteArray>{"OK"});  // the name only
  EXPECT_EQ(next.WaitLines(3, 8000), (QList<QByteArray>{"OK", "OK", "OK"}));
}

TEST_F(NetServerTest, AClientThatVanishesMidListBlocksNothing) {
  ASSERT_TRUE(Start());
  {
    LineClient gone;
    ASSERT_TRUE(gone.Connect(port));
    QByteArray many;
    for (int i = 0; i < 200; ++i) many += "LIST VAR ups\n";
    gone.Send(many);
    gone.Socket.abort();
  }
  LineClient c;
  ASSERT_TRUE(c.Connect(port));
  EXPECT_EQ(c.Ask("GET NUMLOGINS ups"), QList<QByteArray>{"NUMLOGINS ups 0"});
  EXPECT_TRUE(WaitUntil([&] { return server.ClientCount() == 1; }));
}

TEST_F(NetServerTest, AClientThatDoesNotReadIsDropped) {
  NetServerLimits limits;
  limits.SendBufferSize = 4096;
  limits.MaxPendingOutput = 16 * 1024;
  server.SetLimits(limits);
  ASSERT_TRUE(Start());
  LineClient stalled;
  stalled.Socket.setReadBufferSize(1);  // takes almost nothing from the system
  stalled.Socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
  ASSERT_TRUE(stalled.Connect(port));
  ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 1; }));
  QByteArray many;
  for (int i = 0; i < 2000; ++i) many += "LIST VAR ups\n";
  stalled.Send(many);
  LineClient reader;
  ASSERT_TRUE(reader.Connect(port));
  // Served meanwhile, and the stalled one is dropped once its replies pile up.
  EXPECT_EQ(reader.Ask("GET VAR ups ups.status"),
            QList<QByteArray>{"VAR ups ups.status \"OL CHRG\""});
  EXPECT_TRUE(WaitUntil([&] { return server.ClientCount() == 1; }, 10000));
  EXPECT_EQ(reader.Ask("GET VAR ups3 ups.load"), QList<QByteArray>{"VAR ups3 ups.load \"30\""});
}

TEST_F(NetServerTest, ARefusedLoginIsHeldWhileOthersAreServed) {
  ASSERT_TRUE(Start());
  LineClient guesser;
  LineClient other;
  ASSERT_TRUE(guesser.Connect(port));
  ASSERT_TRUE(other.Connect(port));
  EXPECT_EQ(guesser.Ask("USERNAME mon"), QList<QByteArray>{"OK"});
  EXPECT_EQ(guesser.Ask("PASSWORD guess"), QList<QByteArray>{"OK"});
  const qsizetype before = guesser.Lines.size();
  guesser.Send("LOGIN ups\nGET NUMLOGINS ups\n");
  // The other client is answered while the refusal is held back...
  EXPECT_EQ(other.Ask("GET VAR ups ups.load"), QList<QByteArray>{"VAR ups ups.load \"30\""});
  EXPECT_EQ(guesser.Lines.size(), before);
  // ...then the refusal comes, and what the guesser sent after it is answered in order.
  EXPECT_EQ(guesser.WaitLines(before + 2).mid(before),
            (QList<QByteArray>{"ERR ACCESS-DENIED", "NUMLOGINS ups 0"}));
}

TEST_F(NetServerTest, AUsersFileOthersCanReadIsRefusedWithAMessage) {
  WriteUsers("[admin]\npassword = adminpw\ninstcmds = ALL\n", 0644);
  ASSERT_TRUE(Start());
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.front().contains(QStringLiteral("can be read or changed by other users")));
  LineClient c;
  ASSERT_TRUE(c.Connect(port));
  c.Ask("USERNAME admin");
  c.Ask("PASSWORD adminpw");
  EXPECT_EQ(c.Ask("INSTCMD ups test.battery.start"), QList<QByteArray>{"ERR ACCESS-DENIED"});
  EXPECT_TRUE(backend.Submitted.empty());
  // Mended and read again, it is taken.
  ::chmod(QFile::encodeName(usersFile).constData(), 0600);
  messages.clear();
  server.ReloadUsers(&messages, false);
  EXPECT_TRUE(messages.isEmpty());
  LineClient d;
  ASSERT_TRUE(d.Connect(port));
  d.Ask("USERNAME admin");
  d.Ask("PASSWORD adminpw");
  EXPECT_EQ(d.Ask("INSTCMD ups test.battery.start"), QList<QByteArray>{"OK"});
}

TEST_F(NetServerTest, AnAddressInUseIsNamed) {
  QTcpServer squatter;
  ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
  NetworkSettings s;
  s.Listen = QStringLiteral("127.0.0.1:%1, 127.0.0.1:0").arg(squatter.serverPort());
  EXPECT_FALSE(server.Start(s, usersFile, &messages, false));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.front().startsWith(
      QStringLiteral("The network UPS server cannot listen on 127.0.0.1:%1: ")
          .arg(squatter.serverPort())));
  // The other address listens all the same.
  EXPECT_EQ(server.Listening().size(), 1);
}

TEST_F(NetServerTest, EmptyListenMeansOff) {
  NetworkSettings s = DefaultNetworkSettings(NetworkHost::Desktop);
  EXPECT_TRUE(server.Start(s, usersFile, &messages, false));
  EXPECT_FALSE(server.IsListening());
}

TEST_F(NetServerTest, HibernationWaitsForTheLoggedInMachinesToLeave) {
  ASSERT_TRUE(Start());
  LineClient a;
  LineClient b;
  for (LineClient* c : {&a, &b}) {
    ASSERT_TRUE(c->Connect(port));
    c->Ask("USERNAME mon");
    c->Ask("PASSWORD monpw");
    ASSERT_EQ(c->Ask("LOGIN ups"), QList<QByteArray>{"OK"});
  }
  // The wait is told with how many machines it waits for and for how long at most.
  std::vector<std::tuple<int, int, int>> told;
  QObject::connect(
      &server, &NetUpsServer::shutdownWaitStarted,
      [&](int address, int clients, int seconds) { told.emplace_back(address, clients, seconds); });
  bool done = false;
  server.BeginShutdownSync(1, [&] { done = true; });
  EXPECT_EQ(
      told,
      (std::vector<std::tuple<int, int, int>>{{1, 2, server.Protocol().Settings().HostSync}}));
  EXPECT_EQ(a.Ask("GET VAR ups ups.status"),
            QList<QByteArray>{"VAR ups ups.status \"FSD OL CHRG\""});
  a.Ask("LOGOUT");
  ASSERT_TRUE(a.WaitClosed());
  ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 1; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(done);
  b.Socket.abort();  // gone without a word counts as gone
  EXPECT_TRUE(WaitUntil([&] { return done; }));
}

// Going to sleep: the wait ends and nobody is called, so the computer does not hibernate on
// waking up; the machines still logged in stay connected.
TEST_F(NetServerTest, SleepCallsOffTheWaitWithoutHibernating) {
  ASSERT_TRUE(Start());
  LineClient a;
  ASSERT_TRUE(a.Connect(port));
  a.Ask("USERNAME mon");
  a.Ask("PASSWORD monpw");
  ASSERT_EQ(a.Ask("LOGIN ups"), QList<QByteArray>{"OK"});
  bool done = false;
  server.BeginShutdownSync(1, [&] { done = true; });
  ASSERT_TRUE(server.Protocol().NextDeadline().has_value());
  server.CancelShutdownWaits();
  EXPECT_FALSE(server.Protocol().NextDeadline().has_value());
  a.Ask("LOGOUT");
  ASSERT_TRUE(a.WaitClosed());
  QCoreApplication::processEvents();
  server.Housekeep();
  QCoreApplication::processEvents();
  EXPECT_FALSE(done);
}

TEST_F(NetServerTest, StoppingTheServerReleasesAWaitingHibernation) {
  ASSERT_TRUE(Start());
  LineClient a;
  ASSERT_TRUE(a.Connect(port));
  a.Ask("USERNAME mon");
  a.Ask("PASSWORD monpw");
  ASSERT_EQ(a.Ask("LOGIN ups"), QList<QByteArray>{"OK"});
  bool done = false;
  server.BeginShutdownSync(1, [&] { done = true; });
  server.Stop();
  EXPECT_TRUE(WaitUntil([&] { return done; }));
  EXPECT_TRUE(a.WaitClosed());
}

}  // namespace
}  // namespace tesmo
