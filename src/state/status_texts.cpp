/*
 * Turns the UPS's numeric codes into display text in Chinese or English: run-state codes, the bits
 * of the four alarm words and the flags of the two switch words. Each public function picks a
 * table entry and calls BiText::Pick with the chinese flag. Switch flags are driven by one table
 * that ties each flag to its label, its word and bit, and whether its value is a plain yes/no.
 * Flags with their own wording are decoded case by case in SwitchFlagValue.
 */
#include "state/status_texts.h"

#include <array>

namespace tesmo {

namespace {

// Indexed by run-state code, so code 1 maps to entry 1 and 11, the not-connected code, to the last
// entry. Entry 0 also serves as the text for every code RunStateText does not accept.
constexpr std::array<BiText, 12> kRunStates = {{
    {"初始化", "Initializing"},  // any code outside 1..11
    {"无输出状态", "Non-Output"},
    {"旁路状态", "Bypass Status"},
    {"市电状态", "Mains Status"},
    {"电池状态", "Battery Status"},
    {"电池自检状态", "Battery Self-Test"},
    {"逆变启动中", "Inverter In Soft Starting"},
    {"经济模式", "ECO Status"},
    {"EPO模式", "EPO Status"},
    {"维修旁路模式", "Maintain Bypass Status"},
    {"故障模式", "Fault Status"},
    {"未联机", "No connect"},
}};

using AlarmWordTexts = std::array<BiText, 16>;  // index = bit number

// Indexed first by alarm word minus one, then by bit number. An empty entry marks a bit that has
// no text, so AlarmText gives an empty string for it.
constexpr std::array<AlarmWordTexts, 4> kAlarms = {{
    // Word 1
    {{
        {"软启动失败", "Soft start fault"},
        {},
        {"正负母线压差大", "DC Bus unbalance"},
        {"母线电压欠压", "DC Bus below voltage"},
        {"母线电压过压", "DC Bus over voltage "},
        {"风扇电源故障", "Fan power fault"},
        {"风扇故障", "Fan fault"},
        {"电池充电晶闸管故障", "Battery charge thyristor fault"},
        {"电池放电晶闸管故障", "Battery discharge thyristor fault"},
        {},
        {},
        {"辅助电源故障", "Auxiliary power fault"},
        {"整流过流故障", "Rectifier over current"},
        {"逆变模块过温", "Inverter over temperature"},
        {"整流模块过温", "Rectifier over temperature"},
        {"整流器故障", "Rectifier fault"},
    }},
    // Word 2
    {{
        {},
        {},
        {},
        {},
        {"电池故障", "Battery fault"},
        {"输出短路", "Output short circuit"},
        {"市电电压异常", "Mains voltage abnormal"},
        {"市电频率异常", "Mains frequency abnormal"},
        {"电池电压预告警", "Battery under voltage pre-warning"},
        {"电池电压高", "Battery over voltage"},
        {"电池电压低", "Battery under voltage"},
        {"负组电池充电器故障", "Negative battery charger fault"},
        {"正组电池充电器故障", "Positive battery charger fault"},
        {"电池无", "No battery"},
        {"电池反", "Battery reverse"},
        {},
    }},
    // Word 3
    {{
        {"并机继电器故障", "Parallel relay fault"},
        {"并机连线故障", "parallel cable connection error"},
        {"熔丝断", "Fuse blown"},
        {"IGBT过流", "IGBT over current"},
        {"旁路超保护", "Bypass not available"},
        {"旁路超跟踪", "Bypass unable to trace"},
        {"不同步", "System not synchronized to bypass"},
        {"旁路反序", "Bypass site wiring fault"},
        {"并机均流故障", "Parallel system load sharing fault"},
        {"CAN通讯故障", "CAN communication fault"},
        {"旁路晶闸管断路故障", "Bypass thyristor broken fault"},
        {"旁路晶闸管短路故障", "Bypass thyristor short fault"},
        {"逆变晶闸管断路故障", "Inverter thyristor broken fault"},
        {"逆变晶闸管短路故障", "Inverter thyristor short fault"},
        {"逆变桥臂直通", "Inverter IGBT bridge direct conduct protection"},
        {"逆变器故障", "Inverter fault"},
    }},
    // Word 4
    {{
        {},
        {},
        {},
        {},
        {},
        {},
        {},
        {"BUS电压异常", "DC Bus voltage abnormity"},
        {"回馈保护", "Feedback protection"},
        {"旁路过流", "Bypass over current"},
        {"逆变直流分量过大", "DC component over limitation"},
        {"并机过载", "Parallel overload"},
        {"过载", "Overload"},
        {"开机无效", "Inverter on invalid"},
        {"加上电初始化故障", "Initializtion fault"},
        {"LBS超跟踪", "LBS Not SYNC"},
    }},
}};

// Where the alarm list of the main window words an alarm differently.
struct AlarmListOverride {
  // Alarm word 1..4, numbered the same way AlarmText takes it.
  int Word;
  int Bit;
  BiText Text;
};
// AlarmListText searches this in order before the main catalogue; a word and bit not listed here
// fall through to kAlarms.
constexpr std::array<AlarmListOverride, 2> kAlarmListOverrides = {{
    {3, 9, {"CAN通信故障", "CAN communication fault"}},
    {1, 4, {"母线电压过压", "DC Bus over voltage"}},
}};

constexpr BiText kYes{"是", "Yes"};
constexpr BiText kNo{"否", "No"};

// YesNo rows get their value from the row's single bit. Custom rows are decoded by their own case
// in SwitchFlagValue, which reads the bits itself.
enum class ValueKind { YesNo, Custom };

struct SwitchFlagRow {
  SwitchFlag Flag;
  BiText Label;
  int Word;  // 1 or 2
  int Bit;   // for yes/no flags
  ValueKind Kind;
};

// clang-format off
constexpr std::array<SwitchFlagRow, 21> kSwitchFlags = {{
    {SwitchFlag::EpoActive, {"紧急关机", "EPO Activated"}, 1, 7, ValueKind::YesNo},
    {SwitchFlag::RectifierWorking, {"整流器状态", "Rectifier Status"}, 1, 6, ValueKind::Custom},
    {SwitchFlag::RectifierCurrentLimit, {"整流器限流", "Rectifier Limited Current"}, 1, 5,
     ValueKind::YesNo},
    {SwitchFlag::InputSupplyWorking, {"输入供电状态", "Input Power Supply Status"}, 1, 4,
     ValueKind::Custom},
    {SwitchFlag::InputSupplySource, {"输入供电状态", "Input Power Supply Status"}, 1, 3,
     ValueKind::Custom},
    {SwitchFlag::BatteryCharging, {"电池充电", "battery charge"}, 1, 2, ValueKind::YesNo},
    {SwitchFlag::PositiveBoostCharging, {"电池组均充", "battery boost charging"}, 1, 1,
     ValueKind::YesNo},
    {SwitchFlag::NegativeBoostCharging, {"负电池组均充", "- battery boost charging"}, 1, 0,
     ValueKind::YesNo},
    {SwitchFlag::BatterySelfTest, {"电池自检", "Battery self test"}, 2, 15, ValueKind::YesNo},
    {SwitchFlag::InverterOnOffState, {"逆变开关机状态", "Invert Open/Close Status"}, 2, 13,
     ValueKind::Custom},
    {SwitchFlag::IntervalTransferDue, {"间断切换提示", "Coming to Interval transfer"}, 2, 12,
     ValueKind::YesNo},
    {SwitchFlag::StartupCapacityShort, {"启动容量不足", "Inverter invalid due to over load"}, 2,
     11, ValueKind::YesNo},
    {SwitchFlag::OverloadShutdown, {"过载延时到关机", "UPS In shutdown Due To Overload"}, 2, 10,
     ValueKind::YesNo},
    {SwitchFlag::ParallelInBypass, {"并机系统转旁路", "Parallel in Bypass"}, 2, 8,
     ValueKind::YesNo},
    {SwitchFlag::TransferLimitReached, {"切换次数到", "Transfer Times-out"}, 2, 7,
     ValueKind::YesNo},
    {SwitchFlag::InverterMaster, {"逆变主机", "Change master"}, 2, 6, ValueKind::YesNo},
    {SwitchFlag::MaintenanceBypassSwitch, {"维修旁路空开状态", "M-Bypass Switch Status"}, 2, 5,
     ValueKind::Custom},
    {SwitchFlag::InputSwitch, {"输入空开状态", "Input Switch Status"}, 2, 4, ValueKind::Custom},
    {SwitchFlag::OutputSource, {"输出状态", "Output Status"}, 2, 2, ValueKind::Custom},
    {SwitchFlag::OffWouldCutOutput,
     {"关机导致断电", "Coming to Interval transfer due to inverter off"}, 2, 1, ValueKind::YesNo},
    {SwitchFlag::OffWouldOverloadBypass,
     {"关机导致过载", "Coming to over load due to inverter off"}, 2, 0, ValueKind::YesNo},
}};
// clang-format on

const SwitchFlagRow& RowOf(SwitchFlag flag) {
  // Linear search over the 21 rows. A flag with no row falls back to the first row, so the lookup
  // always returns a row.
  for (const auto& row : kSwitchFlags)
    if (row.Flag == flag) return row;
  return kSwitchFlags[0];
}

// Shifts the word right by bit and tests the lowest bit. For 0x0048, bits 3 and 6 are set, so
// Bit(0x0048, 6) is true and Bit(0x0048, 5) is false.
bool Bit(int word, int bit) { return ((word >> bit) & 1) != 0; }

}  // namespace

QString RunStateText(int code, bool chinese) {
  // Codes 0, 12 and kRunStateUnknown (255) all fall outside 1..11 and read as entry 0.
  const bool known = code >= 1 && code <= kRunStateNotConnected;
  return kRunStates[known ? code : 0].Pick(chinese);
}

QString AlarmText(int word, int bit, bool chinese) {
  // A word or bit out of range gives an empty string instead of an index into the table.
  if (word < 1 || word > 4 || bit < 0 || bit > 15) return {};
  return kAlarms[word - 1][bit].Pick(chinese);
}

QString AlarmListText(int word, int bit, bool chinese) {
  // An override wins over the catalogue text for the same word and bit. Everything else gets the
  // same text as AlarmText, including the empty result for out-of-range bits.
  for (const auto& o : kAlarmListOverrides)
    if (o.Word == word && o.Bit == bit) return o.Text.Pick(chinese);
  return AlarmText(word, bit, chinese);
}

// Bits 14-13 of word 2 as a value 0..3. For 0x6028 both bits are set, so (0x6028 >> 13) & 3 is 3.
int InverterStateOf(int switchWord2) { return (switchWord2 >> 13) & 0x3; }

QString SwitchFlagLabel(SwitchFlag flag, bool chinese, bool positiveBattery) {
  // The positive-battery wording replaces the table label only for this one flag. Every other
  // flag, and this one when positiveBattery is false, uses the row label.
  if (flag == SwitchFlag::PositiveBoostCharging && positiveBattery)
    return BiText{"正电池组均充", "+ battery boost charging"}.Pick(chinese);
  return RowOf(flag).Label.Pick(chinese);
}

QString SwitchFlagValue(SwitchFlag flag, int switchWord1, int switchWord2, bool chinese) {
  const SwitchFlagRow& row = RowOf(flag);
  // The row says which switch word holds its bits; any Word other than 1 reads switchWord2.
  const int word = row.Word == 1 ? switchWord1 : switchWord2;
  // YesNo flags return here, so the switch below only sees Custom flags.
  if (row.Kind == ValueKind::YesNo) return (Bit(word, row.Bit) ? kYes : kNo).Pick(chinese);

  switch (flag) {
    case SwitchFlag::RectifierWorking:
      return (Bit(switchWord1, 6) ? BiText{"工作", "Work"} : BiText{"停止", "Stop"}).Pick(chinese);
    case SwitchFlag::InputSupplyWorking:
      return (Bit(switchWord1, 4) ? BiText{"工作", "Work"} : BiText{"不工作", "Stop"})
          .Pick(chinese);
    case SwitchFlag::InputSupplySource:
      // A stopped rectifier (word 1 bit 6 clear) means no supply whatever bit 3 says. With 0x0048,
      // bits 6 and 3 are both set, which gives mains supply.
      if (!Bit(switchWord1, 6)) return BiText{"均不供电", "No power supply"}.Pick(chinese);
      return (Bit(switchWord1, 3) ? BiText{"市电供电", "Mains supply"}
                                  : BiText{"电池供电", "Battery power supply"})
          .Pick(chinese);
    case SwitchFlag::InverterOnOffState: {
      static constexpr std::array<BiText, 4> kStates = {{
          {"关机", "Shut off"},
          {"软启动", "Soft startup"},
          {"启动完毕未供电", "Startup finished and not power supply"},
          {"正常供电中", "Power supply normally"},
      }};
      // InverterStateOf masks to two bits, so the index is always 0..3 and stays inside kStates.
      return kStates[InverterStateOf(switchWord2)].Pick(chinese);
    }
    case SwitchFlag::MaintenanceBypassSwitch:
      return (Bit(switchWord2, 5) ? BiText{"闭合", "Closed"} : BiText{"断开", "Opened"})
          .Pick(chinese);
    case SwitchFlag::InputSwitch:
      return (Bit(switchWord2, 4) ? BiText{"闭合", "Closeed"} : BiText{"断开", "Opened"})
          .Pick(chinese);
    case SwitchFlag::OutputSource: {
      // Bit 5, the maintenance bypass switch, is checked before the source code in bits 3-2. For
      // 0x6028, bit 5 is set, so the bypass text is shown even though bits 3-2 give 2.
      if (Bit(switchWord2, 5))
        return BiText{"维修旁路输出", "Maintain Bypass Output"}.Pick(chinese);
      static constexpr std::array<BiText, 4> kSources = {{
          {"无输出", "No-Output"},
          {"旁路输出", "Bypass Output"},
          {"逆变输出", "Invert Output"},
          {},
      }};
      // Bits 3-2 as 0..3: 0x0008 gives 2, inverter output. Code 3 lands on the empty entry.
      return kSources[(switchWord2 >> 2) & 0x3].Pick(chinese);
    }
    default:
      return {};
  }
}

}  // namespace tesmo
