// The protocol without sockets: each request line and its reply, staleness, logins and
// rights, the instant commands and their refusals, the forced-shutdown latch and the wait
// for other machines, all in simulated time.

#include <gtest/gtest.h>

#include "fake_net_backend.h"
#include "net/net_protocol.h"

namespace tesmo {
namespace {

using test::BatteryStatus;
using test::MainsStatus;

// Drives NetProtocol one line at a time through a FakeNetBackend, whose clock and unit answers
// each test sets up. Each test checks a NetReply's text, its Close flag and its HoldMs delay, plus
// what the backend was asked to submit and what the RecordingObserver heard. Time moves only when
// a test advances the fake clock. Timed work such as clearing the FSD latch, the shutdown wait and
// the refusal log runs only on a later Housekeep or FlushRefusalLog call. kUsers gives every right
// the tests probe: admin has all instant commands and FSD, tester only the two battery-test
// commands, mon and boss are upsmon secondary and primary, writer has only SET.
constexpr char kUsers[] = R"(
[admin]
  password = adminpw
  instcmds = ALL
  actions = FSD
[tester]
  password = testpw
  instcmds = test.battery.start, test.battery.stop
[mon]
  password = monpw
  upsmon secondary
[boss]
  password = bosspw
  upsmon primary
[writer]
  password = writerpw
  actions = SET
)";

// Writes each observer callback as one formatted line in Events, in the order the calls came.
// Tests compare the whole list, so a callback that is missing or comes twice fails the test.
class RecordingObserver final : public NetObserver {
 public:
  void FsdLatched(int address, const QString& who) override {
    Events << QStringLiteral("fsd %1 %2").arg(address).arg(who);
  }
  void CommandAccepted(int address, const QString& command, const QString& who) override {
    Events << QStringLiteral("command %1 %2 %3").arg(address).arg(command, who);
  }
  // Starts empty for each test, because gtest builds a new fixture per test.
  QStringList Events;
};

// Holds the backend, the observer and a protocol wired to both. The constructor answers units 1
// and 3, but never unit 2, which tests use as a configured unit that has not answered yet.
class NetProtocolTest : public ::testing::Test {
 protected:
  NetProtocolTest() {
    // Unit 1 is given a mains status ("OL CHRG") and unit 3 a battery status ("OB DISCHRG"). Many
    // expected replies below depend on this split.
    backend.Answer(1, MainsStatus());
    backend.Answer(3, BatteryStatus());
    // Loads the accounts before any client connects. Cases that build their own NetProtocol must
    // call SetUsers again, or every login is refused.
    protocol.SetUsers(NetUsers::Parse(kUsers));
  }

  QByteArray Ask(int client, const QByteArray& line) {
    // Returns only the text and drops Close and HoldMs. Tests that check the delay or the closing
    // call HandleLine directly.
    return protocol.HandleLine(client, line).Text;
  }
  int Open(const char* peer = "192.0.2.10") {
    // The default peer shows up in observer events and in LIST CLIENT replies, so tests that need
    // to tell clients apart pass their own address.
    return protocol.OpenClient(QString::fromLatin1(peer));
  }
  // A client that has sent USERNAME and PASSWORD.
  int As(const char* user, const char* password, const char* peer = "192.0.2.10") {
    // Each new connection has its own client id, and credentials belong to that id, not to the
    // address.
    const int c = Open(peer);
    // A PASSWORD line answers OK even when the password is wrong, as the guessing tests show. A
    // refusal comes only from the command that needs the right.
    EXPECT_EQ(Ask(c, QByteArray("USERNAME ") + user), "OK\n");
    EXPECT_EQ(Ask(c, QByteArray("PASSWORD ") + password), "OK\n");
    return c;
  }
  // Moves the clock while both units keep answering.
  void RunFor(qint64 ms, const TStatusRecord& unit1) {
    // Works in whole seconds, so a length that is not a multiple of 1000 is rounded up: 1500 runs
    // two steps. Each step answers again before Housekeep, so both units stay fresh and the latch
    // timer sees the status given.
    for (qint64 t = 0; t < ms; t += 1000) {
      backend.Clock.Advance(1000);
      backend.Answer(1, unit1);
      // Unit 3 is always fed a battery status here, which keeps its FSD latch set in the latch
      // tests.
      backend.Answer(3, BatteryStatus());
      protocol.Housekeep();
    }
  }

  test::FakeNetBackend backend;
  RecordingObserver observer;
  // Declared after backend and observer, so both already exist when the protocol is built from
  // them. Moving this member above them would hand it members that are not constructed yet.
  NetProtocol protocol{backend, &observer};
};

// Every case runs in order on one connection that is not logged in. No case may change connection
// state, or later cases would see it.
TEST_F(NetProtocolTest, RequestsAndTheirReplies) {
  struct Case {
    QByteArray Line;
    QByteArray Reply;
  };
  // clang-format off
  const Case cases[] = {
      {"VER", "Tesmo network UPS server " TESMO_VERSION "\n"},
      {"NETVER", "1.3\n"},
      {"PROTVER", "1.3\n"},
      {"netver", "1.3\n"},
      {"HELP",
       "Commands: HELP VER NETVER PROTVER GET LIST SET INSTCMD USERNAME PASSWORD LOGIN "
       "LOGOUT PRIMARY MASTER FSD STARTTLS\n"},
      {"STARTTLS", "ERR FEATURE-NOT-CONFIGURED\n"},
      {"LIST UPS", "BEGIN LIST UPS\nUPS ups \"UPS 1\"\nUPS ups3 \"UPS 3\"\nEND LIST UPS\n"},
      {"LIST UPS ups", "BEGIN LIST UPS\nUPS ups \"UPS 1\"\nUPS ups3 \"UPS 3\"\nEND LIST UPS\n"},
      {"GET VAR ups ups.status", "VAR ups ups.status \"OL CHRG\"\n"},
      // Names come back as the request spelt them.
      {"get var UPS3 UPS.STATUS", "VAR UPS3 UPS.STATUS \"OB DISCHRG\"\n"},
      {"GET VAR Ups Battery.Charge", "VAR Ups Battery.Charge \"100\"\n"},
      {"GET VAR \"ups\" input.voltage", "VAR ups input.voltage \"230.00\"\n"},
      // Configured but not answered yet, against a name nobody configured.
      {"GET VAR ups2 ups.status", "ERR DRIVER-NOT-CONNECTED\n"},
      {"GET VAR ups5 ups.status", "ERR UNKNOWN-UPS\n"},
      {"GET VAR ups ups.id", "ERR VAR-NOT-SUPPORTED\n"},
      {"GET VAR ups ups.alarm", "ERR VAR-NOT-SUPPORTED\n"},  // no alarm now
      {"GET VAR ups", "ERR INVALID-ARGUMENT\n"},
      {"GET VAR ups ups.status extra", "VAR ups ups.status \"OL CHRG\"\n"},
      {"GET TYPE ups ups.status", "TYPE ups ups.status STRING:256\n"},
      {"GET TYPE UPS Input.Voltage", "TYPE UPS Input.Voltage NUMBER\n"},
      {"GET TYPE ups ups.id", "ERR VAR-NOT-SUPPORTED\n"},
      {"GET TYPE ups2 ups.status", "ERR DRIVER-NOT-CONNECTED\n"},
      {"GET DESC Ups UPS.STATUS", "DESC Ups UPS.STATUS \"UPS status\"\n"},
      {"GET CMDDESC UPS LOAD.ON", "CMDDESC UPS LOAD.ON \"Turn the inverter on\"\n"},
      {"GET CMDDESC ups shutdown.return", "ERR CMD-NOT-SUPPORTED\n"},
      {"GET UPSDESC ups3", "UPSDESC ups3 \"UPS 3\"\n"},
      {"GET UPSDESC UPS2", "UPSDESC UPS2 \"UPS 2\"\n"},
      {"GET UPSDESC ups5", "ERR UNKNOWN-UPS\n"},
      {"GET NUMLOGINS UPS", "NUMLOGINS UPS 0\n"},
      {"GET NUMLOGINS ups2", "ERR DRIVER-NOT-CONNECTED\n"},
      {"GET TRACKING", "OFF\n"},
      {"GET TRACKING 0F3A4C1E-0000-4000-8000-000000000000", "ERR FEATURE-NOT-CONFIGURED\n"},
      {"GET FOO ups", "ERR INVALID-ARGUMENT\n"},
      {"GET", "ERR INVALID-ARGUMENT\n"},
      {"LIST CMD UPS",
       "BEGIN LIST CMD UPS\nCMD UPS load.off\nCMD UPS load.on\nCMD UPS shutdown.stop\n"
       "CMD UPS test.battery.start\nCMD UPS test.battery.stop\nEND LIST CMD UPS\n"},
      {"LIST RW ups", "BEGIN LIST RW ups\nEND LIST RW ups\n"},
      {"LIST CLIENT ups", "BEGIN LIST CLIENT ups\nEND LIST CLIENT ups\n"},
      {"LIST CLIENT ups extra", "BEGIN LIST CLIENT ups\nEND LIST CLIENT ups\n"},
      {"LIST ENUM ups ups.status",
       "BEGIN LIST ENUM ups ups.status\nEND LIST ENUM ups ups.status\n"},
      {"LIST RANGE UPS3 Input.Voltage",
       "BEGIN LIST RANGE UPS3 Input.Voltage\nEND LIST RANGE UPS3 Input.Voltage\n"},
      {"LIST ENUM ups ups.id", "ERR VAR-NOT-SUPPORTED\n"},
      {"LIST ENUM ups", "ERR INVALID-ARGUMENT\n"},
      {"LIST RANGE ups2 input.voltage", "ERR DRIVER-NOT-CONNECTED\n"},
      {"LIST VAR ups2", "ERR DRIVER-NOT-CONNECTED\n"},
      {"LIST VAR ups5", "ERR UNKNOWN-UPS\n"},
      {"LIST VAR", "ERR INVALID-ARGUMENT\n"},
      {"LIST", "ERR INVALID-ARGUMENT\n"},
      // Writing needs a name and a password first, as upsd asks.
      {"SET VAR ups ups.status \"OB\"", "ERR USERNAME-REQUIRED\n"},
      {"SET VAR ups battery.charge 5", "ERR USERNAME-REQUIRED\n"},
      {"SET VAR ups", "ERR USERNAME-REQUIRED\n"},
      {"SET TRACKING ON", "ERR USERNAME-REQUIRED\n"},
      {"INSTCMD ups load.off", "ERR USERNAME-REQUIRED\n"},
      {"LOGIN ups", "ERR USERNAME-REQUIRED\n"},
      {"FSD ups", "ERR USERNAME-REQUIRED\n"},
      {"PRIMARY ups", "ERR USERNAME-REQUIRED\n"},
      {"MASTER ups", "ERR USERNAME-REQUIRED\n"},
      {"FOO", "ERR UNKNOWN-COMMAND\n"},
      {"REQ ups ups.status", "ERR UNKNOWN-COMMAND\n"},
      {"GET VAR \"ups ups.status", "ERR INVALID-ARGUMENT\n"},
      {"", ""},
  };
  // clang-format on
  const int c = Open();
  // Streaming the request line names the case that failed, since the loop gives no other label.
  for (const Case& k : cases) EXPECT_EQ(Ask(c, k.Line), k.Reply) << k.Line.constData();
  // Words after the unit's name are ignored.
  EXPECT_EQ(Ask(c, "LIST VAR ups extra words"), Ask(c, "LIST VAR ups"));
  // None of these closed the connection or held a reply.
  const NetReply r = protocol.HandleLine(c, "GET VAR ups ups.load");
  EXPECT_FALSE(r.Close);
  EXPECT_EQ(r.HoldMs, 0);
}

TEST_F(NetProtocolTest, LogoutSaysGoodbyeAndCloses) {
  // LOGOUT is the one request here whose reply asks the caller to close the socket. It needs no
  // login.
  const NetReply r = protocol.HandleLine(Open(), "LOGOUT");
  EXPECT_EQ(r.Text, "OK Goodbye\n");
  EXPECT_TRUE(r.Close);
}

TEST_F(NetProtocolTest, ListVarGivesEveryValueTheUnitHas) {
  // Every value the unit has, sorted by name, from the fixture's mains status for unit 1. A value
  // added to the status record must be added here too.
  EXPECT_EQ(Ask(Open(), "LIST VAR ups"),
            "BEGIN LIST VAR ups\n"
            "VAR ups battery.charge \"100\"\n"
            "VAR ups battery.current \"0.00\"\n"
            "VAR ups battery.runtime \"2520\"\n"
            "VAR ups battery.voltage \"272.10\"\n"
            "VAR ups device.type \"ups\"\n"
            "VAR ups input.current \"12.50\"\n"
            "VAR ups input.frequency \"50.00\"\n"
            "VAR ups input.voltage \"230.00\"\n"
            "VAR ups output.current \"9.80\"\n"
            "VAR ups output.frequency \"50.00\"\n"
            "VAR ups output.powerfactor \"0.00\"\n"
            "VAR ups output.voltage \"220.00\"\n"
            "VAR ups tesmo.alarm.held \"0\"\n"
            "VAR ups tesmo.alarm.word1 \"0\"\n"
            "VAR ups tesmo.alarm.word2 \"0\"\n"
            "VAR ups tesmo.alarm.word3 \"0\"\n"
            "VAR ups tesmo.alarm.word4 \"0\"\n"
            "VAR ups tesmo.battery.negative.current \"0.00\"\n"
            "VAR ups tesmo.battery.negative.voltage \"0.00\"\n"
            "VAR ups tesmo.bus.negative.voltage \"0.00\"\n"
            "VAR ups tesmo.bus.positive.voltage \"0.00\"\n"
            "VAR ups tesmo.bypass.transfers \"0\"\n"
            "VAR ups tesmo.input.powerfactor \"0.00\"\n"
            "VAR ups tesmo.inverter.frequency \"0.00\"\n"
            "VAR ups tesmo.inverter.voltage \"0.00\"\n"
            "VAR ups tesmo.machine.type \"1\"\n"
            "VAR ups tesmo.output.peak_rate \"0.00\"\n"
            "VAR ups tesmo.status.age \"0\"\n"
            "VAR ups tesmo.status.old \"0\"\n"
            "VAR ups tesmo.status.run_state \"3\"\n"
            "VAR ups tesmo.switch.word1 \"92\"\n"
            "VAR ups tesmo.switch.word2 \"24600\"\n"
            "VAR ups ups.load \"30\"\n"
            "VAR ups ups.power \"2150\"\n"
            "VAR ups ups.realpower \"1950\"\n"
            "VAR ups ups.status \"OL CHRG\"\n"
            "VAR ups ups.temperature \"28.50\"\n"
            "END LIST VAR ups\n");
}

// An entry in UpsNames replaces the default name for that unit only. Unit 3 has no entry and keeps
// "ups3", and the old name "ups" stops resolving.
TEST_F(NetProtocolTest, OwnNamesForTheUnits) {
  NetworkSettings s;
  s.UpsNames[1] = QStringLiteral("rack-a");
  protocol.Configure(s);
  const int c = Open();
  EXPECT_EQ(Ask(c, "LIST UPS"),
            "BEGIN LIST UPS\nUPS rack-a \"UPS 1\"\nUPS ups3 \"UPS 3\"\nEND LIST UPS\n");
  EXPECT_EQ(Ask(c, "GET VAR ups ups.status"), "ERR UNKNOWN-UPS\n");
  EXPECT_EQ(Ask(c, "GET VAR rack-a ups.load"), "VAR rack-a ups.load \"30\"\n");
}

// Each case builds its own backend and protocol, so clock moves and flags from one case do not
// leak into the next. Only unit 1 is answered here.
TEST_F(NetProtocolTest, StaleWhenOldLostOrDemo) {
  struct Case {
    const char* Name;
    void (*Arrange)(test::FakeNetBackend&, NetworkSettings&);
    bool Stale;
  };
  // clang-format off
  const Case cases[] = {
      {"fresh", [](test::FakeNetBackend&, NetworkSettings&) {}, false},
      {"exactly MaxAge old", [](test::FakeNetBackend& b, NetworkSettings&) { b.Clock.Advance(15000); }, false},
      {"older than MaxAge", [](test::FakeNetBackend& b, NetworkSettings&) { b.Clock.Advance(15001); }, true},
      {"within a longer MaxAge", [](test::FakeNetBackend& b, NetworkSettings& s) { s.MaxAge = 30; b.Clock.Advance(29000); }, false},
      {"lost", [](test::FakeNetBackend& b, NetworkSettings&) { b.Unit(1).ContactLost = true; }, true},
      {"demo running", [](test::FakeNetBackend& b, NetworkSettings&) { b.Demo = true; }, true},
      {"answered, but no status yet", [](test::FakeNetBackend& b, NetworkSettings&) { b.Unit(1).HasStatus = false; }, true},
  };
  // clang-format on
  for (const Case& k : cases) {
    test::FakeNetBackend b;
    b.Answer(1, MainsStatus());
    NetworkSettings s;
    k.Arrange(b, s);
    // Built without an observer, so these cases assume the protocol works when none is given.
    NetProtocol p(b);
    p.Configure(s);
    const int c = p.OpenClient(QStringLiteral("192.0.2.1"));
    const QByteArray var = p.HandleLine(c, "GET VAR ups ups.status").Text;
    const QByteArray list = p.HandleLine(c, "LIST VAR ups").Text;
    if (k.Stale) {
      EXPECT_EQ(var, "ERR DATA-STALE\n") << k.Name;
      EXPECT_EQ(list, "ERR DATA-STALE\n") << k.Name;
    } else {
      EXPECT_EQ(var, "VAR ups ups.status \"OL CHRG\"\n") << k.Name;
      EXPECT_TRUE(list.startsWith("BEGIN LIST VAR ups\n")) << k.Name;
    }
    // What needs no values still answers, and the unit stays listed.
    EXPECT_EQ(p.HandleLine(c, "GET TYPE ups ups.status").Text, "TYPE ups ups.status STRING:256\n")
        << k.Name;
    EXPECT_EQ(p.HandleLine(c, "LIST UPS").Text, "BEGIN LIST UPS\nUPS ups \"UPS 1\"\nEND LIST UPS\n")
        << k.Name;
  }
}

// Unit 1 last answered 20 s ago, past the 15 s limit. Unit 3 answered 10 s ago, so staleness is
// judged per unit from that unit's own last answer.
TEST_F(NetProtocolTest, OneSilentUnitLeavesTheOtherReadable) {
  backend.Clock.Advance(10000);
  backend.Answer(3, BatteryStatus());
  backend.Clock.Advance(10000);
  const int c = Open();
  EXPECT_EQ(Ask(c, "GET VAR ups ups.status"), "ERR DATA-STALE\n");
  EXPECT_EQ(Ask(c, "GET VAR ups3 ups.status"), "VAR ups3 ups.status \"OB DISCHRG\"\n");
}

// Each credential is accepted once per connection, and an empty quoted value is refused without
// being stored. That is why "mon" can still be set after the empty name.
TEST_F(NetProtocolTest, CredentialsAreSetOncePerConnection) {
  const int c = Open();
  EXPECT_EQ(Ask(c, "USERNAME \"\""), "ERR INVALID-USERNAME\n");
  EXPECT_EQ(Ask(c, "USERNAME mon"), "OK\n");
  EXPECT_EQ(Ask(c, "USERNAME boss"), "ERR ALREADY-SET-USERNAME\n");
  // LOGIN asks for the missing password once a name is set, rather than for the name.
  EXPECT_EQ(Ask(c, "LOGIN ups"), "ERR PASSWORD-REQUIRED\n");
  EXPECT_EQ(Ask(c, "PASSWORD \"\""), "ERR INVALID-PASSWORD\n");
  EXPECT_EQ(Ask(c, "PASSWORD monpw"), "OK\n");
  EXPECT_EQ(Ask(c, "PASSWORD bosspw"), "ERR ALREADY-SET-PASSWORD\n");
  // The argument is checked before the already-set rule, so a bare PASSWORD gets INVALID-ARGUMENT
  // even though a password was set.
  EXPECT_EQ(Ask(c, "PASSWORD"), "ERR INVALID-ARGUMENT\n");
}

// Different peers let LIST CLIENT show each login by address. A connection holds at most one
// login: mon's second LOGIN, to another unit, is refused.
TEST_F(NetProtocolTest, LoginsAreCountedPerUnitUntilTheConnectionCloses) {
  const int mon = As("mon", "monpw", "192.0.2.21");
  const int boss = As("boss", "bosspw", "192.0.2.22");
  EXPECT_EQ(Ask(mon, "LOGIN ups5"), "ERR UNKNOWN-UPS\n");
  EXPECT_EQ(Ask(mon, "LOGIN ups"), "OK\n");
  EXPECT_EQ(Ask(mon, "LOGIN ups3"), "ERR ALREADY-LOGGED-IN\n");
  EXPECT_EQ(Ask(boss, "LOGIN ups"), "OK\n");
  // PRIMARY and MASTER are granted on top of boss's login and do not add one: NUMLOGINS below
  // stays at 2.
  EXPECT_EQ(Ask(boss, "PRIMARY ups"), "OK PRIMARY-GRANTED\n");
  EXPECT_EQ(Ask(boss, "MASTER ups"), "OK MASTER-GRANTED\n");
  const int reader = Open();
  EXPECT_EQ(Ask(reader, "GET NUMLOGINS ups"), "NUMLOGINS ups 2\n");
  EXPECT_EQ(Ask(reader, "GET NUMLOGINS ups3"), "NUMLOGINS ups3 0\n");
  EXPECT_EQ(
      Ask(reader, "LIST CLIENT ups"),
      "BEGIN LIST CLIENT ups\nCLIENT ups 192.0.2.21\nCLIENT ups 192.0.2.22\nEND LIST CLIENT ups\n");
  // Closing a connection removes its login at once, with no Housekeep needed. LoginCount takes the
  // unit number, not its name.
  protocol.CloseClient(mon);
  EXPECT_EQ(Ask(reader, "GET NUMLOGINS ups"), "NUMLOGINS ups 1\n");
  EXPECT_EQ(protocol.LoginCount(1), 1);
  protocol.CloseClient(boss);
  EXPECT_EQ(protocol.LoginCount(1), 0);
}

// Each case gets a new protocol, so refusals from one case never build throttle holds in another.
TEST_F(NetProtocolTest, EachRightNeedsItsAccount) {
  struct Case {
    const char* User;
    const char* Password;
    const char* Line;
    const char* Reply;
  };
  const Case cases[] = {
      {"mon", "monpw", "LOGIN ups", "OK\n"},
      {"boss", "bosspw", "LOGIN ups", "OK\n"},
      {"admin", "adminpw", "LOGIN ups", "ERR ACCESS-DENIED\n"},  // no upsmon line
      {"mon", "wrong", "LOGIN ups", "ERR ACCESS-DENIED\n"},
      {"nobody", "monpw", "LOGIN ups", "ERR ACCESS-DENIED\n"},
      {"mon", "monpw", "PRIMARY ups", "ERR ACCESS-DENIED\n"},
      {"boss", "bosspw", "PRIMARY ups", "OK PRIMARY-GRANTED\n"},
      {"boss", "bosspw", "PRIMARY ups5", "ERR UNKNOWN-UPS\n"},
      {"mon", "monpw", "FSD ups", "ERR ACCESS-DENIED\n"},
      {"tester", "testpw", "FSD ups", "ERR ACCESS-DENIED\n"},
      {"boss", "bosspw", "FSD ups", "OK FSD-SET\n"},
      {"admin", "adminpw", "FSD ups", "OK FSD-SET\n"},  // actions = FSD
      {"boss", "bosspw", "FSD ups5", "ERR UNKNOWN-UPS\n"},
      {"mon", "monpw", "INSTCMD ups test.battery.start", "ERR ACCESS-DENIED\n"},
      {"tester", "testpw", "INSTCMD ups load.off", "ERR ACCESS-DENIED\n"},
      {"admin", "adminpw", "SET VAR ups ups.status OL", "ERR ACCESS-DENIED\n"},  // no SET action
      {"writer", "writerpw", "SET VAR ups ups.status OL", "ERR READONLY\n"},
      {"writer", "writerpw", "SET VAR ups ups.id x", "ERR VAR-NOT-SUPPORTED\n"},
      {"writer", "writerpw", "SET VAR ups2 ups.status OL", "ERR DRIVER-NOT-CONNECTED\n"},
      {"writer", "writerpw", "SET VAR ups5 ups.status OL", "ERR UNKNOWN-UPS\n"},
  };
  for (const Case& k : cases) {
    test::FakeNetBackend b;
    b.Answer(1, MainsStatus());
    NetProtocol p(b);
    p.SetUsers(NetUsers::Parse(kUsers));
    const int c = p.OpenClient(QStringLiteral("192.0.2.1"));
    p.HandleLine(c, QByteArray("USERNAME ") + k.User);
    p.HandleLine(c, QByteArray("PASSWORD ") + k.Password);
    const NetReply r = p.HandleLine(c, k.Line);
    EXPECT_EQ(r.Text, k.Reply) << k.User << ": " << k.Line;
    // A refusal of the account waits before it is told.
    EXPECT_EQ(r.HoldMs > 0, r.Text == "ERR ACCESS-DENIED\n") << k.User << ": " << k.Line;
    // No case here reaches the unit, so nothing is submitted.
    EXPECT_TRUE(b.Submitted.empty());
    // The latch is set only when FSD is granted, and never by a refused or unknown-unit request.
    EXPECT_EQ(p.FsdLatched(1), r.Text == "OK FSD-SET\n") << k.User << ": " << k.Line;
  }
}

// The delay doubles from 1000 ms to a cap of 4000 ms: 1000, 2000, 4000, then 4000 again. Addresses
// and accounts are counted separately.
TEST(LoginThrottle, RefusalsCountPerAddressAndPerAccount) {
  test::FakeClock clock;
  LoginThrottle t;
  const QString a = QStringLiteral("192.0.2.1");
  const QString b = QStringLiteral("192.0.2.2");
  std::vector<std::int64_t> delays;
  for (int i = 0; i < 6; ++i) delays.push_back(t.Failure(a, "mon", clock.Now()));
  EXPECT_EQ(delays, (std::vector<std::int64_t>{1000, 2000, 4000, 4000, 4000, 4000}));
  // Whatever comes next from that address or for that account waits; others do not.
  EXPECT_EQ(t.Hold(a, "boss", clock.Now()), 4000);
  EXPECT_EQ(t.Hold(a, {}, clock.Now()), 4000);
  EXPECT_EQ(t.Hold(b, "mon", clock.Now()), 4000);
  EXPECT_EQ(t.Hold(b, "boss", clock.Now()), 0);
  // Address b and account boss each have one refusal now, so the next Hold is 2000, the second
  // step.
  EXPECT_EQ(t.Failure(b, "boss", clock.Now()), 1000);
  EXPECT_EQ(t.Hold(b, "boss", clock.Now()), 2000);
  // Forgotten ten minutes after the last refusal, not before.
  clock.Advance(LoginThrottle::kForgetAfterMs - 1);
  EXPECT_EQ(t.AddressFailures(a, clock.Now()), 6);
  EXPECT_EQ(t.AccountFailures("mon", clock.Now()), 6);
  clock.Advance(1);
  EXPECT_EQ(t.AddressFailures(a, clock.Now()), 0);
  EXPECT_EQ(t.Hold(b, "mon", clock.Now()), 0);
  EXPECT_EQ(t.Failure(a, "mon", clock.Now()), 1000);
}

// Each step uses a new address and a new account one millisecond apart, so both tables overflow by
// ten and the oldest entries go first.
TEST(LoginThrottle, RemembersABoundedNumberOfAddressesAndAccounts) {
  test::FakeClock clock;
  LoginThrottle t;
  for (int i = 0; i < LoginThrottle::kMaxEntries + 10; ++i) {
    clock.Advance(1);
    t.Failure(QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256),
              QByteArray("u") + QByteArray::number(i), clock.Now());
  }
  EXPECT_EQ(t.AddressFailures(QStringLiteral("10.0.0.0"), clock.Now()),
            0);  // the oldest went first
  EXPECT_EQ(t.AccountFailures("u0", clock.Now()), 0);
  EXPECT_EQ(t.AddressFailures(QStringLiteral("10.0.4.9"), clock.Now()), 1);
  EXPECT_EQ(t.AccountFailures("u1033", clock.Now()), 1);
}

TEST_F(NetProtocolTest, GuessingPasswordsOverNewConnectionsAndAddressesIsSlowedDown) {
  std::vector<std::int64_t> holds;
  // Only the account count grows here, because each try comes from a new address. This is why the
  // holds climb even though no address repeats.
  for (int i = 0; i < 4; ++i) {
    // A fresh address for every try: the account's count goes on.
    const QByteArray peer = "127.0.0." + QByteArray::number(i + 2);
    const int c = As("boss", "guess", peer.constData());
    // As() saw PASSWORD answer OK. The wrong password is refused, and its hold given, only at
    // LOGIN.
    holds.push_back(protocol.HandleLine(c, "LOGIN ups").HoldMs);
    protocol.CloseClient(c);
  }
  // Never 5 s or more, so a upsmon still gets its answers before it gives up.
  EXPECT_EQ(holds, (std::vector<std::int64_t>{1000, 2000, 4000, 4000}));
  // Another account from a clean address is not slowed down.
  EXPECT_EQ(protocol.HandleLine(As("mon", "monpw", "127.0.0.9"), "LOGIN ups").HoldMs, 0);
}

// A client that gives up on an answer after a moment must learn nothing: the right
// password is held exactly as long as a wrong one, and so is the PASSWORD line itself.
TEST_F(NetProtocolTest, AfterARefusalTheRightPasswordWaitsAsLongAsAWrongOne) {
  // The delays measured for one attempt: on the PASSWORD line, on the LOGIN line, and the LOGIN
  // reply.
  struct Result {
    std::int64_t PasswordHold;
    std::int64_t LoginHold;
    QByteArray Reply;
  };
  // Builds a new protocol each run, makes a given number of failed logins from one address, then
  // tries once more from that address with the given password.
  auto tryAfterRefusals = [](int refusals, const QByteArray& password) {
    test::FakeNetBackend b;
    b.Answer(1, MainsStatus());
    NetProtocol p(b);
    p.SetUsers(NetUsers::Parse(kUsers));
    for (int i = 0; i < refusals; ++i) {
      const int g = p.OpenClient(QStringLiteral("203.0.113.5"));
      p.HandleLine(g, "USERNAME boss");
      p.HandleLine(g, "PASSWORD guess");
      EXPECT_EQ(p.HandleLine(g, "LOGIN ups").Text, "ERR ACCESS-DENIED\n");
      p.CloseClient(g);
    }
    const int c = p.OpenClient(QStringLiteral("203.0.113.5"));
    // The name alone is never held, so the delay can only start at PASSWORD, and it does so before
    // the password is checked.
    EXPECT_EQ(p.HandleLine(c, "USERNAME boss").HoldMs, 0);
    const std::int64_t passwordHold = p.HandleLine(c, "PASSWORD " + password).HoldMs;
    const NetReply login = p.HandleLine(c, "LOGIN ups");
    // The next try waits as long after a right password as after a wrong one would have
    // started to: nothing was cleared.
    const int next = p.OpenClient(QStringLiteral("203.0.113.5"));
    p.HandleLine(next, "USERNAME boss");
    // For zero refusals the bound -1 makes the check pass for any hold. For one or more, a right
    // password must not have cleared the count.
    EXPECT_GT(p.HandleLine(next, "PASSWORD x").HoldMs, refusals > 0 ? 0 : -1);
    return Result{passwordHold, login.HoldMs, login.Text};
  };
  for (int refusals = 1; refusals <= 4; ++refusals) {
    const Result right = tryAfterRefusals(refusals, "bosspw");
    const Result wrong = tryAfterRefusals(refusals, "guess2");
    EXPECT_EQ(right.Reply, "OK\n");
    EXPECT_EQ(wrong.Reply, "ERR ACCESS-DENIED\n");
    EXPECT_GT(right.LoginHold, 0) << refusals;
    EXPECT_EQ(right.LoginHold, wrong.LoginHold) << refusals;
    // The PASSWORD line and the LOGIN line carry the same hold, whether the password was right or
    // wrong.
    EXPECT_EQ(right.PasswordHold, right.LoginHold) << refusals;
    EXPECT_EQ(wrong.PasswordHold, wrong.LoginHold) << refusals;
  }
  // With no refusal before, nothing waits.
  EXPECT_EQ(tryAfterRefusals(0, "bosspw").LoginHold, 0);
}

// Each case builds its own backend, arranged by Arrange, and checks both the reply and the exact
// ControlInputs handed to the backend.
TEST_F(NetProtocolTest, InstantCommandsAndTheirRefusals) {
  struct Case {
    const char* Name;
    const char* User;
    const char* Line;
    void (*Arrange)(test::FakeNetBackend&);
    const char* Reply;
    // From the cases: the first field is the unit number, the second differs per command (start 3,
    // stop 4, load.off 2, load.on 1), and the third is the test time in seconds, 5 when none is
    // given.
    std::vector<ControlInputs> Sent;
  };
  auto none = [](test::FakeNetBackend&) {};
  // A status under which load.off is refused and load.on accepted, judging by the cases that use
  // it.
  auto inverterOff = [](test::FakeNetBackend& b) {
    TStatusRecord s = MainsStatus();
    s.RunState = 2;
    s.SwitchWord2 = 0x0014;
    b.Answer(1, s);
  };
  // A status under which test.battery.start is refused and test.battery.stop accepted, judging by
  // the cases that use it.
  auto selfTesting = [](test::FakeNetBackend& b) {
    TStatusRecord s = MainsStatus();
    s.RunState = 5;
    b.Answer(1, s);
  };
  // clang-format off
  const Case cases[] = {
      {"self-test for 30 s", "admin", "INSTCMD ups test.battery.start 30", none, "OK\n", {{1, 3, 30}}},
      {"self-test, default time", "admin", "INSTCMD ups test.battery.start", none, "OK\n", {{1, 3, 5}}},
      {"self-test 0 s", "tester", "INSTCMD ups test.battery.start 0", none, "OK\n", {{1, 3, 0}}},
      {"self-test 999 s", "tester", "INSTCMD ups test.battery.start 999", none, "OK\n", {{1, 3, 999}}},
      {"self-test 1000 s", "tester", "INSTCMD ups test.battery.start 1000", none, "ERR INVALID-ARGUMENT\n", {}},
      {"self-test -1 s", "tester", "INSTCMD ups test.battery.start -1", none, "ERR INVALID-ARGUMENT\n", {}},
      {"self-test 5a s", "tester", "INSTCMD ups test.battery.start 5a", none, "ERR INVALID-ARGUMENT\n", {}},
      {"self-test while testing", "tester", "INSTCMD ups test.battery.start", selfTesting, "ERR INSTCMD-FAILED\n", {}},
      {"stop a running self-test", "tester", "INSTCMD ups test.battery.stop", selfTesting, "OK\n", {{1, 4, 5}}},
      {"stop when none runs", "tester", "INSTCMD ups test.battery.stop", none, "ERR INSTCMD-FAILED\n", {}},
      {"stop takes no time", "tester", "INSTCMD ups test.battery.stop 5", selfTesting, "ERR INVALID-ARGUMENT\n", {}},
      {"inverter off", "admin", "INSTCMD ups load.off", none, "OK\n", {{1, 2, 0}}},
      {"inverter off when off", "admin", "INSTCMD ups load.off", inverterOff, "ERR INSTCMD-FAILED\n", {}},
      {"inverter on when on", "admin", "INSTCMD ups load.on", none, "ERR INSTCMD-FAILED\n", {}},
      {"inverter on when off", "admin", "INSTCMD ups load.on", inverterOff, "OK\n", {{1, 1, 0}}},
      {"on takes no parameter", "admin", "INSTCMD ups load.on 1", inverterOff, "ERR INVALID-ARGUMENT\n", {}},
      {"other unit", "admin", "INSTCMD ups3 load.off", none, "OK\n", {{3, 2, 0}}},
      {"unknown command", "admin", "INSTCMD ups shutdown.stayoff", none, "ERR CMD-NOT-SUPPORTED\n", {}},
      {"unknown unit", "admin", "INSTCMD ups5 load.off", none, "ERR UNKNOWN-UPS\n", {}},
      {"unit not answered yet", "admin", "INSTCMD ups2 load.off", none, "ERR DRIVER-NOT-CONNECTED\n", {}},
      {"not allowed", "tester", "INSTCMD ups load.off", none, "ERR ACCESS-DENIED\n", {}},
      {"wrong password", "admin", "INSTCMD ups load.off", none, "ERR ACCESS-DENIED\n", {}},
      {"stale unit", "admin", "INSTCMD ups test.battery.start",
       [](test::FakeNetBackend& b) { b.Unit(1).ContactLost = true; }, "ERR DATA-STALE\n", {}},
      {"demo running", "admin", "INSTCMD ups test.battery.start",
       [](test::FakeNetBackend& b) { b.Demo = true; }, "ERR DATA-STALE\n", {}},
      {"a command is pending", "admin", "INSTCMD ups test.battery.start",
       [](test::FakeNetBackend& b) { b.Pending = true; }, "ERR INSTCMD-FAILED\n", {}},
      {"the monitor does not take it", "admin", "INSTCMD ups test.battery.start",
       [](test::FakeNetBackend& b) { b.Refusal = QStringLiteral("port closed"); }, "ERR INSTCMD-FAILED\n", {}},
      {"missing command", "admin", "INSTCMD ups", none, "ERR INVALID-ARGUMENT\n", {}},
  };
  // clang-format on
  for (const Case& k : cases) {
    // Unit 3 is given a mains status here, unlike in the fixture, so load.off on ups3 is accepted.
    test::FakeNetBackend b;
    b.Answer(1, MainsStatus());
    b.Answer(3, MainsStatus());
    k.Arrange(b);
    NetProtocol p(b);
    p.SetUsers(NetUsers::Parse(kUsers));
    const int c = p.OpenClient(QStringLiteral("192.0.2.1"));
    p.HandleLine(c, QByteArray("USERNAME ") + k.User);
    // Only admin and tester appear as users in the cases. The case named "wrong password" sends a
    // password that neither has.
    const bool wrong = std::string_view(k.Name) == "wrong password";
    p.HandleLine(c, QByteArray("PASSWORD ") + (wrong                                 ? "nope"
                                               : k.User == std::string_view("admin") ? "adminpw"
                                                                                     : "testpw"));
    EXPECT_EQ(p.HandleLine(c, k.Line).Text, k.Reply) << k.Name;
    // Every refusal must submit nothing. Each accepted command submits exactly one entry.
    EXPECT_EQ(b.Submitted, k.Sent) << k.Name;
  }
}

// A submit makes the backend report a command as pending, so any second INSTCMD, even for another
// unit, is refused until it is cleared.
TEST_F(NetProtocolTest, ASecondCommandWhileOneIsPendingIsRefused) {
  const int c = As("admin", "adminpw");
  EXPECT_EQ(Ask(c, "INSTCMD ups test.battery.start 30"), "OK\n");
  EXPECT_EQ(Ask(c, "INSTCMD ups3 load.off"), "ERR INSTCMD-FAILED\n");
  EXPECT_EQ(backend.Submitted, (std::vector<ControlInputs>{{1, 3, 30}}));
  backend.Pending = false;  // sent and answered
  EXPECT_EQ(Ask(c, "INSTCMD ups3 load.off"), "OK\n");
  // Only accepted commands reach the observer, tagged with account@peer. The refused second
  // command adds no event.
  EXPECT_EQ(observer.Events,
            (QStringList{QStringLiteral("command 1 test.battery.start admin@192.0.2.10"),
                         QStringLiteral("command 3 load.off admin@192.0.2.10")}));
}

// A second FSD on a latched unit is still granted but raises no second observer event.
TEST_F(NetProtocolTest, ForcedShutdownLatchesForThatUnitOnly) {
  const int boss = As("boss", "bosspw");
  EXPECT_EQ(Ask(boss, "FSD ups"), "OK FSD-SET\n");
  EXPECT_EQ(Ask(boss, "FSD ups"), "OK FSD-SET\n");
  const int reader = Open();
  // While latched, FSD is put in front of the unit's live status words. Unit 3 is not touched.
  EXPECT_EQ(Ask(reader, "GET VAR ups ups.status"), "VAR ups ups.status \"FSD OL CHRG\"\n");
  EXPECT_EQ(Ask(reader, "GET VAR ups3 ups.status"), "VAR ups3 ups.status \"OB DISCHRG\"\n");
  EXPECT_EQ(observer.Events, QStringList{QStringLiteral("fsd 1 boss@192.0.2.10")});
  // The latch outlives the connection that set it.
  protocol.CloseClient(boss);
  EXPECT_TRUE(protocol.FsdLatched(1));
}

TEST_F(NetProtocolTest, ForcedShutdownStillReachesOthersWhenTheUnitIsSilent) {
  // A latch set by this computer, not by a client. A silent unit keeps showing FSD so other
  // machines still see the shutdown.
  protocol.LatchFsd(1, QStringLiteral("this computer"));
  backend.Unit(1).ContactLost = true;
  const int c = Open();
  EXPECT_EQ(Ask(c, "GET VAR ups ups.status"), "VAR ups ups.status \"FSD\"\n");
  // Only ups.status is served from a silent, latched unit. Every other value stays DATA-STALE.
  EXPECT_EQ(Ask(c, "LIST VAR ups"),
            "BEGIN LIST VAR ups\nVAR ups ups.status \"FSD\"\nEND LIST VAR ups\n");
  EXPECT_EQ(Ask(c, "GET VAR ups ups.load"), "ERR DATA-STALE\n");
  EXPECT_EQ(Ask(c, "GET VAR ups3 ups.status"), "VAR ups3 ups.status \"OB DISCHRG\"\n");
}

TEST_F(NetProtocolTest, LatchClearsAfterFiveMinutesBackOnMains) {
  protocol.LatchFsd(1, QStringLiteral("this computer"));
  protocol.LatchFsd(3, QStringLiteral("this computer"));
  // Ten minutes on battery do not start the clearing count for either unit.
  RunFor(10 * 60 * 1000, BatteryStatus());
  EXPECT_TRUE(protocol.FsdLatched(1));  // on battery: it stays
  // Counted from the first look that finds it on mains.
  RunFor(kFsdClearOnMainsMs, MainsStatus());
  EXPECT_TRUE(protocol.FsdLatched(1));
  RunFor(1000, MainsStatus());
  EXPECT_FALSE(protocol.FsdLatched(1));
  EXPECT_TRUE(protocol.FsdLatched(3));  // unit 3 is still on battery
}

TEST_F(NetProtocolTest, TimeOnMainsCountsOnlyWhileTheUnitAnswers) {
  protocol.LatchFsd(1, QStringLiteral("this computer"));
  // Four minutes on mains, then a minute with no answers. If the count only paused, the next four
  // minutes would be enough, but they are not: the silence starts the count again from zero.
  RunFor(4 * 60 * 1000, MainsStatus());
  backend.Clock.Advance(60 * 1000);  // silent for a minute
  protocol.Housekeep();
  RunFor(4 * 60 * 1000, MainsStatus());
  EXPECT_TRUE(protocol.FsdLatched(1));
  // Four minutes minus the first step, plus 61 s, reaches the full clearing time counted from the
  // first look after the silence.
  RunFor(61 * 1000, MainsStatus());
  EXPECT_FALSE(protocol.FsdLatched(1));
}

TEST_F(NetProtocolTest, ResumeClearsEveryLatch) {
  protocol.LatchFsd(1, QStringLiteral("this computer"));
  protocol.LatchFsd(3, QStringLiteral("this computer"));
  // Clears the latches on every unit at once, with no wait on mains.
  protocol.ClearFsd();
  EXPECT_FALSE(protocol.FsdLatched(1));
  EXPECT_FALSE(protocol.FsdLatched(3));
}

// Three connections: a and b are logged in to unit 1, other to unit 3. Only unit 1's logins hold
// back the callback.
TEST_F(NetProtocolTest, ShutdownWaitsUntilTheOtherMachinesOfThatUnitLeave) {
  const int a = As("mon", "monpw");
  const int b = As("boss", "bosspw");
  const int other = As("mon", "monpw");
  Ask(a, "LOGIN ups");
  Ask(b, "LOGIN ups");
  Ask(other, "LOGIN ups3");
  int calls = 0;
  // Starting the wait also latches FSD on unit 1 alone, which tells the logged-in machines to shut
  // down.
  protocol.BeginShutdownSync(1, [&] { ++calls; });
  EXPECT_TRUE(protocol.FsdLatched(1));
  EXPECT_FALSE(protocol.FsdLatched(3));
  EXPECT_EQ(Ask(other, "GET VAR ups ups.status"), "VAR ups ups.status \"FSD OL CHRG\"\n");
  EXPECT_TRUE(protocol.TakeDueCallbacks().empty());
  protocol.CloseClient(a);
  EXPECT_TRUE(protocol.TakeDueCallbacks().empty());
  protocol.CloseClient(b);  // unit 3's login does not count
  // Callbacks are handed back to the caller to run, not run inside CloseClient. The test calls the
  // one it gets to show it is the one passed in.
  auto due = protocol.TakeDueCallbacks();
  ASSERT_EQ(due.size(), 1u);
  due.front()();
  EXPECT_EQ(calls, 1);
  // A callback already taken is not due again.
  protocol.Housekeep();
  EXPECT_TRUE(protocol.TakeDueCallbacks().empty());
}

TEST_F(NetProtocolTest, ShutdownWaitsNoLongerThanHostSync) {
  NetworkSettings s;
  // HostSync is given in seconds, so 20 caps the wait at 20000 ms.
  s.HostSync = 20;
  protocol.Configure(s);
  Ask(As("mon", "monpw"), "LOGIN ups");
  protocol.BeginShutdownSync(1, [] {});
  ASSERT_TRUE(protocol.NextDeadline().has_value());
  // The deadline is on the fake clock, which has not moved: 20 s after it starts.
  EXPECT_EQ(*protocol.NextDeadline(), 20000);
  backend.Clock.Advance(19999);
  protocol.Housekeep();
  EXPECT_TRUE(protocol.TakeDueCallbacks().empty());
  backend.Clock.Advance(1);
  // At exactly the deadline the callback is due even though mon is still logged in, and the
  // deadline is then gone.
  protocol.Housekeep();
  EXPECT_EQ(protocol.TakeDueCallbacks().size(), 1u);
  EXPECT_FALSE(protocol.NextDeadline().has_value());
}

TEST_F(NetProtocolTest, ShutdownWithNobodyLoggedInGoesAhead) {
  // With no logins on unit 3 the callback is due at once, and the latch is still set for machines
  // that connect later.
  protocol.BeginShutdownSync(3, [] {});
  EXPECT_EQ(protocol.TakeDueCallbacks().size(), 1u);
  EXPECT_TRUE(protocol.FsdLatched(3));
}

TEST_F(NetProtocolTest, ALongPasswordFromTheUsersFileLogsIn) {
  // 200 bytes long, in both the users file and the PASSWORD line.
  const QByteArray password(200, 'p');
  protocol.SetUsers(NetUsers::Parse("[long]\n  password = " + password + "\n  upsmon secondary\n"));
  const int c = Open();
  EXPECT_EQ(Ask(c, "USERNAME long"), "OK\n");
  EXPECT_EQ(Ask(c, "PASSWORD " + password), "OK\n");
  EXPECT_EQ(Ask(c, "LOGIN ups"), "OK\n");
}

TEST_F(NetProtocolTest, AUnitNotAnsweredYetCanBeLoggedInToAndIsWaitedFor) {
  const int mon = As("mon", "monpw");
  // A unit that has not answered yet takes logins, and they are counted, but it stays out of LIST
  // UPS until it answers.
  EXPECT_EQ(Ask(mon, "LOGIN ups2"), "OK\n");
  EXPECT_EQ(protocol.LoginCount(2), 1);
  const int reader = Open();
  EXPECT_EQ(Ask(reader, "GET VAR ups2 ups.status"), "ERR DRIVER-NOT-CONNECTED\n");
  EXPECT_EQ(Ask(reader, "LIST UPS"),
            "BEGIN LIST UPS\nUPS ups \"UPS 1\"\nUPS ups3 \"UPS 3\"\nEND LIST UPS\n");
  backend.Answer(2, MainsStatus());
  EXPECT_EQ(Ask(reader, "GET VAR ups2 ups.status"), "VAR ups2 ups.status \"OL CHRG\"\n");
  // The monitor's wait before it hibernates counts the machine logged in early.
  protocol.BeginShutdownSync(2, [] {});
  EXPECT_TRUE(protocol.TakeDueCallbacks().empty());
  protocol.CloseClient(mon);
  EXPECT_EQ(protocol.TakeDueCallbacks().size(), 1u);
}

// Tracking is a per-connection setting, off by default. With it on, an accepted INSTCMD answers
// "OK TRACKING" followed by an id.
TEST_F(NetProtocolTest, TrackedCommandsTellTheOutcomeOnTheLine) {
  const int c = As("admin", "adminpw");
  EXPECT_EQ(Ask(c, "GET TRACKING"), "OFF\n");
  EXPECT_EQ(Ask(c, "SET TRACKING ON"), "OK\n");
  EXPECT_EQ(Ask(c, "GET TRACKING"), "ON\n");
  EXPECT_EQ(Ask(c, "SET TRACKING MAYBE"), "ERR INVALID-ARGUMENT\n");
  auto idOf = [](const QByteArray& reply) {
    EXPECT_TRUE(reply.startsWith("OK TRACKING ")) << reply.constData();
    // Drops the 12 bytes of "OK TRACKING " and the newline, leaving the id.
    return reply.mid(12).trimmed();
  };
  const QByteArray first = idOf(Ask(c, "INSTCMD ups test.battery.start 30"));
  EXPECT_EQ(first.size(), 36);  // a UUID: upscmd -w takes nothing else
  EXPECT_EQ(Ask(c, "GET TRACKING " + first), "PENDING\n");
  backend.EndControl(1, true);
  // Ids are matched without regard to case, and EndControl with true gives the command of that
  // unit the outcome SUCCESS.
  EXPECT_EQ(Ask(c, "GET TRACKING " + first.toLower()), "SUCCESS\n");
  const QByteArray second = idOf(Ask(c, "INSTCMD ups3 load.off"));
  EXPECT_NE(second, first);
  EXPECT_EQ(Ask(c, "GET TRACKING " + second), "PENDING\n");
  backend.EndControl(3, false);  // refused by the unit, or never answered
  EXPECT_EQ(Ask(c, "GET TRACKING " + second), "ERR FAILED\n");
  EXPECT_EQ(Ask(c, "GET TRACKING " + first), "SUCCESS\n");
  // Dropped by the monitor without an outcome (the port closed): a failure too.
  const QByteArray third = idOf(Ask(c, "INSTCMD ups load.off"));
  // Pending is cleared with no EndControl, which gives the tracked command the outcome FAILED.
  backend.Pending = false;
  EXPECT_EQ(Ask(c, "GET TRACKING " + third), "ERR FAILED\n");
  EXPECT_EQ(Ask(c, "GET TRACKING 00000000-0000-4000-8000-000000000000"), "ERR UNKNOWN\n");
  // Another client that tracks may ask too; without tracking the answer is a plain OK.
  const int other = As("admin", "adminpw", "192.0.2.11");
  // Tracked ids are shared by all connections, but only a connection with tracking on may ask
  // about them. The ON keyword is matched without regard to case.
  EXPECT_EQ(Ask(other, "GET TRACKING " + first), "ERR FEATURE-NOT-CONFIGURED\n");
  EXPECT_EQ(Ask(other, "INSTCMD ups test.battery.start"), "OK\n");
  EXPECT_EQ(Ask(other, "SET TRACKING on"), "OK\n");
  EXPECT_EQ(Ask(other, "GET TRACKING " + first), "SUCCESS\n");
  // Forgotten after an hour.
  backend.Clock.Advance(3600 * 1000 + 1);
  EXPECT_EQ(Ask(c, "GET TRACKING " + first), "ERR UNKNOWN\n");
}

// A global, because the Qt message handler is a plain function with no context pointer. Messages
// outside the "tesmo.net" category are dropped.
QStringList* capturedLog = nullptr;
void CaptureLog(QtMsgType, const QMessageLogContext& context, const QString& message) {
  if (capturedLog && context.category && QByteArrayView(context.category) == "tesmo.net")
    capturedLog->append(message);
}

// Twelve boss refusals from different addresses, one second apart, then one for mon, each followed
// by a close.
TEST_F(NetProtocolTest, RepeatedRefusalsAreLoggedOnceAMinuteWithTheirCount) {
  QStringList log;
  capturedLog = &log;
  const QtMessageHandler previous = qInstallMessageHandler(CaptureLog);
  auto guess = [&](const char* user, int i) {
    const QByteArray peer = "198.51.100." + QByteArray::number(i);
    const int c = As(user, "guess", peer.constData());
    protocol.HandleLine(c, "LOGIN ups");
    protocol.CloseClient(c);
    backend.Clock.Advance(1000);
  };
  for (int i = 0; i < 12; ++i) guess("boss", i);
  guess("mon", 50);
  protocol.FlushRefusalLog();
  const QStringList first = log;
  backend.Clock.Advance(60 * 1000);
  protocol.FlushRefusalLog();
  protocol.FlushRefusalLog();
  const QStringList all = log;
  // The old handler is restored before the ASSERTs. An ASSERT that fails returns at once and would
  // leave the capture installed.
  qInstallMessageHandler(previous);
  capturedLog = nullptr;
  // The first refusal for each account is logged on its own. The other eleven for boss wait for a
  // summary.
  ASSERT_EQ(first.size(), 2) << first.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(first[0].contains(QStringLiteral("access denied to \"boss@198.51.100.0\"")))
      << first[0].toStdString();
  EXPECT_TRUE(first[1].contains(QStringLiteral("access denied to \"mon@198.51.100.50\"")))
      << first[1].toStdString();
  ASSERT_EQ(all.size(), 3) << all.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(
      all[2],
      QStringLiteral(
          "access denied 11 more times to boss in the last minute, the last from 198.51.100.11"));
}

}  // namespace
}  // namespace tesmo
