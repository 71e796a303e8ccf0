/*
 * Parses the "key value" settings of a scenario and applies them to a unit's state. ApplySetting
 * works on a copy of the unit and resolves the key in stages: the fixed names in kKeys, then
 * measurement names, then dotted "rating." or "parallel." fields. The matching setter parses the
 * value into the copy and returns either an error text or nullopt, and the copy replaces the unit
 * only on success. Time-dependent values (waves, the clock, the self-test end) are anchored to the
 * scenario time ms passed in. ParseInteger, ParseDuration and ParseWave are the shared parsers,
 * and ParseWave range-checks every value in raw units.
 */
#include "sim/unit_settings.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sim/sim_frame.h"

namespace tesmo::sim {

namespace {

using Result = std::optional<std::string>;

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Accepts only digits and dots, so signs, exponents, spaces and hex all fail. A leading minus is
// stripped once, only when allowMinus is set, and the recursive call drops the flag, so "--5"
// fails. Example: "-2.5" with allowMinus gives -2.5.
std::optional<double> ParseNumber(std::string_view text, bool allowMinus = false) {
  if (allowMinus && !text.empty() && text[0] == '-') {
    const auto n = ParseNumber(text.substr(1));
    return n ? std::optional<double>(-*n) : std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') return std::nullopt;
  // strtod needs a NUL-terminated string, and the view may not end in one.
  const std::string s(text);
  char* end = nullptr;
  const double value = std::strtod(s.c_str(), &end);
  // Requiring strtod to consume every character rejects inputs such as "1.2.3" or ".", which pass
  // the character check above.
  if (end != s.c_str() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Splits at every comma and keeps empty pieces: "1,,2" gives three parts with an empty middle one,
// and "" gives one empty part. The views point into text and must not outlive it.
std::vector<std::string_view> SplitList(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(
        text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

// Rejects the space, control characters and every byte outside '!'..'~', whether char is signed or
// not.
bool Printable(std::string_view text) {
  for (char c : text)
    if (c <= ' ' || c > '~') return false;
  return true;
}

// lo and hi are inclusive. On error the message is prefixed with key and target is left untouched.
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

// Forwards to ParseWave and prefixes its error with key, so the caller sees which setting failed.
Result SetWave(Wave& target, std::string_view key, std::string_view value, double scale,
               std::int64_t ms, bool isSigned = false) {
  std::string error;
  const auto wave = ParseWave(value, scale, isSigned, ms, error);
  if (!wave) return std::string(key) + ": " + error;
  target = *wave;
  return std::nullopt;
}

Result SetWord(int& target, std::string_view key, std::string_view value) {
  return SetInteger(target, key, value, 0, 0xFFFF);
}

// "host" resets the clock to a default ModuleClockState. Otherwise the text must be exactly 19
// characters, which excludes ISO forms with fractions or zones. BaseMs records the scenario time
// at which Base holds.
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

// Parses every part into a local array first. The first bad value's error is returned, and the
// unit receives all values or none.
Result SetCalibration(UnitState& u, std::string_view value) {
  const auto parts = SplitList(value);
  if (parts.size() != kCalibrationValues)
    return "calibration: needs 12 comma-separated values, found " + std::to_string(parts.size());
  std::array<int, kCalibrationValues> values{};
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (auto e = SetInteger(values[i], "calibration", parts[i], 0, 0xFFFF)) return e;
  u.Calibration = values;
  return std::nullopt;
}

// Each phase is a wave at scale 0.01, so a plain "230" becomes 23000 raw.
Result SetPhases(UnitState& u, std::string_view value, std::int64_t ms) {
  const auto parts = SplitList(value);
  if (parts.size() != kPhaseValues)
    return "phases: needs 13 comma-separated values, found " + std::to_string(parts.size());
  std::array<Wave, kPhaseValues> values{};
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

// Words are read as 4-digit groups from the start and bytes as 2-digit groups from digit 16. The
// AllHex check is what makes dereferencing HexValue's result valid. Each word becomes a constant
// wave.
Result SetParallelInfo(UnitState& u, std::string_view value) {
  if (value.size() != 22 || !AllHex(value))
    return "parallel: " + Quoted(value) + " is not 22 hex digits";
  for (std::size_t i = 0; i < u.ParallelWords.size(); ++i)
    u.ParallelWords[i] = Wave::Constant(*HexValue(value.substr(i * 4, 4)));
  for (std::size_t i = 0; i < u.ParallelBytes.size(); ++i)
    u.ParallelBytes[i] = static_cast<int>(*HexValue(value.substr(16 + i * 2, 2)));
  return std::nullopt;
}

Result SetRating(UnitState& u, std::string_view value) {
  std::string error;
  const auto rating = UnitRating::FromInfo(value, error);
  if (!rating) return "rating: " + Quoted(value) + " " + error;
  u.Rating = *rating;
  return std::nullopt;
}

// Exactly four printable, non-space characters. The code is stored as given, without case folding.
Result SetModel(UnitState& u, std::string_view value) {
  if (value.size() != 4 || !Printable(value))
    return "model: " + Quoted(value) + " is not 4 characters (e.g. 1100 or 3100)";
  u.ModelCode = std::string(value);
  return std::nullopt;
}

// Keys with a fixed name.
struct KeySpec {
  const char* Key;
  // Writes into the unit copy handed over by ApplySetting. ms is the scenario time, which only the
  // clock, phases and selftest use.
  Result (*Apply)(UnitState&, std::string_view value, std::int64_t ms);
};

// clang-format off
constexpr std::array<KeySpec, 17> kKeys = {{
    {"runstate", [](UnitState& u, std::string_view v, std::int64_t) {
       // The run state and the reserved values are byte-sized: 0..255.
       return SetInteger(u.RunState, "runstate", v, 0, 255); }},
    {"reserved1", [](UnitState& u, std::string_view v, std::int64_t) {
       return SetInteger(u.Reserved1, "reserved1", v, 0, 255); }},
    {"reserved2", [](UnitState& u, std::string_view v, std::int64_t) {
       return SetInteger(u.Reserved2, "reserved2", v, 0, 255); }},
    {"switch1", [](UnitState& u, std::string_view v, std::int64_t) {
       // Switch and alarm words take any 16-bit value, written in decimal or 0x hex.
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
       // Stored as an absolute end time: at ms 5000, "10s" gives 15000.
       u.SelfTestUntilMs = ms + *d;
       return std::nullopt; }},
}};
// clang-format on

// rating.<Field>: the character fields take one character, the numbers a whole number.
Result SetRatingField(UnitState& u, std::string_view key, std::string_view field,
                      std::string_view value) {
  auto error = u.Rating.Set(field, value);
  // rfind(..., 0) == 0 tests for a prefix. Errors that start with "unknown" are passed on without
  // the key prefix; all others get it.
  if (error && error->rfind("unknown", 0) != 0) return std::string(key) + ": " + *error;
  return error;
}

Result SetParallelField(UnitState& u, std::string_view key, std::string_view field,
                        std::string_view value, std::int64_t ms) {
  // Word names, matched case-insensitively, take a wave scaled for that word; byte names take
  // 0..255. The first match wins, and words are checked before bytes.
  for (std::size_t i = 0; i < kParallelWords.size(); ++i)
    if (EqualsIgnoringCase(field, kParallelWords[i].Name))
      return SetWave(u.ParallelWords[i], key, value, kParallelWords[i].Scale, ms);
  for (std::size_t i = 0; i < kParallelBytes.size(); ++i)
    if (EqualsIgnoringCase(field, kParallelBytes[i]))
      return SetInteger(u.ParallelBytes[i], key, value, 0, 255);
  return "unknown parallel field " + Quoted(field);
}

// A raw limit in engineering units, with the decimals of the scale.
std::string ScaledText(double raw, double scale) {
  char text[32];
  // Picks the decimals from the scale: with 0.01, raw 65535 prints as "655.35".
  const int decimals = scale < 0.005 ? 3 : (scale < 0.05 ? 2 : (scale < 0.5 ? 1 : 0));
  std::snprintf(text, sizeof text, "%.*f", decimals, raw * scale);
  return text;
}

}  // namespace

std::optional<long long> ParseInteger(std::string_view text) {
  int base = 10;
  // "0x" switches to hex only when a digit follows, so a bare "0x" fails as a decimal. No sign is
  // accepted.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // At most 12 digits after any prefix, which keeps value far below the long long limit even in
  // hex.
  if (text.empty() || text.size() > 12) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    int d = -1;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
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
  // Without a suffix the number counts as seconds.
  double factor = 1000;
  for (const auto& u : kUnits) {
    const std::string_view suffix(u.Suffix);
    // The length test keeps a lone suffix such as "s" from being read as an empty number.
    if (text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
      factor = u.Ms;
      text.remove_suffix(suffix.size());
      break;
    }
  }
  const auto n = ParseNumber(text);
  // Zero is accepted; negative numbers cannot occur because the minus is not allowed. Example:
  // "1.5s" gives 1500.
  if (!n || *n * factor > 1e12) return std::nullopt;
  return static_cast<std::int64_t>(std::llround(*n * factor));
}

std::optional<Wave> ParseWave(std::string_view text, double scale, bool isSigned, std::int64_t ms,
                              std::string& error) {
  // Kept whole for error messages, since text is trimmed below.
  const std::string_view whole = text;
  // Converts engineering units to raw; "raw:" makes the conversion 1. Example with scale 0.1:
  // "230+-2/60s" gives Base 2300, Swing 20 and PeriodMs 60000.
  double factor = 1 / scale;
  if (text.size() > 4 && EqualsIgnoringCase(text.substr(0, 4), "raw:")) {
    factor = 1;
    text.remove_prefix(4);
  }
  const bool raw = factor == 1;
  Wave w;
  w.StartMs = ms;
  w.Signed = isSigned;
  std::string_view base = text;
  const std::size_t swing = text.find("+-");
  const std::size_t ramp = text.find("..");
  if (swing != text.npos || ramp != text.npos) {
    // If both "+-" and ".." occur, the swing takes precedence and splits at the "+-".
    const bool isSwing = swing != text.npos;
    const std::size_t at = isSwing ? swing : ramp;
    base = text.substr(0, at);
    const std::string_view rest = text.substr(at + 2);
    const std::size_t slash = rest.find('/');
    const auto amount = slash == rest.npos
                            ? std::nullopt
                            : ParseNumber(rest.substr(0, slash), isSigned && !isSwing);
    const auto period = slash == rest.npos ? std::nullopt : ParseDuration(rest.substr(slash + 1));
    // The slash and a positive duration are both required; "230+-2" fails.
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
  const bool hex = raw && base.size() > 2 && base[0] == '0' && (base[1] == 'x' || base[1] == 'X');
  const auto value =
      hex ? std::optional<double>(ParseInteger(base).value_or(-1)) : ParseNumber(base, isSigned);
  // Negative values are rejected for unsigned measurements; for signed ones ParseNumber has
  // already allowed the minus.
  if (!value || (!isSigned && *value < 0)) {
    error = Quoted(whole) + " is not a number";
    return std::nullopt;
  }
  w.Base = *value * factor;
  // Raw values above 32767 of a signed measurement are the bits of a negative one.
  const double lo = isSigned ? -32768 : 0;
  // A signed value in engineering units must fit -32768..32767 raw. A signed raw value may reach
  // 65535 so that its 16-bit form fits; unsigned values use 0..65535.
  const double hi = isSigned && !raw ? 32767 : 65535;
  // Values are rounded before comparing, as the raw register holds whole numbers.
  auto fits = [&](double v) { return std::llround(v) >= lo && std::llround(v) <= hi; };
  if (!fits(w.Base) || (w.RampMs > 0 && !fits(w.RampTarget))) {
    // The message shows the range in the units the user wrote: an unsigned value at scale 0.01
    // reports "0..655.35".
    const std::string from = lo == 0 ? "0" : ScaledText(lo, raw ? 1 : scale);
    const std::string range = from + ".." + (raw ? "65535 raw" : ScaledText(hi, scale));
    error = Quoted(whole) + " is out of range " + range;
    return std::nullopt;
  }
  // Turns 16-bit patterns above 32767 into negative values: 65535 becomes -1.
  auto asSigned = [](double v) { return v > 32767 ? v - 65536 : v; };
  if (isSigned) {
    w.Base = asSigned(w.Base);
    w.RampTarget = asSigned(w.RampTarget);
  }
  return w;
}

std::optional<std::string> ApplySetting(UnitState& unit, std::string_view key,
                                        std::string_view value, std::int64_t ms) {
  // Setters write into this copy, so a setter that fails halfway never alters unit.
  UnitState changed = unit;
  Result error = "unknown key " + Quoted(key);
  bool known = false;
  for (const auto& k : kKeys) {
    if (!EqualsIgnoringCase(key, k.Key)) continue;
    error = k.Apply(changed, value, ms);
    known = true;
    break;
  }
  // Measurement names are tried only if no fixed key matched.
  if (const auto i = MeasurementIndex(key); !known && i) {
    const MeasurementSpec& m = kMeasurements[*i];
    error = SetWave(changed.Measurements[*i], m.Name, value, m.Scale, ms, m.Signed);
    known = true;
  }
  // Splits at the first dot, so "parallel.a.b" asks for the field "a.b". An unrecognised group
  // keeps the "unknown key" error.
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
  // The copy is committed only on success, which keeps the unit unchanged after any error.
  if (!error) unit = std::move(changed);
  return error;
}

}  // namespace tesmo::sim
