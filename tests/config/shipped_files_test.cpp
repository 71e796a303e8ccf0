/*
 * Checks where the demo data file is looked for, and that the packaged service settings load
 * without any change. DemoFilePath prefers Demo.txt beside the executable, then the data directory
 * reached from it through kDataDirectoryFromExecutable. When neither holds the file, it names the
 * installed path if that directory exists, and otherwise the path beside the executable.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "config/settings.h"
#include "config/settings_file.h"
#include "config/shipped_files.h"

namespace tesmo {
namespace {

// An install tree: <root>/bin for the executable, the data directory where the build says.
class DemoFilePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    Bin = root_.path() + QStringLiteral("/bin");
    // cleanPath resolves the relative part, so Data holds no .. segment, matching the later check
    // that the returned path holds none.
    Data =
        QDir::cleanPath(Bin + QLatin1Char('/') + QString::fromUtf8(kDataDirectoryFromExecutable));
    ASSERT_TRUE(QDir().mkpath(Bin));
    ASSERT_TRUE(QDir().mkpath(Data));
  }

  static void Touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  }

  QTemporaryDir root_;
  QString Bin;
  QString Data;
};

TEST_F(DemoFilePathTest, BesideTheExecutableFirstThenTheInstalledDataDirectory) {
  enum class Place { Nowhere, Beside, Data, Both, DirectoryBeside };
  struct Case {
    const char* Name;
    Place Where;
    bool ExpectBeside;
  };
  constexpr Case cases[] = {
      {"build tree: only beside", Place::Beside, true},
      {"installed: only in the data directory", Place::Data, false},
      {"both: the copy beside wins", Place::Both, true},
      {"missing everywhere: the installed place, for the demo to report", Place::Nowhere, false},
      {"a folder named Demo.txt beside is not the file", Place::DirectoryBeside, false},
  };
  // Run from its build folder, with no data folder: the message names the place beside it.
  ASSERT_TRUE(QDir(Data).removeRecursively());
  ASSERT_TRUE(QDir().mkpath(Bin));
  EXPECT_EQ(DemoFilePath(Bin), Bin + QStringLiteral("/Demo.txt"));

  // Both directories are recreated empty for every case, so no file from an earlier case remains.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QDir(Bin).removeRecursively();
    QDir(Data).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(Bin));
    ASSERT_TRUE(QDir().mkpath(Data));
    if (c.Where == Place::Beside || c.Where == Place::Both) {
      Touch(Bin + QStringLiteral("/Demo.txt"));
    }
    if (c.Where == Place::Data || c.Where == Place::Both) {
      Touch(Data + QStringLiteral("/Demo.txt"));
    }
    // A directory called Demo.txt must not count as the file.
    if (c.Where == Place::DirectoryBeside) {
      ASSERT_TRUE(QDir().mkpath(Bin + QStringLiteral("/Demo.txt")));
    }

    const QString path = DemoFilePath(Bin);
    EXPECT_EQ(path, (c.ExpectBeside ? Bin : Data) + QStringLiteral("/Demo.txt"));
    EXPECT_FALSE(path.contains(QStringLiteral(".."))) << path.toStdString();
  }
}

// The service reads /etc/tesmod/UpsIni.ini but may not write it: a key missing there would be
// written back at every start and fail with a message.
TEST(ShippedServiceSettings, HoldEveryKeySoThatNothingIsWrittenBack) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("UpsIni.ini"));
  // Works on a copy, so any write-back would change only the temporary file. The test then
  // requires no fallbacks and the bytes unchanged.
  ASSERT_TRUE(QFile::copy(QStringLiteral(TESMO_SOURCE_DIR "/packaging/tesmod.ini"), path));
  QFile shipped(path);
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
  const QByteArray before = shipped.readAll();
  shipped.close();

  Settings settings;
  const SettingsLoadResult result = LoadSettings(settings, path);
  EXPECT_TRUE(result.Fallbacks.empty());
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
  EXPECT_EQ(shipped.readAll(), before);
}

}  // namespace
}  // namespace tesmo
