/*
 * Loads and saves UpsIni.ini through the key table kSettingKeys. Each entry pairs a section and
 * key with a Settings member pointer, a range and, for some text keys, a '|'-separated word list.
 * LoadSettings reads every key, writes defaults for missing ones back to a readable file, and
 * collects fallbacks for values it cannot use. The Save functions re-read the file and replace
 * only their own keys, so other lines stay as they were. SettingsFile binds these to one path and
 * reports only the first file failure.
 */
#include "config/settings_file.h"

#include <initializer_list>
#include <string_view>

#include <QLocale>

#include "config/ini_document.h"
#include "state/bi_text.h"

namespace tesmo {
namespace {

// Merges lambdas into one visitor for std::visit; a non-template lambda wins over the generic one
// for its exact field type.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Clang before 17 deduces no aggregate template arguments by itself.
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// A value shown in a notice is cut here, so a damaged file cannot flood the event list.
constexpr qsizetype kShownValueLength = 32;

// The member pointer's type picks the format: text as stored, the byte widened to int32_t, and
// int32, bool and double fields through their SettingText overload.
QString CurrentText(const Settings& settings, const SettingKey& key) {
  return std::visit(
      Overloaded{
          [&](QString Settings::*f) { return settings.*f; },
          [&](std::uint8_t Settings::*f) { return SettingText(std::int32_t{settings.*f}); },
          [&](auto f) { return SettingText(settings.*f); },
      },
      key.Field);
}

std::optional<std::int64_t> ReadInteger(const QString& text) {
  bool ok = false;
  // Base 10 after trimming; "12abc", an empty text or a number beyond qlonglong read as nothing.
  const qlonglong v = text.trimmed().toLongLong(&ok, 10);
  return ok ? std::optional<std::int64_t>(v) : std::nullopt;
}

bool InRange(double v, const SettingKey& key) { return v >= key.Min && v <= key.Max; }

// Fills the key's field from the file's text; on a value it cannot use, the field gets
// its default and the fallback is returned.
std::optional<SettingFallback> ReadInto(Settings& settings, std::size_t index,
                                        const QString& text) {
  const SettingKey& key = kSettingKeys[index];
  const Settings defaults;
  // The flags start true and only the branch for the field's type clears them, so NotANumber and
  // NotAWord are set only by the check the key actually has.
  bool number = true;
  bool usable = true;
  bool word = true;
  std::visit(
      Overloaded{
          [&](QString Settings::*f) {
            if (key.Words != nullptr) {
              // With Words "a|b", the text " b " is stored as "b", while "c" stores the default
              // and marks NotAWord.
              word = usable =
                  QString::fromLatin1(key.Words).split(QLatin1Char('|')).contains(text.trimmed());
              settings.*f = usable ? text.trimmed() : defaults.*f;
            } else {
              // Free text is stored untrimmed; IniDocument::Value has already trimmed the blanks
              // around it.
              settings.*f = text;
            }
          },
          [&](std::int32_t Settings::*f) {
            const auto v = ReadInteger(text);
            number = v.has_value();
            // The range check runs on the 64-bit value before narrowing, so 4294967297 is judged
            // as it is and not as the 1 it would narrow to.
            usable = number && InRange(static_cast<double>(*v), key);
            settings.*f = usable ? static_cast<std::int32_t>(*v) : defaults.*f;
          },
          [&](std::uint8_t Settings::*f) {
            const auto v = ReadInteger(text);
            number = v.has_value();
            usable = number && InRange(static_cast<double>(*v), key);
            settings.*f = usable ? static_cast<std::uint8_t>(*v) : defaults.*f;
          },
          // Any non-zero number reads as true.
          [&](bool Settings::*f) {
            const auto v = ReadInteger(text);
            // Bools have no range: 2 or -1 read as true, 0 as false, and only non-numbers fall
            // back.
            number = usable = v.has_value();
            settings.*f = usable ? *v != 0 : defaults.*f;
          },
          [&](double Settings::*f) {
            const double v = text.trimmed().toDouble(&number);
            usable = number && InRange(v, key);  // NaN is never in range
            settings.*f = usable ? v : defaults.*f;
          },
      },
      key.Field);
  if (usable) return std::nullopt;
  // Both flags false means the value was a number but out of range.
  return SettingFallback{index, text, !number, !word};
}

// Position of a key in kSettingKeys; used in constant expressions only, so a misspelt
// name fails the build.
constexpr std::size_t KeyIndex(std::string_view section, std::string_view name) {
  for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
    if (kSettingKeys[i].Section == section && kSettingKeys[i].Key == name) return i;
  }
  // Reaching a throw in constant evaluation makes the expression ill-formed, which turns a
  // misspelt name into a build error.
  throw "unknown settings key";
}

std::optional<IniDocument> ReadDocument(const QString& path, bool writing,
                                        SettingsFileError& error) {
  QString reason;
  std::optional<IniDocument> doc = ReadIniFile(path, &reason);
  // A read done for a save is marked as writing, so the notice says the file cannot be written.
  if (!doc) error = {writing, path, reason};
  return doc;
}

bool WriteDocument(const QString& path, const IniDocument& doc, SettingsFileError& error) {
  QString reason;
  if (WriteIniFile(path, doc, &reason)) return true;
  error = {true, path, reason};
  return false;
}

bool WriteKeys(const Settings& settings, const QString& iniPath,
               std::initializer_list<std::size_t> keys, SettingsFileError* error) {
  SettingsFileError failure;
  // Each save re-reads the file, so lines changed elsewhere since loading are kept and only the
  // listed keys are replaced.
  std::optional<IniDocument> doc = ReadDocument(iniPath, true, failure);
  bool ok = doc.has_value();
  if (ok) {
    for (std::size_t i : keys)
      doc->SetValue(kSettingKeys[i].Section, kSettingKeys[i].Key,
                    CurrentText(settings, kSettingKeys[i]));
    ok = WriteDocument(iniPath, *doc, failure);
  }
  // The caller's error is touched only on failure.
  if (!ok && error) *error = failure;
  return ok;
}

QString Shown(const QString& text) {
  // A 40-character value is shown as its first 32 characters followed by "...".
  return text.size() <= kShownValueLength ? text
                                          : text.left(kShownValueLength) + QStringLiteral("...");
}

}  // namespace

QString SettingText(std::int32_t value) { return QString::number(value); }
QString SettingText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
QString SettingText(double value) {
  // The shortest text that reads back to the same double: 5.0 is written as "5", 2.5 as "2.5".
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString SettingsFileErrorText(const SettingsFileError& error, bool chinese) {
  constexpr BiText kRead{"无法读取设置文件 %1: %2", "Cannot read the settings file %1: %2"};
  constexpr BiText kWrite{"无法写入设置文件 %1: %2", "Cannot write the settings file %1: %2"};
  return (error.Writing ? kWrite : kRead).Pick(chinese).arg(error.Path, error.Reason);
}

QString SettingFallbackText(const SettingFallback& fallback, bool chinese) {
  constexpr BiText kNotANumber{"设置文件中 [%1] %2=%3 不是数字, 已改用默认值 %4",
                               "Settings file: [%1] %2=%3 is not a number; the default %4 is used"};
  constexpr BiText kOutOfRange{
      "设置文件中 [%1] %2=%3 超出范围 %5 至 %6, 已改用默认值 %4",
      "Settings file: [%1] %2=%3 is outside %5 to %6; the default %4 is used"};
  constexpr BiText kNotAWord{"设置文件中 [%1] %2=%3 不是 %5 之一, 已改用默认值 %4",
                             "Settings file: [%1] %2=%3 is not one of %5; the default %4 is used"};
  const SettingKey& key = kSettingKeys[fallback.Key];
  // The word notice lists the allowed words, with the '|' separators shown as commas.
  if (fallback.NotAWord) {
    return kNotAWord.Pick(chinese).arg(
        QLatin1String(key.Section), QLatin1String(key.Key), Shown(fallback.FileText),
        CurrentText(Settings{}, key),
        QString::fromLatin1(key.Words).replace(QLatin1Char('|'), QStringLiteral(", ")));
  }
  // The first arg call fills %1 to %4; the range notice keeps %5 and %6 for the second call below,
  // which kNotANumber has no markers for.
  QString text = (fallback.NotANumber ? kNotANumber : kOutOfRange)
                     .Pick(chinese)
                     .arg(QLatin1String(key.Section), QLatin1String(key.Key),
                          Shown(fallback.FileText), CurrentText(Settings{}, key));
  if (!fallback.NotANumber) text = text.arg(SettingText(key.Min), SettingText(key.Max));
  return text;
}

SettingsLoadResult LoadSettings(Settings& settings, const QString& iniPath) {
  const Settings defaults;
  SettingsLoadResult result;
  SettingsFileError failure;
  std::optional<IniDocument> doc = ReadDocument(iniPath, false, failure);
  const bool readable = doc.has_value();
  if (!readable) {
    result.Error = failure;
    // An unreadable file is treated as empty, so every key takes its default, but it is never
    // written back.
    doc.emplace();
  }
  bool wroteDefaults = false;
  for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
    const SettingKey& key = kSettingKeys[i];
    std::optional<QString> text = doc->Value(key.Section, key.Key);
    // A missing key gets its default text in the document, which ReadInto then parses into
    // settings like any file value.
    if (!text) {
      text = CurrentText(defaults, key);
      doc->SetValue(key.Section, key.Key, *text);
      wroteDefaults = true;
    }
    // An unusable value is reported but not rewritten, so the file keeps what the user wrote.
    if (auto fallback = ReadInto(settings, i, *text))
      result.Fallbacks.push_back(std::move(*fallback));
  }
  // What cannot be read is not written over.
  if (readable && wroteDefaults && !WriteDocument(iniPath, *doc, failure)) result.Error = failure;
  return result;
}

bool SaveSoftwareParameters(const Settings& settings, const QString& iniPath,
                            SettingsFileError* error) {
  // Computed at compile time; this list is every key the software parameters save writes.
  static constexpr std::size_t kComName = KeyIndex("COM", "ComName");
  static constexpr std::size_t kBaudRate = KeyIndex("COM", "BaudRate");
  static constexpr std::size_t kSelfStartUp = KeyIndex("Soft", "SelfStartUp");
  static constexpr std::size_t kInterface = KeyIndex("COM", "InterfaceSelect");
  static constexpr std::size_t kNeedDormancy = KeyIndex("AboutDormancy", "bNeedDormancy");
  static constexpr std::size_t kBattMode = KeyIndex("AboutDormancy", "TimeAfterBattMode");
  static constexpr std::size_t kBattVLow = KeyIndex("AboutDormancy", "TimeAfterBattVLow");
  static constexpr std::size_t kLostOnBattery = KeyIndex("AboutDormancy", "bLostOnBattery");
  static constexpr std::size_t kAction = KeyIndex("AboutDormancy", "Action");
  static constexpr std::size_t kFallback = KeyIndex("AboutDormancy", "Fallback");
  static constexpr std::size_t kBeforeCommand = KeyIndex("AboutDormancy", "BeforeCommand");
  static constexpr std::size_t kBeforeSeconds = KeyIndex("AboutDormancy", "BeforeSeconds");
  static constexpr std::size_t kCommand = KeyIndex("Events", "Command");
  static constexpr std::size_t kCommandTimeout = KeyIndex("Events", "CommandTimeout");
  static constexpr std::size_t kEveryDays = KeyIndex("SelfTest", "EveryDays");
  static constexpr std::size_t kHour = KeyIndex("SelfTest", "Hour");
  return WriteKeys(settings, iniPath,
                   {kComName, kBaudRate, kSelfStartUp, kInterface, kNeedDormancy, kBattMode,
                    kBattVLow, kLostOnBattery, kAction, kFallback, kBeforeCommand, kBeforeSeconds,
                    kCommand, kCommandTimeout, kEveryDays, kHour},
                   error);
}

bool SaveLanguage(bool chinese, const QString& iniPath, SettingsFileError* error) {
  static constexpr std::size_t kSelectLan = KeyIndex("Language", "SelectLan");
  // Only Language is set here; WriteKeys reads just the listed keys from this Settings.
  Settings s;
  s.Language = chinese;
  return WriteKeys(s, iniPath, {kSelectLan}, error);
}

bool SaveSelfTestTime(std::int32_t minutes, const QString& iniPath, SettingsFileError* error) {
  static constexpr std::size_t kSelfTestTime = KeyIndex("UPS", "SelfTestTime");
  Settings s;
  // No range check here; a value outside the key's range is caught only when LoadSettings reads it
  // back.
  s.SelfTestTime = minutes;
  return WriteKeys(s, iniPath, {kSelfTestTime}, error);
}

SettingsFile::SettingsFile(QString iniPath, Settings& settings, SettingsReport& report)
    : path_(std::move(iniPath)), settings_(settings), report_(report) {}

std::vector<SettingFallback> SettingsFile::Load() {
  // Fallback notices are sent before Done, in the language just read from the file.
  SettingsLoadResult result = LoadSettings(settings_, path_);
  // The language is known only now, from the file itself.
  for (const SettingFallback& f : result.Fallbacks)
    report_.SettingReplaced(SettingFallbackText(f, settings_.Language));
  // A successful load clears lastError_, the same as a successful save.
  Done(!result.Error, result.Error.value_or(SettingsFileError{}));
  return std::move(result.Fallbacks);
}

bool SettingsFile::SaveSoftwareParameters() {
  SettingsFileError error;
  return Done(tesmo::SaveSoftwareParameters(settings_, path_, &error), error);
}

bool SettingsFile::SaveLanguage() {
  SettingsFileError error;
  return Done(tesmo::SaveLanguage(settings_.Language, path_, &error), error);
}

bool SettingsFile::SaveSelfTestTime(std::int32_t minutes) {
  SettingsFileError error;
  return Done(tesmo::SaveSelfTestTime(minutes, path_, &error), error);
}

// lastError_ always describes the latest call only. failureReported_ lets just the first failure
// reach the report; later ones are only kept in lastError_.
bool SettingsFile::Done(bool ok, const SettingsFileError& error) {
  lastError_.reset();
  if (ok) return true;
  lastError_ = error;
  if (!failureReported_) {
    failureReported_ = true;
    report_.SettingsFileFailed(SettingsFileErrorText(error, settings_.Language));
  }
  return false;
}

}  // namespace tesmo
