/*
 * Checks the scenario parser by parsing text, encoding the resulting unit state into the INFO a
 * unit would send, decoding it again and comparing values where they travel on the line. The
 * helpers Parse, StatusOf and ValueOf form that path, and StatusOf also checks the decoded report
 * against the unit's own Status at the same moment. Further tests cover values that move with
 * time, the other query answers, timed changes, fault lines, error text with file and line,
 * durations, and the scenario files under data/sim.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "sim/scenario.h"
#include "sim/sim_frame.h"
#include "sim/unit_settings.h"

namespace tesmo::sim {
namespace {

// Parses under the file name t.scenario, which every expected error in this file starts with.
Scenario Parse(const std::string& text) {
  auto result = ParseScenario(text, "t.scenario");
  // A failed parse is reported as a test failure but still returns an empty Scenario, so the
  // caller's later checks fail on their own instead of dereferencing an empty optional.
  EXPECT_TRUE(result.Value) << result.Error;
  return result.Value ? *result.Value : Scenario{};
}

// What unit `address` reports at scenario time ms, as its status answer carries it.
StatusReport StatusOf(const Scenario& s, int address = 1, std::int64_t ms = 0) {
  // Goes through the encoded INFO and back, not through the unit directly, so a value only passes
  // if both the encoder and DecodeStatusInfo agree with the parser.
  const auto decoded = DecodeStatusInfo(StatusAnswerInfo(*s.Units[address], ms));
  EXPECT_TRUE(decoded);
  // The round trip must give exactly what the unit reports at that moment; a field lost or shifted
  // in encoding shows up here for every case.
  EXPECT_EQ(decoded.value_or(StatusReport{}), s.Units[address]->Status(ms));
  return decoded.value_or(StatusReport{});
}

// A word or a measurement of a report by the scenario's name for it.
std::int32_t ValueOf(const StatusReport& r, std::string_view name) {
  if (name == "switch1") return r.SwitchWord1;
  if (name == "switch2") return r.SwitchWord2;
  // The digit after "alarm" picks the word: "alarm1" is index 0 and "alarm4" is index 3. Callers
  // pass the lower-case name, which is why the ALARM4 case lists "alarm4".
  if (name.substr(0, 5) == "alarm") return r.AlarmWords[static_cast<std::size_t>(name[5] - '1')];
  // Any other name must be a known measurement; the message names the one that is not.
  EXPECT_TRUE(MeasurementIndex(name)) << name;
  return r.Measurement(name);
}

// Each case is one line and the raw value it must carry. Scaled values are multiplied by the key's
// scale: 231.00 becomes 23100, which is 0x5A3C, so the three InputVoltage spellings agree.
// ActivePower scales by 1000, so 3 gives 3000. Keys match without regard to case, '#' starts a
// comment, and tabs separate like spaces. A negative Temperature travels as 16-bit two's
// complement: -2 gives -200, and 65536 - 200 = 65336 is 0xFF38.
TEST(ScenarioParser, GoodLinesReachTheStatusAnswer) {
  struct Case {
    const char* Text;
    const char* Name;
    std::int32_t Raw;
  };
  const Case cases[] = {
      {"unit 1 InputVoltage 231.00", "InputVoltage", 23100},
      {"unit 1 inputvoltage raw:23100", "InputVoltage", 23100},
      {"unit 1 InputVoltage raw:0x5A3C", "InputVoltage", 23100},
      {"unit 1 ActivePower 3", "ActivePower", 3000},
      {"unit 1 LoadPercent 50   # half load", "LoadPercent", 50},
      {"unit 1 InputFrequency 49.98", "InputFrequency", 4998},
      {"unit 1 NegativeBatteryCurrent 2.5", "NegativeBatteryCurrent", 250},
      {"unit 1 BackupTime 42", "BackupTime", 42},
      {"unit 1 Temperature 31.5", "Temperature", 3150},
      {"unit 1 Temperature -2", "Temperature", -200},
      {"unit 1 Temperature raw:0xFF38", "Temperature", -200},  // the bits that travel
      {"unit 1 Temperature raw:-200", "Temperature", -200},
      {"unit 1 Temperature -327.68", "Temperature", -32768},
      {"unit 1 switch1 0x0048", "switch1", 0x48},
      {"unit 1 switch2 24616", "switch2", 0x6028},
      {"unit 1 alarm2 0x0140", "alarm2", 0x140},
      {"unit 1 ALARM4 0xFFFF", "alarm4", 0xFFFF},
      {"\tunit 1\talarm3   7", "alarm3", 7},
  };
  // Each case parses on its own, so no unit carries a value over from an earlier case.
  for (const auto& c : cases) {
    const Scenario s = Parse(c.Text);
    ASSERT_TRUE(s.Units[1]) << c.Text;
    EXPECT_EQ(ValueOf(StatusOf(s), c.Name), c.Raw) << c.Text;
  }
  // Several key/value pairs may follow one unit address, here for the byte-sized run state and
  // reserved fields.
  const Scenario s = Parse("unit 2 runstate 4 reserved1 7 reserved2 9");
  const StatusReport r = StatusOf(s, 2);
  EXPECT_EQ(r.RunState, 4);
  EXPECT_EQ(r.Reserved1, 7);
  EXPECT_EQ(r.Reserved2, 9);
}

// The status INFO at its fixed places: run state, reserved bytes, switch and alarm words,
// then four hex digits per measurement with the battery values last.
TEST(ScenarioParser, StatusInfoLayout) {
  // Every measurement here gets a value, and the battery ones get distinct raw patterns, so the
  // check at the end can tell which slot each one landed in.
  const Scenario s = Parse(
      "unit 1 runstate 3 switch1 0x0048 switch2 0x6028 alarm2 0x0140\n"
      "unit 1 InputVoltage 231 LoadPercent 50 ActivePower 3 Temperature -2\n"
      "unit 1 PositiveBatteryVoltage raw:0x1111 NegativeBatteryVoltage raw:0x2222\n"
      "unit 1 PositiveBatteryCurrent raw:0x3333 NegativeBatteryCurrent raw:0x4444\n");
  const std::string info = StatusAnswerInfo(*s.Units[1], 0);
  // 126 characters are 2 hex digits each for run state and the two reserved bytes (6), 4 each for
  // two switch and four alarm words (24), then 24 measurements of 4 digits (96).
  ASSERT_EQ(info.size(), 126u);
  // The run state, 3, comes first as "03", then the reserved bytes, switch1, switch2 and alarm1 to
  // alarm4 in that order; unset words are "0000".
  EXPECT_EQ(info.substr(0, 30),
            "030000"
            "0048"
            "6028"
            "0000"
            "0140"
            "0000"
            "0000");
  // Measurement slots start at offset 30, 4 characters each: offset 30 is the first slot
  // (InputVoltage 23100 = 0x5A3C) and 54 is the seventh (LoadPercent 50 = 0x0032).
  EXPECT_EQ(info.substr(30, 4), "5A3C");
  EXPECT_EQ(info.substr(54, 4), "0032");
  // Offset 86 is slot 15, ActivePower 3000 = 0x0BB8. Offset 94 is slot 17, Temperature -200 =
  // 0xFF38.
  EXPECT_EQ(info.substr(86, 4), "0BB8");
  EXPECT_EQ(info.substr(94, 4), "FF38");
  // The last 16 characters carry the four battery values in the order positive voltage, negative
  // voltage, positive current, negative current, whatever order they are kept in.
  EXPECT_EQ(info.substr(110),
            "1111"
            "2222"
            "3333"
            "4444");
}

TEST(ScenarioParser, NegativeTemperaturesRampAcrossZero) {
  // VALUE..TARGET/DURATION goes linearly from 5 to -5 over 10 s, so it passes zero halfway.
  const Scenario s = Parse("unit 1 Temperature 5..-5/10s");
  EXPECT_EQ(StatusOf(s, 1, 0).Measurement("Temperature"), 500);
  EXPECT_EQ(StatusOf(s, 1, 5000).Measurement("Temperature"), 0);
  EXPECT_EQ(StatusOf(s, 1, 10000).Measurement("Temperature"), -500);
  // At the end the value is -500, which is sent as 65536 - 500 = 65036 = 0xFE0C.
  EXPECT_EQ(StatusAnswerInfo(*s.Units[1], 10000).substr(94, 4), "FE0C");
}

TEST(ScenarioParser, SwingsAndRampsMoveWithTime) {
  // VALUE+-SWING/DURATION swings around 230 by 2 with a 60 s period, and VALUE..TARGET/DURATION
  // ramps once.
  const Scenario s = Parse(
      "unit 1 InputVoltage 230+-2/60s\n"
      "unit 1 BatteryCapacity 100..40/120s\n");
  // At time 0 the swing is at its middle value, 23000. It reaches 23200 at a quarter period (15 s)
  // and 22800 at three quarters (45 s).
  EXPECT_EQ(StatusOf(s, 1, 0).Measurement("InputVoltage"), 23000);
  EXPECT_EQ(StatusOf(s, 1, 15000).Measurement("InputVoltage"), 23200);  // a quarter period: the top
  EXPECT_EQ(StatusOf(s, 1, 45000).Measurement("InputVoltage"), 22800);
  // Halfway through the 120 s ramp from 100 to 40 the value is 70.
  EXPECT_EQ(StatusOf(s, 1, 60000).Measurement("BatteryCapacity"), 70);
  EXPECT_EQ(StatusOf(s, 1, 120000).Measurement("BatteryCapacity"), 40);
  EXPECT_EQ(StatusOf(s, 1, 900000).Measurement("BatteryCapacity"), 40);  // then holds
}

TEST(ScenarioParser, OtherAnswersFromSettings) {
  // Each answer has its own keys. Whole-text keys such as rating and parallel are set first, and
  // dotted keys such as rating.LbsSetting then overwrite single fields inside that text.
  const Scenario s = Parse(
      "unit 3 power 200 model 3300\n"
      "unit 3 rating A1212315111120143370007D8052\n"
      "unit 3 rating.BatteryCount 0x20 rating.LbsSetting 3\n"
      "unit 3 calibration 3891,3892,3893,3894,3895,3896,3897,3898,3899,3900,3901,4300\n"
      "unit 3 clock 2009-03-07T14:05:30\n"
      "unit 3 phases 230.5,229.8,231.2,12.1,11.8,12.4,0,0,0,0.98,0.97,raw:99,50\n"
      "unit 3 parallel 55F0138809C40BB8030201 parallel.MainUpsID 3\n");
  const UnitState& u = *s.Units[3];
  // The power 200 travels as 0x00C8, followed by the model's four characters.
  EXPECT_EQ(MachineAnswerInfo(u), "00C83300");
  // The rating text comes back as given except its last character, the field written by
  // rating.LbsSetting 3.
  EXPECT_EQ(RatingAnswerInfo(u), "A1212315111120143370007D8053");
  EXPECT_EQ(u.Rating.Field("ParallelId"), "A");
  EXPECT_EQ(u.Rating.Field("CellCapacity"), "0007");
  const Scenario fields =
      Parse("unit 1 rating.CellCapacity 150 rating.OptionFlags 0xd8 rating.workmode 2\n");
  EXPECT_EQ(RatingAnswerInfo(*fields.Units[1]),
            "1211105222041413537009"
            "6D8"
            "051");
  // Calibration values travel as 4 hex digits each: 3891 is 0F33, 3892 is 0F34, and the twelfth
  // value, 4300, sits at offset 44 as 10CC.
  EXPECT_EQ(CalibrationAnswerInfo(u).substr(0, 8), "0F330F34");
  EXPECT_EQ(CalibrationAnswerInfo(u).substr(44), "10CC");
  // A set clock runs on from the start.
  EXPECT_EQ(ClockAnswerInfo(u, 0, QDateTime()), "07D903070E051E");
  // 31 s after the start, 14:05:30 has become 14:06:01.
  EXPECT_EQ(ClockAnswerInfo(u, 31000, QDateTime()), "07D903070E0601");
  // Phase values scale by 100: 230.5 becomes 23050 = 5A0A, 229.8 becomes 22980 = 59C4, 231.2
  // becomes 23120 = 5A50.
  EXPECT_EQ(PhaseAnswerInfo(u, 0).substr(0, 12), "5A0A59C45A50");
  // From offset 40, the eleventh to thirteenth values: 0.97 gives 97 = 0061, raw:99 passes
  // unscaled as 0063, and 50 gives 5000 = 1388.
  EXPECT_EQ(PhaseAnswerInfo(u, 0).substr(40),
            "0061"
            "0063"
            "1388");
  // parallel.MainUpsID 3 replaces the final byte of the parallel text.
  EXPECT_EQ(ParallelAnswerInfo(u, 0), "55F0138809C40BB8030203");
}

TEST(ScenarioParser, RepeatedUnitLinesAddUpAndChangesKeepTimeOrder) {
  // A second "unit 1" line adds to the first one instead of replacing it, and a bare "unit 4"
  // configures a unit with defaults. Timed changes are sorted by time, and two at the same time
  // keep the order of their lines.
  const Scenario s = Parse(
      "unit 1 runstate 3\n"
      "unit 1 alarm1 1\n"
      "unit 4\n"
      "at 1m unit 1 runstate 4\n"
      "at 30s unit 4 alarm2 0x0140 runstate 10\n"
      "at 30s unit 1 runstate 5\n");
  // The addresses come back in ascending order, one each, however often a unit is named.
  EXPECT_EQ(s.Addresses(), (std::vector<int>{1, 4}));
  EXPECT_EQ(s.Units[1]->RunState, 3);
  EXPECT_EQ(s.Units[1]->AlarmWords[0], 1);
  // Initial lines set the state directly, so only the three "at" lines become changes.
  ASSERT_EQ(s.Changes.size(), 3u);
  EXPECT_EQ(s.Changes[0].Line, 5);
  EXPECT_EQ(s.Changes[0].AtMs, 30000);
  // The two key/value pairs on that line become two settings of one change.
  EXPECT_EQ(s.Changes[0].Settings.size(), 2u);
  EXPECT_EQ(s.Changes[1].Line, 6);
  EXPECT_EQ(s.Changes[2].AtMs, 60000);
}

TEST(ScenarioParser, FaultLines) {
  // Each fault line is kept as a rule with its kind, value, time window, request set, count and
  // period. Options left out take defaults.
  const Scenario s = Parse(
      "unit 1\nunit 2\n"
      "fault unit 2 silent\n"
      "fault unit 1 late 800 from 10s to 20s\n"
      "fault unit 1 split on status,machine count 3 every 2\n"
      "fault unit 1 rtn 4 on control\n"
      "fault unit 1 address 3 from 1.5s\n"
      "fault unit 1 short 60 on status\n");
  ASSERT_EQ(s.Faults.size(), 6u);
  EXPECT_EQ(s.Faults[0].Kind, FaultKind::Silent);
  // Without "on", a rule covers every request, and without "to" it has no end (-1).
  EXPECT_EQ(s.Faults[0].Requests, kAllRequests);
  EXPECT_EQ(s.Faults[0].ToMs, -1);
  EXPECT_EQ(s.Faults[1].Kind, FaultKind::Late);
  EXPECT_EQ(s.Faults[1].Argument, 800);  // a bare delay is milliseconds
  EXPECT_EQ(s.Faults[1].FromMs, 10000);
  EXPECT_EQ(s.Faults[1].ToMs, 20000);
  // A split with no value waits 400 ms before the second half. "on status,machine" sets one bit
  // per request code, status 0x80 and machine 0x8A.
  EXPECT_EQ(s.Faults[2].Argument, 400);  // the default pause of a split answer
  EXPECT_EQ(s.Faults[2].Count, 3);
  EXPECT_EQ(s.Faults[2].Every, 2);
  EXPECT_EQ(s.Faults[2].Requests, (1u << *RequestIndex(0x80)) | (1u << *RequestIndex(0x8A)));
  EXPECT_EQ(s.Faults[3].Argument, 4);
  EXPECT_EQ(s.Faults[4].Argument, 3);
  EXPECT_EQ(s.Faults[4].FromMs, 1500);
  EXPECT_EQ(s.Faults[4].Line, 7);
  EXPECT_EQ(s.Faults[5].Kind, FaultKind::ShortInfo);
  EXPECT_EQ(s.Faults[5].Argument, 60);
}

TEST(ScenarioParser, BadLinesNameFileLineAndProblem) {
  struct Case {
    const char* Text;
    const char* Error;
  };
  // clang-format off
  const Case cases[] = {
      {"unit 5", "t.scenario:1: unit address '5' is out of range 1..4"},
      {"unit one", "t.scenario:1: unit address 'one' is not a number"},
      {"unit", "t.scenario:1: 'unit' needs an address"},
      {"units 1", "t.scenario:1: unknown statement 'units'"},
      {"unit 1\n\nunit 1 InputVolts 230", "t.scenario:3: unknown key 'InputVolts'"},
      {"unit 1 runstate", "t.scenario:1: key 'runstate' has no value"},
      {"unit 1 runstate 256", "t.scenario:1: runstate: '256' is out of range 0..255"},
      {"unit 1 switch1 0x10000", "t.scenario:1: switch1: '0x10000' is out of range 0..65535"},
      {"unit 1 alarm2 0x01G0", "t.scenario:1: alarm2: '0x01G0' is not a whole number"},
      {"unit 1 InputVoltage 700", "t.scenario:1: InputVoltage: '700' is out of range 0..655.35"},
      {"unit 1 InputVoltage -5", "t.scenario:1: InputVoltage: '-5' is not a number"},
      {"unit 1 ActivePower raw:70000", "out of range 0..65535 raw"},
      {"unit 1 InputVoltage 230+-2", "InputVoltage: '230+-2' is not VALUE+-SWING/DURATION"},
      {"unit 1 BatteryCapacity 100..20/0s", "is not VALUE..TARGET/DURATION"},
      {"unit 1 calibration 1,2,3", "calibration: needs 12 comma-separated values, found 3"},
      {"unit 1 phases 1,2", "phases: needs 13 comma-separated values, found 2"},
      {"unit 1 clock yesterday", "clock: 'yesterday' is neither 'host' nor a time"},
      {"unit 1 model 11000", "model: '11000' is not 4 characters"},
      {"unit 1 rating ABC", "rating: 'ABC' is not 28 characters"},
      {"unit 1 rating 101110522204ZZ13537004120051",
       "rating: '101110522204ZZ13537004120051' has no hex digits for BatteryCount"},
      {"unit 1 rating.CellCapacity 70000", "rating.CellCapacity: '70000' is out of range 0..65535"},
      {"unit 1 rating.BatteryCount x", "rating.BatteryCount: 'x' is not a whole number"},
      {"unit 1 Temperature -400", "Temperature: '-400' is out of range -327.68..327.67"},
      {"unit 1 Temperature 5..-400/10s", "Temperature: '5..-400/10s' is out of range"},
      {"unit 1 Temperature raw:70000", "Temperature: 'raw:70000' is out of range -32768..65535 raw"},
      {"unit 1 rating.Colour 1", "unknown rating field 'Colour'"},
      {"unit 1 rating.WorkMode 12", "rating.WorkMode: '12' is not one character"},
      {"unit 1 parallel 12", "parallel: '12' is not 22 hex digits"},
      {"unit 1 parallel.Speed 3", "unknown parallel field 'Speed'"},
      {"unit 1\nat 30s unit 2 runstate 4", "t.scenario:2: unit 2 is not configured yet"},
      {"unit 1\nat soon unit 1 runstate 4", "t.scenario:2: time 'soon' is not a duration"},
      {"unit 1\nat 5s unit 1", "t.scenario:2: 'at' line changes nothing"},
      {"unit 1\nat 5s runstate 4", "t.scenario:2: 'at 5s' must be followed by 'unit ADDR"},
      {"unit 1\nat 5s unit 1 runstate 300", "t.scenario:2: runstate: '300' is out of range"},
      {"unit 1\nfault unit 1 slow", "t.scenario:2: unknown fault 'slow'"},
      {"unit 1\nfault unit 1 late", "t.scenario:2: fault 'late' needs a value"},
      {"unit 1\nfault unit 1 late soon", "t.scenario:2: 'soon' is not a delay"},
      {"unit 1\nfault unit 1 garbage 5", "t.scenario:2: fault 'garbage' takes no value"},
      {"unit 1\nfault unit 1 silent from 20s to 10s", "fault window ends before it starts"},
      {"unit 1\nfault unit 1 silent on status,foo", "unknown request 'foo'"},
      {"unit 1\nfault unit 1 silent during 5s", "unknown fault option 'during'"},
      {"unit 1\nfault unit 1 silent count", "fault option 'count' has no value"},
      {"unit 1\nfault unit 1 silent count 0", "count '0' is not a number from 1 up"},
      {"unit 1\nfault unit 1 rtn 0", "return code '0' is not 1..255"},
      {"unit 1\nfault unit 1 address 1", "another address"},
      {"unit 1\nfault unit 1 short", "t.scenario:2: fault 'short' needs a value"},
      {"unit 1\nfault unit 1 short 126", "INFO length '126' is not 0..125"},
      {"unit 1\nfault unit 3 silent", "t.scenario:2: unit 3 is not configured yet"},
      {"fault 1 silent", "t.scenario:1: a fault reads 'fault unit ADDR KIND"},
      {"# nothing but a comment\n", "t.scenario: no unit is configured"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The expected error only has to appear somewhere in the message, so short cases check just
    // the distinctive part.
    const auto result = ParseScenario(c.Text, "t.scenario");
    EXPECT_FALSE(result.Value) << c.Text;
    EXPECT_NE(result.Error.find(c.Error), std::string::npos)
        << "text: " << c.Text << "\nerror: " << result.Error;
  }
}

// A bare number counts as seconds ("7" is 7000 ms). Units ms, s, m and h are accepted, and so are
// decimals, as in 1.5s = 1500.
TEST(ScenarioParser, Durations) {
  // clang-format off
  const std::pair<const char*, std::int64_t> good[] = {
      {"30s", 30000}, {"1.5s", 1500}, {"500ms", 500}, {"2m", 120000}, {"1h", 3600000},
      {"7", 7000},    {"0", 0},
  };
  // clang-format on
  for (const auto& [text, ms] : good) EXPECT_EQ(ParseDuration(text), ms) << text;
  // Rejected: empty text, a unit alone, a sign, a range, a space before the unit, an unknown unit
  // and exponent notation.
  for (const char* bad : {"", "s", "-1s", "1..2s", "10 s", "3x", "1e3"})
    EXPECT_FALSE(ParseDuration(bad)) << bad;
}

TEST(ScenarioParser, ShippedScenariosAreValid) {
  // Every .scenario file in data/sim must parse. The count guards against the directory being
  // empty or moved, which would otherwise pass unnoticed.
  int count = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(TESMO_SOURCE_DIR) + "/data/sim")) {
    if (entry.path().extension() != ".scenario") continue;
    const auto result = LoadScenarioFile(entry.path().string());
    EXPECT_TRUE(result.Value) << result.Error;
    ++count;
  }
  EXPECT_GE(count, 7);
  // One named file is checked in detail: units 1 and 3 and their model codes.
  const auto two = LoadScenarioFile(std::string(TESMO_SOURCE_DIR) + "/data/sim/two-units.scenario");
  ASSERT_TRUE(two.Value);
  EXPECT_EQ(two.Value->Addresses(), (std::vector<int>{1, 3}));
  EXPECT_EQ(two.Value->Units[1]->ModelCode, "1100");
  EXPECT_EQ(two.Value->Units[3]->ModelCode, "3100");
  // A file that cannot be read gives its path followed by a fixed message.
  EXPECT_EQ(LoadScenarioFile("/nonexistent/x.scenario").Error,
            "/nonexistent/x.scenario: cannot read the scenario file");
}

}  // namespace
}  // namespace tesmo::sim
