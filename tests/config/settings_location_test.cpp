/*
 * Checks where the settings file and the Record log directory are placed. They go beside the
 * executable when that directory accepts new files, and otherwise into a per-user directory that
 * is then created. Every directory path ends with a slash.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "config/settings_location.h"
#include "env_guard.h"

namespace tesmo {
namespace {

TEST(SettingsLocationTest, WritableExecutableDirectoryHoldsTheFileAndTheRecords) {
  QTemporaryDir exe;
  QTemporaryDir user;
  // The user directory does not exist yet, and it must stay absent when the executable's own
  // directory is chosen.
  const SettingsPaths p = ChooseSettingsPaths(exe.path(), user.path() + QStringLiteral("/tesmo"));
  EXPECT_EQ(p.Directory, exe.path() + QLatin1Char('/'));
  EXPECT_EQ(p.IniFile, exe.path() + QStringLiteral("/UpsIni.ini"));
  EXPECT_EQ(p.LogDirectory, exe.path() + QStringLiteral("/Record/"));
  EXPECT_FALSE(QDir(user.path() + QStringLiteral("/tesmo")).exists());
  EXPECT_EQ(QDir(exe.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());  // the write probe leaves nothing behind
}

TEST(SettingsLocationTest, ReadOnlyExecutableDirectoryFallsBackToTheUserDirectory) {
  // /proc refuses new files even to root, unlike a directory with its write bits cleared.
  QTemporaryDir user;
  const QString userDir = user.path() + QStringLiteral("/config/tesmo");
  // This precondition makes the fallback path run.
  ASSERT_FALSE(IsDirectoryWritable(QStringLiteral("/proc")));
  const SettingsPaths p = ChooseSettingsPaths(QStringLiteral("/proc"), userDir);
  EXPECT_EQ(p.Directory, userDir + QLatin1Char('/'));
  EXPECT_EQ(p.IniFile, userDir + QStringLiteral("/UpsIni.ini"));
  EXPECT_EQ(p.LogDirectory, userDir + QStringLiteral("/Record/"));
  EXPECT_TRUE(QDir(userDir).exists());
  EXPECT_TRUE(IsDirectoryWritable(userDir));
}

TEST(SettingsLocationTest, MissingExecutableDirectoryCountsAsNotWritable) {
  QTemporaryDir tmp;
  // Probing a missing directory must report it as not writable and must not create it.
  EXPECT_FALSE(IsDirectoryWritable(tmp.path() + QStringLiteral("/absent")));
  EXPECT_FALSE(QDir(tmp.path() + QStringLiteral("/absent")).exists());
}

TEST(SettingsLocationTest, UserDirectoryFollowsXdgConfigHome) {
  QTemporaryDir home;
  test::EnvGuard xdg("XDG_CONFIG_HOME", home.path() + QStringLiteral("/cfg"));
  // The per-user directory is tesmo under XDG_CONFIG_HOME, with a trailing slash.
  EXPECT_EQ(UserSettingsDirectory(), home.path() + QStringLiteral("/cfg/tesmo/"));
}

}  // namespace
}  // namespace tesmo
