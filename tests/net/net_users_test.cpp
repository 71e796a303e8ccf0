// The users file: its syntax, the rights each line gives, and the files that are refused.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "net/net_users.h"

namespace tesmo {
namespace {

// Sample file: blanks before a field and # comments are allowed, and a quoted # stays in the
// password. Repeated actions and instcmds lines add up, and by the cases below, upsmon accepts
// slave and master as well as primary.
constexpr char kUsers[] = R"(# accounts of the monitor
[admin]
  password = "se#cret"       # a quoted # is part of the password
  actions = SET
  actions = fsd
  instcmds = ALL

[tester]
  password=t3st
  instcmds = test.battery.start, TEST.battery.stop
  instcmds = load.on

[mon]
  password = monpass
  upsmon slave

[boss]
  password = bosspass
  upsmon master

[nopass]
  upsmon primary
)";

TEST(NetUsers, RightsOfEachAccount) {
  QList<QString> problems;
  const NetUsers users = NetUsers::Parse(kUsers, &problems);
  // There are four accounts because nopass is dropped for lacking a password and reported once.
  EXPECT_EQ(users.Accounts().size(), 4u);
  EXPECT_EQ(problems,
            QList<QString>{QStringLiteral("account nopass has no password and is ignored")});

  struct Case {
    const char* Name;
    const char* Password;
    NetRight Right;
    const char* Command;
    bool Allowed;
  };
  // admin has no upsmon line, so it gets no Login or Primary. Passwords must match exactly, and a
  // trailing blank fails. Account names are case-sensitive but command names are not, as
  // TEST.BATTERY.STOP shows. upsmon slave gives Login only, while master also gives Primary and
  // Fsd without any actions line.
  const Case cases[] = {
      {"admin", "se#cret", NetRight::InstantCommand, "load.off", true},
      {"admin", "se#cret", NetRight::Fsd, "", true},
      {"admin", "se#cret", NetRight::Set, "", true},
      {"admin", "se#cret", NetRight::Login, "", false},  // not a upsmon account
      {"admin", "se#cret", NetRight::Primary, "", false},
      {"admin", "se", NetRight::InstantCommand, "load.off", false},
      {"admin", "se#cret ", NetRight::InstantCommand, "load.off", false},
      {"Admin", "se#cret", NetRight::InstantCommand, "load.off", false},  // names are exact
      {"tester", "t3st", NetRight::InstantCommand, "test.battery.start", true},
      {"tester", "t3st", NetRight::InstantCommand, "test.battery.stop", true},
      {"tester", "t3st", NetRight::InstantCommand, "TEST.BATTERY.STOP", true},
      {"tester", "t3st", NetRight::InstantCommand, "load.on", true},
      {"tester", "t3st", NetRight::InstantCommand, "load.off", false},
      {"tester", "t3st", NetRight::Fsd, "", false},
      {"mon", "monpass", NetRight::Login, "", true},
      {"mon", "monpass", NetRight::Primary, "", false},
      {"mon", "monpass", NetRight::Fsd, "", false},
      {"mon", "monpass", NetRight::InstantCommand, "load.on", false},
      {"boss", "bosspass", NetRight::Login, "", true},
      {"boss", "bosspass", NetRight::Primary, "", true},
      {"boss", "bosspass", NetRight::Fsd, "", true},
      {"boss", "wrong", NetRight::Login, "", false},
      {"nopass", "", NetRight::Login, "", false},
      {"nobody", "x", NetRight::Login, "", false},
      {"", "", NetRight::Login, "", false},
  };
  // Command is empty for rights that name no command.
  for (const Case& c : cases)
    EXPECT_EQ(users.Allows(c.Name, c.Password, c.Right, c.Command), c.Allowed)
        << c.Name << "/" << c.Password << " " << static_cast<int>(c.Right) << " " << c.Command;
}

TEST(NetUsers, LinesItCannotUseAreNamedAndSkipped) {
  QList<QString> problems;
  // Each unusable line is reported with its 1-based line number and skipped, while the rest of the
  // text is still read.
  const NetUsers users = NetUsers::Parse(
      "password = orphan\n"
      "[a]\n"
      "password = \"open\n"
      "password = two words\n"
      "upsmon boss\n"
      "actions = shutdown\n"
      "colour = blue\n"
      "password = ok\n"
      "[a]\n"
      "password = takeover\n"
      "upsmon primary\n"
      "[]\n",
      &problems);
  EXPECT_EQ(problems,
            (QList<QString>{
                QStringLiteral("line 1: password outside an account"),
                QStringLiteral("line 3: a quote is not closed"),
                QStringLiteral(
                    "line 4: the password must be one non-empty word (quote it if it has blanks)"),
                QStringLiteral("line 5: upsmon takes primary or secondary"),
                QStringLiteral("line 6: unknown action shutdown"),
                QStringLiteral("line 7: unknown field colour"),
                QStringLiteral("line 9: account a appears twice; the first one is used"),
                QStringLiteral("line 12: a section needs a name in brackets"),
            }));
  // The second [a] changes nothing: no takeover of the password or the rights.
  ASSERT_EQ(users.Accounts().size(), 1u);
  EXPECT_EQ(users.Accounts().front().Name, "a");
  // UpsmonPrimary stays false because the upsmon primary line belongs to the duplicate [a]
  // section, which is ignored.
  EXPECT_FALSE(users.Accounts().front().UpsmonPrimary);
  // Neither the password nor the rights of the second [a] reach the account that is kept.
  EXPECT_FALSE(users.Allows("a", "takeover", NetRight::Login));
  EXPECT_FALSE(users.Allows("a", "ok", NetRight::Login));
  // No password, no text of it in any message.
  for (const QString& p : problems) EXPECT_FALSE(p.contains(QStringLiteral("takeover")));
}

// Empty text gives no accounts, and with no accounts, every request is refused, even a plausible
// default pair.
TEST(NetUsers, NoFileNoAccounts) {
  const NetUsers users = NetUsers::Parse("");
  EXPECT_TRUE(users.IsEmpty());
  EXPECT_FALSE(users.Allows("admin", "admin", NetRight::InstantCommand, "load.off"));
}

// Write reuses one path, so each case overwrites the file before chmod sets its mode; it uses
// EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that returns a
// value.
class UsersFileTest : public ::testing::Test {
 protected:
  QString Write(const QByteArray& text, mode_t mode) {
    const QString path = dir.filePath(QStringLiteral("upsd.users"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    return path;
  }
  QTemporaryDir dir;
};

TEST_F(UsersFileTest, OnlyAFileNoOneElseCanReadOrChangeIsTaken) {
  struct Case {
    mode_t Mode;
    bool Taken;
  };
  // Any read or write bit for group or others refuses the file, while the owner's own execute bit
  // (0700) does not.
  const Case cases[] = {{0600, true},  {0400, true},  {0700, true},  {0640, false}, {0604, false},
                        {0620, false}, {0602, false}, {0644, false}, {0666, false}};
  for (const Case& c : cases) {
    const QString path = Write("[admin]\npassword = x\ninstcmds = ALL\n", c.Mode);
    const UsersFileResult r = LoadUsersFile(path, false);
    // std::oct prints the failing mode in octal, so 0644 reads as 644.
    EXPECT_EQ(r.Problem == UsersFileProblem::None, c.Taken) << std::oct << c.Mode;
    // A refused file yields no accounts at all, not the accounts it would otherwise hold.
    EXPECT_EQ(r.Users.IsEmpty(), !c.Taken) << std::oct << c.Mode;
    if (!c.Taken) {
      ASSERT_EQ(r.Messages.size(), 1);
      EXPECT_EQ(r.Messages.front(), QStringLiteral("The users file %1 can be read or changed by "
                                                   "other users and was refused (chmod 600 it)")
                                        .arg(path));
    }
  }
  // The message in Chinese.
  const UsersFileResult zh = LoadUsersFile(Write("[a]\npassword = x\n", 0644), true);
  // With the last argument true, the refusal message is given in Chinese, and only its opening
  // words are checked; the 0644 mode is what makes the file refused.
  ASSERT_EQ(zh.Messages.size(), 1);
  EXPECT_TRUE(zh.Messages.front().startsWith(QStringLiteral("用户文件")));
}

// A missing file is no error worth a message: Problem is Missing, and Users and Messages are both
// empty.
TEST_F(UsersFileTest, MissingFileGivesNoAccountsAndNoMessage) {
  const UsersFileResult r = LoadUsersFile(dir.filePath(QStringLiteral("none")), false);
  EXPECT_EQ(r.Problem, UsersFileProblem::Missing);
  EXPECT_TRUE(r.Users.IsEmpty());
  EXPECT_TRUE(r.Messages.isEmpty());
}

// A directory path is refused as NotRegular with one message.
TEST_F(UsersFileTest, ADirectoryIsRefused) {
  const UsersFileResult r = LoadUsersFile(dir.path(), false);
  EXPECT_EQ(r.Problem, UsersFileProblem::NotRegular);
  EXPECT_EQ(r.Messages.size(), 1);
}

TEST_F(UsersFileTest, LineProblemsNameTheFile) {
  const QString path = Write("[a]\npassword = x\nfoo = bar\n", 0600);
  const UsersFileResult r = LoadUsersFile(path, false);
  EXPECT_EQ(r.Problem, UsersFileProblem::None);
  // The parser's line problems are prefixed with the file path and keep their line numbers.
  EXPECT_EQ(
      r.Messages,
      QList<QString>{QStringLiteral("The users file %1: line 3: unknown field foo").arg(path)});
}

}  // namespace
}  // namespace tesmo
