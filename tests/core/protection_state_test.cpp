// The protection state of a unit from its snapshot, and of the line from its worst unit.

#include <gtest/gtest.h>

#include "core/protection_state.h"

namespace tesmo {
namespace {

// Builds a snapshot as if the unit had answered a status with no lost contact. The fixed charge of
// 64 and backup time of 17 are what the texts at 485 expect.
UnitSnapshot Answered(int runState, int alarmWord2 = 0) {
  UnitSnapshot u;
  u.HasStatus = true;
  u.EverAnswered = true;
  u.ContactLost = false;
  u.Status.RunState = static_cast<std::uint8_t>(runState);
  u.Status.AlarmWord2 = alarmWord2;
  u.Status.BatteryCapacity = 64;
  u.Status.BackupTime = 17;
  return u;
}

// Run states 3, 5 and 7 are protected, and 4 is on battery unless alarm word 2 has 0x0100 or
// 0x0400, which makes it battery low. Other alarm bits do not count, and neither does the
// battery-low bit on mains. State 11, a lost contact, or an answer without any status is contact
// lost. Every other state, an unknown 0x42 included, is not protected.
TEST(ProtectionState, EveryRunStateAlarmAndContactCase) {
  struct Case {
    const char* Name;
    UnitSnapshot Unit;
    Protection Expected;
    ProtectionColour Colour;
  };
  // The last status on mains is still in the snapshot, but ContactLost outranks it.
  UnitSnapshot lost = Answered(3);
  lost.ContactLost = true;
  UnitSnapshot lostBeforeAnyStatus;
  // EverAnswered without HasStatus is a lost contact, not missing data.
  lostBeforeAnyStatus.EverAnswered = true;
  // clang-format off
  const Case cases[] = {
      {"never answered", UnitSnapshot{}, Protection::NoData, ProtectionColour::Grey},
      {"no output", Answered(1), Protection::NotProtected, ProtectionColour::Red},
      {"bypass", Answered(2), Protection::NotProtected, ProtectionColour::Red},
      {"mains", Answered(3), Protection::Protected, ProtectionColour::Green},
      {"battery", Answered(4), Protection::OnBattery, ProtectionColour::Amber},
      {"battery, pre-alarm", Answered(4, 0x0100), Protection::BatteryLow, ProtectionColour::Red},
      {"battery, battery low", Answered(4, 0x0400), Protection::BatteryLow, ProtectionColour::Red},
      {"battery, other alarm", Answered(4, 0x0040), Protection::OnBattery, ProtectionColour::Amber},
      {"self-test", Answered(5), Protection::Protected, ProtectionColour::Green},
      {"inverter starting", Answered(6), Protection::NotProtected, ProtectionColour::Red},
      {"eco", Answered(7), Protection::Protected, ProtectionColour::Green},
      {"epo", Answered(8), Protection::NotProtected, ProtectionColour::Red},
      {"maintenance bypass", Answered(9), Protection::NotProtected, ProtectionColour::Red},
      {"fault", Answered(10), Protection::NotProtected, ProtectionColour::Red},
      {"not connected", Answered(11), Protection::ContactLost, ProtectionColour::Grey},
      {"unknown run state", Answered(0x42), Protection::NotProtected, ProtectionColour::Red},
      {"mains, then lost", lost, Protection::ContactLost, ProtectionColour::Grey},
      {"lost before a status", lostBeforeAnyStatus, Protection::ContactLost, ProtectionColour::Grey},
      {"mains with battery-low bit", Answered(3, 0x0400), Protection::Protected, ProtectionColour::Green},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ProtectionOf(c.Unit), c.Expected);
    // The colour depends on the protection value alone.
    EXPECT_EQ(ColourOf(ProtectionOf(c.Unit)), c.Colour);
  }
}

// Unit number 0 gives the line-wide "Load" wording, and a null snapshot is accepted for NoData.
TEST(ProtectionState, TextsNameTheUnitChargeTimeLeftAndReason) {
  const UnitSnapshot battery = Answered(4);
  EXPECT_EQ(ProtectionText(Protection::OnBattery, 2, &battery, false),
            QStringLiteral("UPS 2: On battery: 64 % charge, about 17 min left"));
  EXPECT_EQ(ProtectionText(Protection::OnBattery, 2, &battery, true),
            QStringLiteral("2号UPS: 电池供电: 电量 64%, 约剩 17 分钟"));
  const UnitSnapshot bypass = Answered(2);
  EXPECT_EQ(ProtectionText(Protection::NotProtected, 0, &bypass, false),
            QStringLiteral("Load NOT protected: Bypass Status"));
  EXPECT_EQ(ProtectionText(Protection::NoData, 1, nullptr, false),
            QStringLiteral("UPS 1: No data yet"));
}

// Update returns whether the unit's tracked state changed, and Since keeps the time that state
// began. Line reports the worst state among units the tracker has taken in. By the steps below,
// battery low outranks not protected, which outranks on battery, which outranks contact lost.
TEST(ProtectionState, TrackerKeepsTheStartOfEachStateAndTheLineShowsTheWorstUnit) {
  ProtectionTracker tracker;
  UnitSnapshots units{};
  const QDateTime t0(QDate(2026, 1, 1), QTime(10, 0));
  units[1] = Answered(3);
  units[3] = Answered(3);
  // Line goes by what Update has taken in, not by the snapshots passed, so it stays NoData here.
  EXPECT_EQ(tracker.Line(units), Protection::NoData);  // nothing taken in yet
  EXPECT_TRUE(tracker.Update(1, units[1], t0));
  EXPECT_TRUE(tracker.Update(3, units[3], t0));
  EXPECT_EQ(tracker.Line(units), Protection::Protected);

  // The same state again keeps its start.
  EXPECT_FALSE(tracker.Update(1, units[1], t0.addSecs(5)));
  EXPECT_EQ(tracker.Unit(1).Since, t0);

  units[3] = Answered(4);
  EXPECT_TRUE(tracker.Update(3, units[3], t0.addSecs(9)));
  EXPECT_EQ(tracker.Unit(3).Since, t0.addSecs(9));
  EXPECT_EQ(tracker.Line(units), Protection::OnBattery);

  units[1].ContactLost = true;
  EXPECT_TRUE(tracker.Update(1, units[1], t0.addSecs(12)));
  EXPECT_EQ(tracker.Line(units), Protection::OnBattery);  // on battery outranks a lost unit

  units[1] = Answered(2);
  EXPECT_TRUE(tracker.Update(1, units[1], t0.addSecs(15)));
  EXPECT_EQ(tracker.Line(units), Protection::NotProtected);

  // Still not protected, for another reason: a change of its own, with its own start.
  units[1] = Answered(10);
  EXPECT_TRUE(tracker.Update(1, units[1], t0.addSecs(17)));
  EXPECT_EQ(tracker.Unit(1).Reason, 10);
  EXPECT_EQ(tracker.Unit(1).Since, t0.addSecs(17));
  EXPECT_FALSE(tracker.Update(1, units[1], t0.addSecs(18)));
  EXPECT_EQ(tracker.Unit(1).Since, t0.addSecs(17));

  units[3] = Answered(4, 0x0400);
  EXPECT_TRUE(tracker.Update(3, units[3], t0.addSecs(20)));
  EXPECT_EQ(tracker.Line(units), Protection::BatteryLow);

  // Addresses that never answered do not make the line look unknown.
  EXPECT_FALSE(tracker.Update(2, units[2], t0.addSecs(20)));
  EXPECT_EQ(tracker.Line(units), Protection::BatteryLow);
}

}  // namespace
}  // namespace tesmo
