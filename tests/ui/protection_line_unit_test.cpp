// Which unit the protection line speaks of: the main UPS, unless another unit's load is in
// danger and worse off, so that a countdown for that unit never runs under a green line.

#include <gtest/gtest.h>

#include "monitor_fixture.h"
#include "ui/protection_line.h"

namespace tesmo {
namespace {

constexpr int kPreAlarm = 0x0100;

// Measurements on the wire with this charge and battery time.
std::array<int, 24> Charge(int percent, int minutes) {
  std::array<int, 24> m{};
  m[17] = percent;
  m[18] = minutes;
  return m;
}

enum class Unit { Mains, Battery, BatteryLow, Bypass, Lost };

void Feed(test::MonitorFixture& monitor, int address, Unit state) {
  switch (state) {
    case Unit::Mains:
      return monitor.Status(address, 3, 0x0048, 0x6028, {}, Charge(100, 40));
    case Unit::Battery:
      return monitor.Status(address, 4, 0x0040, 0x6028, {0, 0x0040, 0, 0}, Charge(64, 17));
    case Unit::BatteryLow:
      return monitor.Status(address, 4, 0x0040, 0x6028, {0, 0x0040 | kPreAlarm, 0, 0},
                            Charge(20, 4));
    case Unit::Bypass:
      return monitor.Status(address, 2, 0x0048, 0x6028, {}, Charge(100, 40));
    case Unit::Lost:
      monitor.Status(address, 3, 0x0048, 0x6028, {}, Charge(100, 40));
      return monitor.GiveUp(address);
  }
}

TEST(ProtectionLineUnit, NamesAnotherUnitOnlyWhileItIsInDangerAndWorseOff) {
  const struct {
    const char* Name;
    Unit One;    // unit 1
    Unit Three;  // unit 3, the main UPS
    bool Chinese;
    const char* Line;  // how the line begins
  } cases[] = {
      {"both on mains", Unit::Mains, Unit::Mains, false, "UPS 3: Load protected"},
      {"unit 1 on battery", Unit::Battery, Unit::Mains, false, "UPS 1: On battery: 64 %"},
      {"unit 1 battery low", Unit::BatteryLow, Unit::Mains, false, "UPS 1: Battery low: 20 %"},
      {"unit 1 battery low, in Chinese", Unit::BatteryLow, Unit::Mains, true, "1号UPS: 电池电量低"},
      {"unit 1 worse than the main one", Unit::BatteryLow, Unit::Battery, false,
       "UPS 1: Battery low"},
      {"the main one worse", Unit::Battery, Unit::BatteryLow, false, "UPS 3: Battery low"},
      {"the main one not protected", Unit::Battery, Unit::Bypass, false,
       "UPS 3: Load NOT protected"},
      {"unit 1 only lost", Unit::Lost, Unit::Mains, false, "UPS 3: Load protected"},
      {"the main one lost, unit 1 on battery", Unit::Battery, Unit::Lost, false,
       "UPS 1: On battery"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test::MonitorFixture monitor;
    monitor.Main().HousekeepingTimer.stop();
    monitor.App->SwitchLanguage(c.Chinese);
    Feed(monitor, 3, c.Three);
    Feed(monitor, 1, c.One);
    monitor.SelectMain(3);
    monitor.App->RefreshProtection();
    EXPECT_TRUE(monitor.Ui().ProtectionBar->text().startsWith(QString::fromUtf8(c.Line)))
        << monitor.Ui().ProtectionBar->text().toStdString();
  }
}

}  // namespace
}  // namespace tesmo
