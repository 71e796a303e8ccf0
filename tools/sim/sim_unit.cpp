#include "sim/sim_unit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "codec/frame_codec.h"
#include "state/answer_decoders.h"
#include "state/status_decoder.h"

namespace tesmo::sim {

namespace {

// The measurements in the order they travel in the status INFO (from offset 30, four
// characters each); the battery values come last, unlike the memory order.
constexpr std::array<std::int32_t TStatusRecord::*, kMeasurementCount> kWireOrder = {
    &TStatusRecord::InputVoltage,           &TStatusRecord::InputCurrent,
    &TStatusRecord::InputPowerFactor,       &TStatusRecord::InputFrequency,
    &TStatusRecord::OutputVoltage,          &TStatusRecord::OutputCurrent,
    &TStatusRecord::LoadPercent,            &TStatusRecord::OutputPowerFactor,
    &TStatusRecord::LoadPeakRate,           &TStatusRecord::OutputFrequency,
    &TStatusRecord::PositiveBusVoltage,     &TStatusRecord::NegativeBusVoltage,
    &TStatusRecord::InverterVoltage,        &TStatusRecord::InverterFrequency,
    &TStatusRecord::ActivePower,            &TStatusRecord::ApparentPower,
    &TStatusRecord::Temperature,            &TStatusRecord::BatteryCapacity,
    &TStatusRecord::BackupTime,             &TStatusRecord::BypassSwitchCount,
    &TStatusRecord::PositiveBatteryVoltage, &TStatusRecord::NegativeBatteryVoltage,
    &TStatusRecord::PositiveBatteryCurrent, &TStatusRecord::NegativeBatteryCurrent,
};

// Raw defaults in memory order: a 7.5 kVA unit on mains at about 30 % load.
constexpr std::array<double, kMeasurementCount> kDefaultMeasurements = {
    23000, 1050, 99, 5000,    // input V, A, PF, Hz
    22000, 980,  29, 90, 140, 5000,  // output V, A, load %, PF, peak rate, Hz
    36000, 36000,             // bus +, -
    27200, 50,                // battery + V, A
    22000, 5000,              // inverter V, Hz
    1940,  2156,              // kW, kVA
    3150,  100,  42, 0,       // temperature, capacity, backup minutes, bypass transfers
    27200, 50,                // battery - V, A
};

constexpr std::array<double, kExtendedWordCount> kDefaultPhases = {
    23000, 23000, 23000, 350, 350, 350, 0, 0, 0, 99, 99, 99, 5000};

constexpr int kSelfTestBit = 0x8000;
constexpr int kInverterBits = 0x6000;
constexpr int kInverterShift = 13;
constexpr int kOutputSourceBits = 0x000C;
constexpr int kOutputFromBypass = 0x0004;
constexpr int kOutputFromInverter = 0x0008;
constexpr int kMainsSupplyBit = 0x0008;  // switch word 1

constexpr int kRunNoOutput = 1;
constexpr int kRunBypass = 2;
constexpr int kRunMains = 3;
constexpr int kRunBattery = 4;
constexpr int kRunSoftStart = 6;
constexpr int kRunEco = 7;

bool AllHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  });
}

int Hex(std::string_view info, std::size_t offset, std::size_t width) {
  return InfoHex(info, offset, width);
}

}  // namespace

std::int32_t Wave::At(std::int64_t ms) const {
  double value = Base;
  const double since = static_cast<double>(ms - StartMs);
  if (RampMs > 0) {
    const double part = std::clamp(since / static_cast<double>(RampMs), 0.0, 1.0);
    value += (RampTarget - Base) * part;
  }
  if (PeriodMs > 0)
    value += Swing * std::sin(2 * std::numbers::pi * since / static_cast<double>(PeriodMs));
  return static_cast<std::int32_t>(std::clamp(std::llround(value), 0LL, 65535LL));
}

QDateTime ModuleClockState::At(std::int64_t ms, const QDateTime& hostNow) const {
  if (Host) return hostNow;
  return Base.addMSecs(ms - BaseMs);
}

UnitState UnitState::Defaults(int address) {
  UnitState u;
  u.Address = address;
  for (std::size_t i = 0; i < kDefaultMeasurements.size(); ++i)
    u.Measurements[i] = Wave::Constant(kDefaultMeasurements[i]);
  for (std::size_t i = 0; i < kDefaultPhases.size(); ++i)
    u.Phases[i] = Wave::Constant(kDefaultPhases[i]);
  u.ParallelWords = {Wave::Constant(22000), Wave::Constant(5000), Wave::Constant(2156),
                     Wave::Constant(1940)};
  u.ParallelBytes = {1, 1, address};
  u.Calibration.fill(4096);
  TUpsRating& r = u.Rating;
  r.ParallelId = '1';
  r.WorkMode = '0';        // single
  r.VoltageLevel = '1';    // 220 V
  r.FrequencyLevel = '1';  // 50 Hz
  r.ParallelTotal = '1';
  r.ParallelRedundancy = '0';
  r.BypassSwitchLimit = '5';
  r.BypassFreqTrack = '2';
  r.BypassVoltUpper = '2';
  r.BypassVoltLower = '2';
  r.InverterVoltTrim = '0';
  r.BatteryCellVoltage = '4';  // 12 V
  r.BatteryCount = 20;
  r.BatteryGroups = '1';
  r.BoostVoltLimit = '3';  // 2.32 V
  r.FloatVoltBase = '5';   // 2.25 V
  r.EodVoltage = 55;       // 1.75 V
  r.CellCapacity = 65;     // Ah
  r.OptionFlags = 0x20;    // power walk-in allowed, everything else allowed / enabled
  r.PreAlarmTime = 5;
  r.LbsSetting = '1';
  return u;
}

TStatusRecord UnitState::Status(std::int64_t ms) const {
  TStatusRecord r;
  r.RunState = static_cast<std::uint8_t>(RunState);
  r.StatusReserved1 = static_cast<std::uint8_t>(Reserved1);
  r.StatusReserved2 = static_cast<std::uint8_t>(Reserved2);
  r.SwitchWord1 = SwitchWord1;
  r.SwitchWord2 = SwitchWord2;
  r.AlarmWord1 = AlarmWords[0];
  r.AlarmWord2 = AlarmWords[1];
  r.AlarmWord3 = AlarmWords[2];
  r.AlarmWord4 = AlarmWords[3];
  for (std::size_t i = 0; i < kMeasurements.size(); ++i)
    r.*kMeasurements[i].Field = Measurements[i].At(ms);
  if (SelfTestRunning(ms)) {
    r.RunState = 5;
    r.SwitchWord2 |= kSelfTestBit;
  }
  return r;
}

std::string EncodeStatusInfo(const TStatusRecord& r) {
  std::string info;
  info.reserve(kStatusInfoLength);
  info += FormatHex2(r.RunState);
  info += FormatHex2(r.StatusReserved1);
  info += FormatHex2(r.StatusReserved2);
  for (std::int32_t word : {r.SwitchWord1, r.SwitchWord2, r.AlarmWord1, r.AlarmWord2,
                            r.AlarmWord3, r.AlarmWord4})
    info += FormatHex4(word);
  for (auto field : kWireOrder) info += FormatHex4(r.*field);
  return info;
}

std::string StatusAnswerInfo(const UnitState& unit, std::int64_t ms) {
  return EncodeStatusInfo(unit.Status(ms));
}

std::string MachineAnswerInfo(const UnitState& unit) {
  return FormatHex4(unit.RatedPowerCode) + unit.ModelCode;
}

std::string RatingAnswerInfo(const UnitState& unit) { return EncodeRatingInfo(unit.Rating); }

std::string CalibrationAnswerInfo(const UnitState& unit) {
  std::string info;
  for (int value : unit.Calibration) info += FormatHex4(value);
  return info;
}

std::string ClockAnswerInfo(const UnitState& unit, std::int64_t ms, const QDateTime& hostNow) {
  const QDateTime t = unit.Clock.At(ms, hostNow);
  const QDate d = t.date();
  const QTime h = t.time();
  return FormatHex4(d.year()) + FormatHex2(d.month()) + FormatHex2(d.day()) +
         FormatHex2(h.hour()) + FormatHex2(h.minute()) + FormatHex2(h.second());
}

std::string PhaseAnswerInfo(const UnitState& unit, std::int64_t ms) {
  std::string info;
  for (const Wave& w : unit.Phases) info += FormatHex4(w.At(ms));
  return info;
}

std::string ParallelAnswerInfo(const UnitState& unit, std::int64_t ms) {
  std::string info;
  for (const Wave& w : unit.ParallelWords) info += FormatHex4(w.At(ms));
  for (int b : unit.ParallelBytes) info += FormatHex2(b);
  return info;
}

SetOutcome ApplyControl(UnitState& unit, std::string_view info, std::int64_t ms) {
  if (info.size() != 6 || !AllHex(info)) return {false, "control INFO is not six hex digits"};
  const int command = Hex(info, 0, 2);
  const int parameter = Hex(info, 2, 4);
  const int inverter = (unit.SwitchWord2 & kInverterBits) >> kInverterShift;
  switch (command) {
    case 1: {  // inverter on
      if (inverter == kInverterSupplying) return {true, "inverter on (was on already)"};
      unit.SwitchWord2 = (unit.SwitchWord2 & ~(kInverterBits | kOutputSourceBits)) |
                         (kInverterSupplying << kInverterShift) | kOutputFromInverter;
      if (unit.RunState == kRunNoOutput || unit.RunState == kRunBypass ||
          unit.RunState == kRunSoftStart)
        unit.RunState = (unit.SwitchWord1 & kMainsSupplyBit) ? kRunMains : kRunBattery;
      return {true, "inverter on, run state " + std::to_string(unit.RunState)};
    }
    case 2: {  // inverter off: the load goes to bypass
      unit.SwitchWord2 = (unit.SwitchWord2 & ~(kInverterBits | kOutputSourceBits)) |
                         (kInverterOff << kInverterShift) | kOutputFromBypass;
      if (unit.RunState == kRunMains || unit.RunState == kRunBattery ||
          unit.RunState == kRunSoftStart || unit.RunState == kRunEco)
        unit.RunState = kRunBypass;
      unit.SelfTestUntilMs = -1;
      return {true, "inverter off, run state " + std::to_string(unit.RunState)};
    }
    case 3:
      unit.SelfTestUntilMs = ms + static_cast<std::int64_t>(parameter) * 1000;
      return {true, "battery self-test for " + std::to_string(parameter) + " s"};
    case 4:
      unit.SelfTestUntilMs = -1;
      return {true, "battery self-test stopped"};
    default:
      return {false, "unknown control command " + std::to_string(command)};
  }
}

SetOutcome ApplySetRating(UnitState& unit, std::string_view info) {
  if (info.size() != 28) return {false, "rating INFO is not 28 characters"};
  unit.Rating = DecodeRatingInfo(info);
  return {true, "rating set to " + std::string(info)};
}

SetOutcome ApplySetMachineType(UnitState& unit, std::string_view info) {
  const bool decimal = info.size() == 4 && std::all_of(info.begin(), info.end(), [](char c) {
                         return c >= '0' && c <= '9';
                       });
  if (!decimal) return {false, "machine type is not four decimal digits"};
  // The machine type is the rated power in tenths of kVA (75 = 7.5 kVA), which the
  // machine answer reports from now on.
  unit.RatedPowerCode = std::stoi(std::string(info));
  return {true, "machine type " + std::to_string(unit.RatedPowerCode)};
}

SetOutcome ApplySetCalibration(UnitState& unit, std::string_view info) {
  if (info.size() != 48 || !AllHex(info)) return {false, "calibration INFO is not 48 hex digits"};
  for (int i = 0; i < kCalibrationCount; ++i)
    unit.Calibration[i] = Hex(info, static_cast<std::size_t>(i) * 4, 4);
  return {true, "calibration set"};
}

SetOutcome ApplySetClock(UnitState& unit, std::string_view info, std::int64_t ms) {
  if (info.size() != 14 || !AllHex(info)) return {false, "clock INFO is not 14 hex digits"};
  const QDate date(Hex(info, 0, 4), Hex(info, 4, 2), Hex(info, 6, 2));
  const QTime time(Hex(info, 8, 2), Hex(info, 10, 2), Hex(info, 12, 2));
  if (!date.isValid() || !time.isValid()) return {false, "clock INFO is no valid date and time"};
  unit.Clock.Host = false;
  unit.Clock.Base = QDateTime(date, time);
  unit.Clock.BaseMs = ms;
  return {true, "clock set to " + unit.Clock.Base.toString(Qt::ISODate).toStdString()};
}

}  // namespace tesmo::sim
