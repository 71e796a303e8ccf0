/*
 * Builds the two status records the network tests feed the fake backend, and stamps a unit's
 * snapshot as answered at the fake clock's time. BatteryStatus starts from MainsStatus, so the two
 * differ only in the fields it overwrites.
 */
#include "fake_net_backend.h"

namespace tesmo::test {

TStatusRecord MainsStatus() {
  TStatusRecord s;
  s.RunState = 3;
  s.StatusReserved2 = 0;
  s.SwitchWord1 = 0x0058 | 0x0004;  // rectifier, input supply, mains; charging
  s.SwitchWord2 = 0x6018;           // inverter supplying, input switch closed, inverter output
  s.InputVoltage = 23000;
  s.InputCurrent = 1250;
  s.InputFrequency = 5000;
  s.OutputVoltage = 22000;
  s.OutputCurrent = 980;
  s.OutputFrequency = 5000;
  s.LoadPercent = 30;
  s.PositiveBatteryVoltage = 27210;
  s.ActivePower = 1950;
  s.ApparentPower = 2150;
  s.Temperature = 2850;
  s.BatteryCapacity = 100;
  s.BackupTime = 42;
  return s;
}

TStatusRecord BatteryStatus() {
  TStatusRecord s = MainsStatus();
  s.RunState = 4;
  s.SwitchWord1 = 0x0040 | 0x0010;  // rectifier working, input supply; battery power
  s.InputVoltage = 0;
  s.InputCurrent = 0;
  s.InputFrequency = 0;
  s.BatteryCapacity = 80;
  s.BackupTime = 20;
  s.AlarmWord2 = 0x0040;  // mains voltage abnormal
  return s;
}

// Index sends any address that is not a UPS address to slot 0.
void FakeNetBackend::Answer(int address, const TStatusRecord& status) {
  UnitSnapshot& u = Units[Index(address)];
  u.HasStatus = true;
  u.Status = status;
  // Both times come from the test's fake clock. Afterwards UnitAnswered is true and UnitLost is
  // false for this address.
  u.StatusTime = Clock.Now();
  u.LastAnswerTime = Clock.Now();
  u.ContactLost = false;
  u.EverAnswered = true;
}

}  // namespace tesmo::test
