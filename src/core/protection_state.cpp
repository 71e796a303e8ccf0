/*
 * Turns a unit's snapshot into one protection state and looks up that state's colour, severity and
 * two-language text in a single table. It also tracks, per unit, when the state or its
 * not-protected reason last changed. ProtectionOf does the mapping, Update feeds it each snapshot,
 * and Line picks the worst state of the units that have answered, ranked by Severity.
 */
#include "core/protection_state.h"

#include <array>

#include "codec/frame_codec.h"
#include "state/status_texts.h"

namespace tesmo {

namespace {

// Bit positions in alarm word 2; either one set while on battery turns OnBattery into BatteryLow.
constexpr int kPreAlarmBit = 8;     // alarm word 2
constexpr int kBatteryLowBit = 10;  // alarm word 2

// What each run state 1..10 means for the load (index = run state).
constexpr std::array<Protection, 11> kByRunState = {
    Protection::NoData,        // 0: not a run state
    Protection::NotProtected,  // 1 no output
    Protection::NotProtected,  // 2 bypass
    Protection::Protected,     // 3 mains
    Protection::OnBattery,     // 4 battery
    Protection::Protected,     // 5 battery self-test
    Protection::NotProtected,  // 6 inverter starting
    Protection::Protected,     // 7 ECO
    Protection::NotProtected,  // 8 EPO
    Protection::NotProtected,  // 9 maintenance bypass
    Protection::NotProtected,  // 10 fault
};

// One row per Protection value. Severity ranks them NoData 0, Protected 1, ContactLost 2,
// OnBattery 3, NotProtected 4, BatteryLow 5.
struct ProtectionRow {
  Protection State;
  ProtectionColour Colour;
  int Severity;
  BiText Text;
};

// clang-format off
constexpr std::array<ProtectionRow, 6> kRows = {{
    {Protection::NoData, ProtectionColour::Grey, 0, {"尚无数据", "No data yet"}},
    {Protection::Protected, ProtectionColour::Green, 1, {"负载受保护", "Load protected"}},
    {Protection::OnBattery, ProtectionColour::Amber, 3,
     {"电池供电: 电量 %1%, 约剩 %2 分钟", "On battery: %1 % charge, about %2 min left"}},
    {Protection::BatteryLow, ProtectionColour::Red, 5,
     {"电池电量低: 电量 %1%, 约剩 %2 分钟", "Battery low: %1 % charge, about %2 min left"}},
    {Protection::NotProtected, ProtectionColour::Red, 4, {"负载未受保护: %1", "Load NOT protected: %1"}},
    {Protection::ContactLost, ProtectionColour::Grey, 2, {"通讯中断", "Contact lost"}},
}};
// clang-format on

const ProtectionRow& RowOf(Protection p) {
  for (const ProtectionRow& row : kRows)
    if (row.State == p) return row;
  // Reached only for a value that has no row; such a value then reads as NoData.
  return kRows[0];
}

}  // namespace

Protection ProtectionOf(const UnitSnapshot& unit) {
  // Without a status answer, lost contact counts only once the unit has ever answered, so a unit
  // never heard from stays NoData.
  if (!unit.HasStatus)
    return unit.ContactLost && unit.EverAnswered ? Protection::ContactLost : Protection::NoData;
  if (unit.ContactLost || unit.Status.RunState == kRunStateNotConnected)
    return Protection::ContactLost;
  const TStatusRecord& s = unit.Status;
  // A run state beyond 10 is unknown and counts as not protected. Run state 0 maps to NoData in
  // the table and becomes NotProtected on the last line.
  if (s.RunState >= kByRunState.size()) return Protection::NotProtected;
  const Protection p = kByRunState[s.RunState];
  if (p == Protection::OnBattery &&
      (IsBitSet(s.AlarmWord2, kBatteryLowBit) || IsBitSet(s.AlarmWord2, kPreAlarmBit)))
    return Protection::BatteryLow;
  return p == Protection::NoData ? Protection::NotProtected : p;
}

ProtectionColour ColourOf(Protection protection) { return RowOf(protection).Colour; }

int Severity(Protection protection) { return RowOf(protection).Severity; }

QString ProtectionText(Protection protection, int address, const UnitSnapshot* unit, bool chinese) {
  QString text = RowOf(protection).Text.Pick(chinese);
  // Placeholders are filled only when the unit has status: charge and backup time on battery, or
  // the run-state text when not protected.
  if (unit && unit->HasStatus) {
    const TStatusRecord& s = unit->Status;
    if (protection == Protection::OnBattery || protection == Protection::BatteryLow)
      text = text.arg(s.BatteryCapacity).arg(s.BackupTime);
    else if (protection == Protection::NotProtected)
      text = text.arg(RunStateText(s.RunState, chinese));
  }
  // Address 0 is the whole line and gets no prefix; address 2 in English gives, for example, "UPS
  // 2: Load protected".
  if (address == 0) return text;
  return (chinese ? QString::number(address) + QStringLiteral("号UPS: ")
                  : QStringLiteral("UPS %1: ").arg(address)) +
         text;
}

bool ProtectionTracker::Update(int address, const UnitSnapshot& unit, const QDateTime& now) {
  if (!IsUpsAddress(address)) return false;
  ProtectionRecord& r = units_[address];
  const Protection p = ProtectionOf(unit);
  // Only NotProtected keeps a reason, so bypass turning into fault counts as a change even though
  // the state stays the same.
  const int reason = p == Protection::NotProtected ? unit.Status.RunState : 0;
  // The first call always stores a time, but it reports a change only when the state or reason
  // differs from the NoData default.
  if (p == r.State && reason == r.Reason && r.Since.isValid()) return false;
  const bool changed = p != r.State || reason != r.Reason;
  r.State = p;
  r.Reason = reason;
  r.Since = now;
  return changed;
}

Protection ProtectionTracker::Line(const UnitSnapshots& units) const {
  Protection worst = Protection::NoData;
  for (int a = 1; a <= kMaxUps; ++a) {
    if (!units[a].EverAnswered) continue;
    const Protection p = units_[a].State;
    // The first answered unit is taken whatever its state; after that only a higher severity wins,
    // so Protected then OnBattery gives OnBattery.
    if (worst == Protection::NoData || Severity(p) > Severity(worst)) worst = p;
  }
  return worst;
}

}  // namespace tesmo
