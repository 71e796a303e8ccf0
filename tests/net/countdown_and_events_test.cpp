// The server over a whole monitor core with simulated time: the countdown to this
// computer's shutdown served and stopped by shutdown.stop, and the event lines a client
// gets, those from before it connected included.

#include <gtest/gtest.h>

#include <QFile>

#include "core/core_rig.h"
#include "fake_net_backend.h"
#include "net/monitor_net_backend.h"
#include "net/net_line.h"
#include "net/net_protocol.h"
#include "net/net_ups_server.h"

namespace tesmo {
namespace {

// This is the flag passed as the third argument of Status for a low battery, bit 10.
constexpr int kBatteryLow = 1 << 10;

class ServedCore : public ::testing::Test {
 protected:
  // The members are built in order: the rig's core, the backend over it, and the server over the
  // backend. Protocol is the server's own object, so all three share one core.
  ServedCore() {
    // All three accounts have the same password. Only their instcmds differ: shutdown.stop alone,
    // test.battery.start alone, or ALL.
    protocol.SetUsers(
        NetUsers::Parse("[stopper]\npassword = pw\ninstcmds = shutdown.stop\n"
                        "[tester]\npassword = pw\ninstcmds = test.battery.start\n"
                        "[admin]\npassword = pw\ninstcmds = ALL\n"));
    // The server's own lines reach the core as in the service.
    QObject::connect(&server, &NetUpsServer::commandAccepted, rig.core.get(),
                     &MonitorCore::NetworkCommand);
  }

  // A client logged in with USERNAME and PASSWORD (none with an empty name).
  int Client(const char* name) {
    const int c = protocol.OpenClient(QStringLiteral("192.0.2.9"));
    // An empty name skips the login entirely, which leaves a reader that can only query.
    if (*name) {
      protocol.HandleLine(c, QByteArray("USERNAME ") + name);
      protocol.HandleLine(c, "PASSWORD pw");
    }
    return c;
  }
  QByteArray Ask(int client, const char* line) { return protocol.HandleLine(client, line).Text; }

  test::CoreRig rig;
  MonitorNetBackend backend{*rig.core};
  NetUpsServer server{backend};
  NetProtocol& protocol = server.Protocol();
};

TEST_F(ServedCore, ShutdownStopCancelsTheUnitsCountdownForAnAccountWithTheRight) {
  // Both units first report state 3. Unit 1 then reports state 4 with the low-battery bit, and
  // only unit 1 starts a countdown.
  rig.Status(1, 3);
  rig.Status(2, 3);
  rig.Status(1, 4, kBatteryLow);  // 0.5 minutes to go
  const int reader = Client("");
  // "ups" names unit 1 and "ups2" names unit 2.
  EXPECT_EQ(Ask(reader, "GET VAR ups tesmo.countdown.reason"),
            "VAR ups tesmo.countdown.reason \"battery-low\"\n");
  EXPECT_EQ(Ask(reader, "GET VAR ups tesmo.countdown.seconds"),
            "VAR ups tesmo.countdown.seconds \"30\"\n");
  // After 10.4 seconds, 19.6 of the 30 seconds remain, and that is served as "20".
  rig.clock.Advance(10400);
  EXPECT_EQ(Ask(reader, "GET VAR ups tesmo.countdown.seconds"),
            "VAR ups tesmo.countdown.seconds \"20\"\n");
  // Unit 2 has no countdown running, so its countdown variables do not exist.
  EXPECT_EQ(Ask(reader, "GET VAR ups2 tesmo.countdown.seconds"), "ERR VAR-NOT-SUPPORTED\n");
  EXPECT_TRUE(Ask(reader, "LIST CMD ups").contains("CMD ups shutdown.stop\n"));

  // Refused: no account, an account without the right, a unit without a countdown.
  EXPECT_EQ(Ask(reader, "INSTCMD ups shutdown.stop"), "ERR USERNAME-REQUIRED\n");
  EXPECT_EQ(Ask(Client("tester"), "INSTCMD ups shutdown.stop"), "ERR ACCESS-DENIED\n");
  const int stopper = Client("stopper");
  // The right is there, but ups2 has nothing to stop.
  EXPECT_EQ(Ask(stopper, "INSTCMD ups2 shutdown.stop"), "ERR INSTCMD-FAILED\n");
  // An extra argument is refused before anything is stopped.
  EXPECT_EQ(Ask(stopper, "INSTCMD ups shutdown.stop 5"), "ERR INVALID-ARGUMENT\n");
  // After every refusal the countdown and its notice are still in place.
  EXPECT_EQ(Ask(reader, "GET VAR ups tesmo.countdown.reason"),
            "VAR ups tesmo.countdown.reason \"battery-low\"\n");
  EXPECT_TRUE(rig.notices.Showing[NoticeWindow::BatteryLow]);

  const qsizetype before = rig.views.Lines.size();
  EXPECT_EQ(Ask(stopper, "INSTCMD ups shutdown.stop"), "OK\n");
  // As "Cancel dormancy" does: the notice goes, the cancel is a line, after the command's.
  EXPECT_FALSE(rig.notices.Showing[NoticeWindow::BatteryLow]);
  // Only the lines added by the accepted command are taken: the command's own line first, then the
  // cancel.
  const QStringList added = rig.views.Lines.mid(before);
  ASSERT_EQ(added.size(), 2) << added.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(added[0].endsWith(
      QStringLiteral("UPS 1   Instant command shutdown.stop received from stopper@192.0.2.9")))
      << added[0].toStdString();
  EXPECT_TRUE(added[1].endsWith(
      QStringLiteral("UPS 1   The user cancelled the battery low countdown to hibernation")))
      << added[1].toStdString();
  // Once stopped, the countdown variables disappear and a second stop fails like one on a unit
  // without a countdown.
  EXPECT_EQ(Ask(reader, "GET VAR ups tesmo.countdown.reason"), "ERR VAR-NOT-SUPPORTED\n");
  EXPECT_EQ(Ask(stopper, "INSTCMD ups shutdown.stop"), "ERR INSTCMD-FAILED\n");

  // Its time runs out, and nothing happens.
  for (int i = 0; i < 40; ++i) {
    rig.clock.Advance(1000);
    rig.core->CountdownTick();
  }
  EXPECT_EQ(rig.Power->Requests, 0);
}

TEST_F(ServedCore, WithoutTheCommandTheCountdownRunsOut) {
  rig.Status(1, 3);
  rig.Status(1, 4, kBatteryLow);
  EXPECT_EQ(Ask(Client("tester"), "INSTCMD ups shutdown.stop"), "ERR ACCESS-DENIED\n");
  // The loop stops at the first request, so the check below sees exactly one after about 30 ticks.
  for (int i = 0; i < 35 && rig.Power->Requests == 0; ++i) {
    rig.clock.Advance(1000);
    rig.core->CountdownTick();
  }
  EXPECT_EQ(rig.Power->Requests, 1);
}

// Contact lost on battery: the unit's values are stale, its countdown is not.
TEST_F(ServedCore, TheCountdownOfAUnitOutOfContactIsServedAndStopped) {
  // With this setting, losing contact while on battery arms a countdown of its own.
  rig.core->settings.bLostOnBattery = true;
  rig.Status(1, 3);
  rig.Status(1, 4);
  // After GiveUp the unit is out of contact, so its status values are served as stale.
  rig.GiveUp(1);
  ASSERT_TRUE(rig.LostArmed(1));
  const int reader = Client("");
  EXPECT_EQ(Ask(reader, "GET VAR ups ups.status"), "ERR DATA-STALE\n");
  EXPECT_EQ(Ask(reader, "GET VAR ups tesmo.countdown.reason"),
            "VAR ups tesmo.countdown.reason \"lost-on-battery\"\n");
  // The admin account's ALL includes shutdown.stop.
  EXPECT_EQ(Ask(Client("admin"), "INSTCMD ups shutdown.stop"), "OK\n");
  // With the countdown gone, the variable falls back to the stale answer that the unit's other
  // values give.
  EXPECT_EQ(Ask(reader, "GET VAR ups tesmo.countdown.reason"), "ERR DATA-STALE\n");
  EXPECT_TRUE(rig.views.Lines.last().endsWith(
      QStringLiteral("The user cancelled the contact lost on battery countdown to hibernation")))
      << rig.views.Lines.last().toStdString();
}

TEST_F(ServedCore, EventLinesWithTheirNumbersKeysAndUnitsFromBeforeTheClient) {
  rig.Status(1, 3);
  rig.Status(3, 4);
  const int c = Client("");
  const QByteArray all = Ask(c, "LIST EVENTS");
  // The reply ends in a newline, so splitting gives BEGIN, the events, END and one empty last
  // piece; that is why 3 is subtracted below.
  const QList<QByteArray> lines = all.split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines.first(), "BEGIN LIST EVENTS");
  EXPECT_TRUE(all.endsWith("END LIST EVENTS\n"));
  // One per line of the event list, in order, numbered from 1, each with its key.
  ASSERT_EQ(lines.size() - 3, rig.views.Lines.size()) << all.toStdString();
  // The clock does not move in this test, so every event carries the same time to the second.
  const QByteArray time =
      rig.clock.Now().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1();
  for (qsizetype i = 0; i < rig.views.Lines.size(); ++i) {
    // The six words are EVENT, the number, the time, the unit, the key and the event line's text.
    const auto words = SplitNetLine(lines[i + 1]);
    ASSERT_TRUE(words && words->size() == 6) << lines[i + 1].toStdString();
    EXPECT_EQ((*words)[0], "EVENT");
    EXPECT_EQ((*words)[1], QByteArray::number(i + 1));
    EXPECT_TRUE((*words)[2].startsWith(time)) << (*words)[2].toStdString();
    EXPECT_EQ(QString::fromUtf8((*words)[5]), rig.views.Lines[i]);
  }
  EXPECT_TRUE(all.contains("\"ups\" \"commok\""));
  EXPECT_TRUE(all.contains("\"ups3\" \"onbatt\"")) << all.toStdString();

  // Only the newer ones after a number; none after the last.
  const qsizetype count = rig.views.Lines.size();
  // A direct call on the core adds exactly one line, keyed instcmd, for unit 3.
  rig.core->NetworkCommand(3, QStringLiteral("load.on"), QStringLiteral("admin@192.0.2.9"));
  // Asking after number count returns only the line numbered count + 1. Its time is the same as
  // the first event's, which is the third word of lines[1].
  const QByteArray after =
      Ask(c, QByteArray("LIST EVENTS " + QByteArray::number(count)).constData());
  EXPECT_EQ(after, "BEGIN LIST EVENTS " + QByteArray::number(count) + "\nEVENT " +
                       QByteArray::number(count + 1) + ' ' + lines[1].split(' ')[2] +
                       " \"ups3\" \"instcmd\" \"" + rig.views.Lines.last().toUtf8() +
                       "\"\nEND LIST EVENTS " + QByteArray::number(count) + '\n');
  EXPECT_EQ(Ask(c, "LIST EVENTS 999"), "BEGIN LIST EVENTS 999\nEND LIST EVENTS 999\n");
  EXPECT_EQ(Ask(c, "LIST EVENTS -1"), "ERR INVALID-ARGUMENT\n");
  EXPECT_EQ(Ask(c, "LIST EVENTS many"), "ERR INVALID-ARGUMENT\n");

  // The last 200 are kept; the numbers go on.
  for (int i = 0; i < 250; ++i)
    rig.core->NetworkCommand(1, QStringLiteral("test.battery.start"), QStringLiteral("x"));
  const QList<QByteArray> kept = Ask(c, "LIST EVENTS").split('\n');
  // The 200 kept events plus BEGIN, END and the empty tail give 203 pieces.
  ASSERT_EQ(kept.size(), 203);
  // The numbers keep counting: the newest is count + 251 and the oldest kept is 199 below it,
  // count + 52.
  EXPECT_TRUE(kept[1].startsWith("EVENT " + QByteArray::number(count + 1 + 250 - 199) + ' '))
      << kept[1].toStdString();
  EXPECT_TRUE(kept[200].startsWith("EVENT " + QByteArray::number(count + 1 + 250) + ' '));
}

// The event log itself, page by page, as its file holds it: what a watching window's log
// window lists.
TEST_F(ServedCore, RecordsOfTheEventLogPageByPageAsTheFileHoldsThem) {
  // Forty round trips between states 3 and 4 write enough records to need more than one page.
  for (int i = 0; i < 40; ++i) {
    rig.Status(1, 3);
    rig.Status(1, 4);
  }
  QFile file(rig.core->Records().FilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The test takes each record as 208 bytes of the file.
  const qsizetype total = bytes.size() / 208;
  ASSERT_GT(total, kNetRecordsPerAnswer);
  const int c = Client("");
  QByteArray copied;
  // The loop runs while first <= total, so a total that is a whole number of pages also asks for
  // one empty page past the end.
  for (qsizetype first = 0; first <= total; first += kNetRecordsPerAnswer) {
    const QByteArray page = Ask(c, ("LIST RECORDS " + QByteArray::number(first)).constData());
    QList<QByteArray> lines = page.split('\n');
    ASSERT_EQ(lines.takeFirst(), "BEGIN LIST RECORDS " + QByteArray::number(first));
    ASSERT_EQ(lines.takeFirst(), "TOTAL " + QByteArray::number(total));
    ASSERT_TRUE(page.endsWith("END LIST RECORDS " + QByteArray::number(first) + '\n'));
    const qsizetype expected =
        std::min<qsizetype>(kNetRecordsPerAnswer, std::max<qsizetype>(0, total - first));
    // The two pieces subtracted here are END and the empty tail; BEGIN and TOTAL were already
    // taken off.
    ASSERT_EQ(lines.size() - 2, expected) << page.left(200).toStdString();
    for (qsizetype i = 0; i < expected; ++i) {
      const QList<QByteArray> w = lines[i].split(' ');
      ASSERT_EQ(w.size(), 3);
      EXPECT_EQ(w[0], "RECORD");
      EXPECT_EQ(w[1], QByteArray::number(first + i));
      // Each record arrives as hex. The pages are joined in order and must rebuild the file byte
      // for byte.
      copied += QByteArray::fromHex(w[2]);
    }
  }
  EXPECT_EQ(copied, bytes);
  EXPECT_EQ(Ask(c, "LIST RECORDS"), "ERR INVALID-ARGUMENT\n");
  EXPECT_EQ(Ask(c, "LIST RECORDS -1"), "ERR INVALID-ARGUMENT\n");
  EXPECT_EQ(Ask(c, "LIST RECORDS all"), "ERR INVALID-ARGUMENT\n");
}

// The time with its offset however the clock's zone lies, a line that runs no command, and
// texts that need quoting.
TEST(NetEventList, TimesWithOffsetsAndQuotedTexts) {
  test::FakeNetBackend backend;
  NetProtocol protocol(backend);
  NetworkSettings settings;
  // Default settings are enough for the protocol to list events.
  protocol.Configure(settings);
  const QDate day(2026, 12, 13);
  // The three lines carry different zones: +1 hour, UTC, and -5:30. Unit 0 has no name and no key.
  backend.Lines = {
      {7, QDateTime(day, QTime(10, 0, 5), Qt::OffsetFromUTC, 3600), 2, QStringLiteral("onbatt"),
       QStringLiteral("2026-12-13 10:00:05   UPS 2   Battery \"Mode\"")},
      {8, QDateTime(day, QTime(9, 0, 0), Qt::UTC), 0, QString(), QStringLiteral("back\\slash")},
      {9, QDateTime(day, QTime(4, 30, 0), Qt::OffsetFromUTC, -(5 * 3600 + 30 * 60)), 4,
       QStringLiteral("commbad"), QStringLiteral("x")},
  };
  const int c = protocol.OpenClient(QStringLiteral("192.0.2.1"));
  EXPECT_EQ(protocol.HandleLine(c, "list events 7").Text,
            "BEGIN LIST EVENTS 7\n"
            "EVENT 8 2026-12-13T09:00:00+00:00 \"\" \"\" \"back\\\\slash\"\n"
            "EVENT 9 2026-12-13T04:30:00-05:30 \"ups4\" \"commbad\" \"x\"\n"
            "END LIST EVENTS 7\n");
  // Quotes inside the text are escaped with a backslash within the quoted word.
  EXPECT_TRUE(protocol.HandleLine(c, "LIST EVENTS")
                  .Text.contains("EVENT 7 2026-12-13T10:00:05+01:00 \"ups2\" \"onbatt\" "
                                 "\"2026-12-13 10:00:05   UPS 2   Battery \\\"Mode\\\"\"\n"));
}

}  // namespace
}  // namespace tesmo
