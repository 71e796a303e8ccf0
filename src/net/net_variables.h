#pragma once
// The variables the network UPS server reports for a unit, as one table: protocol name,
// description, where the value comes from in the unit's snapshot, and how it is written.
// Values are plain decimal with a point, as the protocol's clients parse them.

#include <cstdint>
#include <optional>
#include <span>

#include <QByteArray>
#include <QString>

#include "net/net_backend.h"
#include "net/net_settings.h"
#include "state/unit_snapshot.h"

namespace tesmo {

// What the table reads for one unit.
struct NetUnitView {
  const UnitSnapshot& Snapshot;
  std::uint8_t MachineType = 1;
  bool Fsd = false;
  const NetworkSettings& Settings;
  // What the monitor keeps of the unit besides its snapshot.
  bool AlarmListHeld = false;
  bool StatusOld = false;
  QDateTime Now;  // invalid: no age is told
  std::optional<NetCountdown> Countdown;
};

enum class NetValueFormat : std::uint8_t {
  Integer,             // raw as it stands
  Hundredths,          // raw * 0.01 with two decimals
  Signed16Hundredths,  // the low 16 bits as a signed value, * 0.01 (temperature)
  MinutesAsSeconds,    // raw minutes * 60
  Number,              // a number made by the row's function
  String,              // a text made by the row's function
};

// Longest value sent (the protocol's clients read lines of at most 512 bytes).
inline constexpr qsizetype kMaxNetValue = 256;

using NetValueFunction = std::optional<QString> (*)(const NetUnitView&);

struct NetVariable {
  const char* Name;
  const char* Description;
  NetValueFormat Format;
  std::int32_t TStatusRecord::*Field;  // for the status measurements, else nullptr
  NetValueFunction Function;           // for everything else, else nullptr
};

// Every variable, in the order LIST VAR gives them (by name).
std::span<const NetVariable> NetVariables();
const NetVariable* FindNetVariable(QByteArrayView name);

// Variables answered by GET VAR also while the unit's values are stale: a countdown runs
// when contact with a unit on battery is lost.
bool NetServedWhileStale(const NetVariable& variable);

// The word tesmo.countdown.reason gives for a reason.
const char* NetCountdownReasonName(CountdownReason reason);

// The value of a variable for a unit with status data, or nothing when this unit does not
// have it (a single-phase unit's phase values, ratings not read yet, no alarm).
std::optional<QString> NetVariableValue(const NetVariable& variable, const NetUnitView& view);

// ups.status: [FSD] OL|OB [DISCHRG|CHRG] [LB] [BYPASS] [OFF] [OVER] [ALARM].
QString NetUpsStatus(const TStatusRecord& status, bool fsd, bool lowBatteryOnPreAlarm);
// ups.alarm: the English texts of the active alarms that the status words above do not
// already say, joined by "; "; empty when there are none.
QString NetUpsAlarm(const TStatusRecord& status, bool lowBatteryOnPreAlarm);

// raw * 0.01 as "-2.00", "230.00".
QString NetHundredths(std::int64_t raw);

}  // namespace tesmo
