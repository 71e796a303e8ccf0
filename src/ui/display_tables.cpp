/*
 * Fixed tables that describe the rows of the measurement, battery and status grids, with a few
 * functions that turn a TStatusRecord and its switch and alarm words into cell texts. The display
 * reads the tables through spans and formats each row's value with MeasurementText. Some titles
 * are picked from the tables by index, so the order of the entries matters.
 */
#include "ui/display_tables.h"

#include <array>
#include <cmath>

#include "codec/frame_codec.h"
#include "state/status_texts.h"

namespace tesmo {

namespace {

using R = TStatusRecord;
// Rows without a unit, the power factors and the peak rate, show empty unit text.
constexpr BiText kNoUnit{"", ""};
constexpr BiText kVolt{"V", "V"};
constexpr BiText kAmp{"A", "A"};
constexpr BiText kHertz{"Hz", "Hz"};
constexpr BiText kPercent{"%", "%"};

// Measurement grid AnalogGrid. Rows 5 and 16 are thin separators; rows 18 to 20 show
// line voltages computed from the phase voltages of a three-phase unit.
// clang-format off
constexpr auto kMeasurementRows = std::to_array<MeasurementRow>({
    {1, {"输入电压", "Input Voltage"}, kVolt, &R::InputVoltage, 0.01, ValueFormat::Scaled, 0.1},
    {2, {"输入电流", "Input Current"}, kAmp, &R::InputCurrent, 0.01, ValueFormat::Scaled, 0.1},
    {3, {"输入功因", "Input Power Factor"}, kNoUnit, &R::InputPowerFactor, 0.01, ValueFormat::Scaled, 0.01},
    {4, {"输入频率", "Input Frequency"}, kHertz, &R::InputFrequency, 0.01, ValueFormat::Scaled, 0.1},
    {6, {"输出电压", "Output Voltage"}, kVolt, &R::OutputVoltage, 0.01, ValueFormat::Scaled, 0.1},
    {7, {"输出电流", "Output Current"}, kAmp, &R::OutputCurrent, 0.01, ValueFormat::Scaled, 0.1},
    {8, {"负载率", "Load Percent"}, kPercent, &R::LoadPercent, 1, ValueFormat::Integer, 0},
    {9, {"输出功因", "Output Power Factor"}, kNoUnit, &R::OutputPowerFactor, 0.01, ValueFormat::Scaled, 0.01},
    {10, {"负载峰值比", "Load Peak Rate"}, kNoUnit, &R::LoadPeakRate, 0.01, ValueFormat::Scaled, 0.1},
    {11, {"输出频率", "Output Frequency"}, kHertz, &R::OutputFrequency, 0.01, ValueFormat::Scaled, 0.1},
    {12, {"逆变电压", "Invert Voltage"}, kVolt, &R::InverterVoltage, 0.01, ValueFormat::Scaled, 0.1},
    {13, {"逆变频率", "Invert Frequency"}, kHertz, &R::InverterFrequency, 0.01, ValueFormat::Scaled, 0.1},
    {14, {"有功功率", "Real Power"}, {"KW", "KW"}, &R::ActivePower, 0.001, ValueFormat::Scaled, 0.001},
    {15, {"视在功率", "Apparent Power"}, {"KVA", "KVA"}, &R::ApparentPower, 0.001, ValueFormat::Scaled, 0.001},
    {17, {"温度", "Temperature"}, {"℃", "℃"}, &R::Temperature, 0.01, ValueFormat::Fixed1, 0},
    {18, {"输入AB线电压", "Input AB Line Voltage"}, kVolt, nullptr, 0.01, ValueFormat::None, 0},
    {19, {"输入BC线电压", "Input BC Line Voltage"}, kVolt, nullptr, 0.01, ValueFormat::None, 0},
    {20, {"输入CA线电压", "Input CA Line Voltage"}, kVolt, nullptr, 0.01, ValueFormat::None, 0},
});
// clang-format on

// Battery grid BatteryGrid. Rows 3 and 4 are retitled for machine type 0.
// clang-format off
constexpr auto kBatteryRows = std::to_array<MeasurementRow>({
    {1, {"正母线电压", "Positive BUS Voltage"}, kVolt, &R::PositiveBusVoltage, 0.01, ValueFormat::Scaled, 0},
    {2, {"负母线电压", "Negative BUS Voltage"}, kVolt, &R::NegativeBusVoltage, 0.01, ValueFormat::Scaled, 0},
    {3, {"正电池组电压", "Positive Battery Voltage"}, kVolt, &R::PositiveBatteryVoltage, 0.01, ValueFormat::Scaled, 0},
    {4, {"正电池组电流", "Positive Battery Current"}, kAmp, &R::PositiveBatteryCurrent, 0.01, ValueFormat::Scaled, 0.1},
    {5, {"电池容量率", "Battery Capability"}, kPercent, &R::BatteryCapacity, 1, ValueFormat::Integer, 0},
    {6, {"电池后备时间", "Support time of battery"}, {"分", "minute"}, &R::BackupTime, 1, ValueFormat::Integer, 0},
    {7, {"负电池组电压", "Negative Battery Voltage"}, kVolt, &R::NegativeBatteryVoltage, 0.01, ValueFormat::Scaled, 0},
    {8, {"负电池组电流", "Negative Battery Current"}, kAmp, &R::NegativeBatteryCurrent, 0.01, ValueFormat::Scaled, 0.1},
});
// clang-format on

constexpr auto kStatusFixedTitles = std::to_array<BiText>({
    {"整流器状态", "Rectifier Status"},
    {"输入供电状态", "Input Power Supply Status"},
    {"输入供电状态", "Input Power Supply Status"},
    {"逆变开关机状态", "Invert Open/Close Status"},
    {"维修旁路空开状态", "M-Bypass Switch Status"},
    {"输入空开状态", "Input Switch Status"},
    {"输出状态", "Output Status"},
});

// Each flag row tests Mask in switch word Word (1 or 2).
constexpr auto kStatusFlagRows = std::to_array<StatusFlagRow>({
    {8, 1, 0x80, {"紧急关机", "EPO Activated"}},
    {9, 1, 0x20, {"整流器限流", "Rectifier Limited Current"}},
    {10, 1, 0x04, {"电池充电", "battery charge"}},
    {11, 1, 0x02, {"正电池组均充", "+ battery boost charging"}},
    {12, 1, 0x01, {"负电池组均充", "- battery boost charging"}},
    {13, 2, 0x8000, {"电池自检", "Battery self test"}},
    {14, 2, 0x1000, {"间断切换提示", "Coming to Interval transfer"}},
    {15, 2, 0x0800, {"启动容量不足", "Inverter invalid due to over load"}},
    {16, 2, 0x0400, {"过载延时到关机", "UPS In shutdown Due To Overload"}},
    {17, 2, 0x0100, {"并机系统转旁路", "Parallel in Bypass"}},
    {18, 2, 0x0080, {"切换次数到", "Transfer Times-out"}},
    {19, 2, 0x0040, {"逆变主机", "Change master"}},
    {20, 2, 0x0002, {"关机导致断电", "Coming to Interval transfer due to inverter off"}},
    {21, 2, 0x0001, {"关机导致过载", "Coming to over load due to inverter off"}},
});

}  // namespace

// Spans over static tables, valid for the whole run of the program.
std::span<const MeasurementRow> MeasurementGridRows() { return kMeasurementRows; }
std::span<const MeasurementRow> BatteryGridRows() { return kBatteryRows; }

// Reads the row's field through the member pointer, and a row without a field gives empty text.
// Demo mode ignores Format: a DemoScale of 0 prints the raw integer, so a temperature of 2534
// shows as 2534. Any other demo scale goes to FormatScaled.
QString MeasurementText(const MeasurementRow& row, const TStatusRecord& record, bool demo) {
  if (!row.Field) return {};
  const std::int32_t raw = record.*row.Field;
  if (demo) {
    if (row.DemoScale == 0) return QString::number(raw);
    return FormatScaled(raw, row.DemoScale);
  }
  switch (row.Format) {
    case ValueFormat::Scaled:
      return FormatScaled(raw, row.Scale);
    case ValueFormat::Integer:
      return QString::number(raw);
    // Temperature is the only Fixed1 row in either table: raw 2534 times 0.01 is 25.34, printed as
    // 25.3.
    case ValueFormat::Fixed1:
      return QString::number(raw * row.Scale, 'f', 1);
    // The line-voltage rows have no field and return early above, so None also ends in empty text.
    case ValueFormat::None:
      break;
  }
  return {};
}

BiText BatteryVoltageTitle(int machineType) {
  // kBatteryRows[2] is the row-3 entry. The index follows the table's order, so inserting an entry
  // before it changes the title other machine types get.
  return machineType == 0 ? BiText{"电池电压", "Battery Voltage"} : kBatteryRows[2].Title;
}

BiText BatteryCurrentTitle(int machineType) {
  return machineType == 0 ? BiText{"电池电流", "Battery Current"} : kBatteryRows[3].Title;
}

std::span<const BiText> StatusGridFixedTitles() { return kStatusFixedTitles; }
std::span<const StatusFlagRow> StatusGridFlagRows() { return kStatusFlagRows; }

BiText BoostChargeTitle(int machineType) {
  // kStatusFlagRows[3] is the row-11 entry, found by position in the table.
  return machineType == 0 ? BiText{"电池组均充", "battery boost charging"}
                          : kStatusFlagRows[3].Title;
}

// Rows 1 to 6 each map to one SwitchFlag whose text is built from both switch words. A row outside
// 1 to 7 asks the caller to leave its cell unchanged.
StatusFixedValue StatusFixedRowValue(int row, int w1, int w2, bool chinese) {
  // clang-format off
  switch (row) {
    case 1: return {false, SwitchFlagValue(SwitchFlag::RectifierWorking, w1, w2, chinese)};
    case 2: return {false, SwitchFlagValue(SwitchFlag::InputSupplyWorking, w1, w2, chinese)};
    case 3: return {false, SwitchFlagValue(SwitchFlag::InputSupplySource, w1, w2, chinese)};
    case 4: return {false, SwitchFlagValue(SwitchFlag::InverterOnOffState, w1, w2, chinese)};
    case 5: return {false, SwitchFlagValue(SwitchFlag::MaintenanceBypassSwitch, w1, w2, chinese)};
    case 6: return {false, SwitchFlagValue(SwitchFlag::InputSwitch, w1, w2, chinese)};
    case 7: {
      // Both source bits set has no text: the cell keeps what it showed.
      const bool keep = (w2 & 0x20) == 0 && (w2 & 0x0C) == 0x0C;
      return {keep, keep ? QString() : SwitchFlagValue(SwitchFlag::OutputSource, w1, w2, chinese)};
    }
    default: return {true, {}};
  }
  // clang-format on
}

// Walks the four alarm words from bit 15 down to bit 0, so a word of 0x8001 lists bit 15 before
// bit 0. Set bits that have no list text are skipped.
QStringList ActiveAlarmListTexts(const TStatusRecord& record, bool chinese) {
  QStringList texts;
  for (int word = 1; word <= 4; ++word) {
    const int value = record.AlarmWord(word);
    for (int bit = 15; bit >= 0; --bit) {
      if (((value >> bit) & 1) == 0) continue;
      const QString text = AlarmListText(word, bit, chinese);
      if (!text.isEmpty()) texts << text;
    }
  }
  return texts;
}

// The law of cosines at 120 degrees: a² + b² − 2ab·cos120° = a² + b² + ab. Two 230 V phases give
// 230·√3 ≈ 398.4 V.
double LineVoltage(double a, double b) { return std::sqrt(a * a + b * b + a * b); }

}  // namespace tesmo
