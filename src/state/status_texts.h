#pragma once
// The run-state table, the alarm catalogue and the names of the switch-word flags, in both
// languages.

#include <QString>

#include "state/bi_text.h"

namespace tesmo {

inline constexpr int kRunStateNotConnected = 11;
inline constexpr int kRunStateUnknown = 255;

// Text of a run-state code; any code outside 1..11 reads "Initializing".
QString RunStateText(int code, bool chinese);

// Text of one alarm bit (word 1..4, bit 0..15) as the event lines and the log show it;
// empty for a bit without text.
QString AlarmText(int word, int bit, bool chinese);
// The same for the alarm list of the main window, which words two alarms slightly
// differently ("CAN通信故障", "DC Bus over voltage" without the trailing blank).
QString AlarmListText(int word, int bit, bool chinese);

// Flags of the switch words, as the status grid shows them.
enum class SwitchFlag {
  EpoActive,                // word 1 bit 7
  RectifierWorking,         // word 1 bit 6
  RectifierCurrentLimit,    // word 1 bit 5
  InputSupplyWorking,       // word 1 bit 4
  InputSupplySource,        // word 1 bits 6 and 3
  BatteryCharging,          // word 1 bit 2
  PositiveBoostCharging,    // word 1 bit 1
  NegativeBoostCharging,    // word 1 bit 0
  BatterySelfTest,          // word 2 bit 15
  InverterOnOffState,       // word 2 bits 14-13
  IntervalTransferDue,      // word 2 bit 12
  StartupCapacityShort,     // word 2 bit 11
  OverloadShutdown,         // word 2 bit 10
  ParallelInBypass,         // word 2 bit 8
  TransferLimitReached,     // word 2 bit 7
  InverterMaster,           // word 2 bit 6
  MaintenanceBypassSwitch,  // word 2 bit 5
  InputSwitch,              // word 2 bit 4
  OutputSource,             // word 2 bits 3-2, bit 5
  OffWouldCutOutput,        // word 2 bit 1
  OffWouldOverloadBypass,   // word 2 bit 0
};

// Label of a flag. positiveBattery selects "+ battery boost charging" for machine types
// other than 0.
QString SwitchFlagLabel(SwitchFlag flag, bool chinese, bool positiveBattery = false);
// The value text of a flag for the given switch words. Yes/no flags give "是"/"否" or
// "Yes"/"No". The output source has no text for the code 3 (empty result).
QString SwitchFlagValue(SwitchFlag flag, int switchWord1, int switchWord2, bool chinese);

// 2-bit inverter on/off state of switch word 2 (bits 14-13).
int InverterStateOf(int switchWord2);

}  // namespace tesmo
