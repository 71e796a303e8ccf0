#pragma once
// One simulated UPS: what it reports (run state, words, measurements, machine data, rating,
// calibration, clock, per-phase and parallel values), how it lays out the INFO of each
// answer and how the set-requests and control commands change it. The layouts are the
// simulator's own, written from the frame layout; nothing here comes from the monitor.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QDateTime>

namespace tesmo::sim {

// Units answer at the addresses 1 to 4; tables indexed by address have a slot 0 unused.
inline constexpr int kUnitCount = 4;
template <class T>
using PerUnit = std::array<T, kUnitCount + 1>;
inline bool IsUnitAddress(int address) { return address >= 1 && address <= kUnitCount; }

inline constexpr std::size_t kCalibrationValues = 12;
inline constexpr std::size_t kPhaseValues = 13;

// A raw value (the integer that travels) that may move with time: a slow sine swing around
// its base, or a straight ramp from the base to a target that then holds.
struct Wave {
  double Base = 0;
  double Swing = 0;           // amplitude of the sine, raw units
  std::int64_t PeriodMs = 0;  // of the sine; 0 = no swing
  double RampTarget = 0;
  std::int64_t RampMs = 0;   // 0 = no ramp
  std::int64_t StartMs = 0;  // scenario time the value was set
  bool Signed = false;       // -32768..32767 instead of 0..65535
  // The value at scenario time ms, rounded and held inside its range.
  std::int32_t At(std::int64_t ms) const;
  static Wave Constant(double raw, bool isSigned = false) {
    Wave w;
    w.Base = raw;
    w.Signed = isSigned;
    return w;
  }
};

// The 24 measurements of the status answer in the order they travel (from INFO character
// 30 on, four hex digits each), with the factor from raw to engineering units and a
// default: a 7.5 kVA unit on mains at about 30 % load. The scenario names them by these
// names. The temperature is a signed word (FF38 is -2.00 degC); the rest are unsigned.
struct MeasurementSpec {
  const char* Name;
  double Scale;
  bool Signed;
  double DefaultRaw;
};
inline constexpr std::size_t kMeasurementCount = 24;
inline constexpr std::array<MeasurementSpec, kMeasurementCount> kMeasurements = {{
    {"InputVoltage", 0.01, false, 23000},
    {"InputCurrent", 0.01, false, 1050},
    {"InputPowerFactor", 0.01, false, 99},
    {"InputFrequency", 0.01, false, 5000},
    {"OutputVoltage", 0.01, false, 22000},
    {"OutputCurrent", 0.01, false, 980},
    {"LoadPercent", 1, false, 29},
    {"OutputPowerFactor", 0.01, false, 90},
    {"LoadPeakRate", 0.01, false, 140},
    {"OutputFrequency", 0.01, false, 5000},
    {"PositiveBusVoltage", 0.01, false, 36000},
    {"NegativeBusVoltage", 0.01, false, 36000},
    {"InverterVoltage", 0.01, false, 22000},
    {"InverterFrequency", 0.01, false, 5000},
    {"ActivePower", 0.001, false, 1940},
    {"ApparentPower", 0.001, false, 2156},
    {"Temperature", 0.01, true, 3150},
    {"BatteryCapacity", 1, false, 100},
    {"BackupTime", 1, false, 42},
    {"BypassSwitchCount", 1, false, 0},
    {"PositiveBatteryVoltage", 0.01, false, 27200},
    {"NegativeBatteryVoltage", 0.01, false, 27200},
    {"PositiveBatteryCurrent", 0.01, false, 50},
    {"NegativeBatteryCurrent", 0.01, false, 50},
}};
// Index of a measurement by name (any case), if there is one.
std::optional<std::size_t> MeasurementIndex(std::string_view name);

// What a status answer reports.
struct StatusReport {
  int RunState = 0;
  int Reserved1 = 0;
  int Reserved2 = 0;
  int SwitchWord1 = 0;
  int SwitchWord2 = 0;
  std::array<int, 4> AlarmWords{};
  std::array<std::int32_t, kMeasurementCount> Measurements{};  // raw, kMeasurements order

  // The raw value of a measurement by name; 0 for an unknown name.
  std::int32_t Measurement(std::string_view name) const;
  bool operator==(const StatusReport&) const = default;
};
inline constexpr std::size_t kStatusInfoChars = 126;
// Run state, two reserved bytes (HEX2), two switch and four alarm words, then the
// measurements (HEX4 each, a negative value as its 16-bit two's complement).
std::string EncodeStatusInfo(const StatusReport& report);
// The reverse, for checking what a simulator sent; nothing unless exactly 126 hex digits.
std::optional<StatusReport> DecodeStatusInfo(std::string_view info);

// The four words of the parallel answer (scales 0.01 V, 0.01 Hz, 0.001 kVA, 0.001 kW);
// the three counts follow as bytes.
struct ParallelWordSpec {
  const char* Name;
  double Scale;
};
inline constexpr std::array<ParallelWordSpec, 4> kParallelWords = {{
    {"BypassV", 0.01},
    {"BypassFreq", 0.01},
    {"OutAllAppPower", 0.001},
    {"OutAllActPower", 0.001},
}};
inline constexpr std::array<const char*, 3> kParallelBytes = {"WorkUpsNums", "InvUpsNums",
                                                              "MainUpsID"};

// The 28 characters of the rated parameters, held as they travel: the rating answer sends
// them and the set-rating request writes them back in the same layout. Some fields are
// one character copied as it stands, the numbers are hex digits.
struct RatingFieldSpec {
  const char* Name;
  std::size_t Offset;
  std::size_t Width;
  bool Hex;
};
inline constexpr std::size_t kRatingChars = 28;
// clang-format off
inline constexpr std::array<RatingFieldSpec, 21> kRatingFields = {{
    {"ParallelId", 0, 1, false},
    {"WorkMode", 1, 1, false},
    {"VoltageLevel", 2, 1, false},
    {"FrequencyLevel", 3, 1, false},
    {"ParallelTotal", 4, 1, false},
    {"ParallelRedundancy", 5, 1, false},
    {"BypassSwitchLimit", 6, 1, false},
    {"BypassFreqTrack", 7, 1, false},
    {"BypassVoltUpper", 8, 1, false},
    {"BypassVoltLower", 9, 1, false},
    {"InverterVoltTrim", 10, 1, false},
    {"BatteryCellVoltage", 11, 1, false},
    {"BatteryCount", 12, 2, true},
    {"BatteryGroups", 14, 1, false},
    {"BoostVoltLimit", 15, 1, false},
    {"FloatVoltBase", 16, 1, false},
    {"EodVoltage", 17, 2, true},
    {"CellCapacity", 19, 4, true},
    {"OptionFlags", 23, 2, true},
    {"PreAlarmTime", 25, 2, true},
    {"LbsSetting", 27, 1, false},
}};
// clang-format on

class UnitRating {
 public:
  // A single 220 V 50 Hz unit with twenty 12 V blocks of 65 Ah.
  UnitRating();
  // The rating of 28 characters, or the reason it is none: a character field must be a
  // printable character, a number field hex digits (kept in uppercase).
  static std::optional<UnitRating> FromInfo(std::string_view info, std::string& error);
  const std::string& Info() const { return text_; }
  // One field by name (any case): a character field takes one printable character, a
  // number field a value that fits its digits. The reason when not.
  std::optional<std::string> Set(std::string_view field, std::string_view value);
  // The characters of a field as they travel; empty for an unknown name.
  std::string Field(std::string_view field) const;
  bool operator==(const UnitRating&) const = default;

 private:
  std::string text_;
};

// The module clock: the PC's time, or a set time that runs on from the moment it was set.
struct ModuleClockState {
  bool Host = true;
  QDateTime Base;  // when not Host: the time at BaseMs
  std::int64_t BaseMs = 0;
  QDateTime At(std::int64_t ms, const QDateTime& hostNow) const;
};

// Bits of the words a unit changes itself.
inline constexpr int kSwitch1MainsSupply = 0x0008;
inline constexpr int kSwitch2SelfTest = 0x8000;
inline constexpr int kSwitch2InverterBits = 0x6000;  // 2-bit inverter state at bit 13
inline constexpr int kSwitch2OutputBits = 0x000C;    // 2-bit output source at bit 2
inline constexpr int kAlarm3BypassUnavailable = 0x0010;

// Run states the simulator moves a unit between.
inline constexpr int kRunNoOutput = 1;
inline constexpr int kRunBypass = 2;
inline constexpr int kRunMains = 3;
inline constexpr int kRunBattery = 4;
inline constexpr int kRunSelfTest = 5;
inline constexpr int kRunSoftStart = 6;
inline constexpr int kRunEco = 7;

struct UnitState {
  int Address = 1;
  int RunState = kRunMains;
  int Reserved1 = 0;
  int Reserved2 = 0;
  // Rectifier working, input supply working, mains supply.
  int SwitchWord1 = 0x0058;
  // Inverter supplying, input switch closed, output from the inverter.
  int SwitchWord2 = 0x6018;
  std::array<int, 4> AlarmWords{};
  std::array<Wave, kMeasurementCount> Measurements{};  // kMeasurements order, raw units
  int RatedPowerCode = 75;                             // tenths of kVA
  std::string ModelCode = "1100";
  UnitRating Rating;
  std::array<int, kCalibrationValues> Calibration{};
  ModuleClockState Clock;
  std::array<Wave, kPhaseValues> Phases{};  // raw, 0.01 each
  std::array<Wave, 4> ParallelWords{};
  std::array<int, 3> ParallelBytes{};
  // A running battery self-test shows run state 5 until this scenario time; -1 = none.
  std::int64_t SelfTestUntilMs = -1;

  // A mains-operated single-phase unit at this address with plausible values.
  static UnitState Defaults(int address);

  bool SelfTestRunning(std::int64_t ms) const { return SelfTestUntilMs > ms; }
  // What the unit reports at scenario time ms.
  StatusReport Status(std::int64_t ms) const;
};

// INFO of each answer.
std::string StatusAnswerInfo(const UnitState& unit, std::int64_t ms);  // 126 characters
std::string MachineAnswerInfo(const UnitState& unit);                  // 8
std::string RatingAnswerInfo(const UnitState& unit);                   // 28
std::string CalibrationAnswerInfo(const UnitState& unit);              // 48
std::string ClockAnswerInfo(const UnitState& unit, std::int64_t ms,
                            const QDateTime& hostNow);                   // 14
std::string PhaseAnswerInfo(const UnitState& unit, std::int64_t ms);     // 52
std::string ParallelAnswerInfo(const UnitState& unit, std::int64_t ms);  // 22

// The control request's INFO read for the log: "command 3 (battery self-test start)
// parameter 30", or what is wrong with it.
std::string DescribeControl(std::string_view info);

// What a request that changes the unit did. Rejected requests leave the unit unchanged and
// are answered with the return code 06 (invalid data).
struct SetOutcome {
  bool Accepted = true;
  std::string Note;  // for the log
};

SetOutcome ApplyControl(UnitState& unit, std::string_view info, std::int64_t ms);
SetOutcome ApplySetRating(UnitState& unit, std::string_view info);
SetOutcome ApplySetMachineType(UnitState& unit, std::string_view info);
SetOutcome ApplySetCalibration(UnitState& unit, std::string_view info);
SetOutcome ApplySetClock(UnitState& unit, std::string_view info, std::int64_t ms);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace tesmo::sim
