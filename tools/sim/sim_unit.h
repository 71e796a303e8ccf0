#pragma once
// One simulated UPS: what it reports (run state, words, measurements, machine data, rating,
// calibration, clock, per-phase and parallel values), how it builds the INFO of each answer
// and how the set-requests and control commands change it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QDateTime>

#include "state/ups_state_store.h"

namespace tesmo::sim {

// A raw value (the integer that travels) that may move with time: a slow sine swing around
// its base, or a straight ramp from the base to a target that then holds.
struct Wave {
  double Base = 0;
  double Swing = 0;           // amplitude of the sine, raw units
  std::int64_t PeriodMs = 0;  // of the sine; 0 = no swing
  double RampTarget = 0;
  std::int64_t RampMs = 0;     // 0 = no ramp
  std::int64_t StartMs = 0;    // scenario time the value was set
  // The value at scenario time ms, rounded and held inside 0..65535.
  std::int32_t At(std::int64_t ms) const;
  static Wave Constant(double raw) { return Wave{raw}; }
};

// The 24 measurements of the status answer in the store's memory order, with the factor
// from raw to engineering units. The scenario names them by these names.
struct MeasurementSpec {
  const char* Name;
  double Scale;
  std::int32_t TStatusRecord::*Field;
};
inline constexpr std::array<MeasurementSpec, kMeasurementCount> kMeasurements = {{
    {"InputVoltage", 0.01, &TStatusRecord::InputVoltage},
    {"InputCurrent", 0.01, &TStatusRecord::InputCurrent},
    {"InputPowerFactor", 0.01, &TStatusRecord::InputPowerFactor},
    {"InputFrequency", 0.01, &TStatusRecord::InputFrequency},
    {"OutputVoltage", 0.01, &TStatusRecord::OutputVoltage},
    {"OutputCurrent", 0.01, &TStatusRecord::OutputCurrent},
    {"LoadPercent", 1, &TStatusRecord::LoadPercent},
    {"OutputPowerFactor", 0.01, &TStatusRecord::OutputPowerFactor},
    {"LoadPeakRate", 0.01, &TStatusRecord::LoadPeakRate},
    {"OutputFrequency", 0.01, &TStatusRecord::OutputFrequency},
    {"PositiveBusVoltage", 0.01, &TStatusRecord::PositiveBusVoltage},
    {"NegativeBusVoltage", 0.01, &TStatusRecord::NegativeBusVoltage},
    {"PositiveBatteryVoltage", 0.01, &TStatusRecord::PositiveBatteryVoltage},
    {"PositiveBatteryCurrent", 0.01, &TStatusRecord::PositiveBatteryCurrent},
    {"InverterVoltage", 0.01, &TStatusRecord::InverterVoltage},
    {"InverterFrequency", 0.01, &TStatusRecord::InverterFrequency},
    {"ActivePower", 0.001, &TStatusRecord::ActivePower},
    {"ApparentPower", 0.001, &TStatusRecord::ApparentPower},
    {"Temperature", 0.01, &TStatusRecord::Temperature},
    {"BatteryCapacity", 1, &TStatusRecord::BatteryCapacity},
    {"BackupTime", 1, &TStatusRecord::BackupTime},
    {"BypassSwitchCount", 1, &TStatusRecord::BypassSwitchCount},
    {"NegativeBatteryVoltage", 0.01, &TStatusRecord::NegativeBatteryVoltage},
    {"NegativeBatteryCurrent", 0.01, &TStatusRecord::NegativeBatteryCurrent},
}};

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

// The module clock: the PC's time, or a set time that runs on from the moment it was set.
struct ModuleClockState {
  bool Host = true;
  QDateTime Base;          // when not Host: the time at BaseMs
  std::int64_t BaseMs = 0;
  QDateTime At(std::int64_t ms, const QDateTime& hostNow) const;
};

inline constexpr int kInverterOff = 0;
inline constexpr int kInverterSupplying = 3;

struct UnitState {
  int Address = 1;
  int RunState = 3;  // mains
  int Reserved1 = 0;
  int Reserved2 = 0;
  // Rectifier working, input supply working, mains supply.
  int SwitchWord1 = 0x0058;
  // Inverter supplying, input switch closed, output from the inverter.
  int SwitchWord2 = 0x6018;
  std::array<int, 4> AlarmWords{};
  std::array<Wave, kMeasurementCount> Measurements{};  // memory order, raw units
  int RatedPowerCode = 75;                            // tenths of kVA
  std::string ModelCode = "1100";
  TUpsRating Rating;
  std::array<int, kCalibrationCount> Calibration{};
  ModuleClockState Clock;
  std::array<Wave, kExtendedWordCount> Phases{};  // raw, 0.01 each
  std::array<Wave, 4> ParallelWords{};
  std::array<int, 3> ParallelBytes{};
  // A running battery self-test shows run state 5 until this scenario time; -1 = none.
  std::int64_t SelfTestUntilMs = -1;

  // A mains-operated single-phase unit at this address with plausible values.
  static UnitState Defaults(int address);

  bool SelfTestRunning(std::int64_t ms) const { return SelfTestUntilMs > ms; }
  // The status record the unit reports at scenario time ms.
  TStatusRecord Status(std::int64_t ms) const;
};

// INFO of each answer, in the layouts the monitor decodes.
std::string EncodeStatusInfo(const TStatusRecord& record);  // 126 characters
std::string StatusAnswerInfo(const UnitState& unit, std::int64_t ms);
std::string MachineAnswerInfo(const UnitState& unit);  // 8
std::string RatingAnswerInfo(const UnitState& unit);   // 28
std::string CalibrationAnswerInfo(const UnitState& unit);  // 48
std::string ClockAnswerInfo(const UnitState& unit, std::int64_t ms, const QDateTime& hostNow);  // 14
std::string PhaseAnswerInfo(const UnitState& unit, std::int64_t ms);     // 52
std::string ParallelAnswerInfo(const UnitState& unit, std::int64_t ms);  // 22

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

}  // namespace tesmo::sim
