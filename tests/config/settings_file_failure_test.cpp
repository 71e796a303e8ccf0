// A settings file that cannot be read or written: the defaults apply, nothing is written
// over what could not be read, and the user is told once per run.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "config/settings_file.h"

namespace tesmo {
namespace {

class RecordingReport final : public SettingsReport {
 public:
  void SettingsFileFailed(const QString& text) override { Failures << text; }
  void SettingReplaced(const QString& text) override { Replaced << text; }
  QStringList Failures;
  QStringList Replaced;
};

QByteArray Contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Runs check as a user whom file permissions bind: directly when this process is not
// root, otherwise in a child that has given up root. Nothing when that cannot be done.
std::optional<bool> AsUnprivileged(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    constexpr uid_t kNobody = 65534;
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 2)
    return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

// Prints what differs, from the child where gtest cannot report.
bool Check(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "failed: %s\n", what);
  return ok;
}

class SettingsFileFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Open to everyone, so that a user other than root may create files beside ours.
    ASSERT_TRUE(QFile::setPermissions(
        dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther |
                        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup));
  }
  void WriteIni(const QByteArray& text, QFileDevice::Permissions permissions) {
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    ASSERT_TRUE(QFile::setPermissions(ini, permissions));
  }

  QTemporaryDir dir;
  QString ini = dir.filePath(QStringLiteral("UpsIni.ini"));
  RecordingReport report;
  Settings settings;
  SettingsFile file{ini, settings, report};
};

constexpr QFileDevice::Permissions kReadOnly =
    QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Read-only: the values are read, the missing keys cannot be added, no writer gets through
// (not even by replacing the file through its writable directory), and it is told once.
TEST_F(SettingsFileFailure, AReadOnlyFileIsReadButNeverWritten) {
  const QByteArray text = "[COM]\nComName=COM3\n[Language]\nSelectLan=1\n";
  WriteIni(text, kReadOnly);
  const std::optional<bool> passed = AsUnprivileged([&] {
    const std::vector<SettingFallback> fallbacks = file.Load();
    bool ok = Check(fallbacks.empty(), "no fallbacks");
    ok &= Check(settings.ComName == QStringLiteral("COM3") && settings.Language, "values read");
    ok &= Check(file.LastError() && file.LastError()->Writing, "write failure");
    ok &= Check(!file.SaveLanguage(), "language refused");
    ok &= Check(!file.SaveSelfTestTime(9), "self-test time refused");
    ok &= Check(!file.SaveSoftwareParameters(), "parameters refused");
    ok &= Check(report.Failures.size() == 1, "told once");
    ok &= Check(
        !report.Failures.isEmpty() &&
            report.Failures[0] == QString::fromUtf8("无法写入设置文件 %1: %2")
                                      .arg(ini, QString::fromLocal8Bit(std::strerror(EACCES))),
        "told in Chinese, with the reason");
    ok &= Check(Contents(ini) == text, "file unchanged");
    return ok;
  });
  if (!passed) GTEST_SKIP() << "cannot run as a user bound by file permissions";
  EXPECT_TRUE(*passed);
  EXPECT_EQ(Contents(ini), text);
}

TEST_F(SettingsFileFailure, AnUnreadableFileIsNotWrittenOver) {
  const QByteArray text = "[COM]\nComName=COM3\n";
  WriteIni(text, QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther);
  const std::optional<bool> passed = AsUnprivileged([&] {
    file.Load();
    bool ok = Check(settings.ComName == QStringLiteral("COM1"), "defaults");
    ok &= Check(file.LastError() && !file.LastError()->Writing, "read failure");
    ok &= Check(!file.SaveLanguage(), "a writer cannot keep what it cannot read");
    ok &= Check(report.Failures.size() == 1, "told once");
    ok &=
        Check(report.Failures.value(0).startsWith(QStringLiteral("Cannot read the settings file")),
              "told in English");
    return ok;
  });
  if (!passed) GTEST_SKIP() << "cannot run as a user bound by file permissions";
  EXPECT_TRUE(*passed);
  ASSERT_TRUE(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  EXPECT_EQ(Contents(ini), text);
}

TEST_F(SettingsFileFailure, ADirectoryIsToldOnceHoweverOftenItFails) {
  ASSERT_TRUE(QDir().mkdir(ini));
  file.Load();
  EXPECT_EQ(settings.ComName, QStringLiteral("COM1"));
  settings.Language = true;
  EXPECT_FALSE(file.SaveLanguage());
  EXPECT_FALSE(file.SaveSoftwareParameters());
  EXPECT_FALSE(file.SaveSelfTestTime(3));
  ASSERT_EQ(report.Failures.size(), 1);
  EXPECT_EQ(report.Failures[0], QStringLiteral("Cannot read the settings file %1: %2")
                                    .arg(ini, QString::fromLocal8Bit(std::strerror(EISDIR))));
  ASSERT_TRUE(file.LastError());
  EXPECT_TRUE(file.LastError()->Writing);  // the last one was a writer's
  EXPECT_TRUE(report.Replaced.isEmpty());
}

TEST_F(SettingsFileFailure, AFileThatWorksIsNeverTold) {
  file.Load();
  settings.Language = true;
  EXPECT_TRUE(file.SaveLanguage());
  EXPECT_TRUE(file.SaveSoftwareParameters());
  EXPECT_TRUE(file.SaveSelfTestTime(3));
  EXPECT_TRUE(report.Failures.isEmpty());
  EXPECT_FALSE(file.LastError());
}

// Each value replaced by its default is one notice, in the language the file chose.
TEST_F(SettingsFileFailure, ReplacedValuesAreToldInTheFilesLanguage) {
  WriteIni("[Language]\nSelectLan=1\n[COM]\nBaudRate=-9600\n[AboutDormancy]\nTimeAfterBattMode=x\n",
           QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const std::vector<SettingFallback> fallbacks = file.Load();
  ASSERT_EQ(fallbacks.size(), 2u);
  EXPECT_EQ(
      report.Replaced,
      QStringList({QString::fromUtf8("设置文件中 [COM] BaudRate=-9600 超出范围 1 至 2147483647, "
                                     "已改用默认值 2400"),
                   QString::fromUtf8("设置文件中 [AboutDormancy] TimeAfterBattMode=x 不是数字, "
                                     "已改用默认值 5")}));
  EXPECT_TRUE(report.Failures.isEmpty());
  EXPECT_EQ(settings.BaudRate, 2400);
  EXPECT_EQ(settings.TimeAfterBattMode, 5);
}

// A file that is not text this program can read (saved as UTF-16 or UTF-32 by a Windows
// editor, or binary) is told once, read as defaults and never written: no writer appends
// its keys to it. Text in a local code page (GBK comments) and the DOS end mark still load.
TEST_F(SettingsFileFailure, AFileThatIsNotTextIsToldOnceAndNeverWritten) {
  const auto utf16 = [](const char* text, bool bigEndian, bool mark) {
    QByteArray out;
    if (mark) out += bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const char* p = text; *p; ++p) {
      if (bigEndian) out += '\0';
      out += *p;
      if (!bigEndian) out += '\0';
    }
    return out;
  };
  const char* const kText = "[COM]\r\nComName=/dev/ttyUSB0\r\n[Language]\r\nSelectLan=1\r\n";
  struct Case {
    const char* Name;
    QByteArray Bytes;
    const char* Reason;  // empty: the file is read as text
  };
  const Case cases[] = {
      {"UTF-16 little-endian with its mark", utf16(kText, false, true), "(UTF-16)"},
      {"UTF-16 big-endian with its mark", utf16(kText, true, true), "(UTF-16)"},
      {"UTF-16 without a mark", utf16(kText, false, false), "(UTF-16)"},
      {"UTF-32", QByteArray("\xFF\xFE\0\0[\0\0\0", 8), "(UTF-32)"},
      {"binary",
       QByteArray("\x7F"
                  "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                  20),
       "binary data"},
      {"control characters", QByteArray("[COM]\nComName=\x01\x02\x03\x04\n"), "binary data"},
      {"GBK comment", QByteArray("; \xC9\xE8\xD6\xC3\r\n[COM]\r\nComName=/dev/ttyUSB0\r\n"), ""},
      {"DOS end mark", QByteArray("[COM]\r\nComName=/dev/ttyUSB0\r\n\x1A"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool text = *c.Reason == '\0';
    RecordingReport told;
    Settings loaded;
    SettingsFile settingsFile(ini, loaded, told);
    WriteIni(c.Bytes, kReadOnly | QFileDevice::WriteOwner);
    settingsFile.Load();
    if (text) {
      EXPECT_TRUE(told.Failures.isEmpty()) << told.Failures.join(QLatin1Char('|')).toStdString();
      EXPECT_EQ(loaded.ComName, QStringLiteral("/dev/ttyUSB0"));
      EXPECT_TRUE(Contents(ini).startsWith(c.Bytes.left(c.Bytes.indexOf('\x1A'))));
      continue;
    }
    EXPECT_EQ(loaded.ComName, QStringLiteral("COM1"));  // the defaults, as for any unreadable file
    loaded.Language = true;
    EXPECT_FALSE(settingsFile.SaveLanguage());
    EXPECT_FALSE(settingsFile.SaveSoftwareParameters());
    settingsFile.Load();
    EXPECT_EQ(Contents(ini), c.Bytes);
    ASSERT_EQ(told.Failures.size(), 1);
    EXPECT_TRUE(told.Failures[0].startsWith(QStringLiteral("Cannot read the settings file ") + ini +
                                            QStringLiteral(": not a text file")))
        << told.Failures[0].toStdString();
    EXPECT_TRUE(told.Failures[0].contains(QLatin1String(c.Reason)))
        << told.Failures[0].toStdString();
  }
}

}  // namespace
}  // namespace tesmo
