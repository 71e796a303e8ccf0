/*
 * Defines the variables the network server reports for a unit and how each value is produced.
 * kVariables lists every name with a description, a format and either a field of the status
 * record, formatted by NetVariableValue, or a function reading the whole NetUnitView. A function
 * returns nothing when its data is unknown, and the variable is then absent. NetUpsStatus builds
 * ups.status from the run state, switch and alarm words, and NetUpsAlarm lists the alarm bits
 * those words do not already show. FindNetVariable looks names up in the table without regard to
 * case.
 */
#include "net/net_variables.h"

#include <algorithm>
#include <array>

#include "codec/frame_codec.h"
#include "state/answer_decoders.h"
#include "state/display_state.h"
#include "state/status_texts.h"

namespace tesmo {
namespace {

// Run states are compared with TStatusRecord::RunState. Only 4 counts as on battery, 1 and 8 add
// OFF, and 2 and 9 add BYPASS.
constexpr int kRunStateNonOutput = 1;
constexpr int kRunStateBypass = 2;
constexpr int kRunStateBattery = 4;
constexpr int kRunStateEpo = 8;
constexpr int kRunStateMaintenanceBypass = 9;

// Alarm bits (word, bit) the status words carry themselves, so they are not repeated as
// an alarm: battery low and (by choice) its pre-alarm make LB on battery, bad mains is
// why the unit is on battery, the overloads make OVER.
struct AlarmBit {
  int Word;
  int Bit;
};
constexpr AlarmBit kBatteryLow{2, 10};
constexpr AlarmBit kBatteryPreAlarm{2, 8};
constexpr std::array<AlarmBit, 2> kMainsAbnormal{{{2, 6}, {2, 7}}};
constexpr std::array<AlarmBit, 2> kOverload{{{4, 11}, {4, 12}}};

bool Has(const TStatusRecord& s, AlarmBit a) { return IsBitSet(s.AlarmWord(a.Word), a.Bit); }

bool OnBattery(const TStatusRecord& s) { return s.RunState == kRunStateBattery; }

// LB appears only on battery. A battery-low bit while on line is listed in ups.alarm instead,
// because Carried passes it through only on battery.
bool LowBattery(const TStatusRecord& s, bool preAlarm) {
  return OnBattery(s) && (Has(s, kBatteryLow) || (preAlarm && Has(s, kBatteryPreAlarm)));
}

bool Overloaded(const TStatusRecord& s) {
  for (const AlarmBit a : kOverload)
    if (Has(s, a)) return true;
  return false;
}

// Run state 2 or 9, the output switched to bypass or to the maintenance bypass, or the
// parallel system on bypass.
bool OnBypass(const TStatusRecord& s) {
  if (s.RunState == kRunStateBypass || s.RunState == kRunStateMaintenanceBypass) return true;
  const int w2 = s.SwitchWord2;
  const bool maintenanceBypass = IsBitSet(w2, 5);
  // Bits 2-3 of switch word 2 form a two-bit field where 1 means bypass, read only while bit 5,
  // the maintenance bypass, is clear; bit 8 is the parallel system on bypass. Example: 0x0004
  // gives field 1 and bypass, while 0x000C gives 3 and no bypass.
  const bool bypassOutput = !maintenanceBypass && ((w2 >> 2) & 0x3) == 1;
  return maintenanceBypass || bypassOutput || IsBitSet(w2, 8);
}

// Decides whether an alarm bit is already shown by a status word and so left out of ups.alarm.
// Battery low and bad mains count only on battery, the pre-alarm only on battery with preAlarm
// set, and the overloads always.
bool Carried(const TStatusRecord& s, int word, int bit, bool preAlarm) {
  const bool onBattery = OnBattery(s);
  if (word == kBatteryLow.Word && bit == kBatteryLow.Bit) return onBattery;
  if (word == kBatteryPreAlarm.Word && bit == kBatteryPreAlarm.Bit) return onBattery && preAlarm;
  for (const AlarmBit a : kMainsAbnormal)
    if (a.Word == word && a.Bit == bit) return onBattery;
  for (const AlarmBit a : kOverload)
    if (a.Word == word && a.Bit == bit) return true;
  return false;
}

std::optional<QString> Status(const NetUnitView& v) {
  return NetUpsStatus(v.Snapshot.Status, v.Fsd, v.Settings.LowBatteryOnPreAlarm);
}

std::optional<QString> TestResult(const NetUnitView& v) {
  // An empty test result means none is known, so the variable is absent.
  if (v.Snapshot.TestResult.isEmpty()) return std::nullopt;
  return v.Snapshot.TestResult;
}

std::optional<QString> Alarm(const NetUnitView& v) {
  const QString text = NetUpsAlarm(v.Snapshot.Status, v.Settings.LowBatteryOnPreAlarm);
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// Per-phase values need the extended answer and a three-phase input, known either from the display
// type or from the input phase count.
bool ThreePhaseInput(const NetUnitView& v) {
  return v.Snapshot.HasExtended &&
         (v.MachineType == kMachineTypeThreePhase || v.Snapshot.InputPhaseCount == 3);
}

template <int Index>
std::optional<QString> Extended(const NetUnitView& v) {
  // Index picks an extended word, given in hundredths: 23012 gives 230.12.
  if (!ThreePhaseInput(v)) return std::nullopt;
  return NetHundredths(v.Snapshot.ExtendedWords[Index]);
}

std::optional<QString> InputPhases(const NetUnitView& v) {
  // Zero phases means unknown, so the variable is left out.
  if (!v.Snapshot.HasMachine || v.Snapshot.InputPhaseCount == 0) return std::nullopt;
  return QString::number(v.Snapshot.InputPhaseCount);
}

std::optional<QString> OutputPhases(const NetUnitView& v) {
  if (!v.Snapshot.HasMachine || v.Snapshot.OutputPhaseCount == 0) return std::nullopt;
  return QString::number(v.Snapshot.OutputPhaseCount);
}

// Rated power is in tenths of kVA.
std::optional<QString> PowerNominal(const NetUnitView& v) {
  if (!v.Snapshot.HasMachine || v.Snapshot.Machine.RatedPowerCode <= 0) return std::nullopt;
  // Example: code 75, that is 7.5 kVA, gives 7500 VA.
  return QString::number(std::int64_t{v.Snapshot.Machine.RatedPowerCode} * 100);
}

std::optional<QString> DeviceType(const NetUnitView&) { return QStringLiteral("ups"); }

std::optional<QString> DeviceMfr(const NetUnitView& v) {
  if (v.Settings.DeviceMfr.isEmpty()) return std::nullopt;
  // Text from the settings is cut to kMaxNetValue characters.
  return v.Settings.DeviceMfr.left(kMaxNetValue);
}

// "7.5 kVA 1:1" from the machine answer unless the settings name the model.
std::optional<QString> DeviceModel(const NetUnitView& v) {
  if (!v.Settings.DeviceModel.isEmpty()) return v.Settings.DeviceModel.left(kMaxNetValue);
  if (!v.Snapshot.HasMachine || v.Snapshot.Machine.RatedPowerCode <= 0) return std::nullopt;
  QString model = FormatScaled(v.Snapshot.Machine.RatedPowerCode, 0.1) + QStringLiteral(" kVA");
  // The phase ratio is appended only when both phase counts are known.
  if (v.Snapshot.InputPhaseCount > 0 && v.Snapshot.OutputPhaseCount > 0)
    model +=
        QStringLiteral(" %1:%2").arg(v.Snapshot.InputPhaseCount).arg(v.Snapshot.OutputPhaseCount);
  return model;
}

// The rating's voltage level 1..4: 220, 230, 240, 208 V.
std::optional<QString> OutputVoltageNominal(const NetUnitView& v) {
  if (!v.Snapshot.HasRating) return std::nullopt;
  constexpr std::array<int, 4> kVolts{220, 230, 240, 208};
  // The level is a character digit: '1' gives index 0 and 220 V, and anything outside '1' to '4'
  // gives no value.
  const int level = v.Snapshot.Rating.VoltageLevel - '1';
  if (level < 0 || level >= static_cast<int>(kVolts.size())) return std::nullopt;
  return QString::number(kVolts[static_cast<std::size_t>(level)]);
}

// The rating's frequency level 1 or 2: 50, 60 Hz.
std::optional<QString> OutputFrequencyNominal(const NetUnitView& v) {
  if (!v.Snapshot.HasRating) return std::nullopt;
  if (v.Snapshot.Rating.FrequencyLevel == '1') return QStringLiteral("50");
  if (v.Snapshot.Rating.FrequencyLevel == '2') return QStringLiteral("60");
  return std::nullopt;
}

std::optional<QString> BatteryCapacity(const NetUnitView& v) {
  if (!v.Snapshot.HasRating || v.Snapshot.Rating.CellCapacity <= 0) return std::nullopt;
  return QString::number(v.Snapshot.Rating.CellCapacity);
}

// The pre-alarm time (minutes) is the runtime left when the unit warns of low battery.
std::optional<QString> RuntimeLow(const NetUnitView& v) {
  if (!v.Snapshot.HasRating || v.Snapshot.Rating.PreAlarmTime == 0) return std::nullopt;
  // Minutes become seconds, so 5 gives 300; 0 means not set.
  return QString::number(int{v.Snapshot.Rating.PreAlarmTime} * 60);
}

// The nominal input voltage is taken from the same rating level as the output.
std::optional<QString> InputVoltageNominal(const NetUnitView& v) { return OutputVoltageNominal(v); }

// Boolean variables read 1 or 0 and always have a value.
std::optional<QString> Flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

std::optional<QString> RunState(const NetUnitView& v) {
  return QString::number(v.Snapshot.Status.RunState);
}

std::optional<QString> SwitchCodes(const NetUnitView& v) {
  if (v.Snapshot.RawSwitchCodes.isEmpty()) return std::nullopt;
  return v.Snapshot.RawSwitchCodes;
}

std::optional<QString> AlarmCodes(const NetUnitView& v) {
  if (v.Snapshot.RawAlarmCodes.isEmpty()) return std::nullopt;
  return v.Snapshot.RawAlarmCodes;
}

std::optional<QString> AlarmListHeld(const NetUnitView& v) { return Flag(v.AlarmListHeld); }
std::optional<QString> StatusOld(const NetUnitView& v) { return Flag(v.StatusOld); }

std::optional<QString> StatusAge(const NetUnitView& v) {
  // Age in whole seconds, clamped to 0 if the clock steps back; an invalid time on either side
  // leaves the variable out.
  if (!v.Snapshot.StatusTime.isValid() || !v.Now.isValid()) return std::nullopt;
  return QString::number(std::max<std::int64_t>(0, v.Snapshot.StatusTime.secsTo(v.Now)));
}

std::optional<QString> MachineTypeValue(const NetUnitView& v) {
  return QString::number(v.MachineType);
}

std::optional<QString> ModelCode(const NetUnitView& v) {
  if (!v.Snapshot.HasMachine || v.Snapshot.Machine.ModelCode.isEmpty()) return std::nullopt;
  return v.Snapshot.Machine.ModelCode;
}

// The per-phase words 9..12: power factors of phases A, B, C and the input frequency.
template <int Index>
std::optional<QString> PhaseWord(const NetUnitView& v) {
  if (!ThreePhaseInput(v)) return std::nullopt;
  // Same gate and scaling as Extended, for the later extended words.
  return NetHundredths(v.Snapshot.ExtendedWords[Index]);
}

template <auto Field, bool Hundredths>
std::optional<QString> ParallelValue(const NetUnitView& v) {
  if (!v.Snapshot.HasParallel) return std::nullopt;
  // Field is a member pointer into TParallelInfo. Hundredths chooses between 5000 shown as 50.00
  // and a plain integer.
  const std::int64_t raw = v.Snapshot.Parallel.*Field;
  return Hundredths ? NetHundredths(raw) : QString::number(raw);
}

// The rated parameters in the 28 characters of the set-rating request, so a reader
// decodes them by the same rules as the rated parameters dialog.
std::optional<QString> RatingInfo(const NetUnitView& v) {
  if (!v.Snapshot.HasRating) return std::nullopt;
  return QString::fromStdString(EncodeRatingInfo(v.Snapshot.Rating));
}

std::optional<QString> CountdownReasonValue(const NetUnitView& v) {
  // While no countdown runs, both countdown variables are absent.
  if (!v.Countdown) return std::nullopt;
  return QString::fromLatin1(NetCountdownReasonName(v.Countdown->Reason));
}

std::optional<QString> CountdownSeconds(const NetUnitView& v) {
  if (!v.Countdown) return std::nullopt;
  // A negative SecondsLeft is shown as 0.
  return QString::number(std::max<std::int64_t>(0, v.Countdown->SecondsLeft));
}

using F = NetValueFormat;
using R = TStatusRecord;
using P = TParallelInfo;

// clang-format off
//  name                     description                                       format
// clang-format off
constexpr auto kVariables = std::to_array<NetVariable>({
    {"battery.capacity", "Battery capacity of one battery (Ah)", F::Number, nullptr, &BatteryCapacity},
    {"battery.charge", "Battery charge (percent of full)", F::Integer, &R::BatteryCapacity, nullptr},
    {"battery.current", "Battery current (A)", F::Hundredths, &R::PositiveBatteryCurrent, nullptr},
    {"battery.runtime", "Battery runtime (seconds)", F::MinutesAsSeconds, &R::BackupTime, nullptr},
    {"battery.runtime.low", "Remaining battery runtime when UPS switches to LB (seconds)", F::Number, nullptr, &RuntimeLow},
    {"battery.voltage", "Battery voltage (V)", F::Hundredths, &R::PositiveBatteryVoltage, nullptr},
    {"device.mfr", "Device manufacturer", F::String, nullptr, &DeviceMfr},
    {"device.model", "Device model", F::String, nullptr, &DeviceModel},
    {"device.type", "Device type", F::String, nullptr, &DeviceType},
    {"input.L1-N.voltage", "Input voltage, phase L1 (V)", F::Number, nullptr, &Extended<0>},
    {"input.L1.current", "Input current, phase L1 (A)", F::Number, nullptr, &Extended<3>},
    {"input.L2-N.voltage", "Input voltage, phase L2 (V)", F::Number, nullptr, &Extended<1>},
    {"input.L2.current", "Input current, phase L2 (A)", F::Number, nullptr, &Extended<4>},
    {"input.L3-N.voltage", "Input voltage, phase L3 (V)", F::Number, nullptr, &Extended<2>},
    {"input.L3.current", "Input current, phase L3 (A)", F::Number, nullptr, &Extended<5>},
    {"input.bypass.frequency", "Bypass input frequency (Hz)", F::Number, nullptr, &ParallelValue<&P::BypassFreq, true>},
    {"input.bypass.voltage", "Bypass input voltage (V)", F::Number, nullptr, &ParallelValue<&P::BypassV, true>},
    {"input.current", "Input current (A)", F::Hundredths, &R::InputCurrent, nullptr},
    {"input.frequency", "Input line frequency (Hz)", F::Hundredths, &R::InputFrequency, nullptr},
    {"input.phases", "Input phases", F::Number, nullptr, &InputPhases},
    {"input.voltage", "Input voltage (V)", F::Hundredths, &R::InputVoltage, nullptr},
    {"input.voltage.nominal", "Nominal input voltage (V)", F::Number, nullptr, &InputVoltageNominal},
    {"output.current", "Output current (A)", F::Hundredths, &R::OutputCurrent, nullptr},
    {"output.frequency", "Output frequency (Hz)", F::Hundredths, &R::OutputFrequency, nullptr},
    {"output.frequency.nominal", "Nominal output frequency (Hz)", F::Number, nullptr, &OutputFrequencyNominal},
    {"output.phases", "Output phases", F::Number, nullptr, &OutputPhases},
    {"output.powerfactor", "Output power factor", F::Hundredths, &R::OutputPowerFactor, nullptr},
    {"output.voltage", "Output voltage (V)", F::Hundredths, &R::OutputVoltage, nullptr},
    {"output.voltage.nominal", "Nominal output voltage (V)", F::Number, nullptr, &OutputVoltageNominal},
    {"tesmo.alarm.codes", "Alarm words 1 to 4 as received (hex)", F::String, nullptr, &AlarmCodes},
    {"tesmo.alarm.held", "Alarm list held back during a burst of alarm changes (1 = yes)", F::Number, nullptr, &AlarmListHeld},
    {"tesmo.alarm.word1", "Alarm word 1 (raw)", F::Integer, &R::AlarmWord1, nullptr},
    {"tesmo.alarm.word2", "Alarm word 2 (raw)", F::Integer, &R::AlarmWord2, nullptr},
    {"tesmo.alarm.word3", "Alarm word 3 (raw)", F::Integer, &R::AlarmWord3, nullptr},
    {"tesmo.alarm.word4", "Alarm word 4 (raw)", F::Integer, &R::AlarmWord4, nullptr},
    {"tesmo.battery.negative.current", "Negative battery string current (A)", F::Hundredths, &R::NegativeBatteryCurrent, nullptr},
    {"tesmo.battery.negative.voltage", "Negative battery string voltage (V)", F::Hundredths, &R::NegativeBatteryVoltage, nullptr},
    {"tesmo.bus.negative.voltage", "Negative DC bus voltage (V)", F::Hundredths, &R::NegativeBusVoltage, nullptr},
    {"tesmo.bus.positive.voltage", "Positive DC bus voltage (V)", F::Hundredths, &R::PositiveBusVoltage, nullptr},
    {"tesmo.bypass.transfers", "Transfers to bypass counted by the unit", F::Integer, &R::BypassSwitchCount, nullptr},
    {"tesmo.countdown.reason", "Countdown to this computer's shutdown: pre-alarm, battery-low or lost-on-battery", F::String, nullptr, &CountdownReasonValue},
    {"tesmo.countdown.seconds", "Seconds left until this computer shuts down", F::Number, nullptr, &CountdownSeconds},
    {"tesmo.input.powerfactor", "Input power factor", F::Hundredths, &R::InputPowerFactor, nullptr},
    {"tesmo.inverter.frequency", "Inverter frequency (Hz)", F::Hundredths, &R::InverterFrequency, nullptr},
    {"tesmo.inverter.voltage", "Inverter voltage (V)", F::Hundredths, &R::InverterVoltage, nullptr},
    {"tesmo.machine.model_code", "Model code of the machine answer (input phases, output phases, ...)", F::String, nullptr, &ModelCode},
    {"tesmo.machine.type", "Display type: 0 = 7.5 kVA single phase, 1 = single phase, 2 = three-phase input", F::Number, nullptr, &MachineTypeValue},
    {"tesmo.output.peak_rate", "Load peak rate (crest factor)", F::Hundredths, &R::LoadPeakRate, nullptr},
    {"tesmo.parallel.main_id", "Parallel system: the main unit's number", F::Number, nullptr, &ParallelValue<&P::MainUpsID, false>},
    {"tesmo.parallel.power", "Parallel system: total apparent power (VA)", F::Number, nullptr, &ParallelValue<&P::OutAllAppPower, false>},
    {"tesmo.parallel.realpower", "Parallel system: total real power (W)", F::Number, nullptr, &ParallelValue<&P::OutAllActPower, false>},
    {"tesmo.parallel.units_inverter", "Parallel system: units on inverter", F::Number, nullptr, &ParallelValue<&P::InvUpsNums, false>},
    {"tesmo.parallel.units_working", "Parallel system: units working", F::Number, nullptr, &ParallelValue<&P::WorkUpsNums, false>},
    {"tesmo.phase.a.powerfactor", "Input power factor, phase A", F::Number, nullptr, &PhaseWord<9>},
    {"tesmo.phase.b.powerfactor", "Input power factor, phase B", F::Number, nullptr, &PhaseWord<10>},
    {"tesmo.phase.c.powerfactor", "Input power factor, phase C", F::Number, nullptr, &PhaseWord<11>},
    {"tesmo.phase.frequency", "Input frequency of the per-phase answer (Hz)", F::Number, nullptr, &PhaseWord<12>},
    {"tesmo.rating.info", "Rated parameters, 28 characters as the unit keeps them", F::String, nullptr, &RatingInfo},
    {"tesmo.status.age", "Seconds since the last status answer", F::Number, nullptr, &StatusAge},
    {"tesmo.status.old", "The last status answer missed more than two status rounds (1 = yes)", F::Number, nullptr, &StatusOld},
    {"tesmo.status.run_state", "Run state (raw)", F::Number, nullptr, &RunState},
    {"tesmo.switch.codes", "Switch words 1 and 2 as received (hex)", F::String, nullptr, &SwitchCodes},
    {"tesmo.switch.word1", "Switch word 1 (raw)", F::Integer, &R::SwitchWord1, nullptr},
    {"tesmo.switch.word2", "Switch word 2 (raw)", F::Integer, &R::SwitchWord2, nullptr},
    {"ups.alarm", "UPS alarms", F::String, nullptr, &Alarm},
    {"ups.load", "Load on UPS (percent of full)", F::Integer, &R::LoadPercent, nullptr},
    {"ups.mfr", "UPS manufacturer", F::String, nullptr, &DeviceMfr},
    {"ups.model", "UPS model", F::String, nullptr, &DeviceModel},
    {"ups.power", "Current value of apparent power (VA)", F::Integer, &R::ApparentPower, nullptr},
    {"ups.power.nominal", "Nominal value of apparent power (VA)", F::Number, nullptr, &PowerNominal},
    {"ups.realpower", "Current value of real power (W)", F::Integer, &R::ActivePower, nullptr},
    {"ups.status", "UPS status", F::String, nullptr, &Status},
    {"ups.temperature", "UPS temperature (degrees C)", F::Signed16Hundredths, &R::Temperature, nullptr},
    {"ups.test.result", "Results of last self test", F::String, nullptr, &TestResult},
});
// clang-format on

}  // namespace

QString NetHundredths(std::int64_t raw) {
  // Sign and magnitude are formatted separately so the two-digit fraction stays right: -205 gives
  // -2.05, 7 gives 0.07, and 12345 gives 123.45.
  const bool negative = raw < 0;
  const std::int64_t a = negative ? -raw : raw;
  return QStringLiteral("%1%2.%3")
      .arg(negative ? QStringLiteral("-") : QString())
      .arg(a / 100)
      .arg(a % 100, 2, 10, QLatin1Char('0'));
}

QString NetUpsStatus(const TStatusRecord& s, bool fsd, bool lowBatteryOnPreAlarm) {
  // Words come in a fixed order, separated by spaces. For example, a forced shutdown on battery
  // with the battery-low bit set and no other alarm bits gives FSD OB DISCHRG LB.
  QStringList words;
  if (fsd) words << QStringLiteral("FSD");
  const bool onBattery = OnBattery(s);
  words << (onBattery ? QStringLiteral("OB") : QStringLiteral("OL"));
  if (onBattery) {
    words << QStringLiteral("DISCHRG");
  } else if (IsBitSet(s.SwitchWord1, 2)) {
    words << QStringLiteral("CHRG");
  }
  if (LowBattery(s, lowBatteryOnPreAlarm)) words << QStringLiteral("LB");
  if (OnBypass(s)) words << QStringLiteral("BYPASS");
  if (s.RunState == kRunStateNonOutput || s.RunState == kRunStateEpo)
    words << QStringLiteral("OFF");
  if (Overloaded(s)) words << QStringLiteral("OVER");
  // ALARM follows ups.alarm: it is present exactly when some alarm bit is not already shown by the
  // words above.
  if (!NetUpsAlarm(s, lowBatteryOnPreAlarm).isEmpty()) words << QStringLiteral("ALARM");
  return words.join(QLatin1Char(' '));
}

QString NetUpsAlarm(const TStatusRecord& s, bool lowBatteryOnPreAlarm) {
  QStringList texts;
  for (int word = 1; word <= 4; ++word) {
    for (int bit = 0; bit < 16; ++bit) {
      if (!IsBitSet(s.AlarmWord(word), bit) || Carried(s, word, bit, lowBatteryOnPreAlarm))
        continue;
      const QString text = AlarmText(word, bit, false).trimmed();
      // A bit without a known text is named by word and bit, for example Alarm word 3 bit 5.
      texts << (text.isEmpty() ? QStringLiteral("Alarm word %1 bit %2").arg(word).arg(bit) : text);
    }
  }
  // Whole texts as long as they fit one value, then how many were left out.
  constexpr qsizetype kRoomForMore = 16;
  QString joined;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    const QString next = joined.isEmpty() ? texts[i] : joined + QStringLiteral("; ") + texts[i];
    // Stops before the joined text would pass kMaxNetValue minus 16 characters, keeping room for
    // the count. With 7 texts of which 5 fit, the value ends in ; +2 more.
    if (next.size() > kMaxNetValue - kRoomForMore) {
      joined += QStringLiteral("; +%1 more").arg(texts.size() - i);
      break;
    }
    joined = next;
  }
  return joined;
}

std::span<const NetVariable> NetVariables() { return kVariables; }

bool NetServedWhileStale(const NetVariable& variable) {
  // Only the countdown variables, matched by their tesmo.countdown. prefix, are answered while the
  // status is stale.
  return QByteArrayView(variable.Name).startsWith("tesmo.countdown.");
}

const char* NetCountdownReasonName(CountdownReason reason) {
  switch (reason) {
    case CountdownReason::PreAlarm:
      return "pre-alarm";
    case CountdownReason::BatteryLow:
      return "battery-low";
    case CountdownReason::LostOnBattery:
      return "lost-on-battery";
  }
  // Returned only for a value outside the enum's cases.
  return "";
}

const NetVariable* FindNetVariable(QByteArrayView name) {
  // A linear search without regard to case: UPS.STATUS finds ups.status, and an unknown name gives
  // null.
  for (const NetVariable& v : kVariables)
    if (QByteArrayView(v.Name).compare(name, Qt::CaseInsensitive) == 0) return &v;
  return nullptr;
}

std::optional<QString> NetVariableValue(const NetVariable& variable, const NetUnitView& view) {
  // A function entry decides its own absence. A field entry has a value for the Integer,
  // Hundredths, Signed16Hundredths and MinutesAsSeconds formats, and none for Number or String.
  if (variable.Function) return variable.Function(view);
  const std::int32_t raw = view.Snapshot.Status.*variable.Field;
  switch (variable.Format) {
    case NetValueFormat::Integer:
      return QString::number(raw);
    case NetValueFormat::Hundredths:
      return NetHundredths(raw);
    case NetValueFormat::Signed16Hundredths:
      // Earlier decoding kept the 16 bits unsigned (65336); newer keeps -200.
      return NetHundredths(static_cast<std::int16_t>(static_cast<std::uint16_t>(raw & 0xFFFF)));
    case NetValueFormat::MinutesAsSeconds:
      // Example: 12 minutes gives 720 seconds.
      return QString::number(std::int64_t{raw} * 60);
    case NetValueFormat::Number:
    case NetValueFormat::String:
      break;
  }
  return std::nullopt;
}

}  // namespace tesmo
