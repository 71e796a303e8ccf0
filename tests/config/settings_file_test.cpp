#include <functional>
#include <map>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "config/settings_file.h"

namespace tesmo {
namespace {

using IniMap = std::map<QString, std::map<QString, QString>>;

// The file as it lies on disk: section -> key -> value text.
IniMap ReadIni(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  IniMap m;
  QString section;
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      section = line.mid(1, line.size() - 2);
    } else if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0) {
      m[section][line.left(eq)] = line.mid(eq + 1);
    }
  }
  return m;
}

void WriteFile(const QString& path, const char* text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

// Every field of Settings as text, so two records compare field by field.
QStringList Fields(const Settings& s) {
  return {s.ComName,
          QString::number(s.BaudRate),
          QString::number(s.InterfaceSelect),
          QString::number(s.SelfStartUp),
          QString::number(s.Language),
          QString::number(s.SelfTestTime),
          QString::number(s.bNeedDormancy),
          QString::number(s.TimeAfterBattMode),
          QString::number(s.TimeAfterBattVLow, 'g', 17),
          QString::number(s.TrayIcon),
          QString::number(s.DesktopNotifications),
          s.LogDirectory};
}

const IniMap kDefaultFile = {
    {QStringLiteral("COM"),
     {{QStringLiteral("ComName"), QStringLiteral("COM1")},
      {QStringLiteral("BaudRate"), QStringLiteral("2400")},
      {QStringLiteral("InterfaceSelect"), QStringLiteral("0")}}},
    {QStringLiteral("Soft"), {{QStringLiteral("SelfStartUp"), QStringLiteral("0")}}},
    {QStringLiteral("Language"), {{QStringLiteral("SelectLan"), QStringLiteral("0")}}},
    {QStringLiteral("UPS"), {{QStringLiteral("SelfTestTime"), QStringLiteral("5")}}},
    {QStringLiteral("AboutDormancy"),
     {{QStringLiteral("bNeedDormancy"), QStringLiteral("0")},
      {QStringLiteral("TimeAfterBattMode"), QStringLiteral("5")},
      {QStringLiteral("TimeAfterBattVLow"), QStringLiteral("5")}}},
    {QStringLiteral("Notify"),
     {{QStringLiteral("TrayIcon"), QStringLiteral("1")},
      {QStringLiteral("DesktopNotifications"), QStringLiteral("1")}}},
};

class SettingsFileTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString ini = dir.filePath(QStringLiteral("UpsIni.ini"));
};

TEST_F(SettingsFileTest, FirstStartWritesEveryKeyWithItsDefault) {
  ASSERT_FALSE(QFile::exists(ini));
  Settings s;
  s.ComName = QStringLiteral("stale");  // proves the field is read, not just left alone
  s.BaudRate = 1;
  ASSERT_TRUE(LoadSettings(s, ini));
  EXPECT_EQ(ReadIni(ini), kDefaultFile);
  EXPECT_EQ(Fields(s), Fields(Settings{}));  // English, COM1, 2400 baud
}

TEST_F(SettingsFileTest, FileWithOnlyThePortKeepsItAndGainsTheOtherEight) {
  WriteFile(ini, "[COM]\nComName=COM3\n");
  Settings s;
  ASSERT_TRUE(LoadSettings(s, ini));
  EXPECT_EQ(s.ComName, QStringLiteral("COM3"));
  IniMap expected = kDefaultFile;
  expected[QStringLiteral("COM")][QStringLiteral("ComName")] = QStringLiteral("COM3");
  EXPECT_EQ(ReadIni(ini), expected);
}

TEST_F(SettingsFileTest, ValuesAreTakenAsTheyAre) {
  struct Case {
    const char* file;
    std::function<void(Settings&)> expect;
  };
  const Case cases[] = {
      {"[COM]\nComName=/dev/ttyUSB7\n",
       [](Settings& s) { s.ComName = QStringLiteral("/dev/ttyUSB7"); }},
      {"[COM]\nBaudRate=43000\n", [](Settings& s) { s.BaudRate = 43000; }},
      {"[COM]\nBaudRate=12345\n", [](Settings& s) { s.BaudRate = 12345; }},
      {"[COM]\nInterfaceSelect=2\n", [](Settings& s) { s.InterfaceSelect = 2; }},
      {"[Soft]\nSelfStartUp=1\n", [](Settings& s) { s.SelfStartUp = true; }},
      {"[Language]\nSelectLan=-1\n", [](Settings& s) { s.Language = true; }},
      {"[Language]\nSelectLan=7\n", [](Settings& s) { s.Language = true; }},
      {"[UPS]\nSelfTestTime=999\n", [](Settings& s) { s.SelfTestTime = 999; }},
      {"[AboutDormancy]\nbNeedDormancy=1\n", [](Settings& s) { s.bNeedDormancy = true; }},
      {"[AboutDormancy]\nTimeAfterBattMode=500\n", [](Settings& s) { s.TimeAfterBattMode = 500; }},
      {"[AboutDormancy]\nTimeAfterBattMode=0\n", [](Settings& s) { s.TimeAfterBattMode = 0; }},
      {"[AboutDormancy]\nTimeAfterBattVLow=2.5\n", [](Settings& s) { s.TimeAfterBattVLow = 2.5; }},
      {"[AboutDormancy]\nTimeAfterBattVLow=99.75\n",
       [](Settings& s) { s.TimeAfterBattVLow = 99.75; }},
      {"[Notify]\nTrayIcon=0\n", [](Settings& s) { s.TrayIcon = false; }},
      {"[Notify]\nDesktopNotifications=0\n", [](Settings& s) { s.DesktopNotifications = false; }},
      // Not a number at all: the default, and the text stays in the file untouched.
      {"[COM]\nBaudRate=fast\n", [](Settings&) {}},
      {"[AboutDormancy]\nTimeAfterBattVLow=soon\n", [](Settings&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(ini, c.file);
    const IniMap before = ReadIni(ini);
    Settings s;
    ASSERT_TRUE(LoadSettings(s, ini));
    Settings expected;
    c.expect(expected);
    EXPECT_EQ(Fields(s), Fields(expected));
    const IniMap after = ReadIni(ini);
    for (const auto& [section, keys] : before) {
      for (const auto& [key, value] : keys)
        EXPECT_EQ(after.at(section).at(key), value) << key.toStdString();
    }
  }
}

TEST_F(SettingsFileTest, EachWriterWritesOnlyItsOwnKeys) {
  Settings loaded;
  ASSERT_TRUE(LoadSettings(loaded, ini));
  ASSERT_TRUE(SaveLanguage(true, ini));
  ASSERT_TRUE(SaveSelfTestTime(999, ini));

  Settings s;  // the dialog's copy: its language and self-test time are stale on purpose
  s.ComName = QStringLiteral("/dev/ttyUSB0");
  s.BaudRate = 9600;
  s.InterfaceSelect = 1;
  s.SelfStartUp = true;
  s.bNeedDormancy = true;
  s.TimeAfterBattMode = 12;
  s.TimeAfterBattVLow = 2.5;
  ASSERT_TRUE(SaveSoftwareParameters(s, ini));

  const IniMap expected = {
      {QStringLiteral("COM"),
       {{QStringLiteral("ComName"), QStringLiteral("/dev/ttyUSB0")},
        {QStringLiteral("BaudRate"), QStringLiteral("9600")},
        {QStringLiteral("InterfaceSelect"), QStringLiteral("1")}}},
      {QStringLiteral("Soft"), {{QStringLiteral("SelfStartUp"), QStringLiteral("1")}}},
      {QStringLiteral("Language"), {{QStringLiteral("SelectLan"), QStringLiteral("1")}}},
      {QStringLiteral("UPS"), {{QStringLiteral("SelfTestTime"), QStringLiteral("999")}}},
      {QStringLiteral("AboutDormancy"),
       {{QStringLiteral("bNeedDormancy"), QStringLiteral("1")},
        {QStringLiteral("TimeAfterBattMode"), QStringLiteral("12")},
        {QStringLiteral("TimeAfterBattVLow"), QStringLiteral("2.5")}}},
      {QStringLiteral("Notify"),
       {{QStringLiteral("TrayIcon"), QStringLiteral("1")},
        {QStringLiteral("DesktopNotifications"), QStringLiteral("1")}}},
  };
  EXPECT_EQ(ReadIni(ini), expected);

  Settings reloaded;
  ASSERT_TRUE(LoadSettings(reloaded, ini));
  Settings want = s;
  want.Language = true;
  want.SelfTestTime = 999;
  EXPECT_EQ(Fields(reloaded), Fields(want));
}

TEST_F(SettingsFileTest, DoubleIsWrittenInItsShortestForm) {
  for (const auto& [value, text] :
       {std::pair{5.0, "5"}, std::pair{2.5, "2.5"}, std::pair{0.1, "0.1"}, std::pair{30.0, "30"},
        std::pair{0.0, "0"}}) {
    Settings s;
    s.TimeAfterBattVLow = value;
    ASSERT_TRUE(SaveSoftwareParameters(s, ini));
    EXPECT_EQ(ReadIni(ini)[QStringLiteral("AboutDormancy")][QStringLiteral("TimeAfterBattVLow")],
              QLatin1String(text));
    Settings back;
    ASSERT_TRUE(LoadSettings(back, ini));
    EXPECT_EQ(back.TimeAfterBattVLow, value);
  }
}

TEST_F(SettingsFileTest, AFileThatCannotBeWrittenIsReportedAndDefaultsStillApply) {
  const QString nowhere = QStringLiteral("/proc/tesmo-no-such-dir/UpsIni.ini");
  Settings s;
  s.BaudRate = 1;
  EXPECT_FALSE(LoadSettings(s, nowhere));
  EXPECT_EQ(Fields(s), Fields(Settings{}));
  EXPECT_FALSE(SaveSoftwareParameters(s, nowhere));
  EXPECT_FALSE(SaveLanguage(true, nowhere));
  EXPECT_FALSE(SaveSelfTestTime(7, nowhere));
}

}  // namespace
}  // namespace tesmo
