#pragma once
// UpsIni.ini: loading the settings at start-up and every write to the file. Each writer
// writes only the keys it owns, so two writers never overwrite each other's values.

#include <array>
#include <cstdint>
#include <variant>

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
};

// Every key of the file, in the order LoadSettings reads them.
inline constexpr std::array<SettingKey, 11> kSettingKeys = {{
    {"COM", "ComName", &Settings::ComName},
    {"COM", "BaudRate", &Settings::BaudRate},
    {"COM", "InterfaceSelect", &Settings::InterfaceSelect},
    {"Soft", "SelfStartUp", &Settings::SelfStartUp},
    {"Language", "SelectLan", &Settings::Language},
    {"UPS", "SelfTestTime", &Settings::SelfTestTime},
    {"AboutDormancy", "bNeedDormancy", &Settings::bNeedDormancy},
    {"AboutDormancy", "TimeAfterBattMode", &Settings::TimeAfterBattMode},
    {"AboutDormancy", "TimeAfterBattVLow", &Settings::TimeAfterBattVLow},
    {"Notify", "TrayIcon", &Settings::TrayIcon},
    {"Notify", "DesktopNotifications", &Settings::DesktopNotifications},
}};

// Reads every key into settings in the order of kSettingKeys; a key missing from the file
// is first written with its default, so after the first start the file holds them all.
// Values are taken as they are (an unknown port, an unusual baud rate, an out-of-range
// delay); only a value that is not a number at all falls back to the default.
// LogDirectory is left alone. Returns false when the missing keys could not be written;
// settings are filled all the same.
bool LoadSettings(Settings& settings, const QString& iniPath);

// The software parameters dialog's save: [COM] ComName, [COM] BaudRate, [Soft] SelfStartUp,
// [COM] InterfaceSelect, [AboutDormancy] bNeedDormancy, TimeAfterBattMode, TimeAfterBattVLow.
bool SaveSoftwareParameters(const Settings& settings, const QString& iniPath);
// The language commands: [Language] SelectLan.
bool SaveLanguage(bool chinese, const QString& iniPath);
// The UPS control dialog: [UPS] SelfTestTime.
bool SaveSelfTestTime(std::int32_t minutes, const QString& iniPath);

// How a value is written: integers in decimal, Booleans as 1 and 0, the double as its
// shortest decimal text (5 for 5.0, 2.5 for 2.5).
QString SettingText(std::int32_t value);
QString SettingText(bool value);
QString SettingText(double value);

}  // namespace tesmo
