/*
 * Tests the parsing and printing of server addresses, the reading and saving of the ini file's
 * [Source] section, the recent-server list and the test of which setting changes count. Each read
 * case writes a whole file into a fresh temporary directory, reads it back and checks both the
 * resulting SourceSetting and the problems reported. A problem leaves usable values, such as the
 * serial default or a poll time of 2, instead of failing the read. Saving is checked by its exact
 * text and by reading the file again.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "config/source_setting.h"

namespace tesmo {
namespace {

// An address without a port takes 3493, and an IPv6 address is accepted only inside brackets, so
// "2001:db8::7" alone is refused. Port text must be plain digits from 1 to 65535, so "+12", "0"
// and an empty port after ':' all fail.
TEST(ServerAddressTest, ParsesHostsPortsAndBracketedIpv6) {
  struct Case {
    const char* text;
    // A null host marks a case that must be refused, and then port is not checked.
    const char* host;  // nullptr: refused
    quint16 port;
    // Matched with contains, so a fragment of the message is enough and the rest of the wording
    // can change.
    const char* error;  // part of the English error
  };
  // clang-format off
  const Case cases[] = {
      {"127.0.0.1",            "127.0.0.1",   3493,  nullptr},
      {"  ups.example:3494 ",  "ups.example", 3494,  nullptr},
      {"localhost:1",          "localhost",   1,     nullptr},
      {"host:65535",           "host",        65535, nullptr},
      {"[::1]",                "::1",         3493,  nullptr},
      {"[2001:db8::7]:3495",   "2001:db8::7", 3495,  nullptr},
      {"[fe80::1%eth0]:3493",  "fe80::1%eth0", 3493, nullptr},
      {"[::ffff:192.0.2.1]:9", "::ffff:192.0.2.1", 9, nullptr},
      {"",                     nullptr, 0, "No server given"},
      {"   ",                  nullptr, 0, "No server given"},
      {"host:0",               nullptr, 0, "from 1 to 65535: 0"},
      {"host:65536",           nullptr, 0, "from 1 to 65535: 65536"},
      {"host:+12",             nullptr, 0, "from 1 to 65535"},
      {"host:abc",             nullptr, 0, "from 1 to 65535: abc"},
      {"host:",                nullptr, 0, "from 1 to 65535"},
      {":3493",                nullptr, 0, "Not a valid host name"},
      {"bad host",             nullptr, 0, "Not a valid host name: bad host"},
      {"-host",                nullptr, 0, "Not a valid host name"},
      {"2001:db8::7",          nullptr, 0, "in brackets"},
      {"[2001:db8::7",         nullptr, 0, "lacks its ']'"},
      {"[2001:db8::7]3493",    nullptr, 0, "Only :port may follow"},
      {"[host.example]:3493",  nullptr, 0, "Not an IPv6 address"},
      {"[::1]:",               nullptr, 0, "from 1 to 65535"},
  };
  // clang-format on
  for (const Case& c : cases) {
    QString error;
    const auto address = ParseServerAddress(QString::fromUtf8(c.text), false, &error);
    if (c.host) {
      ASSERT_TRUE(address) << c.text << ": " << error.toStdString();
      EXPECT_EQ(address->Host, QString::fromUtf8(c.host)) << c.text;
      EXPECT_EQ(address->Port, c.port) << c.text;
    } else {
      EXPECT_FALSE(address) << c.text;
      EXPECT_TRUE(error.contains(QString::fromUtf8(c.error)))
          << c.text << ": " << error.toStdString();
    }
  }
  // With the language flag set, the refused port yields a Chinese message, checked by its word for
  // the port.
  QString chinese;
  EXPECT_FALSE(ParseServerAddress(QStringLiteral("host:0"), true, &chinese));
  EXPECT_TRUE(chinese.contains(QString::fromUtf8("端口"))) << chinese.toStdString();
}

// Printing and parsing must be inverses: a bracketed IPv6 text loses its brackets again when
// parsed, and a port of 1 survives as given.
TEST(ServerAddressTest, TextRoundTripsThroughTheParser) {
  for (const auto& [host, port] :
       {std::pair{"127.0.0.1", 3493}, std::pair{"::1", 3494}, std::pair{"ups.example", 1}}) {
    const QString text = ServerAddressText(QString::fromUtf8(host), static_cast<quint16>(port));
    const auto back = ParseServerAddress(text, false);
    ASSERT_TRUE(back) << text.toStdString();
    EXPECT_EQ(back->Host, QString::fromUtf8(host));
    EXPECT_EQ(back->Port, port);
  }
  EXPECT_EQ(ServerAddressText(QStringLiteral("::1"), 3493), QStringLiteral("[::1]:3493"));
}

// Each test gets its own temporary directory, so files from one test never reach another.
class SourceFileTest : public ::testing::Test {
 protected:
  void Write(const QByteArray& text) {
    QFile f(path_);
    // An ASSERT in a helper returning void ends only the helper, so a failed open reports but the
    // test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
  QByteArray Contents() const {
    QFile f(path_);
    // An unreadable path gives an empty array rather than failing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir dir_;
  QString path_ = dir_.filePath(QStringLiteral("UpsIni.ini"));
};

// A missing file or [Source] section gives serial, port 3493 and a poll of 2 with no problem. Kind
// is matched without regard to case. An unknown Kind keeps the server but falls back to serial,
// and a network kind with a missing or bad server falls back to serial with an empty host. A
// PollSeconds outside 1..60 or not a number becomes 2, while 60 itself is kept.
TEST_F(SourceFileTest, ReadsEveryKeyAndFallsBackToSerialWithAReason) {
  struct Case {
    const char* file;
    bool network;
    const char* host;
    quint16 port;
    int poll;
    const char* problem;  // part of the one line told; nullptr: none
  };
  // clang-format off
  const Case cases[] = {
      {"",                                                        false, "",          3493, 2,  nullptr},
      {"[COM]\nComName=COM1\n",                                   false, "",          3493, 2,  nullptr},
      {"[Source]\nKind=serial\nServer=a:1\n",                     false, "a",         1,    2,  nullptr},
      {"[Source]\nKind=network\nServer=10.0.0.2\nPollSeconds=5\n", true, "10.0.0.2",  3493, 5,  nullptr},
      {"[Source]\nKind=Network\nServer=[::1]:3494\n",             true,  "::1",       3494, 2,  nullptr},
      {"[Source]\nKind=serail\nServer=a:1\n",                     false, "a",         1,    2,  "\"serail\""},
      {"[Source]\nKind=network\n",                                false, "",          3493, 2,  "No server given"},
      {"[Source]\nKind=network\nServer=a:99999\n",                false, "",          3493, 2,  "\"a:99999\""},
      {"[Source]\nKind=network\nServer=a\nPollSeconds=0\n",       true,  "a",         3493, 2,  "PollSeconds \"0\""},
      {"[Source]\nKind=network\nServer=a\nPollSeconds=61\n",      true,  "a",         3493, 2,  "PollSeconds \"61\""},
      {"[Source]\nKind=network\nServer=a\nPollSeconds=x\n",       true,  "a",         3493, 2,  "PollSeconds \"x\""},
      {"[Source]\nPollSeconds=60\n",                              false, "",          3493, 60, nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Write truncates, so each case sees exactly its own text.
    Write(c.file);
    QStringList problems;
    const SourceSetting s = ReadSourceSetting(path_, false, &problems);
    EXPECT_EQ(s.Network, c.network) << c.file;
    EXPECT_EQ(s.Host, QString::fromUtf8(c.host)) << c.file;
    EXPECT_EQ(s.Port, c.port) << c.file;
    EXPECT_EQ(s.PollSeconds, c.poll) << c.file;
    if (c.problem) {
      // Each faulty file must yield one line, not one per key it touched.
      ASSERT_EQ(problems.size(), 1) << c.file;
      EXPECT_TRUE(problems[0].contains(QString::fromUtf8(c.problem))) << problems[0].toStdString();
    } else {
      EXPECT_TRUE(problems.isEmpty()) << c.file << problems.join(QLatin1Char('|')).toStdString();
    }
  }
}

TEST_F(SourceFileTest, RecentListIsCleanedAndCapped) {
  // Of the 13 entries, the second "b:1" is dropped as a duplicate and "bad host" is dropped with a
  // problem, leaving 11. The first 8 are kept, so h, i and j are cut, and short entries are stored
  // with the default port.
  Write("[Source]\nRecent=b:1, a ,bad host,b:1,[::1],c,d,e,f,g,h,i,j\n");
  QStringList problems;
  const SourceSetting s = ReadSourceSetting(path_, false, &problems);
  EXPECT_EQ(s.Recent.join(QLatin1Char(',')),
            QStringLiteral("b:1,a:3493,[::1]:3493,c:3493,d:3493,e:3493,f:3493,g:3493"));
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].contains(QStringLiteral("\"bad host\"")));

  SourceSetting r;
  r.Recent = s.Recent;
  // A server already in the list moves to the front instead of appearing twice.
  RememberServer(r, QStringLiteral("e:3493"));
  EXPECT_EQ(r.Recent.first(), QStringLiteral("e:3493"));
  EXPECT_EQ(r.Recent.count(QStringLiteral("e:3493")), 1);
  // A new server goes first, and the list, already full at 8, loses its last entry.
  RememberServer(r, QStringLiteral("new:1"));
  EXPECT_EQ(r.Recent.size(), kMaxRecentServers);
  EXPECT_EQ(r.Recent.first(), QStringLiteral("new:1"));
  EXPECT_FALSE(r.Recent.contains(QStringLiteral("g:3493")));  // the oldest went
}

// Saving rewrites only the [Source] keys it owns. The comment line, the [COM] section and the
// hand-written Password line must survive in place.
TEST_F(SourceFileTest, SaveWritesSourceKeysOnlyAndReadsBack) {
  Write("; mine\n[COM]\nComName=COM2\n[Source]\nPassword=old\nKind=serial\n");
  SourceSetting s;
  s.Network = true;
  s.Host = QStringLiteral("2001:db8::7");
  s.Port = 3495;
  s.User = QStringLiteral("monuser");
  s.Recent = {QStringLiteral("[2001:db8::7]:3495"), QStringLiteral("a:3493")};
  s.PollSeconds = 7;
  QString reason;
  ASSERT_TRUE(SaveSourceSetting(s, path_, &reason)) << reason.toStdString();
  const QByteArray text = Contents();
  EXPECT_TRUE(text.startsWith("; mine\n[COM]\nComName=COM2\n[Source]\n")) << text.constData();
  EXPECT_TRUE(text.contains("Kind=network\n")) << text.constData();
  // The IPv6 host is written bracketed so that the saved Server parses back to the same host and
  // port.
  EXPECT_TRUE(text.contains("Server=[2001:db8::7]:3495\n")) << text.constData();
  EXPECT_TRUE(text.contains("Recent=[2001:db8::7]:3495,a:3493\n")) << text.constData();
  EXPECT_EQ(text.count("Password"), 1);  // a hand-written line stays, nothing is added
  QStringList problems;
  // Equality over the whole struct shows every saved field, Recent and PollSeconds included, reads
  // back unchanged.
  EXPECT_EQ(ReadSourceSetting(path_, false, &problems), s);
  EXPECT_TRUE(problems.isEmpty());
}

TEST_F(SourceFileTest, UnwritableFileSaysWhy) {
  QFile::remove(path_);
  // A directory at the file's path makes both writing and reading fail.
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("UpsIni.ini")));  // a directory
  QString reason;
  EXPECT_FALSE(SaveSourceSetting(SourceSetting{}, path_, &reason));
  EXPECT_FALSE(reason.isEmpty());
  QStringList problems;
  // Reading what cannot be read still gives the serial setting, with one problem naming the serial
  // port.
  EXPECT_FALSE(ReadSourceSetting(path_, false, &problems).Network);
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].contains(QStringLiteral("serial port")));
}

// While both sides use the serial port, server and user edits do not count. Switching kind counts
// both ways, and on the network any of host, port, user or poll time counts. Recent never does.
TEST(SourceChangedTest, OnlyWhatTheRunningWindowUsesCounts) {
  SourceSetting serial;
  serial.Host = QStringLiteral("a");
  SourceSetting otherServerKept = serial;
  otherServerKept.Host = QStringLiteral("b");
  otherServerKept.User = QStringLiteral("u");
  EXPECT_FALSE(SourceChanged(serial, otherServerKept));  // still the serial port

  SourceSetting network = serial;
  network.Network = true;
  EXPECT_TRUE(SourceChanged(serial, network));
  EXPECT_TRUE(SourceChanged(network, serial));
  // The unary plus turns each captureless lambda into a plain function pointer, so the braced list
  // has a single element type.
  for (auto change : {+[](SourceSetting& s) { s.Host = QStringLiteral("b"); },
                      +[](SourceSetting& s) { s.Port = 1; },
                      +[](SourceSetting& s) { s.User = QStringLiteral("u"); },
                      +[](SourceSetting& s) { s.PollSeconds = 9; }}) {
    SourceSetting after = network;
    change(after);
    EXPECT_TRUE(SourceChanged(network, after));
  }
  SourceSetting recentOnly = network;
  recentOnly.Recent << QStringLiteral("x:1");
  EXPECT_FALSE(SourceChanged(network, recentOnly));
}

}  // namespace
}  // namespace tesmo
