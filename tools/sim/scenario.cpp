// Scenario files of tesmo-sim.
//
// Plain text, one statement per line; "#" starts a comment; blank lines are ignored; words
// are separated by blanks; keys and keywords are case-insensitive. Three statements:
//
//   unit ADDR [KEY VALUE]...
//       Configures the unit at ADDR (1..4) with the settings that follow. A unit starts
//       with the defaults of a single-phase 7.5 kVA unit on mains; repeated "unit" lines
//       for one address add to it. Only configured addresses answer.
//
//   at TIME unit ADDR KEY VALUE [KEY VALUE]...
//       Changes a configured unit when TIME has passed since the start.
//       Example: at 30s unit 1 runstate 4 alarm2 0x0140
//
//   fault unit ADDR KIND [ARG] [from TIME] [to TIME] [count N] [every N] [on REQ[,REQ]...]
//       Spoils answers of the unit. KIND: silent | late DELAY | split [PAUSE] (400ms if
//       omitted) | garbage | checksum | rtn CODE | address ADDR | short N (only the first N
//       characters of the INFO, framed and checksummed properly). "from"/"to" bound a time
//       window, "count" limits how often it fires, "every" fires on every N-th matching
//       request, "on" limits it to some requests (parallel status rating calibration clock
//       machine phases control setrating setmachine setcalibration setclock). Each request
//       is offered to the rules in file order; the first rule that fires takes it.
//
//   TIME: 30s, 1.5s, 500ms, 2m, 1h; a bare number is seconds.
//   DELAY and PAUSE: 800ms, 1.5s; a bare number is milliseconds.
//
// KEY VALUE settings (unit_settings.cpp):
//   runstate N | reserved1 N | reserved2 N                         0..255
//   switch1 W | switch2 W | alarm1 W .. alarm4 W                    0..0xFFFF (hex with 0x)
//   <measurement> VALUE   InputVoltage InputCurrent InputPowerFactor InputFrequency
//       OutputVoltage OutputCurrent LoadPercent OutputPowerFactor LoadPeakRate
//       OutputFrequency PositiveBusVoltage NegativeBusVoltage PositiveBatteryVoltage
//       PositiveBatteryCurrent InverterVoltage InverterFrequency ActivePower ApparentPower
//       Temperature BatteryCapacity BackupTime BypassSwitchCount NegativeBatteryVoltage
//       NegativeBatteryCurrent
//     VALUE in engineering units (V, A, Hz, kW, kVA, degC, %, minutes) or raw:N, optionally
//     swinging (230+-2/60s) or ramping (100..20/180s); Temperature may be negative (-2,
//     or raw:0xFF38 as it travels)
//   power N (rated power in tenths of kVA) | model XXXX (1100, 3100, 3300 ...)
//   rating <28 characters> | rating.<Field> V (ParallelId ... LbsSetting, BatteryCount,
//     EodVoltage, CellCapacity, OptionFlags, PreAlarmTime)
//   calibration N,N,...(12) | clock host | clock 2009-03-07T14:05:30
//   phases V,V,...(13, engineering units at 0.01 each, or raw:N)
//   parallel <22 hex digits> | parallel.BypassV V | parallel.BypassFreq V |
//     parallel.OutAllAppPower V | parallel.OutAllActPower V | parallel.WorkUpsNums N |
//     parallel.InvUpsNums N | parallel.MainUpsID N
//   selftest TIME (run state 5 for that long)
//
// An error names the file, the line and what is wrong: "two-units.scenario:12: ...".

#include "sim/scenario.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "sim/unit_settings.h"

namespace tesmo::sim {

namespace {

constexpr int kDefaultSplitPauseMs = 400;

struct FaultKindSpec {
  const char* Name;
  FaultKind Kind;
  enum { None, Required, Optional } Argument;
};
constexpr std::array<FaultKindSpec, 8> kFaultKinds = {{
    {"silent", FaultKind::Silent, FaultKindSpec::None},
    {"late", FaultKind::Late, FaultKindSpec::Required},
    {"split", FaultKind::Split, FaultKindSpec::Optional},
    {"garbage", FaultKind::Garbage, FaultKindSpec::None},
    {"checksum", FaultKind::BadChecksum, FaultKindSpec::None},
    {"rtn", FaultKind::ReturnCode, FaultKindSpec::Required},
    {"address", FaultKind::OtherAddress, FaultKindSpec::Required},
    {"short", FaultKind::ShortInfo, FaultKindSpec::Required},
}};

constexpr std::array<const char*, 5> kFaultOptions = {"from", "to", "count", "every", "on"};

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::vector<std::string_view> Words(std::string_view line) {
  const std::size_t hash = line.find('#');
  if (hash != line.npos) line = line.substr(0, hash);
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool IsFaultOption(std::string_view word) {
  return std::any_of(kFaultOptions.begin(), kFaultOptions.end(),
                     [&](const char* o) { return EqualsIgnoringCase(word, o); });
}

class Parser {
 public:
  Parser(std::string fileName) : file_(std::move(fileName)) {}

  ScenarioResult Run(std::string_view text) {
    int lineNumber = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t end = text.find('\n', start);
      const std::string_view line = text.substr(start, end == text.npos ? text.npos : end - start);
      ++lineNumber;
      line_ = lineNumber;
      if (auto error = Statement(Words(line))) return Fail(*error);
      if (end == text.npos) break;
      start = end + 1;
    }
    if (scenario_.Addresses().empty()) {
      line_ = 0;
      return Fail("no unit is configured (a line such as 'unit 1' configures one)");
    }
    std::stable_sort(scenario_.Changes.begin(), scenario_.Changes.end(),
                     [](const TimedChange& a, const TimedChange& b) { return a.AtMs < b.AtMs; });
    return {std::move(scenario_), {}};
  }

 private:
  using Error = std::optional<std::string>;

  ScenarioResult Fail(const std::string& what) const {
    const std::string where = line_ > 0 ? file_ + ":" + std::to_string(line_) : file_;
    return {std::nullopt, where + ": " + what};
  }

  Error Statement(const std::vector<std::string_view>& w) {
    if (w.empty()) return std::nullopt;
    if (EqualsIgnoringCase(w[0], "unit")) return UnitLine(w);
    if (EqualsIgnoringCase(w[0], "at")) return AtLine(w);
    if (EqualsIgnoringCase(w[0], "fault")) return FaultLine(w);
    return "unknown statement " + Quoted(w[0]) + "; a line starts with 'unit', 'at' or 'fault'";
  }

  Error Address(std::string_view word, int& address) const {
    const auto n = ParseInteger(word);
    if (!n) return "unit address " + Quoted(word) + " is not a number";
    if (*n < 1 || *n > kUnitCount) return "unit address " + Quoted(word) + " is out of range 1..4";
    address = static_cast<int>(*n);
    return std::nullopt;
  }

  Error ConfiguredAddress(std::string_view word, int& address) const {
    if (auto e = Address(word, address)) return e;
    if (!scenario_.Units[address])
      return "unit " + std::to_string(address) + " is not configured yet (add 'unit " +
             std::to_string(address) + "' above this line)";
    return std::nullopt;
  }

  // The KEY VALUE pairs from word `first` on, applied to the unit at time ms.
  Error Settings(const std::vector<std::string_view>& w, std::size_t first, UnitState& unit,
                 std::int64_t ms, std::vector<std::pair<std::string, std::string>>* kept) {
    for (std::size_t i = first; i < w.size(); i += 2) {
      if (i + 1 >= w.size()) return "key " + Quoted(w[i]) + " has no value";
      if (auto e = ApplySetting(unit, w[i], w[i + 1], ms)) return e;
      if (kept) kept->emplace_back(w[i], w[i + 1]);
    }
    return std::nullopt;
  }

  Error UnitLine(const std::vector<std::string_view>& w) {
    if (w.size() < 2) return "'unit' needs an address, e.g. 'unit 1'";
    int address = 0;
    if (auto e = Address(w[1], address)) return e;
    UnitState unit = scenario_.Units[address].value_or(UnitState::Defaults(address));
    if (auto e = Settings(w, 2, unit, 0, nullptr)) return e;
    scenario_.Units[address] = std::move(unit);
    return std::nullopt;
  }

  Error AtLine(const std::vector<std::string_view>& w) {
    if (w.size() < 2) return "'at' needs a time, e.g. 'at 30s unit 1 runstate 4'";
    const auto ms = ParseDuration(w[1]);
    if (!ms) return "time " + Quoted(w[1]) + " is not a duration such as 30s, 500ms or 2m";
    if (w.size() < 4 || !EqualsIgnoringCase(w[2], "unit"))
      return "'at " + std::string(w[1]) + "' must be followed by 'unit ADDR KEY VALUE ...'";
    TimedChange change;
    change.AtMs = *ms;
    change.Line = line_;
    if (auto e = ConfiguredAddress(w[3], change.Address)) return e;
    if (w.size() < 6) return "'at' line changes nothing: add KEY VALUE after the address";
    // Checked on a copy now, applied to the running unit when the time comes.
    UnitState probe = *scenario_.Units[change.Address];
    if (auto e = Settings(w, 4, probe, *ms, &change.Settings)) return e;
    scenario_.Changes.push_back(std::move(change));
    return std::nullopt;
  }

  Error FaultLine(const std::vector<std::string_view>& w) {
    if (w.size() < 4 || !EqualsIgnoringCase(w[1], "unit"))
      return "a fault reads 'fault unit ADDR KIND ...', e.g. 'fault unit 1 silent from 10s to 20s'";
    FaultRule rule;
    rule.Line = line_;
    if (auto e = ConfiguredAddress(w[2], rule.Address)) return e;
    const FaultKindSpec* kind = nullptr;
    for (const auto& k : kFaultKinds)
      if (EqualsIgnoringCase(w[3], k.Name)) kind = &k;
    if (!kind)
      return "unknown fault " + Quoted(w[3]) +
             "; known: silent, late, split, garbage, checksum, rtn, address, short";
    rule.Kind = kind->Kind;
    std::size_t i = 4;
    const bool hasArgument = i < w.size() && !IsFaultOption(w[i]);
    if (kind->Argument == FaultKindSpec::Required && !hasArgument)
      return "fault " + Quoted(w[3]) +
             " needs a value (e.g. 'late 800ms', 'rtn 4', 'address 2', 'short 60')";
    if (kind->Argument == FaultKindSpec::None && hasArgument && ParseDuration(w[i]))
      return "fault " + Quoted(w[3]) + " takes no value, found " + Quoted(w[i]);
    if (kind->Kind == FaultKind::Split) rule.Argument = kDefaultSplitPauseMs;
    if (hasArgument && kind->Argument != FaultKindSpec::None) {
      if (auto e = FaultArgument(rule, w[i])) return e;
      ++i;
    }
    for (; i < w.size(); i += 2) {
      if (!IsFaultOption(w[i]))
        return "unknown fault option " + Quoted(w[i]) + "; known: from, to, count, every, on";
      if (i + 1 >= w.size()) return "fault option " + Quoted(w[i]) + " has no value";
      if (auto e = FaultOption(rule, w[i], w[i + 1])) return e;
    }
    if (rule.ToMs >= 0 && rule.ToMs <= rule.FromMs) return "fault window ends before it starts";
    scenario_.Faults.push_back(rule);
    return std::nullopt;
  }

  static Error FaultArgument(FaultRule& rule, std::string_view word) {
    switch (rule.Kind) {
      case FaultKind::Late:
      case FaultKind::Split: {
        // A bare number is milliseconds here: delays are short.
        const bool bare = ParseInteger(word) && word.find('x') == word.npos;
        const std::optional<long long> ms =
            bare ? ParseInteger(word) : std::optional<long long>(ParseDuration(word));
        if (!ms || *ms > 600000)
          return Quoted(word) + " is not a delay such as 800ms or 1.5s (at most 10 minutes)";
        rule.Argument = static_cast<int>(*ms);
        return std::nullopt;
      }
      case FaultKind::ReturnCode: {
        const auto n = ParseInteger(word);
        if (!n || *n < 1 || *n > 255) return "return code " + Quoted(word) + " is not 1..255";
        rule.Argument = static_cast<int>(*n);
        return std::nullopt;
      }
      case FaultKind::OtherAddress: {
        const auto n = ParseInteger(word);
        if (!n || *n < 0 || *n > 255) return "address " + Quoted(word) + " is not 0..255";
        if (*n == rule.Address) return "address fault must name another address than the unit's";
        rule.Argument = static_cast<int>(*n);
        return std::nullopt;
      }
      case FaultKind::ShortInfo: {
        const auto n = ParseInteger(word);
        // The longest INFO, the status answer's, has 126 characters.
        if (!n || *n > 125) return "INFO length " + Quoted(word) + " is not 0..125";
        rule.Argument = static_cast<int>(*n);
        return std::nullopt;
      }
      default:
        return std::nullopt;
    }
  }

  static Error FaultOption(FaultRule& rule, std::string_view option, std::string_view value) {
    if (EqualsIgnoringCase(option, "from") || EqualsIgnoringCase(option, "to")) {
      const auto ms = ParseDuration(value);
      if (!ms) return "time " + Quoted(value) + " is not a duration such as 30s, 500ms or 2m";
      (EqualsIgnoringCase(option, "from") ? rule.FromMs : rule.ToMs) = *ms;
      return std::nullopt;
    }
    if (EqualsIgnoringCase(option, "count") || EqualsIgnoringCase(option, "every")) {
      const auto n = ParseInteger(value);
      if (!n || *n < 1 || *n > 1000000)
        return std::string(option) + " " + Quoted(value) + " is not a number from 1 up";
      (EqualsIgnoringCase(option, "count") ? rule.Count : rule.Every) = static_cast<int>(*n);
      return std::nullopt;
    }
    // "on": a comma-separated list of request names.
    rule.Requests = 0;
    std::size_t start = 0;
    while (start <= value.size()) {
      const std::size_t comma = value.find(',', start);
      const std::string_view name =
          value.substr(start, comma == value.npos ? value.npos : comma - start);
      bool found = false;
      for (std::size_t r = 0; r < kRequests.size(); ++r) {
        if (!EqualsIgnoringCase(name, kRequests[r].Name)) continue;
        rule.Requests |= 1u << r;
        found = true;
      }
      if (!found)
        return "unknown request " + Quoted(name) +
               "; known: parallel, status, rating, calibration, clock, machine, phases, "
               "control, setrating, setmachine, setcalibration, setclock";
      if (comma == value.npos) break;
      start = comma + 1;
    }
    return std::nullopt;
  }

  std::string file_;
  int line_ = 0;
  Scenario scenario_;
};

}  // namespace

std::optional<std::size_t> RequestIndex(std::uint8_t cid2) {
  for (std::size_t i = 0; i < kRequests.size(); ++i)
    if (kRequests[i].Cid2 == cid2) return i;
  return std::nullopt;
}

std::vector<int> Scenario::Addresses() const {
  std::vector<int> list;
  for (int a = 1; a <= kUnitCount; ++a)
    if (Units[a]) list.push_back(a);
  return list;
}

ScenarioResult ParseScenario(std::string_view text, const std::string& fileName) {
  return Parser(fileName).Run(text);
}

ScenarioResult LoadScenarioFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, path + ": cannot read the scenario file"};
  std::ostringstream text;
  text << in.rdbuf();
  return ParseScenario(text.str(), path);
}

std::string FaultKindName(FaultKind kind) {
  for (const auto& k : kFaultKinds)
    if (k.Kind == kind) return k.Name;
  return "?";
}

}  // namespace tesmo::sim
