#pragma once
// UpsIni.ini: loading the settings at start-up and every write to the file. Each writer
// writes only the keys it owns, so two writers never overwrite each other's values, and
// a write changes only the lines of its keys: comments, other keys and sections stay.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include <QString>

#include "config/settings.h"

namespace tesmo {

inline constexpr char kSettingsFileName[] = "UpsIni.ini";

// The field of Settings that a key fills.
using SettingField = std::variant<QString Settings::*, std::int32_t Settings::*,
                                  std::uint8_t Settings::*, bool Settings::*, double Settings::*>;

struct SettingKey {
  const char* Section;
  const char* Key;
  SettingField Field;
  // The values a number may take: what the dialogs that write it can write. Booleans take
  // any whole number (non-zero is true); texts any text.
  double Min = 0;
  double Max = 0;
  // For a text that must be one of a few words: those words, separated by "|".
  const char* Words = nullptr;
};

// Every key of the file, in the order LoadSettings reads them.
inline constexpr std::array<SettingKey, 20> kSettingKeys = {{
    {"COM", "ComName", &Settings::ComName},
    {"COM", "BaudRate", &Settings::BaudRate, 1, std::numeric_limits<std::int32_t>::max()},
    {"COM", "InterfaceSelect", &Settings::InterfaceSelect, 0, 1},
    {"Soft", "SelfStartUp", &Settings::SelfStartUp},
    {"Language", "SelectLan", &Settings::Language},
    {"UPS", "SelfTestTime", &Settings::SelfTestTime, 0, 999},
    {"AboutDormancy", "bNeedDormancy", &Settings::bNeedDormancy},
    {"AboutDormancy", "TimeAfterBattMode", &Settings::TimeAfterBattMode, 0, 100},
    {"AboutDormancy", "TimeAfterBattVLow", &Settings::TimeAfterBattVLow, 0, 30},
    {"AboutDormancy", "bLostOnBattery", &Settings::bLostOnBattery},
    {"AboutDormancy", "Action", &Settings::ShutdownAction, 0, 0,
     "hibernate|poweroff|suspend-then-hibernate"},
    {"AboutDormancy", "Fallback", &Settings::ShutdownFallback, 0, 0, "poweroff|none"},
    {"AboutDormancy", "BeforeCommand", &Settings::BeforeCommand},
    {"AboutDormancy", "BeforeSeconds", &Settings::BeforeSeconds, 0, 600},
    {"Notify", "TrayIcon", &Settings::TrayIcon},
    {"Notify", "DesktopNotifications", &Settings::DesktopNotifications},
    {"Events", "Command", &Settings::EventCommand},
    {"Events", "CommandTimeout", &Settings::EventCommandTimeout, 1, 3600},
    {"SelfTest", "EveryDays", &Settings::SelfTestEveryDays, 0, 365},
    {"SelfTest", "Hour", &Settings::SelfTestHour, 0, 23},
}};

// Why the file could not be read or written.
struct SettingsFileError {
  bool Writing = false;
  QString Path;
  QString Reason;  // the system's words: "Permission denied", "Is a directory", ...
};
QString SettingsFileErrorText(const SettingsFileError& error, bool chinese);

// A value of the file that is no number, or a number outside its key's range; the key's
// default is used instead and the file keeps the value as it is.
struct SettingFallback {
  std::size_t Key = 0;  // index into kSettingKeys
  QString FileText;     // the value as the file holds it
  bool NotANumber = false;
  bool NotAWord = false;  // a text key's value that is none of its words
};
QString SettingFallbackText(const SettingFallback& fallback, bool chinese);

struct SettingsLoadResult {
  std::vector<SettingFallback> Fallbacks;  // in the order of kSettingKeys
  std::optional<SettingsFileError> Error;
};

// Reads every key into settings in the order of kSettingKeys; a key missing from the file
// is first written with its default, so after the first start the file holds them all.
// A file that cannot be read leaves every field at its default and is not written.
// LogDirectory is left alone.
SettingsLoadResult LoadSettings(Settings& settings, const QString& iniPath);

// The software parameters dialog's save: [COM] ComName, [COM] BaudRate, [Soft] SelfStartUp,
// [COM] InterfaceSelect, [AboutDormancy] bNeedDormancy, TimeAfterBattMode, TimeAfterBattVLow,
// bLostOnBattery, Action, Fallback, BeforeCommand, BeforeSeconds, [Events] Command, CommandTimeout,
// [SelfTest] EveryDays, Hour. Each writer returns false, and fills error when given, when the file
// could not be written.
bool SaveSoftwareParameters(const Settings& settings, const QString& iniPath,
                            SettingsFileError* error = nullptr);
// The language commands: [Language] SelectLan.
bool SaveLanguage(bool chinese, const QString& iniPath, SettingsFileError* error = nullptr);
// The UPS control dialog: [UPS] SelfTestTime.
bool SaveSelfTestTime(std::int32_t minutes, const QString& iniPath,
                      SettingsFileError* error = nullptr);

// How a value is written: integers in decimal, Booleans as 1 and 0, the double as its
// shortest decimal text (5 for 5.0, 2.5 for 2.5).
QString SettingText(std::int32_t value);
QString SettingText(bool value);
QString SettingText(double value);

// Where trouble with the settings file is told. The desktop puts it in the event list (a
// failing file in the status bar too); a program without windows prints it.
class SettingsReport {
 public:
  virtual ~SettingsReport() = default;
  // The file could not be read or written.
  virtual void SettingsFileFailed(const QString& text) = 0;
  // A value of the file was not usable; its default is used.
  virtual void SettingReplaced(const QString& text) = 0;
};

// UpsIni.ini for one run: loads into and writes from the settings record and tells the
// report about trouble in the language of the settings. A failing file is told once per
// run, however often it fails; each writer still returns whether it wrote.
class SettingsFile {
 public:
  SettingsFile(QString iniPath, Settings& settings, SettingsReport& report);

  const QString& Path() const { return path_; }
  // Why the last load or write failed; nothing when it succeeded.
  const std::optional<SettingsFileError>& LastError() const { return lastError_; }

  // Loads the settings; returns the values replaced by their defaults.
  std::vector<SettingFallback> Load();
  bool SaveSoftwareParameters();
  bool SaveLanguage();
  bool SaveSelfTestTime(std::int32_t minutes);

 private:
  bool Done(bool ok, const SettingsFileError& error);

  QString path_;
  Settings& settings_;
  SettingsReport& report_;
  std::optional<SettingsFileError> lastError_;
  bool failureReported_ = false;
};

}  // namespace tesmo
