/*
 * Holds a simulated unit's state and turns it into the hex INFO of each answer. Wave yields each
 * moving value at a scenario time, and UnitState::Status takes a snapshot of the words and
 * measurements. The answer functions encode state through Word and Byte, and each Apply function
 * validates a request's INFO completely before it changes the unit. The rating is kept as the text
 * that travels, so the rating answer and the set-rating request share one layout. The module clock
 * either follows the host time passed in or runs on from a set time, counted in the scenario
 * milliseconds the caller supplies.
 */
#include "sim/sim_unit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "sim/sim_frame.h"

namespace tesmo::sim {

namespace {

// One constant per phase slot, turned into constant waves by Defaults; std::array would zero-fill
// any slot left out.
constexpr std::array<double, kPhaseValues> kDefaultPhases = {23000, 23000, 23000, 350, 350, 350, 0,
                                                             0,     0,     99,    99,  99,  5000};

// The default SwitchWord2 0x6018 decodes through these shifts to inverter state 3 and output
// source 2.
constexpr int kInverterShift = 13;
constexpr int kInverterOff = 0;
constexpr int kInverterSupplying = 3;
constexpr int kOutputShift = 2;
constexpr int kOutputNone = 0;
constexpr int kOutputBypass = 1;
constexpr int kOutputInverter = 2;

struct ControlSpec {
  int Command;
  const char* Name;
};
// These names only label commands in DescribeControl's log text; ApplyControl switches on the
// numbers itself.
constexpr std::array<ControlSpec, 4> kControls = {{
    {1, "inverter on"},
    {2, "inverter off"},
    {3, "battery self-test start"},
    {4, "battery self-test stop"},
}};

// Fields of a hex INFO at fixed places; the caller has checked that it is all hex digits.
int Field(std::string_view info, std::size_t offset, std::size_t width) {
  return static_cast<int>(HexValue(info.substr(offset, width)).value_or(0));
}

// Each character is tried alone through HexValue, so lowercase digits pass, while an empty text is
// rejected.
bool AllHex(std::string_view text) {
  for (char c : text)
    if (!HexValue(std::string_view(&c, 1))) return false;
  return !text.empty();
}

std::string Word(std::int32_t value) {
  // Masking to 16 bits writes a negative value as its two's complement, so -200 becomes FF38.
  return HexDigits(static_cast<std::uint32_t>(value) & 0xFFFFu, 4);
}

// Masked to 8 bits, so month 12 becomes "0C".
std::string Byte(int value) { return HexDigits(static_cast<std::uint32_t>(value) & 0xFFu, 2); }

// Space and control characters fail, so a rating character field can never be blank.
bool Printable(char c) { return c > ' ' && c <= '~'; }

const RatingFieldSpec* RatingField(std::string_view name) {
  for (const auto& f : kRatingFields)
    if (EqualsIgnoringCase(name, f.Name)) return &f;
  return nullptr;
}

// Whether the bypass can take the load when the inverter stops: a single-input unit has
// no bypass supply on battery or without mains, nor when it reports its bypass unavailable.
bool BypassCanCarry(const UnitState& unit) {
  // With the defaults (SwitchWord1 0x0058 has the mains bit, no alarms, run state mains) this is
  // true, so stopping the inverter moves the load to bypass.
  return unit.RunState != kRunBattery && (unit.SwitchWord1 & kSwitch1MainsSupply) &&
         !(unit.AlarmWords[2] & kAlarm3BypassUnavailable);
}

void SetInverterAndOutput(UnitState& unit, int inverter, int output) {
  // Both fields are cleared before the new values are OR-ed in, so the other SwitchWord2 bits
  // survive; inverter 3 and output 2 give 0x6000 | 0x0008.
  unit.SwitchWord2 = (unit.SwitchWord2 & ~(kSwitch2InverterBits | kSwitch2OutputBits)) |
                     (inverter << kInverterShift) | (output << kOutputShift);
}

}  // namespace

// Each byte goes through unsigned char, so negative char values never reach tolower.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Ramp and sine both count from StartMs. The ramp fraction is clamped to 0..1, so it adds nothing
// before StartMs and holds at RampTarget afterwards while the sine keeps adding. Base 100, target
// 200, RampMs 1000, read 250 ms after StartMs, gives 125.
std::int32_t Wave::At(std::int64_t ms) const {
  double value = Base;
  const double since = static_cast<double>(ms - StartMs);
  if (RampMs > 0) {
    const double part = std::clamp(since / static_cast<double>(RampMs), 0.0, 1.0);
    value += (RampTarget - Base) * part;
  }
  if (PeriodMs > 0)
    value += Swing * std::sin(2 * std::numbers::pi * since / static_cast<double>(PeriodMs));
  const long long lo = Signed ? -32768 : 0;
  const long long hi = Signed ? 32767 : 65535;
  // Clamping to the 16-bit range of the sign makes a swing past the limit flatten instead of
  // wrapping when Word masks it.
  return static_cast<std::int32_t>(std::clamp(std::llround(value), lo, hi));
}

std::optional<std::size_t> MeasurementIndex(std::string_view name) {
  for (std::size_t i = 0; i < kMeasurements.size(); ++i)
    if (EqualsIgnoringCase(name, kMeasurements[i].Name)) return i;
  return std::nullopt;
}

std::int32_t StatusReport::Measurement(std::string_view name) const {
  const auto i = MeasurementIndex(name);
  return i ? Measurements[*i] : 0;
}

std::string EncodeStatusInfo(const StatusReport& r) {
  // The layout is 3 bytes (6 characters), 6 words (24) and 24 measurement words (96), giving
  // kStatusInfoChars = 126; DecodeStatusInfo reads the same offsets.
  std::string info = Byte(r.RunState) + Byte(r.Reserved1) + Byte(r.Reserved2) +
                     Word(r.SwitchWord1) + Word(r.SwitchWord2);
  for (int word : r.AlarmWords) info += Word(word);
  for (std::int32_t value : r.Measurements) info += Word(value);
  return info;
}

std::optional<StatusReport> DecodeStatusInfo(std::string_view info) {
  if (info.size() != kStatusInfoChars || !AllHex(info)) return std::nullopt;
  StatusReport r;
  r.RunState = Field(info, 0, 2);
  r.Reserved1 = Field(info, 2, 2);
  r.Reserved2 = Field(info, 4, 2);
  r.SwitchWord1 = Field(info, 6, 4);
  r.SwitchWord2 = Field(info, 10, 4);
  for (std::size_t i = 0; i < r.AlarmWords.size(); ++i)
    r.AlarmWords[i] = Field(info, 14 + 4 * i, 4);
  for (std::size_t i = 0; i < kMeasurementCount; ++i) {
    const int raw = Field(info, 30 + 4 * i, 4);
    // This reverses Word's masking for signed measurements: FF38 reads as 65336 and becomes -200.
    r.Measurements[i] = kMeasurements[i].Signed && raw > 32767 ? raw - 65536 : raw;
  }
  return r;
}

UnitRating::UnitRating()
    // Parallel id 1, single, 220 V, 50 Hz, 1 of 1 without redundancy, 5 transfers, bypass
    // limits code 2, 12 V blocks, 20 of them in 1 group, boost 2.32 V, float 2.25 V,
    // end of discharge 1.75 V (55), 65 Ah, option flags 20, pre-alarm 5 min, LBS 1.
    : text_("1011105222041413537004120051") {}

std::optional<UnitRating> UnitRating::FromInfo(std::string_view info, std::string& error) {
  if (info.size() != kRatingChars) {
    error = "is not 28 characters";
    return std::nullopt;
  }
  UnitRating rating;
  rating.text_ = std::string(info);
  // Fields are checked in table order, so the error names the first bad one. Hex fields are
  // rewritten through HexDigits, so lowercase digits are stored in uppercase, as they will travel.
  for (const auto& f : kRatingFields) {
    std::string chars = rating.text_.substr(f.Offset, f.Width);
    if (f.Hex && !HexValue(chars)) {
      error = std::string("has no hex digits for ") + f.Name;
      return std::nullopt;
    }
    if (!f.Hex && !Printable(chars[0])) {
      error = std::string("has no printable character for ") + f.Name;
      return std::nullopt;
    }
    if (f.Hex)
      rating.text_.replace(f.Offset, f.Width,
                           HexDigits(*HexValue(chars), static_cast<int>(f.Width)));
  }
  return rating;
}

std::optional<std::string> UnitRating::Set(std::string_view field, std::string_view value) {
  const RatingFieldSpec* f = RatingField(field);
  if (!f) return "unknown rating field '" + std::string(field) + "'";
  if (!f->Hex) {
    if (value.size() != 1 || !Printable(value[0]))
      return "'" + std::string(value) + "' is not one character";
    text_[f->Offset] = value[0];
    return std::nullopt;
  }
  // A number: decimal, or hex after 0x.
  std::optional<std::uint32_t> n;
  // The 0x form needs at least one digit after the prefix; HexValue also refuses more than eight.
  if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
    n = HexValue(value.substr(2));
  } else if (!value.empty() && value.size() <= 9 &&
             std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    n = static_cast<std::uint32_t>(std::stoul(std::string(value)));
  }
  // Widths are 1 to 4 digits, so the limit is at most 0xFFFF: 0..255 for BatteryCount, 0..65535
  // for CellCapacity.
  const std::uint32_t limit = (1u << (4 * f->Width)) - 1;
  if (!n) return "'" + std::string(value) + "' is not a whole number";
  // Every rejection returns before text_ is touched, so a failed Set leaves the rating unchanged.
  if (*n > limit) return "'" + std::string(value) + "' is out of range 0.." + std::to_string(limit);
  text_.replace(f->Offset, f->Width, HexDigits(*n, static_cast<int>(f->Width)));
  return std::nullopt;
}

std::string UnitRating::Field(std::string_view field) const {
  const RatingFieldSpec* f = RatingField(field);
  return f ? text_.substr(f->Offset, f->Width) : std::string();
}

// Host mode ignores ms; otherwise a time set at 10000 ms and read at 70000 ms is Base plus one
// minute.
QDateTime ModuleClockState::At(std::int64_t ms, const QDateTime& hostNow) const {
  if (Host) return hostNow;
  return Base.addMSecs(ms - BaseMs);
}

// Each measurement becomes a constant wave at its table default with its sign, ParallelBytes end
// with the unit's own address, and all twelve calibration values start at 4096.
UnitState UnitState::Defaults(int address) {
  UnitState u;
  u.Address = address;
  for (std::size_t i = 0; i < kMeasurements.size(); ++i)
    u.Measurements[i] = Wave::Constant(kMeasurements[i].DefaultRaw, kMeasurements[i].Signed);
  for (std::size_t i = 0; i < kDefaultPhases.size(); ++i)
    u.Phases[i] = Wave::Constant(kDefaultPhases[i]);
  u.ParallelWords = {Wave::Constant(22000), Wave::Constant(5000), Wave::Constant(2156),
                     Wave::Constant(1940)};
  u.ParallelBytes = {1, 1, address};
  u.Calibration.fill(4096);
  return u;
}

StatusReport UnitState::Status(std::int64_t ms) const {
  StatusReport r;
  r.RunState = RunState;
  r.Reserved1 = Reserved1;
  r.Reserved2 = Reserved2;
  r.SwitchWord1 = SwitchWord1;
  r.SwitchWord2 = SwitchWord2;
  r.AlarmWords = AlarmWords;
  for (std::size_t i = 0; i < Measurements.size(); ++i) r.Measurements[i] = Measurements[i].At(ms);
  // The self-test changes only the report, never the stored RunState or SwitchWord2, so the
  // override ends by itself once ms reaches SelfTestUntilMs.
  if (SelfTestRunning(ms)) {
    r.RunState = kRunSelfTest;
    r.SwitchWord2 |= kSwitch2SelfTest;
  }
  return r;
}

std::string StatusAnswerInfo(const UnitState& unit, std::int64_t ms) {
  return EncodeStatusInfo(unit.Status(ms));
}

// Rated power HEX4, then the model code as it stands (input phases, output phases, ...).
std::string MachineAnswerInfo(const UnitState& unit) {
  // The length is four plus ModelCode's length, so the answer has eight characters only while
  // ModelCode has four.
  return Word(unit.RatedPowerCode) + unit.ModelCode;
}

std::string RatingAnswerInfo(const UnitState& unit) { return unit.Rating.Info(); }

std::string CalibrationAnswerInfo(const UnitState& unit) {
  std::string info;
  for (int value : unit.Calibration) info += Word(value);
  return info;
}

// Year HEX4, month, day, hour, minute, second HEX2.
std::string ClockAnswerInfo(const UnitState& unit, std::int64_t ms, const QDateTime& hostNow) {
  const QDateTime t = unit.Clock.At(ms, hostNow);
  const QDate d = t.date();
  const QTime h = t.time();
  // A year word and five bytes make 14 characters.
  return Word(d.year()) + Byte(d.month()) + Byte(d.day()) + Byte(h.hour()) + Byte(h.minute()) +
         Byte(h.second());
}

std::string PhaseAnswerInfo(const UnitState& unit, std::int64_t ms) {
  std::string info;
  // Thirteen words give 52 characters.
  for (const Wave& w : unit.Phases) info += Word(w.At(ms));
  return info;
}

std::string ParallelAnswerInfo(const UnitState& unit, std::int64_t ms) {
  std::string info;
  for (const Wave& w : unit.ParallelWords) info += Word(w.At(ms));
  // Four words and three bytes give 22 characters.
  for (int b : unit.ParallelBytes) info += Byte(b);
  return info;
}

std::string DescribeControl(std::string_view info) {
  // The same check ApplyControl makes, but here it only produces log text.
  if (info.size() != 6 || !AllHex(info))
    return "INFO '" + std::string(info) + "' is not six hex digits";
  const int command = Field(info, 0, 2);
  std::string text = "command " + std::to_string(command);
  for (const auto& c : kControls)
    if (c.Command == command) text += std::string(" (") + c.Name + ")";
  return text + " parameter " + std::to_string(Field(info, 2, 4));
}

// Control INFO: command HEX2, parameter HEX4 (the self-test's seconds).
SetOutcome ApplyControl(UnitState& unit, std::string_view info, std::int64_t ms) {
  // Validated before any field is read, so a rejected request leaves the unit untouched.
  if (info.size() != 6 || !AllHex(info)) return {false, "control INFO is not six hex digits"};
  const int command = Field(info, 0, 2);
  const int parameter = Field(info, 2, 4);
  // Read before any change, so command 1 can report a unit that already supplies without altering
  // it.
  const int inverter = (unit.SwitchWord2 & kSwitch2InverterBits) >> kInverterShift;
  const auto runState = [&] { return ", run state " + std::to_string(unit.RunState); };
  switch (command) {
    case 1: {  // inverter on
      if (inverter == kInverterSupplying) return {true, "inverter on (was on already)"};
      SetInverterAndOutput(unit, kInverterSupplying, kOutputInverter);
      // Only no-output, bypass and soft-start move on, to mains or battery according to the
      // mains-supply bit; other states such as battery or eco keep their run state.
      if (unit.RunState == kRunNoOutput || unit.RunState == kRunBypass ||
          unit.RunState == kRunSoftStart)
        unit.RunState = (unit.SwitchWord1 & kSwitch1MainsSupply) ? kRunMains : kRunBattery;
      return {true, "inverter on" + runState()};
    }
    case 2: {  // inverter off: the load goes to bypass, or loses its supply
      // Decided before the switch word changes, from the run state, mains bit and bypass alarm as
      // they stand.
      const bool toBypass = BypassCanCarry(unit);
      SetInverterAndOutput(unit, kInverterOff, toBypass ? kOutputBypass : kOutputNone);
      if (unit.RunState == kRunMains || unit.RunState == kRunBattery ||
          unit.RunState == kRunSoftStart || unit.RunState == kRunEco)
        unit.RunState = toBypass ? kRunBypass : kRunNoOutput;
      // Stopping the inverter also ends a running self-test.
      unit.SelfTestUntilMs = -1;
      return {true,
              std::string(toBypass ? "inverter off, load on bypass" : "inverter off, no output") +
                  runState()};
    }
    case 3:
      // The parameter is in seconds: 30 at 5000 ms runs until 35000 ms. A parameter of 0 sets the
      // end to now, which SelfTestRunning already treats as over.
      unit.SelfTestUntilMs = ms + static_cast<std::int64_t>(parameter) * 1000;
      return {true, "battery self-test for " + std::to_string(parameter) + " s"};
    case 4:
      unit.SelfTestUntilMs = -1;
      return {true, "battery self-test stopped" + runState()};
    default:
      return {false, "unknown control command " + std::to_string(command)};
  }
}

SetOutcome ApplySetRating(UnitState& unit, std::string_view info) {
  std::string error;
  const auto rating = UnitRating::FromInfo(info, error);
  if (!rating) return {false, "rating INFO " + error};
  unit.Rating = *rating;
  return {true, "rating set to " + rating->Info()};
}

SetOutcome ApplySetMachineType(UnitState& unit, std::string_view info) {
  const bool decimal = info.size() == 4 && std::all_of(info.begin(), info.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
  if (!decimal) return {false, "machine type is not four decimal digits"};
  // The machine type is the rated power in tenths of kVA (75 = 7.5 kVA), which the
  // machine answer reports from now on.
  unit.RatedPowerCode = std::stoi(std::string(info));
  return {true, "machine type " + std::to_string(unit.RatedPowerCode)};
}

// Twelve HEX4 values in index order.
SetOutcome ApplySetCalibration(UnitState& unit, std::string_view info) {
  // Twelve values of four digits make 48 characters.
  if (info.size() != 4 * kCalibrationValues || !AllHex(info))
    return {false, "calibration INFO is not 48 hex digits"};
  for (std::size_t i = 0; i < kCalibrationValues; ++i) unit.Calibration[i] = Field(info, i * 4, 4);
  return {true, "calibration set"};
}

SetOutcome ApplySetClock(UnitState& unit, std::string_view info, std::int64_t ms) {
  if (info.size() != 14 || !AllHex(info)) return {false, "clock INFO is not 14 hex digits"};
  const QDate date(Field(info, 0, 4), Field(info, 4, 2), Field(info, 6, 2));
  const QTime time(Field(info, 8, 2), Field(info, 10, 2), Field(info, 12, 2));
  // Combinations such as month 0 or hour 24 are invalid for Qt, so such a request is rejected and
  // the clock keeps running as before.
  if (!date.isValid() || !time.isValid()) return {false, "clock INFO is no valid date and time"};
  // Clearing Host and storing BaseMs makes ModuleClockState::At count on from this request's
  // scenario time.
  unit.Clock.Host = false;
  unit.Clock.Base = QDateTime(date, time);
  unit.Clock.BaseMs = ms;
  return {true, "clock set to " + unit.Clock.Base.toString(Qt::ISODate).toStdString()};
}

}  // namespace tesmo::sim
