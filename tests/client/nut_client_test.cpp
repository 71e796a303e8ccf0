// The network client against a scripted server on 127.0.0.1: what it asks, what it makes of
// the answers, and how it comes back after the server was gone.

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "client/fake_nut_server.h"
#include "client/nut_client.h"
#include "client/nut_words.h"
#include "client/service_log_copy.h"

namespace tesmo {
namespace {

using namespace Qt::StringLiterals;

using test::FakeNutServer;
using Outcome = NutCommandResult::Outcome;

// Generous: the machine running the tests may be busy; nothing here asserts on a duration.
constexpr int kWaitMs = 15000;

// Spins the Qt event loop until done returns true or kWaitMs passes, so the client and the fake
// server, both on this thread, can exchange data; false means the time ran out.
bool WaitUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }

// A fixture with one server unit, ups1, and a client whose emitted states, event lines and command
// results are appended to lists, in order, for later checks.
class NutClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Values are held as wire text, so the status with a blank inside carries its quotes, while
    // the number goes bare.
    server_.Units["ups1"] = {{"ups.status", "\"OL CHRG\""}, {"battery.charge", "100"}};
    QObject::connect(&client_, &NutClient::ConnectionChanged, &client_,
                     [this](const NutConnection& c) { states_.append(c.State); });
    QObject::connect(&client_, &NutClient::EventsRead, &client_,
                     [this](const QList<NutEventLine>& lines) { events_.append(lines); });
    QObject::connect(&client_, &NutClient::CommandDone, &client_,
                     [this](const NutCommandResult& r) { results_.append(r); });
  }

  // Port() is the port the fake server last listened on; it stays set after Close, so the client
  // can be started against a closed port. A one-second poll keeps the waits short.
  void Start(const QString& user = {}, const QString& password = {}) {
    NutClientOptions o;
    o.Host = QStringLiteral("127.0.0.1");
    o.Port = server_.Port();
    o.User = user;
    o.Password = password;
    o.PollSeconds = 1;
    client_.Start(o);
  }

  bool Connected() const { return client_.Connection().State == NutConnectionState::Connected; }

  FakeNutServer server_;
  NutClient client_;
  QList<NutConnectionState> states_;
  QList<NutEventLine> events_;
  QList<NutCommandResult> results_;
};

// Quoted words lose their quotes and backslash escapes, and runs of blanks or tabs separate words.
// An empty line yields no words, while an unclosed quote or an escape at the very end makes the
// split fail.
TEST(SplitNutWords, ReadsWordsAsUpsdQuotesThem) {
  struct Case {
    const char* Line;
    QList<QByteArray> Words;
  };
  const Case cases[] = {
      {"VAR ups1 ups.status \"OL CHRG\"", {"VAR", "ups1", "ups.status", "OL CHRG"}},
      {R"(VAR u x "say \"hi\" C:\\dir")", {"VAR", "u", "x", R"(say "hi" C:\dir)"}},
      {"VAR u x \"\"", {"VAR", "u", "x", ""}},
      {"ERR DATA-STALE", {"ERR", "DATA-STALE"}},
      {"  UPS\tups1   \"two  blanks\" ", {"UPS", "ups1", "two  blanks"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const auto words = SplitNutWords(c.Line);
    ASSERT_TRUE(words.has_value()) << c.Line;
    EXPECT_EQ(*words, c.Words) << c.Line;
  }
  EXPECT_FALSE(SplitNutWords("VAR u x \"open").has_value());
  EXPECT_FALSE(SplitNutWords(R"(VAR u x "ends in \")").has_value());
}

// QuoteNutWord followed by SplitNutWords must give back the word unchanged, including blanks,
// quotes, backslashes and the empty word.
TEST(SplitNutWords, AQuotedWordReadsBackAsItWas) {
  for (const QByteArray& word :
       {QByteArray("plain"), QByteArray("two words"), QByteArray(R"(a "b" \c\)"), QByteArray()}) {
    const auto words = SplitNutWords("PASSWORD " + QuoteNutWord(word));
    ASSERT_TRUE(words.has_value());
    EXPECT_EQ(words->value(1), word);
  }
}

TEST_F(NutClientTest, ReadsEveryUnitEachRoundWithoutAnAccount) {
  // The manufacturer holds escaped quotes and backslashes, and the model is an empty quoted
  // string, which must read back as present but empty.
  server_.Units["ups2"] = {{"ups.mfr", R"("say \"hi\" C:\\dir")"}, {"ups.model", "\"\""}};
  ASSERT_TRUE(server_.Listen());
  Start();
  // Waiting for two reads of ups2 shows that polling repeats and does not stop after the first
  // round.
  ASSERT_TRUE(WaitUntil([&] { return server_.Count("LIST VAR ups2") >= 2; }));

  EXPECT_TRUE(Connected());
  EXPECT_EQ(client_.Units(), (QStringList{u"ups1"_s, u"ups2"_s}));
  const NutUnitValues one = client_.Values(QStringLiteral("ups1"));
  EXPECT_EQ(one.Ups, u"ups1"_s);
  EXPECT_EQ(one.Values.value(QStringLiteral("ups.status")), u"OL CHRG"_s);
  EXPECT_EQ(one.Values.value(QStringLiteral("battery.charge")), u"100"_s);
  EXPECT_TRUE(one.ReadAt.has_value());
  EXPECT_FALSE(one.Stale);
  const NutUnitValues two = client_.Values(QStringLiteral("ups2"));
  EXPECT_EQ(two.Values.value(QStringLiteral("ups.mfr")), uR"(say "hi" C:\dir)"_s);
  EXPECT_TRUE(two.Values.contains(QStringLiteral("ups.model")));
  EXPECT_EQ(two.Values.value(QStringLiteral("ups.model")), u""_s);
  // With no account given, the client must never send a login line.
  for (const QByteArray& line : server_.Received) {
    EXPECT_FALSE(line.startsWith("USERNAME") || line.startsWith("PASSWORD")) << line.data();
  }

  // A unit the server no longer lists is no longer read.
  server_.Units.remove("ups2");
  // The unit list is refreshed from the server, and the values of a dropped unit are discarded.
  ASSERT_TRUE(WaitUntil([&] { return client_.Units() == QStringList{u"ups1"_s}; }));
  EXPECT_TRUE(client_.Values(QStringLiteral("ups2")).Values.isEmpty());
}

TEST_F(NutClientTest, DataStaleKeepsTheLastValuesMarkedWithTheirAge) {
  server_.Units["ups2"] = {{"ups.status", "OL"}};
  // ups2 is stale from the first request, so it is never read successfully.
  server_.StaleUnits = {"ups2"};
  ASSERT_TRUE(server_.Listen());
  Start();
  ASSERT_TRUE(WaitUntil([&] { return client_.Values(QStringLiteral("ups1")).ReadAt.has_value(); }));
  ASSERT_TRUE(WaitUntil([&] { return client_.Values(QStringLiteral("ups2")).Stale; }));
  // Stale from the start: nothing was ever read of it, and nothing is made up.
  const NutUnitValues never = client_.Values(QStringLiteral("ups2"));
  EXPECT_TRUE(never.Values.isEmpty());
  EXPECT_FALSE(never.ReadAt.has_value());
  EXPECT_EQ(never.StaleCode, u"DATA-STALE"_s);

  // The time of the last good read is kept so it can be compared once ups1 turns stale.
  const auto readAt = *client_.Values(QStringLiteral("ups1")).ReadAt;
  server_.StaleUnits = {"ups1"};
  // A stale unit keeps its last values and their read time, and its StaleAge is expected to be
  // above zero.
  ASSERT_TRUE(WaitUntil([&] { return client_.Values(QStringLiteral("ups1")).Stale; }));
  const NutUnitValues stale = client_.Values(QStringLiteral("ups1"));
  EXPECT_EQ(stale.Values.value(QStringLiteral("ups.status")), u"OL CHRG"_s);
  EXPECT_EQ(stale.StaleCode, u"DATA-STALE"_s);
  ASSERT_TRUE(stale.ReadAt.has_value());
  EXPECT_GE(*stale.ReadAt, readAt);
  EXPECT_GT(stale.StaleAge.count(), 0);
  EXPECT_TRUE(Connected()) << "a stale unit is not a lost connection";

  // Once the server answers normally again, a fresh read clears the stale mark with a later
  // ReadAt.
  server_.StaleUnits.clear();
  ASSERT_TRUE(WaitUntil([&] { return !client_.Values(QStringLiteral("ups1")).Stale; }));
  EXPECT_GT(*client_.Values(QStringLiteral("ups1")).ReadAt, *stale.ReadAt);
}

TEST_F(NutClientTest, ALostServerIsLostThenFoundAgain) {
  // Started before any server listens on the port.
  ASSERT_TRUE(server_.Listen());
  // The port is kept so the same port can be opened again after Close.
  const quint16 port = server_.Port();
  // Closing right after listening leaves a port that refuses connections, so the client's first
  // attempt fails.
  server_.Close();
  Start();
  ASSERT_TRUE(WaitUntil([&] { return client_.Connection().State == NutConnectionState::Lost; }));
  EXPECT_FALSE(client_.Connection().Reason.isEmpty());

  ASSERT_TRUE(server_.Listen(port));
  ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
  ASSERT_TRUE(WaitUntil([&] { return server_.Count("LIST VAR ups1") >= 1; }));

  // Gone while connected, then back on the same port.
  server_.Close();
  ASSERT_TRUE(WaitUntil([&] { return client_.Connection().State == NutConnectionState::Lost; }));
  // The reason for losing the connection must name the port.
  EXPECT_TRUE(client_.Connection().Reason.contains(QString::number(port)))
      << client_.Connection().Reason.toStdString();
  const int readsBefore = server_.Count("LIST VAR ups1");
  ASSERT_TRUE(server_.Listen(port));
  ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
  ASSERT_TRUE(WaitUntil([&] { return server_.Count("LIST VAR ups1") > readsBefore; }));
  // Two connections: the attempt made while nothing listened never reached the server.
  EXPECT_EQ(server_.Connections, 2);

  // Connecting once, never again: a retry stays Lost until it is through.
  QList<NutConnectionState> steps;
  // Consecutive repeats are merged, so several Lost emissions during retries count as one step.
  for (const NutConnectionState s : states_)
    if (steps.isEmpty() || steps.last() != s) steps.append(s);
  EXPECT_EQ(steps,
            (QList<NutConnectionState>{NutConnectionState::Connecting, NutConnectionState::Lost,
                                       NutConnectionState::Connected, NutConnectionState::Lost,
                                       NutConnectionState::Connected}));
}

TEST(NutClientRetry, TheBackOffStopsAtFourSeconds) {
  using std::chrono::milliseconds;
  // The delay doubles from 500 ms with each failed try and is capped at 4000 ms, even for a try
  // count as large as 1000.
  const milliseconds expected[] = {milliseconds(500), milliseconds(1000), milliseconds(2000),
                                   milliseconds(4000), milliseconds(4000)};
  for (int tries = 0; tries < 5; ++tries)
    EXPECT_EQ(NutClient::RetryDelay(tries), expected[tries]) << tries;
  EXPECT_EQ(NutClient::RetryDelay(1000), milliseconds(4000));
}

TEST_F(NutClientTest, EventLinesArriveOnceEachAndAgainAfterTheServiceRestarted) {
  // The first line's text holds escaped quotes; the second line has empty unit and key words.
  server_.EventLines = {
      R"(EVENT 1 2026-12-13T10:00:05+01:00 "ups1" "onbatt" "10:00:05   UPS 1   Battery \"Mode\"")",
      R"(EVENT 2 2026-12-13T10:00:06+01:00 "" "" "a line of no unit")"};
  ASSERT_TRUE(server_.Listen());
  Start();
  ASSERT_TRUE(WaitUntil([&] { return events_.size() >= 2; }));
  EXPECT_EQ(client_.EventsSupport(), NutEventsSupport::Supported);
  EXPECT_EQ(events_[0].Number, 1u);
  // The time is compared as an instant, with its offset applied: 10:00:05 at +01:00 is 09:00:05
  // UTC.
  EXPECT_EQ(events_[0].Time,
            QDateTime::fromString(QStringLiteral("2026-12-13T09:00:05Z"), Qt::ISODate));
  EXPECT_EQ(events_[0].Ups, u"ups1"_s);
  EXPECT_EQ(events_[0].Key, u"onbatt"_s);
  EXPECT_EQ(events_[0].Text, u"10:00:05   UPS 1   Battery \"Mode\""_s);
  EXPECT_EQ(events_[1].Number, 2u);
  EXPECT_TRUE(events_[1].Ups.isEmpty());

  server_.EventLines.append(R"(EVENT 3 2026-12-13T10:00:07+01:00 "ups1" "online" "back")");
  ASSERT_TRUE(WaitUntil([&] { return events_.size() >= 3; }));
  EXPECT_EQ(events_[2].Text, u"back"_s);
  // Only the first request goes without a number; later requests ask for lines after the last
  // number handed on, as LIST EVENTS 2 and then LIST EVENTS 3 show.
  EXPECT_EQ(server_.Count("LIST EVENTS"), 1);
  EXPECT_GE(server_.Count("LIST EVENTS 2"), 1);
  ASSERT_TRUE(WaitUntil([&] { return server_.Count("LIST EVENTS 3") >= 2; }));
  EXPECT_EQ(events_.size(), 3) << "a line already handed on came again";

  // The service started again: its numbers start from 1, and its first line is new.
  const quint16 port = server_.Port();
  server_.Close();
  // The new log starts again at 1, below the 3 already seen, and its line is still expected as the
  // fourth event.
  server_.EventLines = {R"(EVENT 1 2026-12-13T11:00:00+01:00 "" "" "started again")"};
  ASSERT_TRUE(server_.Listen(port));
  ASSERT_TRUE(WaitUntil([&] { return events_.size() >= 4; }));
  EXPECT_EQ(events_[3].Text, u"started again"_s);
}

TEST_F(NutClientTest, AServerWithoutEventLinesIsAskedOncePerConnection) {
  // Both error answers must be taken as no support for event lines.
  for (const QByteArray& error :
       {QByteArray("ERR UNKNOWN-COMMAND"), QByteArray("ERR INVALID-ARGUMENT")}) {
    SCOPED_TRACE(error.data());
    FakeNutServer server;
    server.Units = server_.Units;
    server.Events = false;
    server.EventsError = error;
    ASSERT_TRUE(server.Listen());
    NutClient client;
    QSignalSpy support(&client, &NutClient::EventsSupportChanged);
    NutClientOptions o;
    o.Port = server.Port();
    o.PollSeconds = 1;
    client.Start(o);
    // Three reads of ups1 give the client time to ask again, yet LIST EVENTS must appear only
    // once, and the support signal must fire once.
    ASSERT_TRUE(WaitUntil([&] { return server.Count("LIST VAR ups1") >= 3; }));
    EXPECT_EQ(client.EventsSupport(), NutEventsSupport::Unsupported);
    EXPECT_EQ(server.Count("LIST EVENTS"), 1);
    EXPECT_EQ(support.count(), 1);
    EXPECT_EQ(client.Connection().State, NutConnectionState::Connected);
    EXPECT_EQ(client.Values(QStringLiteral("ups1")).Values.value(QStringLiteral("ups.status")),
              u"OL CHRG"_s);
  }
}

TEST_F(NutClientTest, InstantCommandsLogInWithTheAccountOnly) {
  struct Case {
    const char* Name;
    QString User, Password;
    Outcome Result;
    QString Error;
    bool Sent;
  };
  const Case cases[] = {
      {"right account", QStringLiteral("admin"), QStringLiteral("pw"), Outcome::Ok, {}, true},
      {"wrong password", QStringLiteral("admin"), QStringLiteral("nope"), Outcome::Refused,
       QStringLiteral("ACCESS-DENIED"), true},
      {"no account", {}, {}, Outcome::NeedsAccount, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FakeNutServer server;
    server.Units = server_.Units;
    ASSERT_TRUE(server.Listen());
    NutClient client;
    QList<NutCommandResult> results;
    QObject::connect(&client, &NutClient::CommandDone, &client,
                     [&](const NutCommandResult& r) { results.append(r); });
    NutClientOptions o;
    o.Port = server.Port();
    o.User = c.User;
    o.Password = c.Password;
    client.Start(o);
    // The first read shows the connection is up before the command is issued.
    ASSERT_TRUE(WaitUntil([&] { return server.Count("LIST VAR ups1") >= 1; }));
    client.InstantCommand(QStringLiteral("ups1"), QStringLiteral("shutdown.stop"));
    ASSERT_TRUE(WaitUntil([&] { return !results.isEmpty(); }));
    EXPECT_EQ(results[0].Ups, u"ups1"_s);
    EXPECT_EQ(results[0].Command, u"shutdown.stop"_s);
    EXPECT_EQ(results[0].Result, c.Result);
    EXPECT_EQ(results[0].Error, c.Error);
    // The login lines must come right before the command: USERNAME two lines back and PASSWORD one
    // line back.
    const qsizetype cmd = server.Received.indexOf("INSTCMD ups1 shutdown.stop");
    EXPECT_EQ(cmd >= 0, c.Sent);
    if (c.Sent) {
      ASSERT_GE(cmd, 2);
      EXPECT_EQ(server.Received[cmd - 2], "USERNAME admin");
      EXPECT_EQ(server.Received[cmd - 1], "PASSWORD " + c.Password.toUtf8());
    } else {
      for (const QByteArray& line : server.Received)
        EXPECT_FALSE(line.startsWith("USERNAME") || line.startsWith("INSTCMD")) << line.data();
    }
  }
}

TEST_F(NutClientTest, OneLoginServesEveryCommandOfAConnection) {
  ASSERT_TRUE(server_.Listen());
  Start(QStringLiteral("admin"), QStringLiteral("pw"));
  ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
  client_.InstantCommand(QStringLiteral("ups1"), QStringLiteral("shutdown.stop"));
  // This unit is unknown to the server, so the command is refused with UNKNOWN-UPS; the account is
  // still sent only once for both commands.
  client_.InstantCommand(QStringLiteral("nope"), QStringLiteral("shutdown.stop"));
  ASSERT_TRUE(WaitUntil([&] { return results_.size() >= 2; }));
  EXPECT_EQ(results_[0].Result, Outcome::Ok);
  EXPECT_EQ(results_[1].Result, Outcome::Refused);
  EXPECT_EQ(results_[1].Error, u"UNKNOWN-UPS"_s);
  EXPECT_EQ(server_.Count("USERNAME admin"), 1);
  EXPECT_EQ(server_.Count("PASSWORD pw"), 1);
}

TEST_F(NutClientTest, AnOverlongLineDropsTheConnection) {
  // One byte over the client's line limit.
  const QByteArray huge(NutClient::kMaxLineBytes + 1, 'x');
  // In one reply the overlong line ends with a newline, and in the other it never ends; both must
  // drop the connection rather than wait.
  for (const QByteArray& reply :
       {"BEGIN LIST UPS\nUPS " + huge + "\nEND LIST UPS\n", "BEGIN LIST UPS\nUPS " + huge}) {
    SCOPED_TRACE(reply.size());
    FakeNutServer server;
    // Every request gets this same reply, whatever it asks.
    server.Override = [&](const QByteArray&) { return reply; };
    ASSERT_TRUE(server.Listen());
    NutClient client;
    NutClientOptions o;
    o.Port = server.Port();
    client.Start(o);
    ASSERT_TRUE(WaitUntil([&] { return client.Connection().State == NutConnectionState::Lost; }));
    EXPECT_TRUE(client.Connection().Reason.contains(QStringLiteral("longer than")))
        << client.Connection().Reason.toStdString();
    // Nothing from the bad reply reaches the unit list.
    EXPECT_TRUE(client.Units().isEmpty());
  }
}

// A watching window's copy of tesmod's event log: every record in order, page after page;
// only the last ones of a long log; a server without the log says so.
TEST_F(NutClientTest, TheServiceLogIsCopiedWholeOrItsLastRecordsOrRefused) {
  QByteArray log;
  // Ten 208-byte records, each filled with its own letter, so a record that is out of order or
  // missing shows in the file comparison.
  for (int i = 0; i < 10; ++i) log += QByteArray(208, static_cast<char>('a' + i));
  struct Case {
    const char* what;
    std::optional<QByteArray> served;
    quint64 keep;
    bool ok;
    QByteArray copied;
  };
  // With 3 records per answer, the 10 records take several pages. Keeping 4 must give the last 4
  // records, and a server with no log refuses with INVALID-ARGUMENT.
  const std::vector<Case> cases = {
      {"a log over several pages", log, 100, true, log},
      {"an empty log", QByteArray(), 100, true, QByteArray()},
      {"a log longer than kept: its last records", log, 4, true, log.right(4 * 208)},
      {"no log served", std::nullopt, 100, false, QByteArray()},
  };
  ASSERT_TRUE(server_.Listen());
  Start();
  ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
  for (const Case& c : cases) {
    // All cases share one connection; only the served log changes between them.
    server_.RecordLog = c.served;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Record.dat"));
    ServiceLogCopy copy(client_, path, c.keep);
    std::optional<std::pair<bool, QString>> finished;
    QObject::connect(&copy, &ServiceLogCopy::Finished, &copy,
                     [&](bool ok, const QString& error) { finished.emplace(ok, error); });
    copy.Start();
    ASSERT_TRUE(WaitUntil([&] { return finished.has_value(); })) << c.what;
    EXPECT_EQ(finished->first, c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(finished->second, QStringLiteral("INVALID-ARGUMENT")) << c.what;
      continue;
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.what;
    EXPECT_EQ(file.readAll(), c.copied) << c.what;
  }
}

}  // namespace
}  // namespace tesmo
