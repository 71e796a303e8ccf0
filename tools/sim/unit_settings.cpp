#include "sim/unit_settings.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "state/answer_decoders.h"

namespace tesmo::sim {

namespace {

using Result = std::optional<std::string>;

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::optional<double> ParseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') return std::nullopt;
  const std::string s(text);
  char* end = nullptr;
  const double value = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::vector<std::string_view> SplitList(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

bool Printable(std::string_view text) {
  for (char c : text)
    if (c <= ' ' || c > '~') return false;
  return true;
}

Result SetInteger(int& target, std::string_view key, std::string_view value, long long lo,
                  long long hi) {
  const auto n = ParseInteger(value);
  if (!n) return std::string(key) + ": " + Quoted(value) + " is not a whole number";
  if (*n < lo || *n > hi)
    return std::string(key) + ": " + Quoted(value) + " is out of range " + std::to_string(lo) +
           ".." + std::to_string(hi);
  target = static_cast<int>(*n);
  return std::nullopt;
}

Result SetWave(Wave& target, std::string_view key, std::string_view value, double scale,
               std::int64_t ms) {
  std::string error;
  const auto wave = ParseWave(value, scale, ms, error);
  if (!wave) return std::string(key) + ": " + error;
  target = *wave;
  return std::nullopt;
}

Result SetWord(int& target, std::string_view key, std::string_view value) {
  return SetInteger(target, key, value, 0, 0xFFFF);
}

Result SetClock(UnitState& u, std::string_view value, std::int64_t ms) {
  if (EqualsIgnoringCase(value, "host")) {
    u.Clock = ModuleClockState{};
    return std::nullopt;
  }
  const QDateTime t = QDateTime::fromString(
      QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size())), Qt::ISODate);
  if (!t.isValid() || value.size() != 19)
    return "clock: " + Quoted(value) + " is neither 'host' nor a time like 2009-03-07T14:05:30";
  u.Clock.Host = false;
  u.Clock.Base = t;
  u.Clock.BaseMs = ms;
  return std::nullopt;
}

Result SetCalibration(UnitState& u, std::string_view value) {
  const auto parts = SplitList(value);
  if (parts.size() != kCalibrationCount)
    return "calibration: needs 12 comma-separated values, found " + std::to_string(parts.size());
  std::array<int, kCalibrationCount> values{};
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (auto e = SetInteger(values[i], "calibration", parts[i], 0, 0xFFFF)) return e;
  u.Calibration = values;
  return std::nullopt;
}

Result SetPhases(UnitState& u, std::string_view value, std::int64_t ms) {
  const auto parts = SplitList(value);
  if (parts.size() != kExtendedWordCount)
    return "phases: needs 13 comma-separated values, found " + std::to_string(parts.size());
  std::array<Wave, kExtendedWordCount> values{};
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (auto e = SetWave(values[i], "phases", parts[i], 0.01, ms)) return e;
  u.Phases = values;
  return std::nullopt;
}

bool AllHex(std::string_view text) {
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

Result SetParallelInfo(UnitState& u, std::string_view value) {
  if (value.size() != 22 || !AllHex(value))
    return "parallel: " + Quoted(value) + " is not 22 hex digits";
  for (std::size_t i = 0; i < u.ParallelWords.size(); ++i)
    u.ParallelWords[i] = Wave::Constant(InfoHex(value, i * 4, 4));
  for (std::size_t i = 0; i < u.ParallelBytes.size(); ++i)
    u.ParallelBytes[i] = InfoHex(value, 16 + i * 2, 2);
  return std::nullopt;
}

Result SetRating(UnitState& u, std::string_view value) {
  if (value.size() != 28 || !Printable(value))
    return "rating: " + Quoted(value) + " is not 28 characters";
  u.Rating = DecodeRatingInfo(value);
  return std::nullopt;
}

Result SetModel(UnitState& u, std::string_view value) {
  if (value.size() != 4 || !Printable(value))
    return "model: " + Quoted(value) + " is not 4 characters (e.g. 1100 or 3100)";
  u.ModelCode = std::string(value);
  return std::nullopt;
}

// Keys with a fixed name.
struct KeySpec {
  const char* Key;
  Result (*Apply)(UnitState&, std::string_view value, std::int64_t ms);
};

constexpr std::array<KeySpec, 17> kKeys = {{
    {"runstate", [](UnitState& u, std::string_view v, std::int64_t) {
       return SetInteger(u.RunState, "runstate", v, 0, 255); }},
    {"reserved1", [](UnitState& u, std::string_view v, std::int64_t) {
       return SetInteger(u.Reserved1, "reserved1", v, 0, 255); }},
    {"reserved2", [](UnitState& u, std::string_view v, std::int64_t) {
       return SetInteger(u.Reserved2, "reserved2", v, 0, 255); }},
    {"switch1", [](UnitState& u, std::string_view v, std::int64_t) {
       return SetWord(u.SwitchWord1, "switch1", v); }},
    {"switch2", [](UnitState& u, std::string_view v, std::int64_t) {
       return SetWord(u.SwitchWord2, "switch2", v); }},
    {"alarm1", [](UnitState& u, std::string_view v, std::int64_t) {
       return SetWord(u.AlarmWords[0], "alarm1", v); }},
    {"alarm2", [](UnitState& u, std::string_view v, std::int64_t) {
       return SetWord(u.AlarmWords[1], "alarm2", v); }},
    {"alarm3", [](UnitState& u, std::string_view v, std::int64_t) {
       return SetWord(u.AlarmWords[2], "alarm3", v); }},
    {"alarm4", [](UnitState& u, std::string_view v, std::int64_t) {
       return SetWord(u.AlarmWords[3], "alarm4", v); }},
    {"power", [](UnitState& u, std::string_view v, std::int64_t) {
       return SetInteger(u.RatedPowerCode, "power", v, 0, 0xFFFF); }},
    {"model", [](UnitState& u, std::string_view v, std::int64_t) { return SetModel(u, v); }},
    {"rating", [](UnitState& u, std::string_view v, std::int64_t) { return SetRating(u, v); }},
    {"calibration", [](UnitState& u, std::string_view v, std::int64_t) {
       return SetCalibration(u, v); }},
    {"clock", [](UnitState& u, std::string_view v, std::int64_t ms) { return SetClock(u, v, ms); }},
    {"phases", [](UnitState& u, std::string_view v, std::int64_t ms) {
       return SetPhases(u, v, ms); }},
    {"parallel", [](UnitState& u, std::string_view v, std::int64_t) {
       return SetParallelInfo(u, v); }},
    {"selftest", [](UnitState& u, std::string_view v, std::int64_t ms) -> Result {
       const auto d = ParseDuration(v);
       if (!d) return "selftest: " + Quoted(v) + " is not a duration such as 10s";
       u.SelfTestUntilMs = ms + *d;
       return std::nullopt; }},
}};

// rating.<Field>: the character fields take one character, the numbers a whole number.
struct RatingCharField {
  const char* Name;
  char TUpsRating::*Field;
};
constexpr std::array<RatingCharField, 16> kRatingChars = {{
    {"ParallelId", &TUpsRating::ParallelId},
    {"WorkMode", &TUpsRating::WorkMode},
    {"VoltageLevel", &TUpsRating::VoltageLevel},
    {"FrequencyLevel", &TUpsRating::FrequencyLevel},
    {"ParallelTotal", &TUpsRating::ParallelTotal},
    {"ParallelRedundancy", &TUpsRating::ParallelRedundancy},
    {"BypassSwitchLimit", &TUpsRating::BypassSwitchLimit},
    {"BypassFreqTrack", &TUpsRating::BypassFreqTrack},
    {"BypassVoltUpper", &TUpsRating::BypassVoltUpper},
    {"BypassVoltLower", &TUpsRating::BypassVoltLower},
    {"InverterVoltTrim", &TUpsRating::InverterVoltTrim},
    {"BatteryCellVoltage", &TUpsRating::BatteryCellVoltage},
    {"BatteryGroups", &TUpsRating::BatteryGroups},
    {"BoostVoltLimit", &TUpsRating::BoostVoltLimit},
    {"FloatVoltBase", &TUpsRating::FloatVoltBase},
    {"LbsSetting", &TUpsRating::LbsSetting},
}};
struct RatingByteField {
  const char* Name;
  std::uint8_t TUpsRating::*Field;
};
constexpr std::array<RatingByteField, 4> kRatingBytes = {{
    {"BatteryCount", &TUpsRating::BatteryCount},
    {"EodVoltage", &TUpsRating::EodVoltage},
    {"PreAlarmTime", &TUpsRating::PreAlarmTime},
    {"OptionFlags", &TUpsRating::OptionFlags},
}};

Result SetRatingField(UnitState& u, std::string_view key, std::string_view field,
                      std::string_view value) {
  for (const auto& f : kRatingChars) {
    if (!EqualsIgnoringCase(field, f.Name)) continue;
    if (value.size() != 1 || !Printable(value))
      return std::string(key) + ": " + Quoted(value) + " is not one character";
    u.Rating.*f.Field = value[0];
    return std::nullopt;
  }
  for (const auto& f : kRatingBytes) {
    if (!EqualsIgnoringCase(field, f.Name)) continue;
    int n = 0;
    if (auto e = SetInteger(n, key, value, 0, 255)) return e;
    u.Rating.*f.Field = static_cast<std::uint8_t>(n);
    return std::nullopt;
  }
  if (EqualsIgnoringCase(field, "CellCapacity"))
    return SetInteger(u.Rating.CellCapacity, key, value, 0, 0xFFFF);
  return "unknown rating field " + Quoted(field);
}

Result SetParallelField(UnitState& u, std::string_view key, std::string_view field,
                        std::string_view value, std::int64_t ms) {
  for (std::size_t i = 0; i < kParallelWords.size(); ++i)
    if (EqualsIgnoringCase(field, kParallelWords[i].Name))
      return SetWave(u.ParallelWords[i], key, value, kParallelWords[i].Scale, ms);
  for (std::size_t i = 0; i < kParallelBytes.size(); ++i)
    if (EqualsIgnoringCase(field, kParallelBytes[i]))
      return SetInteger(u.ParallelBytes[i], key, value, 0, 255);
  return "unknown parallel field " + Quoted(field);
}

std::string RawLimitText(double scale) {
  char text[32];
  const int decimals = scale < 0.005 ? 3 : (scale < 0.05 ? 2 : (scale < 0.5 ? 1 : 0));
  std::snprintf(text, sizeof text, "%.*f", decimals, 65535 * scale);
  return text;
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::optional<long long> ParseInteger(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty() || text.size() > 12) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    value = value * base + d;
  }
  return value;
}

std::optional<std::int64_t> ParseDuration(std::string_view text) {
  struct Unit {
    const char* Suffix;
    double Ms;
  };
  // "ms" before "m" and "s".
  constexpr std::array<Unit, 4> kUnits = {{{"ms", 1}, {"s", 1000}, {"m", 60000}, {"h", 3600000}}};
  double factor = 1000;
  for (const auto& u : kUnits) {
    const std::string_view suffix(u.Suffix);
    if (text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
      factor = u.Ms;
      text.remove_suffix(suffix.size());
      break;
    }
  }
  const auto n = ParseNumber(text);
  if (!n || *n * factor > 1e12) return std::nullopt;
  return static_cast<std::int64_t>(std::llround(*n * factor));
}

std::optional<Wave> ParseWave(std::string_view text, double scale, std::int64_t ms,
                              std::string& error) {
  const std::string_view whole = text;
  double factor = 1 / scale;
  if (text.size() > 4 && EqualsIgnoringCase(text.substr(0, 4), "raw:")) {
    factor = 1;
    text.remove_prefix(4);
  }
  Wave w;
  w.StartMs = ms;
  std::string_view base = text;
  const std::size_t swing = text.find("+-");
  const std::size_t ramp = text.find("..");
  if (swing != text.npos || ramp != text.npos) {
    const bool isSwing = swing != text.npos;
    const std::size_t at = isSwing ? swing : ramp;
    base = text.substr(0, at);
    const std::string_view rest = text.substr(at + 2);
    const std::size_t slash = rest.find('/');
    const auto amount = slash == rest.npos ? std::nullopt : ParseNumber(rest.substr(0, slash));
    const auto period = slash == rest.npos ? std::nullopt : ParseDuration(rest.substr(slash + 1));
    if (!amount || !period || *period <= 0) {
      error = Quoted(whole) + " is not VALUE" + (isSwing ? "+-SWING" : "..TARGET") +
              "/DURATION (e.g. " + (isSwing ? "230+-2/60s" : "100..20/180s") + ")";
      return std::nullopt;
    }
    if (isSwing) {
      w.Swing = *amount * factor;
      w.PeriodMs = *period;
    } else {
      w.RampTarget = *amount * factor;
      w.RampMs = *period;
    }
  }
  // A raw value may also be written in hex (raw:0x5A3C).
  const bool hex = factor == 1 && base.size() > 2 && base[0] == '0' && (base[1] == 'x' || base[1] == 'X');
  const auto value = hex ? std::optional<double>(ParseInteger(base).value_or(-1)) : ParseNumber(base);
  if (!value || *value < 0) {
    error = Quoted(whole) + " is not a number";
    return std::nullopt;
  }
  w.Base = *value * factor;
  const bool rampOut = w.RampMs > 0 && std::llround(w.RampTarget) > 65535;
  if (std::llround(w.Base) > 65535 || rampOut) {
    error = Quoted(whole) + " is out of range 0.." +
            (factor == 1 ? std::string("65535 raw") : RawLimitText(scale));
    return std::nullopt;
  }
  return w;
}

std::optional<std::string> ApplySetting(UnitState& unit, std::string_view key,
                                        std::string_view value, std::int64_t ms) {
  UnitState changed = unit;
  Result error = "unknown key " + Quoted(key);
  bool known = false;
  for (const auto& k : kKeys) {
    if (!EqualsIgnoringCase(key, k.Key)) continue;
    error = k.Apply(changed, value, ms);
    known = true;
    break;
  }
  for (std::size_t i = 0; !known && i < kMeasurements.size(); ++i) {
    if (!EqualsIgnoringCase(key, kMeasurements[i].Name)) continue;
    error = SetWave(changed.Measurements[i], kMeasurements[i].Name, value, kMeasurements[i].Scale, ms);
    known = true;
  }
  const std::size_t dot = key.find('.');
  if (!known && dot != key.npos) {
    const std::string_view group = key.substr(0, dot);
    const std::string_view field = key.substr(dot + 1);
    if (EqualsIgnoringCase(group, "rating")) {
      error = SetRatingField(changed, key, field, value);
      known = true;
    } else if (EqualsIgnoringCase(group, "parallel")) {
      error = SetParallelField(changed, key, field, value, ms);
      known = true;
    }
  }
  if (!error) unit = std::move(changed);
  return error;
}

}  // namespace tesmo::sim
