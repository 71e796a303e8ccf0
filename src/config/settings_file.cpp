#include "config/settings_file.h"

#include <initializer_list>
#include <string_view>

#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace tesmo {
namespace {

template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;  // clang 14 does not deduce aggregates by itself

QString KeyPath(const SettingKey& key) {
  return QLatin1String(key.Section) + QLatin1Char('/') + QLatin1String(key.Key);
}

// QSettings reads an unquoted value with commas as a list; the file means one text.
QString RawText(const QVariant& value) {
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
  return value.toString();
}

QString CurrentText(const Settings& settings, const SettingKey& key) {
  return std::visit(
      Overloaded{
          [&](QString Settings::*f) { return settings.*f; },
          [&](std::uint8_t Settings::*f) { return SettingText(std::int32_t{settings.*f}); },
          [&](auto f) { return SettingText(settings.*f); },
      },
      key.Field);
}

// A text that is not a whole number gives the default, as the original INI reader did.
std::int64_t ReadInteger(const QString& text, std::int64_t fallback) {
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok, 10);
  return ok ? v : fallback;
}

void ReadInto(Settings& settings, const SettingKey& key, const QString& text) {
  const Settings defaults;
  std::visit(
      Overloaded{
          [&](QString Settings::*f) { settings.*f = text; },
          [&](std::int32_t Settings::*f) {
            settings.*f = static_cast<std::int32_t>(ReadInteger(text, defaults.*f));
          },
          // A byte field keeps the low byte of whatever number the file holds.
          [&](std::uint8_t Settings::*f) {
            settings.*f = static_cast<std::uint8_t>(ReadInteger(text, defaults.*f));
          },
          // Any non-zero number reads as true.
          [&](bool Settings::*f) { settings.*f = ReadInteger(text, defaults.*f ? 1 : 0) != 0; },
          [&](double Settings::*f) {
            bool ok = false;
            const double v = text.trimmed().toDouble(&ok);
            settings.*f = ok ? v : defaults.*f;
          },
      },
      key.Field);
}

// Position of a key in kSettingKeys; used in constant expressions only, so a misspelt
// name fails the build.
constexpr std::size_t KeyIndex(std::string_view section, std::string_view name) {
  for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
    if (kSettingKeys[i].Section == section && kSettingKeys[i].Key == name) return i;
  }
  throw "unknown settings key";
}

bool WriteKeys(const Settings& settings, const QString& iniPath,
               std::initializer_list<std::size_t> keys) {
  QSettings ini(iniPath, QSettings::IniFormat);
  for (std::size_t i : keys)
    ini.setValue(KeyPath(kSettingKeys[i]), CurrentText(settings, kSettingKeys[i]));
  ini.sync();
  return ini.status() == QSettings::NoError;
}

}  // namespace

QString SettingText(std::int32_t value) { return QString::number(value); }
QString SettingText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
QString SettingText(double value) {
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool LoadSettings(Settings& settings, const QString& iniPath) {
  const Settings defaults;
  QSettings ini(iniPath, QSettings::IniFormat);
  bool wroteDefaults = false;
  for (const SettingKey& key : kSettingKeys) {
    const QString path = KeyPath(key);
    if (!ini.contains(path)) {
      ini.setValue(path, CurrentText(defaults, key));
      wroteDefaults = true;
    }
    ReadInto(settings, key, RawText(ini.value(path)));
  }
  if (wroteDefaults) ini.sync();
  return ini.status() == QSettings::NoError;
}

bool SaveSoftwareParameters(const Settings& settings, const QString& iniPath) {
  static constexpr std::size_t kComName = KeyIndex("COM", "ComName");
  static constexpr std::size_t kBaudRate = KeyIndex("COM", "BaudRate");
  static constexpr std::size_t kSelfStartUp = KeyIndex("Soft", "SelfStartUp");
  static constexpr std::size_t kInterface = KeyIndex("COM", "InterfaceSelect");
  static constexpr std::size_t kNeedDormancy = KeyIndex("AboutDormancy", "bNeedDormancy");
  static constexpr std::size_t kBattMode = KeyIndex("AboutDormancy", "TimeAfterBattMode");
  static constexpr std::size_t kBattVLow = KeyIndex("AboutDormancy", "TimeAfterBattVLow");
  return WriteKeys(
      settings, iniPath,
      {kComName, kBaudRate, kSelfStartUp, kInterface, kNeedDormancy, kBattMode, kBattVLow});
}

bool SaveLanguage(bool chinese, const QString& iniPath) {
  static constexpr std::size_t kSelectLan = KeyIndex("Language", "SelectLan");
  Settings s;
  s.Language = chinese;
  return WriteKeys(s, iniPath, {kSelectLan});
}

bool SaveSelfTestTime(std::int32_t minutes, const QString& iniPath) {
  static constexpr std::size_t kSelfTestTime = KeyIndex("UPS", "SelfTestTime");
  Settings s;
  s.SelfTestTime = minutes;
  return WriteKeys(s, iniPath, {kSelfTestTime});
}

}  // namespace tesmo
