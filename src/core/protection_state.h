#pragma once
// Is the load protected? One answer per unit, from its snapshot, and one for the whole line
// (the worst unit), with the moment each began. The desktop program's status line, tray
// icon and notifications, and the service's lines, all say the same thing from here.

#include <QDateTime>
#include <QString>

#include "state/bi_text.h"
#include "state/unit_snapshot.h"
#include "state/ups_state_store.h"

namespace tesmo {

enum class Protection {
  NoData,        // no status answer yet
  Protected,     // online, ECO or battery self-test: the inverter or the mains feed the load
  OnBattery,     // the mains failed; the battery carries the load
  BatteryLow,    // on battery with the pre-alarm or the battery-low alarm
  NotProtected,  // bypass, maintenance bypass, no output, inverter starting, EPO, fault
  ContactLost,   // the unit does not answer, or its card reports it not connected
};

enum class ProtectionColour { Green, Amber, Red, Grey };

Protection ProtectionOf(const UnitSnapshot& unit);
ProtectionColour ColourOf(Protection protection);
// Higher is worse; the whole line shows its worst unit.
int Severity(Protection protection);

// The state in plain words, for the unit given (1..4; 0 = the whole line). On battery it
// names the charge and the time left.
QString ProtectionText(Protection protection, int address, const UnitSnapshot* unit, bool chinese);

struct ProtectionRecord {
  Protection State = Protection::NoData;
  // Not protected: the run state that says why (bypass, fault, ...); 0 otherwise. Bypass
  // turning into a fault is a change the user must hear of.
  int Reason = 0;
  QDateTime Since;  // invalid until the first change
};

// Keeps each unit's state and when it began; Update says whether it, or the reason the load
// is not protected, changed.
class ProtectionTracker {
 public:
  bool Update(int address, const UnitSnapshot& unit, const QDateTime& now);
  const ProtectionRecord& Unit(int address) const {
    return units_[IsUpsAddress(address) ? address : 0];
  }
  // The worst state of the units that have answered since start; NoData before any.
  Protection Line(const UnitSnapshots& units) const;

 private:
  PerUps<ProtectionRecord> units_{};
};

}  // namespace tesmo
