#pragma once
// The rows of the measurement, battery and status grids and of the alarm list: titles,
// units, the value each row shows and its scale, as the live display and demo mode use them.

#include <cstdint>
#include <span>

#include <QString>

#include "state/bi_text.h"
#include "state/ups_state_store.h"

namespace tesmo {

enum class ValueFormat {
  Scaled,   // FormatScaled with the row's scale
  Integer,  // the raw value as decimal text
  Fixed1,   // raw * scale, "%.1f"
  None,     // the row shows no value of its own
};

struct MeasurementRow {
  int Row;
  BiText Title;
  BiText Unit;
  std::int32_t TStatusRecord::*Field;  // nullptr: no value
  double Scale;
  ValueFormat Format;
  double DemoScale;  // 0: integer in demo mode
};

std::span<const MeasurementRow> MeasurementGridRows();  // AnalogGrid, rows 1..20
std::span<const MeasurementRow> BatteryGridRows();      // BatteryGrid, rows 1..8

// Formats a row's value for a record; demo mode uses the row's demo scale.
QString MeasurementText(const MeasurementRow& row, const TStatusRecord& record, bool demo);

// Titles that follow the machine type (battery rows 3 and 4; status row 11).
BiText BatteryVoltageTitle(int machineType);
BiText BatteryCurrentTitle(int machineType);

inline constexpr BiText kValueColumnTitle{"数值", "Value"};
inline constexpr BiText kUnitColumnTitle{"单位", "Unit"};

struct StatusFlagRow {
  int Row;
  int Word;  // 1 or 2
  int Mask;
  BiText Title;
};
// Status grid rows 1..7 (titles only; their values have texts of their own).
std::span<const BiText> StatusGridFixedTitles();  // index 0 = row 1
// Status grid rows 8..21: one yes/no flag each. Row 11's title depends on the machine type.
std::span<const StatusFlagRow> StatusGridFlagRows();
BiText BoostChargeTitle(int machineType);

// The value cells of status rows 1..7 for the switch words; an empty optional text (row 7
// with bits 0x0C) means "leave the cell as it is".
struct StatusFixedValue {
  bool Keep = false;
  QString Text;
};
StatusFixedValue StatusFixedRowValue(int row, int switchWord1, int switchWord2, bool chinese);

inline constexpr BiText kStatusGridHeader{"开关量状态", "Status Information"};
inline constexpr BiText kAlarmIndexHeader{"序号", "Index"};
inline constexpr BiText kAlarmTextHeader{"告警内容", "Alarm Information"};

// The active alarms of a record in list order (word 1 to 4, high bit to low), as list texts.
QStringList ActiveAlarmListTexts(const TStatusRecord& record, bool chinese);

// Line voltage from two phase voltages 120 degrees apart.
double LineVoltage(double a, double b);

}  // namespace tesmo
