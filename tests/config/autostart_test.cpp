/*
 * Checks the XDG autostart entry: where its directory is found, what the desktop file holds, that
 * switching on never rewrites an existing entry, and that switching off is quiet when there is
 * none. It also checks how an executable path is quoted and escaped for the Exec line.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "config/autostart.h"
#include "env_guard.h"

namespace tesmo {
namespace {

QString ReadText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Members are built in order, so the temporary home exists before both guards point HOME and
// XDG_CONFIG_HOME into it. They are destroyed in reverse, which restores both variables after each
// test.
class AutostartTest : public ::testing::Test {
 protected:
  QTemporaryDir home;
  test::EnvGuard homeVar{"HOME", home.path()};
  test::EnvGuard xdg{"XDG_CONFIG_HOME", home.path() + QStringLiteral("/xdg")};
  QString entry = home.path() + QStringLiteral("/xdg/autostart/Tesmo 1000.desktop");
};

TEST_F(AutostartTest, EntryLivesInTheXdgAutostartDirectoryNamedAfterTheTitle) {
  EXPECT_EQ(AutostartDirectory(), home.path() + QStringLiteral("/xdg/autostart/"));
  ASSERT_TRUE(UpdateAutostartEntry(true, QStringLiteral("/opt/tesmo/tesmo")));
  const QString text = ReadText(entry);
  EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("\nName=Tesmo 1000\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("\nExec=/opt/tesmo/tesmo\n")));
}

TEST_F(AutostartTest, WithoutXdgConfigHomeTheHomeConfigDirectoryIsUsed) {
  // An EnvGuard with no value clears XDG_CONFIG_HOME for this test, so the directory falls back to
  // .config under HOME.
  test::EnvGuard noXdg("XDG_CONFIG_HOME");
  EXPECT_EQ(AutostartDirectory(), home.path() + QStringLiteral("/.config/autostart/"));
  ASSERT_TRUE(UpdateAutostartEntry(true, QStringLiteral("/usr/bin/tesmo")));
  EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/.config/autostart/Tesmo 1000.desktop")));
}

TEST_F(AutostartTest, AnExistingEntryIsLeftAloneWhenSwitchingOn) {
  ASSERT_TRUE(UpdateAutostartEntry(true, QStringLiteral("/home/a/first/tesmo")));
  ASSERT_TRUE(UpdateAutostartEntry(true, QStringLiteral("/home/a/second/tesmo")));
  // The second call succeeds but leaves the first Exec path in place.
  EXPECT_TRUE(ReadText(entry).contains(QStringLiteral("\nExec=/home/a/first/tesmo\n")));
}

TEST_F(AutostartTest, SwitchingOffRemovesTheEntryAndIsQuietWhenThereIsNone) {
  ASSERT_TRUE(UpdateAutostartEntry(true, QStringLiteral("/usr/bin/tesmo")));
  ASSERT_TRUE(QFile::exists(entry));
  EXPECT_TRUE(UpdateAutostartEntry(false, QStringLiteral("/usr/bin/tesmo")));
  EXPECT_FALSE(QFile::exists(entry));
  EXPECT_TRUE(UpdateAutostartEntry(false, QStringLiteral("/usr/bin/tesmo")));
  EXPECT_FALSE(QFile::exists(entry));
}

// The directory cannot be created under /proc, and UpdateAutostartFile reports this by returning
// false.
TEST_F(AutostartTest, ADirectoryThatCannotBeCreatedIsAFailure) {
  EXPECT_FALSE(UpdateAutostartFile(true, QStringLiteral("Tesmo 1000"),
                                   QStringLiteral("/usr/bin/tesmo"),
                                   QStringLiteral("/proc/tesmo-none/autostart")));
}

TEST(DesktopExecArgumentTest, QuotesAndEscapesWhatTheLauncherWouldOtherwiseSplitOrExpand) {
  struct Case {
    const char* path;
    const char* exec;
  };
  // A plain path or non-ASCII letters pass unchanged, and % is only doubled. A blank, apostrophe,
  // double quote, semicolon or newline makes the path quoted. Inside the quotes, each double
  // quote, dollar sign, backquote and backslash gets a backslash before it. The desktop file's
  // string escaping then doubles every backslash and writes a newline as \n.
  for (const Case& c : std::initializer_list<Case>{
           {"/usr/bin/tesmo", "/usr/bin/tesmo"},
           {"/opt/Tesmo 1000/tesmo", "\"/opt/Tesmo 1000/tesmo\""},
           {"/home/o'neil/tesmo", "\"/home/o'neil/tesmo\""},
           {"/tmp/a\"b/tesmo", "\"/tmp/a\\\\\"b/tesmo\""},  // \" then the string escape of '\'
           {"/tmp/$HOME/tesmo", "\"/tmp/\\\\$HOME/tesmo\""},
           {"/tmp/a`b`/tesmo", "\"/tmp/a\\\\`b\\\\`/tesmo\""},
           {"/tmp/a\\b/tesmo", "\"/tmp/a\\\\\\\\b/tesmo\""},  // four backslashes for one
           {"/tmp/100%/tesmo", "/tmp/100%%/tesmo"},
           {"/tmp/a;b/tesmo", "\"/tmp/a;b/tesmo\""},
           {"/tmp/new\nline/tesmo", "\"/tmp/new\\nline/tesmo\""},
           {"/tmp/汉字/tesmo", "/tmp/汉字/tesmo"},
       }) {
    EXPECT_EQ(DesktopExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
  }
}

}  // namespace
}  // namespace tesmo
