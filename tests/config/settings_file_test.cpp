/*
 * Runs LoadSettings and the Save functions against real files in a temporary directory and checks
 * two things: the Settings values they yield and the file text they leave. ReadIni is a small
 * independent reader used to see what lies on disk. Fields flattens a Settings record to text so
 * that two whole records compare in one assertion. The tests cover first start with no file, keys
 * that are missing, kept or out of range, the split of keys between the three writers, the keeping
 * of foreign lines, and paths that cannot be read or written.
 */
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "config/settings_file.h"

namespace tesmo {
namespace {

using IniMap = std::map<QString, std::map<QString, QString>>;

// The file as it lies on disk: section -> key -> value text.
IniMap ReadIni(const QString& path) {
  // Returns an empty map when the file cannot be opened, so a missing file compares equal to an
  // empty IniMap. Each line is trimmed, which also drops the carriage return of a CRLF end. Lines
  // before any header land under the empty section name.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  IniMap m;
  QString section;
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      section = line.mid(1, line.size() - 2);
    } else if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0) {
      // The key is the text before the first '=', with any blank before the '=' kept, and it must
      // be at least one character long. A repeated key in one section keeps only its last value.
      // Example: "TimeAfterBattVLow =2.5" gives the key "TimeAfterBattVLow " and the value "2.5".
      m[section][line.left(eq)] = line.mid(eq + 1);
    }
  }
  return m;
}

// Replaces the whole file with the bytes given and adds no final newline, so a test controls the
// exact text, line ends included.
void WriteFile(const QString& path, const char* text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

// Every field of Settings as text, so two records compare field by field.
QStringList Fields(const Settings& s) {
  // Booleans print as 0 or 1. The double prints with 17 significant digits, which is enough that
  // any two different doubles print differently, so 2.5 and a value one bit away never compare
  // equal here.
  return {s.ComName,
          QString::number(s.BaudRate),
          QString::number(s.InterfaceSelect),
          QString::number(s.SelfStartUp),
          QString::number(s.Language),
          QString::number(s.SelfTestTime),
          QString::number(s.bNeedDormancy),
          QString::number(s.TimeAfterBattMode),
          QString::number(s.TimeAfterBattVLow, 'g', 17),
          QString::number(s.bLostOnBattery),
          s.ShutdownAction,
          s.ShutdownFallback,
          s.BeforeCommand,
          QString::number(s.BeforeSeconds),
          QString::number(s.TrayIcon),
          QString::number(s.DesktopNotifications),
          s.EventCommand,
          QString::number(s.EventCommandTimeout),
          QString::number(s.SelfTestEveryDays),
          QString::number(s.SelfTestHour),
          s.LogDirectory};
}

// The content LoadSettings must write to a file it creates, with every value at its default. An
// empty value such as BeforeCommand compares equal to the empty text ReadIni reads after
// "BeforeCommand=", because QString treats null and empty as equal. Key order and line ends are
// not part of this comparison.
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
      {QStringLiteral("TimeAfterBattVLow"), QStringLiteral("5")},
      {QStringLiteral("bLostOnBattery"), QStringLiteral("1")},
      {QStringLiteral("Action"), QStringLiteral("hibernate")},
      {QStringLiteral("Fallback"), QStringLiteral("poweroff")},
      {QStringLiteral("BeforeCommand"), QString()},
      {QStringLiteral("BeforeSeconds"), QStringLiteral("0")}}},
    {QStringLiteral("Notify"),
     {{QStringLiteral("TrayIcon"), QStringLiteral("1")},
      {QStringLiteral("DesktopNotifications"), QStringLiteral("1")}}},
    {QStringLiteral("Events"),
     {{QStringLiteral("Command"), QString()},
      {QStringLiteral("CommandTimeout"), QStringLiteral("30")}}},
    {QStringLiteral("SelfTest"),
     {{QStringLiteral("EveryDays"), QStringLiteral("0")},
      {QStringLiteral("Hour"), QStringLiteral("10")}}},
};

class SettingsFileTest : public ::testing::Test {
 protected:
  // Declared before ini so it is constructed first. Each test gets a fresh directory, which is
  // removed with its contents when the fixture is destroyed.
  QTemporaryDir dir;
  QString ini = dir.filePath(QStringLiteral("UpsIni.ini"));
};

TEST_F(SettingsFileTest, FirstStartWritesEveryKeyWithItsDefault) {
  // The file must not exist yet, so this test runs the path that creates it.
  ASSERT_FALSE(QFile::exists(ini));
  Settings s;
  s.ComName = QStringLiteral("stale");  // proves the field is read, not just left alone
  s.BaudRate = 1;
  const SettingsLoadResult result = LoadSettings(s, ini);
  EXPECT_FALSE(result.Error);
  EXPECT_TRUE(result.Fallbacks.empty());
  EXPECT_EQ(ReadIni(ini), kDefaultFile);
  EXPECT_EQ(Fields(s), Fields(Settings{}));  // English, COM1, 2400 baud
}

TEST_F(SettingsFileTest, FileWithOnlyThePortKeepsItAndGainsTheOtherEight) {
  // Only ComName exists. Loading must keep its value and add every other key with its default.
  WriteFile(ini, "[COM]\nComName=COM3\n");
  Settings s;
  ASSERT_FALSE(LoadSettings(s, ini).Error);
  EXPECT_EQ(s.ComName, QStringLiteral("COM3"));
  IniMap expected = kDefaultFile;
  expected[QStringLiteral("COM")][QStringLiteral("ComName")] = QStringLiteral("COM3");
  EXPECT_EQ(ReadIni(ini), expected);
}

TEST_F(SettingsFileTest, ValuesInRangeAreTakenAsTheyAre) {
  struct Case {
    const char* file;
    std::function<void(Settings&)> expect;
  };
  // Each file holds only the keys shown, and the lambda applies the same values to a default
  // Settings, so every other field must stay at its default. SelectLan is taken as true for any
  // nonzero number, -1 and 7 alike. A range limit such as BaudRate 2147483647 or TimeAfterBattVLow
  // 30 is itself accepted.
  const Case cases[] = {
      {"[COM]\nComName=/dev/ttyUSB7\n",
       [](Settings& s) { s.ComName = QStringLiteral("/dev/ttyUSB7"); }},
      {"[COM]\nBaudRate=43000\n", [](Settings& s) { s.BaudRate = 43000; }},
      {"[COM]\nBaudRate=12345\n", [](Settings& s) { s.BaudRate = 12345; }},
      {"[COM]\nBaudRate=2147483647\n", [](Settings& s) { s.BaudRate = 2147483647; }},
      {"[COM]\nInterfaceSelect=1\n", [](Settings& s) { s.InterfaceSelect = 1; }},
      {"[Soft]\nSelfStartUp=1\n", [](Settings& s) { s.SelfStartUp = true; }},
      {"[Language]\nSelectLan=-1\n", [](Settings& s) { s.Language = true; }},
      {"[Language]\nSelectLan=7\n", [](Settings& s) { s.Language = true; }},
      {"[UPS]\nSelfTestTime=999\n", [](Settings& s) { s.SelfTestTime = 999; }},
      {"[UPS]\nSelfTestTime=0\n", [](Settings& s) { s.SelfTestTime = 0; }},
      {"[AboutDormancy]\nbNeedDormancy=1\n", [](Settings& s) { s.bNeedDormancy = true; }},
      {"[AboutDormancy]\nTimeAfterBattMode=100\n", [](Settings& s) { s.TimeAfterBattMode = 100; }},
      {"[AboutDormancy]\nTimeAfterBattMode=0\n", [](Settings& s) { s.TimeAfterBattMode = 0; }},
      {"[AboutDormancy]\nTimeAfterBattVLow=2.5\n", [](Settings& s) { s.TimeAfterBattVLow = 2.5; }},
      {"[Notify]\nTrayIcon=0\n", [](Settings& s) { s.TrayIcon = false; }},
      {"[Notify]\nDesktopNotifications=0\n", [](Settings& s) { s.DesktopNotifications = false; }},
      {"[Events]\nCommand=mail -s 'UPS' root\n",
       [](Settings& s) { s.EventCommand = QStringLiteral("mail -s 'UPS' root"); }},
      {"[Events]\nCommandTimeout=3600\n", [](Settings& s) { s.EventCommandTimeout = 3600; }},
      {"[AboutDormancy]\nTimeAfterBattVLow=30\n", [](Settings& s) { s.TimeAfterBattVLow = 30; }},
      {"[AboutDormancy]\nAction=poweroff\n",
       [](Settings& s) { s.ShutdownAction = QStringLiteral("poweroff"); }},
      {"[AboutDormancy]\nAction = suspend-then-hibernate \n",
       [](Settings& s) { s.ShutdownAction = QStringLiteral("suspend-then-hibernate"); }},
      {"[AboutDormancy]\nFallback=none\n",
       [](Settings& s) { s.ShutdownFallback = QStringLiteral("none"); }},
      {"[AboutDormancy]\nBeforeCommand=/usr/local/bin/guests-down --all\nBeforeSeconds=600\n",
       [](Settings& s) {
         s.BeforeCommand = QStringLiteral("/usr/local/bin/guests-down --all");
         s.BeforeSeconds = 600;
       }},
      // Names are compared as an INI reader of Windows does: without case, blanks trimmed.
      {"[com]\n  comname =  COM2  \n", [](Settings& s) { s.ComName = QStringLiteral("COM2"); }},
      // A quoted text is read without its quotes (the old writer quoted leading blanks).
      {"[COM]\nComName=\" COM2\"\n", [](Settings& s) { s.ComName = QStringLiteral(" COM2"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(ini, c.file);
    // Captured before loading so the check below can show that loading may add keys but leaves the
    // text of present ones alone.
    const IniMap before = ReadIni(ini);
    Settings s;
    const SettingsLoadResult result = LoadSettings(s, ini);
    EXPECT_FALSE(result.Error);
    EXPECT_TRUE(result.Fallbacks.empty());
    Settings expected;
    c.expect(expected);
    EXPECT_EQ(Fields(s), Fields(expected));
    const IniMap after = ReadIni(ini);
    // Compares key and value exactly as ReadIni splits them. For "Action = suspend-then-hibernate
    // " this means the key "Action " and the value with its leading blank must both survive the
    // load. A section written as "com" must still exist under that name afterwards, or at() fails
    // the test.
    for (const auto& [section, keys] : before) {
      for (const auto& [key, value] : keys)
        EXPECT_EQ(after.at(section).at(key), value) << key.toStdString();
    }
  }
}

// A value that is no number or lies outside what the dialogs can write gets its default
// and a notice; the file keeps the value, so the user can see and mend it.
TEST_F(SettingsFileTest, UnusableNumbersFallBackToTheirDefaultsAndAreListed) {
  // NotANumber marks text that could not be read as a number, and notAWord marks a value outside
  // the word list of Action or Fallback. A null notice skips the exact-text check for that case.
  struct Case {
    const char* file;
    const char* key;
    bool notANumber;
    const char* notice;  // English
    bool notAWord = false;
  };
  // Digits too large for any integer, such as 99999999999999999999, count as not a number, while
  // 4294967296 is read and then rejected by range. For the double key, nan and 1e300 are out of
  // range, whereas 2.5 for an integer key is not a number. Word values are matched with case, so
  // PowerOff fails even though key names ignore case, and an empty Fallback fails too.
  const Case cases[] = {
      {"[COM]\nBaudRate=fast\n", "BaudRate", true,
       "Settings file: [COM] BaudRate=fast is not a number; the default 2400 is used"},
      {"[COM]\nBaudRate=0\n", "BaudRate", false,
       "Settings file: [COM] BaudRate=0 is outside 1 to 2147483647; the default 2400 is used"},
      {"[COM]\nBaudRate=4294967296\n", "BaudRate", false, nullptr},
      {"[COM]\nInterfaceSelect=2\n", "InterfaceSelect", false,
       "Settings file: [COM] InterfaceSelect=2 is outside 0 to 1; the default 0 is used"},
      {"[COM]\nInterfaceSelect=257\n", "InterfaceSelect", false, nullptr},
      {"[Soft]\nSelfStartUp=yes\n", "SelfStartUp", true, nullptr},
      {"[Language]\nSelectLan=99999999999999999999\n", "SelectLan", true, nullptr},
      {"[UPS]\nSelfTestTime=1000\n", "SelfTestTime", false, nullptr},
      {"[UPS]\nSelfTestTime=-1\n", "SelfTestTime", false, nullptr},
      {"[AboutDormancy]\nTimeAfterBattMode=500\n", "TimeAfterBattMode", false,
       "Settings file: [AboutDormancy] TimeAfterBattMode=500 is outside 0 to 100; the default 5 is "
       "used"},
      {"[AboutDormancy]\nTimeAfterBattMode=-3\n", "TimeAfterBattMode", false, nullptr},
      {"[AboutDormancy]\nTimeAfterBattMode=2.5\n", "TimeAfterBattMode", true, nullptr},
      {"[AboutDormancy]\nTimeAfterBattVLow=99.75\n", "TimeAfterBattVLow", false,
       "Settings file: [AboutDormancy] TimeAfterBattVLow=99.75 is outside 0 to 30; the default 5 "
       "is used"},
      {"[AboutDormancy]\nTimeAfterBattVLow=-0.5\n", "TimeAfterBattVLow", false, nullptr},
      {"[AboutDormancy]\nTimeAfterBattVLow=1e300\n", "TimeAfterBattVLow", false, nullptr},
      {"[AboutDormancy]\nTimeAfterBattVLow=nan\n", "TimeAfterBattVLow", false, nullptr},
      {"[AboutDormancy]\nTimeAfterBattVLow=soon\n", "TimeAfterBattVLow", true, nullptr},
      {"[SelfTest]\nHour=24\n", "Hour", false,
       "Settings file: [SelfTest] Hour=24 is outside 0 to 23; the default 10 is used"},
      {"[Events]\nCommandTimeout=0\n", "CommandTimeout", false,
       "Settings file: [Events] CommandTimeout=0 is outside 1 to 3600; the default 30 is used"},
      {"[AboutDormancy]\nAction=shutdown\n", "Action", false,
       "Settings file: [AboutDormancy] Action=shutdown is not one of hibernate, poweroff, "
       "suspend-then-hibernate; the default hibernate is used",
       true},
      {"[AboutDormancy]\nAction=PowerOff\n", "Action", false, nullptr, true},
      {"[AboutDormancy]\nFallback=reboot\n", "Fallback", false,
       "Settings file: [AboutDormancy] Fallback=reboot is not one of poweroff, none; the default "
       "poweroff is used",
       true},
      {"[AboutDormancy]\nFallback=\n", "Fallback", false, nullptr, true},
      {"[AboutDormancy]\nBeforeSeconds=601\n", "BeforeSeconds", false,
       "Settings file: [AboutDormancy] BeforeSeconds=601 is outside 0 to 600; the default 0 is "
       "used"},
      {"[AboutDormancy]\nBeforeSeconds=-1\n", "BeforeSeconds", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(ini, c.file);
    const IniMap written = ReadIni(ini);
    // Each case file has one section with one key, so the first entries of the map are that
    // section and its value text.
    const QString section = written.begin()->first;
    const QString value = written.begin()->second.begin()->second;
    Settings s;
    const SettingsLoadResult result = LoadSettings(s, ini);
    EXPECT_FALSE(result.Error);
    // The one bad value falls back and every other key is absent and takes its default, so the
    // whole record equals the default.
    EXPECT_EQ(Fields(s), Fields(Settings{}));
    ASSERT_EQ(result.Fallbacks.size(), 1u);
    const SettingFallback& f = result.Fallbacks[0];
    // f.Key indexes kSettingKeys, whose Key member is the name as it appears in the file.
    EXPECT_STREQ(kSettingKeys[f.Key].Key, c.key);
    EXPECT_EQ(f.FileText, value);
    EXPECT_EQ(f.NotANumber, c.notANumber);
    EXPECT_EQ(f.NotAWord, c.notAWord);
    if (c.notice) {
      EXPECT_EQ(SettingFallbackText(f, false), QString::fromUtf8(c.notice));
    }
    // The second argument selects a different text. Only false is checked against the English
    // wording.
    EXPECT_NE(SettingFallbackText(f, true), SettingFallbackText(f, false));
    // The value stays in the file as it was.
    EXPECT_EQ(ReadIni(ini)[section][QLatin1String(c.key)], value);
  }
}

TEST_F(SettingsFileTest, ANoticeShowsAtMostTheStartOfAValue) {
  // One hundred thousand nines after BaudRate give one fallback whose notice must still stay under
  // 200 characters, so the message cannot carry the whole value.
  const std::string huge = "[COM]\nBaudRate=" + std::string(100000, '9') + "\n";
  WriteFile(ini, huge.c_str());
  Settings s;
  const SettingsLoadResult result = LoadSettings(s, ini);
  ASSERT_EQ(result.Fallbacks.size(), 1u);
  EXPECT_LT(SettingFallbackText(result.Fallbacks[0], false).size(), 200);
}

// LoadSettings first creates the file. Then the language and self-test writers store 1 and 999,
// and only after that does the software-parameters writer run, with a copy that still holds the
// defaults for those two.
TEST_F(SettingsFileTest, EachWriterWritesOnlyItsOwnKeys) {
  Settings loaded;
  ASSERT_FALSE(LoadSettings(loaded, ini).Error);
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
  s.bLostOnBattery = false;
  s.ShutdownAction = QStringLiteral("suspend-then-hibernate");
  s.ShutdownFallback = QStringLiteral("none");
  s.BeforeCommand = QStringLiteral("/usr/local/bin/guests-down \"all of them\"");
  s.BeforeSeconds = 300;
  s.EventCommand = QStringLiteral("/usr/local/bin/tesmo-mail 'the admins'");
  s.EventCommandTimeout = 45;
  s.SelfTestEveryDays = 30;
  s.SelfTestHour = 4;
  // Must change only the keys it owns. If it wrote Language or SelfTestTime from its stale copy,
  // SelectLan would return to 0 and SelfTestTime to 5.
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
        {QStringLiteral("TimeAfterBattVLow"), QStringLiteral("2.5")},
        {QStringLiteral("bLostOnBattery"), QStringLiteral("0")},
        {QStringLiteral("Action"), QStringLiteral("suspend-then-hibernate")},
        {QStringLiteral("Fallback"), QStringLiteral("none")},
        {QStringLiteral("BeforeCommand"),
         QStringLiteral("/usr/local/bin/guests-down \"all of them\"")},
        {QStringLiteral("BeforeSeconds"), QStringLiteral("300")}}},
      {QStringLiteral("Notify"),
       {{QStringLiteral("TrayIcon"), QStringLiteral("1")},
        {QStringLiteral("DesktopNotifications"), QStringLiteral("1")}}},
      {QStringLiteral("Events"),
       {{QStringLiteral("Command"), QStringLiteral("/usr/local/bin/tesmo-mail 'the admins'")},
        {QStringLiteral("CommandTimeout"), QStringLiteral("45")}}},
      {QStringLiteral("SelfTest"),
       {{QStringLiteral("EveryDays"), QStringLiteral("30")},
        {QStringLiteral("Hour"), QStringLiteral("4")}}},
  };
  // Quotes and blanks inside command values appear in the file as given, and SelectLan and
  // SelfTestTime keep the values their own writers stored.
  EXPECT_EQ(ReadIni(ini), expected);

  Settings reloaded;
  ASSERT_FALSE(LoadSettings(reloaded, ini).Error);
  // Reloading yields the dialog's values merged with the two stored by the separate writers.
  Settings want = s;
  want.Language = true;
  want.SelfTestTime = 999;
  EXPECT_EQ(Fields(reloaded), Fields(want));
}

TEST_F(SettingsFileTest, DoubleIsWrittenInItsShortestForm) {
  // 0.1 must appear as 0.1 and not as its 17-digit expansion, and 5.0 must appear as 5. Each text
  // must still load back to exactly the same double.
  for (const auto& [value, text] :
       {std::pair{5.0, "5"}, std::pair{2.5, "2.5"}, std::pair{0.1, "0.1"}, std::pair{30.0, "30"},
        std::pair{0.0, "0"}}) {
    Settings s;
    s.TimeAfterBattVLow = value;
    // No LoadSettings runs before the first save, so saving must also work when the file does not
    // exist yet.
    ASSERT_TRUE(SaveSoftwareParameters(s, ini));
    EXPECT_EQ(ReadIni(ini)[QStringLiteral("AboutDormancy")][QStringLiteral("TimeAfterBattVLow")],
              QLatin1String(text));
    Settings back;
    ASSERT_FALSE(LoadSettings(back, ini).Error);
    EXPECT_EQ(back.TimeAfterBattVLow, value);
  }
}

TEST_F(SettingsFileTest, AFileThatCannotBeCreatedIsReportedAndDefaultsStillApply) {
  // The parent directory does not exist and cannot be made under /proc, so creating the file
  // fails.
  const QString nowhere = QStringLiteral("/proc/tesmo-no-such-dir/UpsIni.ini");
  Settings s;
  s.BaudRate = 1;
  const SettingsLoadResult result = LoadSettings(s, nowhere);
  ASSERT_TRUE(result.Error);
  // Writing is set because the file was absent and the failure came from creating it. The settings
  // still end up at their defaults.
  EXPECT_TRUE(result.Error->Writing);
  EXPECT_EQ(result.Error->Path, nowhere);
  EXPECT_FALSE(result.Error->Reason.isEmpty());
  EXPECT_EQ(Fields(s), Fields(Settings{}));
  SettingsFileError error;
  // The optional error pointer receives the details when a save fails.
  EXPECT_FALSE(SaveSoftwareParameters(s, nowhere, &error));
  EXPECT_TRUE(error.Writing);
  EXPECT_FALSE(SaveLanguage(true, nowhere));
  EXPECT_FALSE(SaveSelfTestTime(7, nowhere));
}

TEST_F(SettingsFileTest, ADirectoryInPlaceOfTheFileIsNeitherReadNorWritten) {
  // A directory carries the file's name. Reading reports EISDIR, so Writing stays false.
  ASSERT_TRUE(QDir().mkdir(ini));
  Settings s;
  s.BaudRate = 1;
  const SettingsLoadResult result = LoadSettings(s, ini);
  ASSERT_TRUE(result.Error);
  EXPECT_FALSE(result.Error->Writing);
  // Reason is the system's message for EISDIR in the local encoding, which ties the expected text
  // to errno rather than to a fixed string.
  EXPECT_EQ(result.Error->Reason, QString::fromLocal8Bit(std::strerror(EISDIR)));
  EXPECT_EQ(SettingsFileErrorText(*result.Error, false),
            QStringLiteral("Cannot read the settings file ") + ini + QStringLiteral(": ") +
                result.Error->Reason);
  EXPECT_EQ(Fields(s), Fields(Settings{}));
  SettingsFileError error;
  // Saving must fail as well and report the same reason. The last two checks show that the
  // directory is neither replaced nor filled.
  EXPECT_FALSE(SaveLanguage(true, ini, &error));
  EXPECT_TRUE(error.Writing);
  EXPECT_EQ(error.Reason, QString::fromLocal8Bit(std::strerror(EISDIR)));
  EXPECT_TRUE(QFileInfo(ini).isDir());
  EXPECT_TRUE(QDir(ini).isEmpty());
}

// Lines that are not settings stay as they are, byte for byte; missing keys go after the
// last key of their section, missing sections at the end.
TEST_F(SettingsFileTest, LinesThatAreNotSettingsAreKept) {
  // The file has CRLF line ends and a comment before any section. It also holds keys with blanks
  // and odd characters, a foreign section that contains one of our key names, a line without '=',
  // and no final newline.
  const char* const before =
      "; Tesmo settings, edited by hand\r\n"
      "[COM]\r\n"
      "  ComName = /dev/ttyUSB0   \r\n"
      "My Key=has spaces\r\n"
      "x%20y=looks escaped\r\n"
      "\r\n"
      "# the next section is not ours\r\n"
      "[Other Section]\r\n"
      "list=a,b\r\n"
      "BaudRate=9600\r\n"
      "[AboutDormancy]\r\n"
      "TimeAfterBattVLow =2.5\r\n"
      "junk without equals\r\n"
      "[General]\r\n"
      "g=1";
  WriteFile(ini, before);
  Settings s;
  // Loading fills in missing keys and the two saves below change values. The expected bytes show
  // the combined result.
  ASSERT_FALSE(LoadSettings(s, ini).Error);
  EXPECT_EQ(s.ComName, QStringLiteral("/dev/ttyUSB0"));
  EXPECT_EQ(s.BaudRate, 2400);  // [Other Section] BaudRate is not ours
  EXPECT_EQ(s.TimeAfterBattVLow, 2.5);
  s.BaudRate = 19200;
  s.TimeAfterBattVLow = 3;
  ASSERT_TRUE(SaveSoftwareParameters(s, ini));
  ASSERT_TRUE(SaveLanguage(true, ini));

  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // A changed value keeps its key text and separator, as in "TimeAfterBattVLow =3", and trailing
  // blanks after a rewritten value are dropped. Missing keys go right after the last key line of
  // their section, so InterfaceSelect lands before the blank line and bNeedDormancy before the
  // junk line. The old last line gains a CRLF, each new section follows a blank line, and all
  // added lines end in CRLF.
  EXPECT_EQ(f.readAll(), QByteArray("; Tesmo settings, edited by hand\r\n"
                                    "[COM]\r\n"
                                    "  ComName = /dev/ttyUSB0\r\n"
                                    "My Key=has spaces\r\n"
                                    "x%20y=looks escaped\r\n"
                                    "BaudRate=19200\r\n"
                                    "InterfaceSelect=0\r\n"
                                    "\r\n"
                                    "# the next section is not ours\r\n"
                                    "[Other Section]\r\n"
                                    "list=a,b\r\n"
                                    "BaudRate=9600\r\n"
                                    "[AboutDormancy]\r\n"
                                    "TimeAfterBattVLow =3\r\n"
                                    "bNeedDormancy=0\r\n"
                                    "TimeAfterBattMode=5\r\n"
                                    "bLostOnBattery=1\r\n"
                                    "Action=hibernate\r\n"
                                    "Fallback=poweroff\r\n"
                                    "BeforeCommand=\r\n"
                                    "BeforeSeconds=0\r\n"
                                    "junk without equals\r\n"
                                    "[General]\r\n"
                                    "g=1\r\n"
                                    "\r\n"
                                    "[Soft]\r\n"
                                    "SelfStartUp=0\r\n"
                                    "\r\n"
                                    "[Language]\r\n"
                                    "SelectLan=1\r\n"
                                    "\r\n"
                                    "[UPS]\r\n"
                                    "SelfTestTime=5\r\n"
                                    "\r\n"
                                    "[Notify]\r\n"
                                    "TrayIcon=1\r\n"
                                    "DesktopNotifications=1\r\n"
                                    "\r\n"
                                    "[Events]\r\n"
                                    "Command=\r\n"
                                    "CommandTimeout=30\r\n"
                                    "\r\n"
                                    "[SelfTest]\r\n"
                                    "EveryDays=0\r\n"
                                    "Hour=10\r\n"));
}

// What the earlier writer left behind loads to the same values and is not rewritten.
TEST_F(SettingsFileTest, AFileOfTheEarlierWriterLoadsUnchanged) {
  // Keys come in another order, with a quoted port name that contains a comma, LF ends and a blank
  // line between sections. Every key is present and in range.
  const QByteArray earlier =
      "[AboutDormancy]\n"
      "TimeAfterBattMode=12\n"
      "TimeAfterBattVLow=2.5\n"
      "bLostOnBattery=1\n"
      "bNeedDormancy=1\n"
      "Action=hibernate\n"
      "Fallback=poweroff\n"
      "BeforeCommand=\n"
      "BeforeSeconds=0\n"
      "\n"
      "[COM]\n"
      "BaudRate=9600\n"
      "ComName=\"/dev/serial/by-id/usb-FTDI_x,y\"\n"
      "InterfaceSelect=1\n"
      "\n"
      "[Language]\n"
      "SelectLan=1\n"
      "\n"
      "[Notify]\n"
      "DesktopNotifications=1\n"
      "TrayIcon=0\n"
      "\n"
      "[Soft]\n"
      "SelfStartUp=1\n"
      "\n"
      "[UPS]\n"
      "SelfTestTime=30\n"
      "\n"
      "[Events]\n"
      "Command=\n"
      "CommandTimeout=30\n"
      "\n"
      "[SelfTest]\n"
      "EveryDays=0\n"
      "Hour=10\n";
  WriteFile(ini, earlier.constData());
  Settings s;
  const SettingsLoadResult result = LoadSettings(s, ini);
  EXPECT_FALSE(result.Error);
  // No fallback means every value was accepted, including the quoted name, which is read without
  // its quotes.
  EXPECT_TRUE(result.Fallbacks.empty());
  Settings want;
  want.ComName = QStringLiteral("/dev/serial/by-id/usb-FTDI_x,y");
  want.BaudRate = 9600;
  want.InterfaceSelect = 1;
  want.SelfStartUp = true;
  want.Language = true;
  want.SelfTestTime = 30;
  want.bNeedDormancy = true;
  want.TimeAfterBattMode = 12;
  want.TimeAfterBattVLow = 2.5;
  want.TrayIcon = false;
  EXPECT_EQ(Fields(s), Fields(want));
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The bytes are unchanged because no key was missing, so loading writes nothing and the order
  // and quoting stay as they were.
  EXPECT_EQ(f.readAll(), earlier);
}

TEST_F(SettingsFileTest, AnyPortNameIsReadBackAsItWasSaved) {
  // The names have blanks at both ends, quotes, backslashes, INI punctuation, non-ASCII text,
  // control characters, an empty value and a lone quote. Loading trims blanks and strips
  // surrounding quotes, so these names come back intact only if the writer protects them.
  for (const QString& name :
       {QStringLiteral("COM1"), QStringLiteral(" lead and trail "), QStringLiteral("\"quoted\""),
        QStringLiteral("back\\slash\\"), QStringLiteral("semi;colon=equals,comma"),
        QString::fromUtf8("串口 ä"), QStringLiteral("tab\tnew\nline\rret"), QString(),
        QStringLiteral("\"")}) {
    SCOPED_TRACE(name.toStdString());
    Settings s;
    s.ComName = name;
    // Each save overwrites the same file from a default record in which only the name is changed.
    ASSERT_TRUE(SaveSoftwareParameters(s, ini));
    Settings back;
    ASSERT_FALSE(LoadSettings(back, ini).Error);
    EXPECT_EQ(back.ComName, name);
    EXPECT_EQ(ReadIni(ini).size(), kDefaultFile.size());  // the name never breaks the file's lines
  }
}

}  // namespace
}  // namespace tesmo
