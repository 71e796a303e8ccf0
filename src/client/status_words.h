#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace tesmo {

// The words of a NUT `ups.status` value as flags: what the module diagram follows when the
// server is not tesmod and has no raw status words to give.
struct StatusWords {
  bool Online = false;          // OL
  bool OnBattery = false;       // OB
  bool LowBattery = false;      // LB
  bool HighBattery = false;     // HB
  bool ReplaceBattery = false;  // RB
  bool Charging = false;        // CHRG
  bool Discharging = false;     // DISCHRG
  bool Bypass = false;          // BYPASS
  bool Calibrating = false;     // CAL
  bool Off = false;             // OFF
  bool Overload = false;        // OVER
  bool Trim = false;            // TRIM
  bool Boost = false;           // BOOST
  bool ForcedShutdown = false;  // FSD
  QStringList Other;            // words not known here (ALARM, TEST, a driver's own), in order

  static StatusWords Parse(QStringView status);
  bool operator==(const StatusWords&) const = default;
};

}  // namespace tesmo
