// The [Network] section: defaults per program, reading, writing back, and what a bad value
// becomes.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "net/net_settings.h"

namespace tesmo {
namespace {

// Fixture giving each test its own temporary directory and a settings file path inside it; the
// file does not exist until WriteIni writes it.
class NetSettingsTest : public ::testing::Test {
 protected:
  // Replaces the whole file with text. The ASSERT inside this void helper ends only the helper,
  // not the calling test, and the file is closed when f goes out of scope.
  void WriteIni(const QByteArray& text) {
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
  QTemporaryDir dir;
  // ini is initialised after dir because members are built in declaration order, so dir.filePath
  // already has a directory to use.
  QString ini = dir.filePath(QStringLiteral("UpsIni.ini"));
};

// The two hosts differ only in Listen: the service default listens on loopback port 3493, while
// the desktop default is empty, which the server treats as not listening at all.
TEST_F(NetSettingsTest, ServiceListensOnLoopbackDesktopNotAtAll) {
  const NetworkSettings service = DefaultNetworkSettings(NetworkHost::Service);
  const NetworkSettings desktop = DefaultNetworkSettings(NetworkHost::Desktop);
  EXPECT_EQ(service.Listen, QStringLiteral("127.0.0.1:3493"));
  EXPECT_EQ(desktop.Listen, QString());
  for (const NetworkSettings* s : {&service, &desktop}) {
    // UpsNames is indexed by unit number: unit 1 gets the bare name and each other unit has its
    // number appended, as ups4 for unit 4.
    EXPECT_EQ(s->UpsNames[1], QStringLiteral("ups"));
    EXPECT_EQ(s->UpsNames[4], QStringLiteral("ups4"));
    EXPECT_EQ(s->UsersFile, QStringLiteral("upsd.users"));
    EXPECT_EQ(s->MaxAge, 15);
    EXPECT_EQ(s->HostSync, 15);
    EXPECT_TRUE(s->LowBatteryOnPreAlarm);
  }
}

TEST_F(NetSettingsTest, MissingFileGivesDefaultsAndCountsTheMissingKeys) {
  int missing = 0;
  QList<QString> problems;
  // With the Service host, a missing file yields the loopback Listen default. Every key of the
  // section counts as missing, twelve in all by this test, and a missing file is no problem worth
  // a message.
  const NetworkSettings s =
      LoadNetworkSettings(ini, NetworkHost::Service, &problems, false, &missing);
  EXPECT_EQ(s.Listen, QStringLiteral("127.0.0.1:3493"));
  EXPECT_EQ(missing, 12);
  EXPECT_TRUE(problems.isEmpty());
}

TEST_F(NetSettingsTest, SavedSectionReadsBackAndLeavesOtherSectionsAlone) {
  // Text outside [Network], including a comment line, must survive the save unchanged at the start
  // of the file, as checked after the reload.
  WriteIni("; the port of the UPS room\n[COM]\nComName=COM2\n");
  NetworkSettings s = DefaultNetworkSettings(NetworkHost::Desktop);
  s.Listen = QStringLiteral("127.0.0.1:3493, [::1]:3493");
  s.UpsNames[2] = QStringLiteral("rack-b");
  s.UsersFile = QStringLiteral("/etc/tesmo/upsd.users");
  s.MaxAge = 30;
  s.HostSync = 60;
  s.MaxClients = 200;
  s.LowBatteryOnPreAlarm = false;
  s.DeviceMfr = QStringLiteral("Example Power");
  ASSERT_TRUE(SaveNetworkSettings(s, ini));
  int missing = -1;
  const NetworkSettings back =
      LoadNetworkSettings(ini, NetworkHost::Service, nullptr, false, &missing);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(back.Listen, s.Listen);
  EXPECT_EQ(back.UpsNames, s.UpsNames);
  EXPECT_EQ(back.UsersFile, s.UsersFile);
  EXPECT_EQ(back.MaxAge, 30);
  EXPECT_EQ(back.HostSync, 60);
  EXPECT_EQ(back.MaxClients, 200);
  EXPECT_FALSE(back.LowBatteryOnPreAlarm);
  EXPECT_EQ(back.DeviceMfr, s.DeviceMfr);
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.startsWith("; the port of the UPS room\n[COM]\nComName=COM2\n"))
      << text.toStdString();
}

TEST_F(NetSettingsTest, AnUnquotedListIsOneValueAsWritten) {
  // Without quotes, the comma and blank stay inside the one Listen value instead of splitting it.
  WriteIni("[Network]\nListen=127.0.0.1:3493, 192.168.1.5:3493\n");
  EXPECT_EQ(LoadNetworkSettings(ini, NetworkHost::Desktop).Listen,
            QStringLiteral("127.0.0.1:3493, 192.168.1.5:3493"));
}

TEST_F(NetSettingsTest, BadValuesKeepTheirDefaultsWithAMessage) {
  WriteIni(
      "[Network]\nListen=localhost:99999\nUpsName1=my ups\nUpsName2=ups\nUpsName3=UPS\n"
      "MaxAge=0\nHostSync=abc\nLowBatteryOnPreAlarm=yes\nMaxClients=3\n");
  QList<QString> problems;
  // Each bad value keeps its default and adds one message. The messages follow the order of the
  // section's keys, not of the file's lines: MaxClients is written after LowBatteryOnPreAlarm but
  // reported before it.
  const NetworkSettings s = LoadNetworkSettings(ini, NetworkHost::Service, &problems);
  EXPECT_EQ(s.Listen, QStringLiteral("127.0.0.1:3493"));
  EXPECT_EQ(s.UpsNames[1], QStringLiteral("ups"));   // "my ups" has a blank
  EXPECT_EQ(s.UpsNames[2], QStringLiteral("ups2"));  // "ups" is unit 1's
  EXPECT_EQ(s.UpsNames[3], QStringLiteral("ups3"));  // names are told apart without case
  // MaxAge=0 is refused just like the non-numeric HostSync=abc, so zero lies outside the accepted
  // range.
  EXPECT_EQ(s.MaxAge, 15);
  EXPECT_EQ(s.HostSync, 15);
  EXPECT_EQ(s.MaxClients, 64);  // fewer than 4 could not keep room for logins
  // "yes" is not taken as a boolean; the message shows the kept default as 1.
  EXPECT_TRUE(s.LowBatteryOnPreAlarm);
  EXPECT_EQ(problems,
            (QList<QString>{
                QStringLiteral("[Network] Listen has an invalid address: localhost:99999"),
                QStringLiteral("[Network] UpsName1 is not a valid name, using ups"),
                QStringLiteral("[Network] UpsName2 is not a valid name, using ups2"),
                QStringLiteral("[Network] UpsName3 is not a valid name, using ups3"),
                QStringLiteral("[Network] MaxAge has an invalid value, using 15"),
                QStringLiteral("[Network] HostSync has an invalid value, using 15"),
                QStringLiteral("[Network] MaxClients has an invalid value, using 64"),
                QStringLiteral("[Network] LowBatteryOnPreAlarm has an invalid value, using 1"),
            }));
}

// ParseListen returns nullopt for any unusable entry and fills bad with a description; an empty or
// blank-only list gives an empty list, not a failure.
TEST(ParseListen, Addresses) {
  struct Case {
    const char* Text;
    std::optional<QList<ListenAddress>> Expected;
  };
  const QHostAddress v4(QStringLiteral("127.0.0.1"));
  const QHostAddress v6(QStringLiteral("::1"));
  const QHostAddress any(QStringLiteral("0.0.0.0"));
  using L = QList<ListenAddress>;
  const Case cases[] = {
      {"", L{}},
      {" , ", L{}},
      {"127.0.0.1:3493", L{{v4, 3493}}},
      {"127.0.0.1", L{{v4, 3493}}},
      {"localhost:4000", L{{v4, 4000}}},
      {"[::1]:3493, 0.0.0.0:3493", L{{v6, 3493}, {any, 3493}}},
      {"[::1]", L{{v6, 3493}}},
      {"::1", L{{v6, 3493}}},
      {"127.0.0.1:3493,127.0.0.1:3493", L{{v4, 3493}}},
      {"127.0.0.1:0", L{{v4, 0}}},  // a free port chosen by the system
      {"127.0.0.1:65536", std::nullopt},
      {"127.0.0.1:-1", std::nullopt},
      {"127.0.0.1:http", std::nullopt},
      {"nas.local:3493", std::nullopt},  // no name look-up
      {"[::1:3493", std::nullopt},
      {"[::1]3493", std::nullopt},
      {"300.1.1.1", std::nullopt},
  };
  // bad is checked only when parsing fails; what it holds after a success is not tested.
  for (const Case& c : cases) {
    QString bad;
    EXPECT_EQ(ParseListen(QString::fromLatin1(c.Text), &bad), c.Expected) << c.Text;
    if (!c.Expected) {
      EXPECT_FALSE(bad.isEmpty()) << c.Text;
    }
  }
}

// A relative UsersFile is resolved against the settings file's directory with .. collapsed, so
// /etc/tesmo plus ../nut/upsd.users gives /etc/nut/upsd.users, while an absolute path is kept as
// it is. A default NetworkSettings already names upsd.users.
TEST(ResolveUsersFile, RelativeToTheSettingsFile) {
  NetworkSettings s;
  EXPECT_EQ(ResolveUsersFile(s, QStringLiteral("/etc/tesmo/UpsIni.ini")),
            QStringLiteral("/etc/tesmo/upsd.users"));
  s.UsersFile = QStringLiteral("../nut/upsd.users");
  EXPECT_EQ(ResolveUsersFile(s, QStringLiteral("/etc/tesmo/UpsIni.ini")),
            QStringLiteral("/etc/nut/upsd.users"));
  s.UsersFile = QStringLiteral("/srv/users");
  EXPECT_EQ(ResolveUsersFile(s, QStringLiteral("/etc/tesmo/UpsIni.ini")),
            QStringLiteral("/srv/users"));
}

}  // namespace
}  // namespace tesmo
