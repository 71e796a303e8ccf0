// The variable table against unit snapshots: ups.status for every combination the status
// words can make, the values and their formats, and what a unit does not have.

#include <gtest/gtest.h>

#include "fake_net_backend.h"
#include "net/net_variables.h"
#include "state/answer_decoders.h"

namespace tesmo {
namespace {

using test::BatteryStatus;
using test::MainsStatus;

// Copies the record, lets the lambda change the copy and returns it, so each table row below is
// one expression built on MainsStatus or BatteryStatus. The lambdas capture nothing, which is what
// lets them convert to this plain function pointer.
TStatusRecord With(TStatusRecord s, void (*change)(TStatusRecord&)) {
  change(s);
  return s;
}

// The words always come in one order, as the "everything" row shows: FSD, OL or OB, CHRG or
// DISCHRG, LB, BYPASS, OVER, ALARM. On battery CHRG never appears, even with the charging bit set.
// A low-battery bit while on mains becomes ALARM rather than LB. Output code 0x000C is not bypass.
// The EPO row has no CHRG because its SwitchWord1 is replaced outright.
TEST(NetUpsStatus, EveryFlagFromTheStatusWords) {
  // Each row names the snapshot, whether a forced shutdown is under way, and whether the pre-alarm
  // bit counts as low battery. Expected is the exact ups.status text.
  struct Case {
    const char* Name;
    TStatusRecord Status;
    bool Fsd;
    bool PreAlarmIsLow;
    const char* Expected;
  };
  // clang-format off
  const Case cases[] = {
      {"mains, charging", MainsStatus(), false, true, "OL CHRG"},
      {"mains, not charging", With(MainsStatus(), [](TStatusRecord& s) { s.SwitchWord1 &= ~0x4; }), false, true, "OL"},
      // Bad mains is why the unit runs on battery, not a further alarm.
      {"battery", BatteryStatus(), false, true, "OB DISCHRG"},
      {"battery, charging bit left set", With(BatteryStatus(), [](TStatusRecord& s) { s.SwitchWord1 |= 0x4; }), false, true, "OB DISCHRG"},
      {"battery low", With(BatteryStatus(), [](TStatusRecord& s) { s.AlarmWord2 |= 1 << 10; }), false, true, "OB DISCHRG LB"},
      {"pre-alarm counts as low", With(BatteryStatus(), [](TStatusRecord& s) { s.AlarmWord2 |= 1 << 8; }), false, true, "OB DISCHRG LB"},
      {"pre-alarm not counted", With(BatteryStatus(), [](TStatusRecord& s) { s.AlarmWord2 |= 1 << 8; }), false, false, "OB DISCHRG ALARM"},
      {"battery low on mains is an alarm", With(MainsStatus(), [](TStatusRecord& s) { s.AlarmWord2 |= 1 << 10; }), false, true, "OL CHRG ALARM"},
      {"bypass run state", With(MainsStatus(), [](TStatusRecord& s) { s.RunState = 2; s.SwitchWord2 = 0x0014; }), false, true, "OL CHRG BYPASS"},
      {"maintenance bypass run state", With(MainsStatus(), [](TStatusRecord& s) { s.RunState = 9; s.SwitchWord2 = 0; }), false, true, "OL CHRG BYPASS"},
      {"ECO with the output on bypass", With(MainsStatus(), [](TStatusRecord& s) { s.RunState = 7; s.SwitchWord2 = 0x6014; }), false, true, "OL CHRG BYPASS"},
      {"maintenance bypass switch closed", With(MainsStatus(), [](TStatusRecord& s) { s.SwitchWord2 |= 1 << 5; }), false, true, "OL CHRG BYPASS"},
      {"parallel system on bypass", With(MainsStatus(), [](TStatusRecord& s) { s.SwitchWord2 |= 1 << 8; }), false, true, "OL CHRG BYPASS"},
      {"output code 3 is not bypass", With(MainsStatus(), [](TStatusRecord& s) { s.SwitchWord2 |= 0x000C; }), false, true, "OL CHRG"},
      {"no output", With(MainsStatus(), [](TStatusRecord& s) { s.RunState = 1; s.SwitchWord2 = 0x0010; }), false, true, "OL CHRG OFF"},
      {"EPO", With(MainsStatus(), [](TStatusRecord& s) { s.RunState = 8; s.SwitchWord1 = 0x80; s.SwitchWord2 = 0; }), false, true, "OL OFF"},
      {"overload", With(MainsStatus(), [](TStatusRecord& s) { s.AlarmWord4 = 1 << 12; }), false, true, "OL CHRG OVER"},
      {"parallel overload", With(MainsStatus(), [](TStatusRecord& s) { s.AlarmWord4 = 1 << 11; }), false, true, "OL CHRG OVER"},
      {"fan fault", With(MainsStatus(), [](TStatusRecord& s) { s.AlarmWord1 = 1 << 6; }), false, true, "OL CHRG ALARM"},
      {"bit without text", With(MainsStatus(), [](TStatusRecord& s) { s.AlarmWord4 = 1 << 3; }), false, true, "OL CHRG ALARM"},
      {"bad mains while on mains", With(MainsStatus(), [](TStatusRecord& s) { s.AlarmWord2 = 1 << 6; }), false, true, "OL CHRG ALARM"},
      {"forced shutdown", With(BatteryStatus(), [](TStatusRecord& s) { s.AlarmWord2 |= 1 << 10; }), true, true, "FSD OB DISCHRG LB"},
      {"everything", With(BatteryStatus(), [](TStatusRecord& s) { s.AlarmWord2 |= 1 << 10; s.AlarmWord4 = 1 << 12 | 1 << 15; s.SwitchWord2 |= 1 << 8; }), true, true, "FSD OB DISCHRG LB BYPASS OVER ALARM"},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(NetUpsStatus(c.Status, c.Fsd, c.PreAlarmIsLow), QString::fromLatin1(c.Expected))
        << c.Name;
}

// NetUpsAlarm lists only what ups.status does not already say, so the LB and OVER bits are left
// out. Texts follow word then bit order and are joined with "; ". A bit with no text is named by
// its word and bit number.
TEST(NetUpsAlarm, EnglishTextsOfWhatTheStatusDoesNotSay) {
  TStatusRecord s = BatteryStatus();
  s.AlarmWord1 = 1 << 4 | 1 << 6;   // "DC Bus over voltage " keeps no trailing blank here
  s.AlarmWord2 |= 1 << 10;          // LB, not repeated
  s.AlarmWord4 = 1 << 12 | 1 << 2;  // OVER, not repeated; a bit without text
  EXPECT_EQ(NetUpsAlarm(s, true),
            QStringLiteral("DC Bus over voltage; Fan fault; Alarm word 4 bit 2"));
  // With no alarm left to tell, the result is an empty QString rather than a lone separator.
  EXPECT_EQ(NetUpsAlarm(MainsStatus(), true), QString());
}

// With all four alarm words fully set, the text still fits kMaxNetValue. Texts that do not fit are
// summed up in a note containing " more".
TEST(NetUpsAlarm, ManyAlarmsFitOneValue) {
  TStatusRecord s = MainsStatus();
  s.AlarmWord1 = s.AlarmWord2 = s.AlarmWord3 = s.AlarmWord4 = 0xFFFF;
  const QString text = NetUpsAlarm(s, true);
  EXPECT_LE(text.size(), kMaxNetValue);
  // Bit 1 of word 1 has no text, yet it keeps its place by number between the texts of bits 0 and
  // 2.
  EXPECT_TRUE(
      text.startsWith(QStringLiteral("Soft start fault; Alarm word 1 bit 1; DC Bus unbalance")));
  EXPECT_TRUE(text.contains(QStringLiteral(" more"))) << text.toStdString();
}

class NetVariableTest : public ::testing::Test {
 protected:
  // Builds a fresh NetUnitView from the fixture's fields on every call, so a test can change unit,
  // machineType, settings, the clock or the countdown between calls. The EXPECT_NE makes a
  // misspelt name fail the test instead of passing as a variable with no value.
  std::optional<QString> Value(const char* name) {
    const NetVariable* v = FindNetVariable(name);
    EXPECT_NE(v, nullptr) << name;
    if (!v) return std::nullopt;
    return NetVariableValue(
        *v, NetUnitView{unit, machineType, false, settings, alarmHeld, statusOld, now, countdown});
  }

  // The default unit has only answered the status query, with MainsStatus. Every value that needs
  // the machine, rating, extended or parallel answer stays absent until a test sets the matching
  // Has flag.
  UnitSnapshot unit = [] {
    UnitSnapshot u;
    u.HasStatus = true;
    u.Status = MainsStatus();
    return u;
  }();
  // Type 1 is the one-input-phase case in PhaseValuesOnlyForAThreePhaseInput;
  // kMachineTypeThreePhase is what turns the per-phase values on there.
  std::uint8_t machineType = 1;
  NetworkSettings settings;
  bool alarmHeld = false;
  bool statusOld = false;
  // Left null, so tesmo.status.age has no value until a test sets both this and the unit's
  // StatusTime.
  QDateTime now;
  // Empty means no shutdown countdown runs, so every tesmo.countdown value is absent.
  std::optional<NetCountdown> countdown;
};

// Fractional measurements print with exactly two decimals and no unit, for example 230.00. Counts
// and percentages print as whole numbers. battery.runtime is in seconds: 42 minutes times 60 gives
// 2520.
TEST_F(NetVariableTest, MeasurementsInPlainDecimal) {
  struct Case {
    const char* Name;
    const char* Expected;
  };
  // clang-format off
  const Case cases[] = {
      {"battery.charge", "100"},      {"battery.runtime", "2520"},  // 42 minutes
      {"battery.voltage", "272.10"},  {"input.voltage", "230.00"},
      {"input.current", "12.50"},     {"input.frequency", "50.00"},
      {"output.voltage", "220.00"},   {"output.current", "9.80"},
      {"output.frequency", "50.00"},  {"ups.load", "30"},
      {"ups.realpower", "1950"},      {"ups.power", "2150"},  // W and VA
      {"ups.temperature", "28.50"},   {"device.type", "ups"},
      {"ups.status", "OL CHRG"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(Value(c.Name), QString::fromLatin1(c.Expected)) << c.Name;
}

// The raw field is read as a signed 16-bit value whatever the decoder stored, then divided by 100.
// So 0xFF38 is 65336, which as 16 bits is -200 and gives -2.00. Likewise 32768 wraps to -32768,
// giving -327.68, and 65535 wraps to -1, giving -0.01.
TEST_F(NetVariableTest, TemperatureIsSigned16Bit) {
  struct Case {
    std::int32_t Raw;
    const char* Expected;
  };
  const Case cases[] = {
      {0xFF38, "-2.00"},  // as an unsigned decoder left it
      {-200, "-2.00"},    // as a signed decoder keeps it
      {-5, "-0.05"},     {0, "0.00"},        {7, "0.07"},
      {32767, "327.67"}, {32768, "-327.68"}, {65535, "-0.01"},
  };
  for (const Case& c : cases) {
    // Changes the fixture's unit in place; because Value rebuilds the view on each call, every
    // case sees its own raw value.
    unit.Status.Temperature = c.Raw;
    EXPECT_EQ(Value("ups.temperature"), QString::fromLatin1(c.Expected)) << c.Raw;
  }
}

// Words 0 to 2 of ExtendedWords are the L1 to L3 voltages and words 3 to 5 the currents, each
// divided by 100: 23010 gives 230.10 and 395 gives 3.95. They are served only for a three-phase
// input, known from either the machine type or InputPhaseCount, and only while the extended answer
// is held.
TEST_F(NetVariableTest, PhaseValuesOnlyForAThreePhaseInput) {
  unit.HasExtended = true;
  unit.ExtendedWords = {23010, 22950, 23120, 410, 395, 402, 0, 0, 0, 99, 98, 97, 5001};
  EXPECT_EQ(Value("input.L1-N.voltage"), std::nullopt);  // machine type 1, one input phase
  machineType = kMachineTypeThreePhase;
  EXPECT_EQ(Value("input.L1-N.voltage"), QStringLiteral("230.10"));
  EXPECT_EQ(Value("input.L2-N.voltage"), QStringLiteral("229.50"));
  EXPECT_EQ(Value("input.L3-N.voltage"), QStringLiteral("231.20"));
  EXPECT_EQ(Value("input.L1.current"), QStringLiteral("4.10"));
  EXPECT_EQ(Value("input.L3.current"), QStringLiteral("4.02"));
  // The machine answer alone also tells.
  machineType = 1;
  unit.InputPhaseCount = 3;
  EXPECT_EQ(Value("input.L2.current"), QStringLiteral("3.95"));
  // Without the per-phase answer there is nothing to give.
  unit.HasExtended = false;
  EXPECT_EQ(Value("input.L2.current"), std::nullopt);
}

// Every name here needs the machine or rating answer, so all are absent at first.
// ups.power.nominal is RatedPowerCode times 100, so 75 gives 7500. device.model is that power in
// kVA with the input and output phase counts. battery.runtime.low is PreAlarmTime times 60, so 5
// gives 300.
TEST_F(NetVariableTest, MachineAndRatedValuesOnceRead) {
  for (const char* name : {"input.phases", "output.phases", "ups.power.nominal", "device.model",
                           "output.voltage.nominal", "output.frequency.nominal", "battery.capacity",
                           "battery.runtime.low", "device.mfr"})
    EXPECT_EQ(Value(name), std::nullopt) << name;

  unit.HasMachine = true;
  unit.Machine.RatedPowerCode = 75;
  unit.Machine.ModelCode = QStringLiteral("1100");
  unit.InputPhaseCount = 1;
  unit.OutputPhaseCount = 1;
  unit.HasRating = true;
  // Per the expectations below, voltage level '2' serves 230 and frequency level '2' serves 60.
  unit.Rating.VoltageLevel = '2';
  unit.Rating.FrequencyLevel = '2';
  unit.Rating.CellCapacity = 100;
  unit.Rating.PreAlarmTime = 5;
  EXPECT_EQ(Value("input.phases"), QStringLiteral("1"));
  EXPECT_EQ(Value("output.phases"), QStringLiteral("1"));
  EXPECT_EQ(Value("ups.power.nominal"), QStringLiteral("7500"));
  EXPECT_EQ(Value("device.model"), QStringLiteral("7.5 kVA 1:1"));
  EXPECT_EQ(Value("output.voltage.nominal"), QStringLiteral("230"));
  EXPECT_EQ(Value("output.frequency.nominal"), QStringLiteral("60"));
  EXPECT_EQ(Value("battery.capacity"), QStringLiteral("100"));
  EXPECT_EQ(Value("battery.runtime.low"), QStringLiteral("300"));

  // A level code the dialog does not know gives no value rather than a wrong one.
  unit.Rating.VoltageLevel = '7';
  EXPECT_EQ(Value("output.voltage.nominal"), std::nullopt);

  // Configured texts win: device.model now serves the configured model instead of the one built
  // from the machine answer. device.mfr exists only once configured, and the quotes in the text
  // are served as given.
  settings.DeviceMfr = QStringLiteral("Example Power");
  settings.DeviceModel = QStringLiteral("EP-75 \"tower\"");
  EXPECT_EQ(Value("device.mfr"), QStringLiteral("Example Power"));
  EXPECT_EQ(Value("device.model"), QStringLiteral("EP-75 \"tower\""));
}

// Every measurement of the pages, the raw words and the codes as they came, so a client
// formats them as the window does.
TEST_F(NetVariableTest, WhatThePagesShowBesideTheStandardNames) {
  // A reference, so the writes below change the fixture's unit that Value reads.
  TStatusRecord& r = unit.Status;
  r.SwitchWord1 = 0x005C;
  r.AlarmWord1 = 0x0040;
  r.AlarmWord4 = 0x8001;
  // Each of these scaled integers is served divided by 100 with two decimals: 99 gives 0.99, 140
  // gives 1.40, 36025 gives 360.25 and -120 gives -1.20. BypassSwitchCount is served as a plain
  // count.
  r.InputPowerFactor = 99;
  r.OutputPowerFactor = 90;
  r.LoadPeakRate = 140;
  r.PositiveBusVoltage = 36025;
  r.NegativeBusVoltage = 35990;
  r.PositiveBatteryCurrent = 50;
  r.InverterVoltage = 22012;
  r.InverterFrequency = 4999;
  r.BypassSwitchCount = 7;
  r.NegativeBatteryVoltage = 27183;
  r.NegativeBatteryCurrent = -120;
  // The raw code strings are served exactly as stored. The words themselves are served in decimal:
  // 0x005C is 92, 0x6018 is 24600 and 0x8001 is 32769.
  unit.RawSwitchCodes = QStringLiteral("005C 6018");
  unit.RawAlarmCodes = QStringLiteral("0040 0000 0000 8001");
  struct Case {
    const char* Name;
    const char* Expected;
  };
  const Case cases[] = {
      {"tesmo.status.run_state", "3"},
      {"tesmo.switch.word1", "92"},
      {"tesmo.switch.word2", "24600"},
      {"tesmo.switch.codes", "005C 6018"},
      {"tesmo.alarm.word1", "64"},
      {"tesmo.alarm.word2", "0"},
      {"tesmo.alarm.word4", "32769"},
      {"tesmo.alarm.codes", "0040 0000 0000 8001"},
      {"tesmo.alarm.held", "0"},
      {"tesmo.status.old", "0"},
      {"tesmo.input.powerfactor", "0.99"},
      {"output.powerfactor", "0.90"},
      {"tesmo.output.peak_rate", "1.40"},
      {"tesmo.bus.positive.voltage", "360.25"},
      {"tesmo.bus.negative.voltage", "359.90"},
      {"battery.current", "0.50"},
      {"tesmo.inverter.voltage", "220.12"},
      {"tesmo.inverter.frequency", "49.99"},
      {"tesmo.bypass.transfers", "7"},
      {"tesmo.battery.negative.voltage", "271.83"},
      {"tesmo.battery.negative.current", "-1.20"},
      {"tesmo.machine.type", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.Name), QString::fromLatin1(c.Expected)) << c.Name;

  // What only the monitor knows of the unit.
  alarmHeld = statusOld = true;
  EXPECT_EQ(Value("tesmo.alarm.held"), QStringLiteral("1"));
  EXPECT_EQ(Value("tesmo.status.old"), QStringLiteral("1"));
  EXPECT_EQ(Value("tesmo.status.age"), std::nullopt);  // no clock, no age
  unit.StatusTime = QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0));
  // 7.9 seconds gives "7", so the age is cut to whole seconds, not rounded.
  now = unit.StatusTime.addMSecs(7900);
  EXPECT_EQ(Value("tesmo.status.age"), QStringLiteral("7"));
  now = unit.StatusTime.addSecs(-3);  // the clock stepped back
  // An age below zero is served as 0, never negative.
  EXPECT_EQ(Value("tesmo.status.age"), QStringLiteral("0"));
  // An empty raw code string counts as no value, not as an empty one.
  unit.RawSwitchCodes.clear();
  EXPECT_EQ(Value("tesmo.switch.codes"), std::nullopt);
}

// None of these exist before the answer they come from, or before a countdown runs. Once set,
// words 9 to 11 of the extended answer become per-phase power factors over 100, and word 12 the
// frequency, so 5001 gives 50.01. The parallel answer gives the bypass voltage and frequency over
// 100, and the power, real power, unit counts and main id as they stand.
TEST_F(NetVariableTest, PerPhaseParallelAndRatingOnlyOnceAnswered) {
  for (const char* name :
       {"tesmo.phase.a.powerfactor", "tesmo.phase.frequency", "input.bypass.voltage",
        "tesmo.parallel.units_working", "tesmo.rating.info", "input.voltage.nominal",
        "tesmo.machine.model_code", "tesmo.countdown.reason", "tesmo.countdown.seconds"})
    EXPECT_EQ(Value(name), std::nullopt) << name;

  machineType = kMachineTypeThreePhase;
  unit.HasExtended = true;
  unit.ExtendedWords = {23010, 22950, 23120, 410, 395, 402, 0, 0, 0, 99, 98, 97, 5001};
  unit.HasParallel = true;
  unit.Parallel = {23181, 5000, 2254, 2030, 2, 1, 3};
  unit.HasMachine = true;
  unit.Machine.ModelCode = QStringLiteral("3100");
  unit.HasRating = true;
  // The unit's rating is whatever DecodeRatingInfo makes of this text, so both nominal voltages
  // below follow from that decoder.
  unit.Rating = DecodeRatingInfo("1011105222041413537004120051");
  // The reason is served as a lower-case hyphenated name, here "lost-on-battery", and the seconds
  // as given.
  countdown = NetCountdown{CountdownReason::LostOnBattery, 87};
  struct Case {
    const char* Name;
    const char* Expected;
  };
  const Case cases[] = {
      {"tesmo.phase.a.powerfactor", "0.99"},
      {"tesmo.phase.b.powerfactor", "0.98"},
      {"tesmo.phase.c.powerfactor", "0.97"},
      {"tesmo.phase.frequency", "50.01"},
      {"input.bypass.voltage", "231.81"},
      {"input.bypass.frequency", "50.00"},
      {"tesmo.parallel.power", "2254"},
      {"tesmo.parallel.realpower", "2030"},
      {"tesmo.parallel.units_working", "2"},
      {"tesmo.parallel.units_inverter", "1"},
      {"tesmo.parallel.main_id", "3"},
      {"tesmo.machine.type", "2"},
      {"tesmo.machine.model_code", "3100"},
      {"tesmo.rating.info", "1011105222041413537004120051"},
      {"input.voltage.nominal", "220"},
      {"output.voltage.nominal", "220"},
      {"tesmo.countdown.reason", "lost-on-battery"},
      {"tesmo.countdown.seconds", "87"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.Name), QString::fromLatin1(c.Expected)) << c.Name;
  // The rating as served decodes to what the unit holds.
  EXPECT_EQ(DecodeRatingInfo(Value("tesmo.rating.info")->toStdString()), unit.Rating);

  countdown->Reason = CountdownReason::PreAlarm;
  countdown->SecondsLeft = -2;  // due, the shutdown under way
  EXPECT_EQ(Value("tesmo.countdown.reason"), QStringLiteral("pre-alarm"));
  // Seconds left below zero are served as 0.
  EXPECT_EQ(Value("tesmo.countdown.seconds"), QStringLiteral("0"));
}

// ups.mfr and ups.model serve the same configured texts as device.mfr and device.model, and are
// absent while nothing is configured.
TEST_F(NetVariableTest, UpsAliasesOfTheDeviceNames) {
  EXPECT_EQ(Value("ups.mfr"), std::nullopt);
  EXPECT_EQ(Value("ups.model"), std::nullopt);
  settings.DeviceMfr = QStringLiteral("Example Power");
  settings.DeviceModel = QStringLiteral("EP-75");
  EXPECT_EQ(Value("ups.mfr"), Value("device.mfr"));
  EXPECT_EQ(Value("ups.model"), QStringLiteral("EP-75"));
}

// ups.alarm exists only when NetUpsAlarm has text; with no alarm the variable is left out rather
// than served empty.
TEST_F(NetVariableTest, NoAlarmNoAlarmVariable) {
  EXPECT_EQ(Value("ups.alarm"), std::nullopt);
  unit.Status.AlarmWord3 = 1 << 15;
  EXPECT_EQ(Value("ups.alarm"), QStringLiteral("Inverter fault"));
}

// The names must be strictly ascending, which also makes them unique. FindNetVariable must return
// the table's own entry, and each entry must have exactly one of Field or Function.
TEST(NetVariableTable, NamesAreUniqueAndInListOrder) {
  const auto table = NetVariables();
  for (std::size_t i = 1; i < table.size(); ++i)
    EXPECT_LT(QByteArrayView(table[i - 1].Name).compare(table[i].Name), 0) << table[i].Name;
  for (const NetVariable& v : table) {
    EXPECT_EQ(FindNetVariable(v.Name), &v);
    EXPECT_TRUE((v.Field == nullptr) != (v.Function == nullptr)) << v.Name;
  }
  // Lookup ignores case, which the pipe test's GET VAR UPS UPS.STATUS relies on.
  EXPECT_EQ(FindNetVariable("UPS.STATUS"), FindNetVariable("ups.status"));
  // The names of this monitor's own: lower case, below one prefix.
  for (const NetVariable& v : table) {
    const QByteArray name(v.Name);
    if (!name.startsWith("tesmo.")) continue;
    EXPECT_EQ(name, name.toLower()) << v.Name;
    // Among the monitor's own names, only the tesmo.countdown ones stay served while the unit's
    // data are stale.
    EXPECT_EQ(NetServedWhileStale(v), name.startsWith("tesmo.countdown.")) << v.Name;
  }
  EXPECT_EQ(FindNetVariable("ups.id"), nullptr);
}

}  // namespace
}  // namespace tesmo
