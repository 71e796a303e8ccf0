// The simulator against the monitor's own code: requests built by the monitor's command
// set, answers checked and decoded by its dispatcher and decoders, in simulated time. The
// two sides share no code, so each agreement here is a check of both.

#include <gtest/gtest.h>

#include <memory>

#include "protocol/command_set.h"
#include "protocol/response_dispatch.h"
#include "sim/sim_engine.h"
#include "state/answer_decoders.h"
#include "support/fakes.h"

namespace tesmo::sim {
namespace {

// The monitor's record field for each measurement the simulator names.
const std::pair<const char*, std::int32_t TStatusRecord::*> kMonitorFields[] = {
    {"InputVoltage", &TStatusRecord::InputVoltage},
    {"InputCurrent", &TStatusRecord::InputCurrent},
    {"InputPowerFactor", &TStatusRecord::InputPowerFactor},
    {"InputFrequency", &TStatusRecord::InputFrequency},
    {"OutputVoltage", &TStatusRecord::OutputVoltage},
    {"OutputCurrent", &TStatusRecord::OutputCurrent},
    {"LoadPercent", &TStatusRecord::LoadPercent},
    {"OutputPowerFactor", &TStatusRecord::OutputPowerFactor},
    {"LoadPeakRate", &TStatusRecord::LoadPeakRate},
    {"OutputFrequency", &TStatusRecord::OutputFrequency},
    {"PositiveBusVoltage", &TStatusRecord::PositiveBusVoltage},
    {"NegativeBusVoltage", &TStatusRecord::NegativeBusVoltage},
    {"PositiveBatteryVoltage", &TStatusRecord::PositiveBatteryVoltage},
    {"PositiveBatteryCurrent", &TStatusRecord::PositiveBatteryCurrent},
    {"InverterVoltage", &TStatusRecord::InverterVoltage},
    {"InverterFrequency", &TStatusRecord::InverterFrequency},
    {"ActivePower", &TStatusRecord::ActivePower},
    {"ApparentPower", &TStatusRecord::ApparentPower},
    {"Temperature", &TStatusRecord::Temperature},
    {"BatteryCapacity", &TStatusRecord::BatteryCapacity},
    {"BackupTime", &TStatusRecord::BackupTime},
    {"BypassSwitchCount", &TStatusRecord::BypassSwitchCount},
    {"NegativeBatteryVoltage", &TStatusRecord::NegativeBatteryVoltage},
    {"NegativeBatteryCurrent", &TStatusRecord::NegativeBatteryCurrent},
};

// Connects the monitor's request building, dispatch and decoding to a SimEngine, each with its own
// clock, so any test can move simulated time without touching the monitor's clock. The members are
// set up in declaration order, and RequestSender, StatusDecoder and ResponseDispatcher are built
// from the store, fakes and trace declared above them.
class SimAgainstMonitor : public ::testing::Test {
 protected:
  // Advanced by tests to trigger ramps, timed changes, fault windows and self-test ends in the
  // engine.
  ManualClock simClock;   // the simulator's time
  test::FakeClock clock;  // the monitor's
  UpsStateStore store;
  test::RecordingSender sender;
  test::RecordingTrace trace;
  test::RecordingPorts ports;
  // Writes each built frame into sender.Frames, from which Send takes the last one.
  RequestSender requests{store, sender, trace};
  // What the set requests carry.
  RequestPayload payload;
  StatusDecoder status{store, clock, trace, ports, ports, ports};
  ResponseDispatcher dispatcher{store, status, ports, ports, trace};
  std::unique_ptr<SimEngine> engine;

  void Start(const std::string& text) {
    auto parsed = ParseScenario(text, "t.scenario");
    ASSERT_TRUE(parsed.Value) << parsed.Error;
    // Each call replaces the engine, so one test can start several scenarios. The monitor's store
    // is kept.
    engine = std::make_unique<SimEngine>(std::move(*parsed.Value), simClock);
  }

  // The monitor's request of this kind to the address, as the simulator handles it.
  Exchange Send(RequestKind kind, int address) {
    // Clears every pending flag before raising this one kind, so the request built matches that
    // kind and nothing left from an earlier request is pending.
    store.PendingFlags.fill(0);
    store.Raise(kind);
    store.AwaitingResponse = true;
    // The monitor checks an answer's address against this target, which is how an answer from
    // another address is caught.
    store.TargetAddress = static_cast<std::uint8_t>(address);
    // Carry must come before BuildRequest so the payload's values go into the frame.
    requests.Carry(kind, payload);
    requests.BuildRequest(kind);
    // Only the newest frame is handed over, so earlier frames in the recorder do not matter.
    return engine->HandleRequest(sender.Frames.back());
  }

  // Sends, and lets the monitor validate and dispatch the one answer; true when accepted.
  bool Ask(RequestKind kind, int address) {
    const Exchange ex = Send(kind, address);
    // A spoiled or delayed answer fails here. Tests of faults call Send and inspect the outputs
    // themselves.
    EXPECT_EQ(ex.Outputs.size(), 1u) << ex.Note;
    if (ex.Outputs.size() != 1) return false;
    EXPECT_EQ(ex.Outputs[0].DelayMs, 0);
    // True only when the monitor accepts the frame (checksum, return code and address) and
    // dispatches it into the store.
    return dispatcher.ValidateAndDispatch(ex.Outputs[0].Bytes);
  }

  TStatusRecord AskStatus(int address = 1) {
    // On failure the message shows the monitor's last status text.
    EXPECT_TRUE(Ask(RequestKind::Status, address)) << trace.LastStatus().toStdString();
    // The decoder writes into the store, so the record returned is the one this answer produced.
    return store.StatusRecord;
  }

  QString Msg(const char* utf8) { return QString::fromUtf8(utf8); }
};

TEST_F(SimAgainstMonitor, StatusAnswerDecodes) {
  Start(
      "unit 3 runstate 3 switch1 0x0048 switch2 0x6028 alarm2 0x0140\n"
      "unit 3 InputVoltage 231 ActivePower 3 LoadPercent 50\n");
  const TStatusRecord r = AskStatus(3);
  // The address comes from the answer, which shows unit 3's address made the round trip.
  EXPECT_EQ(store.ResponseAddress, 3);
  EXPECT_EQ(r.RunState, 3);
  EXPECT_EQ(r.SwitchWord1, 0x0048);
  EXPECT_EQ(r.SwitchWord2, 0x6028);
  EXPECT_EQ(r.AlarmWord1, 0);
  EXPECT_EQ(r.AlarmWord2, 0x0140);
  EXPECT_EQ(r.InputVoltage, 23100);
  EXPECT_EQ(r.ActivePower, 3000);
  EXPECT_EQ(r.LoadPercent, 50);
  // The monitor keeps the two switch words as text as well, separated by a space.
  EXPECT_EQ(store.RawSwitchCodes, QStringLiteral("0048 6028"));
  // The first accepted answer from an address reports it as established exactly once.
  EXPECT_EQ(ports.Count(QStringLiteral("established 3")), 1);
  const Exchange ex = Send(RequestKind::Status, 3);
  ASSERT_EQ(ex.Outputs.size(), 1u);
  // A status answer is the minimum frame plus the full status INFO, with nothing extra.
  EXPECT_EQ(ex.Outputs[0].Bytes.size(), kMinFrameLength + kStatusInfoLength);
}

TEST_F(SimAgainstMonitor, EveryMeasurementTravelsInItsOwnPlace) {
  // Distinct raw values catch a measurement sent in another one's place (the battery
  // values travel in another order than they are kept).
  std::string text = "unit 1";
  // Each measurement gets raw 1000 plus its index in kMeasurements, so every slot holds a
  // different number.
  for (std::size_t i = 0; i < kMeasurements.size(); ++i)
    text += std::string(" ") + kMeasurements[i].Name + " raw:" + std::to_string(1000 + i);
  Start(text);
  const TStatusRecord r = AskStatus();
  // Every simulator measurement must have a monitor field, or a field would go unchecked.
  ASSERT_EQ(std::size(kMonitorFields), kMeasurements.size());
  for (const auto& [name, field] : kMonitorFields) {
    const auto i = MeasurementIndex(name);
    ASSERT_TRUE(i) << name;
    // The value is looked up by the simulator's index for that name, so a slot swapped on the way,
    // such as the battery values, fails here by name.
    EXPECT_EQ(r.*field, static_cast<std::int32_t>(1000 + *i)) << name;
  }
}

TEST_F(SimAgainstMonitor, OtherQueriesDecode) {
  Start(
      "unit 1\n"
      "unit 3 power 200 model 3300 rating A1212315111120143370007D8052\n"
      "unit 3 calibration 3891,3892,3893,3894,3895,3896,3897,3898,3899,3900,3901,4300\n"
      "unit 3 phases 230.5,229.8,231.2,12.1,11.8,12.4,0,0,0,0.98,0.97,0.99,50\n"
      "unit 3 parallel 55F0138809C40BB8030201\n");

  ASSERT_TRUE(Ask(RequestKind::MachineInfo, 3));
  // 200 and "3300" come back through the monitor's decoder unchanged.
  EXPECT_EQ(store.MachineInfo.RatedPowerCode, 200);
  EXPECT_EQ(store.MachineInfo.ModelCode, QStringLiteral("3300"));

  ASSERT_TRUE(Ask(RequestKind::QueryRating, 3));
  // Encoding the monitor's decoded rating gives back the exact text the unit holds, so both sides
  // agree on every field.
  EXPECT_EQ(EncodeRatingInfo(store.Rating), "A1212315111120143370007D8052");
  EXPECT_EQ(store.Rating.CellCapacity, 7);
  EXPECT_EQ(store.Rating.OptionFlags, 0xD8);
  // The last character of that rating text decodes as LbsSetting '2'.
  EXPECT_EQ(store.Rating.LbsSetting, '2');

  ASSERT_TRUE(Ask(RequestKind::QueryCalibration, 3));
  EXPECT_EQ(store.CalibrationCoefficients[0], 3891);
  EXPECT_EQ(store.CalibrationCoefficients[11], 4300);

  ASSERT_TRUE(Ask(RequestKind::InputPhaseInfo, 3));
  // Phase words are stored per responding address. Unit 3's values scale by 100 (230.5 gives
  // 23050, 12.4 gives 1240, 50 gives 5000), and unit 1, never asked, keeps zeros.
  EXPECT_EQ(store.ExtendedWords[3][0], 23050);
  EXPECT_EQ(store.ExtendedWords[3][5], 1240);
  EXPECT_EQ(store.ExtendedWords[3][12], 5000);
  EXPECT_EQ(store.ExtendedWords[1][0], 0);

  ASSERT_TRUE(Ask(RequestKind::ParallelInfo, 3));
  // The mark shows the parallel answer was decoded, not just accepted.
  EXPECT_EQ(store.ResponseMarks[5], kRaised);  // decoded: the answer is short enough
  // The first field of the parallel text, 55F0, is 22000.
  EXPECT_EQ(store.ParallelInfo.BypassV, 22000);
  EXPECT_EQ(store.ParallelInfo.MainUpsID, 1);

  // The scan's probe is the same frame; any answer counts.
  store.DiscoveryActive = true;
  // With discovery active the monitor takes any valid answer from the probed address.
  EXPECT_TRUE(Ask(RequestKind::ManufacturerInfo, 1));
  EXPECT_EQ(store.ResponseAddress, 1);

  // A host clock is the PC's time.
  ASSERT_TRUE(Ask(RequestKind::QueryClock, 1));
  // A unit without a set clock answers with the time of the simulator's clock, so the monitor sees
  // the same date and time.
  const QDateTime now = simClock.Now();
  EXPECT_EQ(store.ModuleClock.Year, now.date().year());
  EXPECT_EQ(store.ModuleClock.Day, now.date().day());
  EXPECT_EQ(store.ModuleClock.Hour, now.time().hour());
  EXPECT_EQ(store.ModuleClock.Second, now.time().second());
}

TEST_F(SimAgainstMonitor, SetThenQueryReturnsWhatWasSet) {
  Start("unit 2\n");

  // Each set is followed by a query, so what the unit stored is checked through the monitor's
  // decoder.
  payload.Rating = DecodeRatingInfo("31114152220314235370096C80A2");
  ASSERT_TRUE(Ask(RequestKind::SetRating, 2));
  EXPECT_EQ(engine->Unit(2)->Rating.Info(), "31114152220314235370096C80A2");
  // The CellCapacity field of the text set is 0096, the same as the rating.CellCapacity key would
  // write.
  EXPECT_EQ(engine->Unit(2)->Rating.Field("CellCapacity"), "0096");
  ASSERT_TRUE(Ask(RequestKind::QueryRating, 2));
  EXPECT_EQ(store.Rating, payload.Rating);

  payload.MachineTypeCode = 60;
  ASSERT_TRUE(Ask(RequestKind::SetMachineType, 2));
  ASSERT_TRUE(Ask(RequestKind::MachineInfo, 2));
  EXPECT_EQ(store.MachineInfo.RatedPowerCode, 60);

  // Twelve distinct values, 3900 to 4230 in steps of 30, catch a coefficient stored in the wrong
  // place.
  for (int i = 0; i < kCalibrationCount; ++i) payload.Calibration[i] = 3900 + 30 * i;
  ASSERT_TRUE(Ask(RequestKind::SetCalibration, 2));
  ASSERT_TRUE(Ask(RequestKind::QueryCalibration, 2));
  EXPECT_EQ(store.CalibrationCoefficients, payload.Calibration);

  payload.Clock = {2009, 3, 7, 14, 5, 30};
  ASSERT_TRUE(Ask(RequestKind::SetClock, 2));
  // 14:05:30 plus 65 s is 14:06:35.
  simClock.Advance(65000);  // the module clock runs on from the time set
  ASSERT_TRUE(Ask(RequestKind::QueryClock, 2));
  EXPECT_EQ(store.ModuleClock.Year, 2009);
  EXPECT_EQ(store.ModuleClock.Month, 3);
  EXPECT_EQ(store.ModuleClock.Day, 7);
  EXPECT_EQ(store.ModuleClock.Hour, 14);
  EXPECT_EQ(store.ModuleClock.Minute, 6);
  EXPECT_EQ(store.ModuleClock.Second, 35);
}

TEST_F(SimAgainstMonitor, InvalidSetValuesAreRefusedAndChangeNothing) {
  // The clock is set in the scenario so that a refused set can be told apart from one that took
  // effect.
  Start("unit 1 clock 2020-01-01T00:00:00\n");
  payload.Clock = {2009, 2, 30, 14, 5, 30};  // no 30 February
  // The unit refuses with a return code, and the monitor reports that as a failure.
  EXPECT_FALSE(Ask(RequestKind::SetClock, 1));
  EXPECT_EQ(trace.LastStatus(), Msg("返回码不正确!"));
  ASSERT_TRUE(Ask(RequestKind::QueryClock, 1));
  // The clock still reads 2020, so the refused set changed nothing.
  EXPECT_EQ(store.ModuleClock.Year, 2020);

  payload.ControlCommand = 7;  // no such command
  EXPECT_FALSE(Ask(RequestKind::Control, 1));
  // Run state 3 is the value of a unit with no runstate key, and the unknown command left it
  // there.
  EXPECT_EQ(AskStatus().RunState, 3);
}

TEST_F(SimAgainstMonitor, ControlSwitchesTheInverterAndRunsTheSelfTest) {
  Start("unit 1 runstate 3 switch1 0x0058 switch2 0x6018\n");
  // Switch word 2 bits 14-13 hold the inverter state and bits 3-2 the output supply.
  auto inverter = [](const TStatusRecord& r) { return (r.SwitchWord2 >> 13) & 3; };
  auto output = [](const TStatusRecord& r) { return (r.SwitchWord2 >> 2) & 3; };

  // Inverter off with mains and bypass present gives run state 2 and output 1 (bypass) with the
  // inverter bits at 0.
  payload.ControlCommand = 2;  // off: the load goes to bypass
  payload.ControlParameter = 0;
  ASSERT_TRUE(Ask(RequestKind::Control, 1));
  TStatusRecord r = AskStatus();
  EXPECT_EQ(r.RunState, 2);
  EXPECT_EQ(inverter(r), 0);
  EXPECT_EQ(output(r), 1);
  // Only the inverter and output bits change; bit 4 from the initial 0x6018 stays set.
  EXPECT_EQ(r.SwitchWord2 & 0x10, 0x10);  // other bits untouched

  payload.ControlCommand = 1;  // on again: mains operation
  ASSERT_TRUE(Ask(RequestKind::Control, 1));
  r = AskStatus();
  EXPECT_EQ(r.RunState, 3);
  EXPECT_EQ(inverter(r), 3);
  EXPECT_EQ(output(r), 2);

  payload.ControlCommand = 3;  // self-test for 5 s
  payload.ControlParameter = 5;
  ASSERT_TRUE(Ask(RequestKind::Control, 1));
  r = AskStatus();
  // During a self-test the run state is 5 and bit 15 of switch word 2 is set.
  EXPECT_EQ(r.RunState, 5);
  EXPECT_TRUE(r.SwitchWord2 & 0x8000);
  // The test ends exactly 5000 ms after it started: still 5 at 4999, back to 3 at 5000.
  simClock.Advance(4999);
  EXPECT_EQ(AskStatus().RunState, 5);
  simClock.Advance(1);
  r = AskStatus();
  EXPECT_EQ(r.RunState, 3);
  EXPECT_FALSE(r.SwitchWord2 & 0x8000);

  // A test of 999 s is still running when command 4 ends it, and the run state returns to 3
  // without any time passing.
  payload.ControlCommand = 3;  // a long self-test stopped early
  payload.ControlParameter = 999;
  ASSERT_TRUE(Ask(RequestKind::Control, 1));
  payload.ControlCommand = 4;
  ASSERT_TRUE(Ask(RequestKind::Control, 1));
  EXPECT_EQ(AskStatus().RunState, 3);

  // On battery the inverter comes back on into battery operation.
  Start("unit 1 runstate 2 switch1 0x0040 switch2 0x0014\n");
  payload.ControlCommand = 1;
  ASSERT_TRUE(Ask(RequestKind::Control, 1));
  EXPECT_EQ(AskStatus().RunState, 4);
}

// Inverter off gives bypass (run state 2, output 1) only with mains present and bypass available.
// With no mains bit (0x0050 instead of 0x0058), on battery or with alarm3 bit 0x0010, it gives run
// state 1 and no output. Run state 7 is treated like 3.
TEST_F(SimAgainstMonitor, InverterOffMovesTheLoadToBypassOnlyWhenTheBypassCanCarryIt) {
  struct Case {
    const char* Unit;
    int RunState;  // after the inverter went off
    int Output;    // switch word 2 bits 3-2: 0 none, 1 bypass
  };
  // clang-format off
  const Case cases[] = {
      {"unit 1 runstate 3 switch1 0x0058", 2, 1},
      {"unit 1 runstate 7 switch1 0x0058", 2, 1},               // ECO
      {"unit 1 runstate 4 switch1 0x0040", 1, 0},               // on battery: no bypass supply
      {"unit 1 runstate 3 switch1 0x0050", 1, 0},               // no mains supply
      {"unit 1 runstate 3 switch1 0x0058 alarm3 0x0010", 1, 0},  // bypass not available
  };
  // clang-format on
  for (const auto& c : cases) {
    Start(c.Unit);
    payload.ControlCommand = 2;
    payload.ControlParameter = 0;
    ASSERT_TRUE(Ask(RequestKind::Control, 1)) << c.Unit;
    const TStatusRecord r = AskStatus();
    EXPECT_EQ(r.RunState, c.RunState) << c.Unit;
    EXPECT_EQ((r.SwitchWord2 >> 2) & 3, c.Output) << c.Unit;
    // Whatever the outcome, the inverter bits end at 0.
    EXPECT_EQ((r.SwitchWord2 >> 13) & 3, 0) << c.Unit;
  }
}

TEST_F(SimAgainstMonitor, TheLogNamesTheControlCommandAndItsParameter) {
  // Only unit 1 has the silent rule, so the same command can be logged for a unit that answers and
  // for one that does not.
  Start("unit 1\nunit 3\nfault unit 1 silent on control\n");
  payload.ControlCommand = 3;
  payload.ControlParameter = 30;
  // The note names the command by number and name, with its parameter, what the unit did, and the
  // answer size.
  EXPECT_EQ(Send(RequestKind::Control, 3).Note,
            "unit 3 control command 3 (battery self-test start) parameter 30: battery self-test "
            "for 30 s, answered, 18 characters");
  // Status(0) asks the unit directly, without a frame, and shows the self-test started.
  EXPECT_EQ(engine->Unit(3)->Status(0).RunState, 5);
  payload.ControlCommand = 2;
  payload.ControlParameter = 0;
  // A unit that does not hear it is still named with what it was sent.
  EXPECT_EQ(Send(RequestKind::Control, 1).Note,
            "unit 1 control command 2 (inverter off) parameter 0: silent (fault line 3)");
  // The silent unit never processed the command, so its run state is still 3.
  EXPECT_EQ(engine->Unit(1)->RunState, 3);
}

TEST_F(SimAgainstMonitor, TimedChangesApplyWhenDue) {
  Start(
      "unit 1 runstate 3\n"
      "at 30s unit 1 runstate 4 alarm2 0x0140\n"
      "at 90s unit 1 runstate 3 alarm2 0\n");
  // Before anything is due, the engine reports how long until the first change.
  EXPECT_EQ(engine->MsUntilNextChange(), 30000);
  EXPECT_EQ(AskStatus().RunState, 3);
  simClock.Advance(29999);
  EXPECT_EQ(AskStatus().RunState, 3);
  // Nothing was applied at 29999 ms, so the change log is still empty.
  EXPECT_TRUE(engine->TakeChangeLog().empty());
  simClock.Advance(1);
  const TStatusRecord r = AskStatus();
  EXPECT_EQ(r.RunState, 4);
  EXPECT_EQ(r.AlarmWord2, 0x0140);
  const auto log = engine->TakeChangeLog();
  ASSERT_EQ(log.size(), 1u);
  // A log entry gives the source line, the time in seconds with milliseconds, and the change as
  // written.
  EXPECT_EQ(log[0], "line 2, 30.000 s: unit 1 runstate 4 alarm2 0x0140");
  simClock.Advance(70000);  // both later changes at once
  // At 100 s the change from 90 s is applied too, and alarm2 is back to 0.
  EXPECT_EQ(AskStatus().AlarmWord2, 0);
  // Once every change has been applied, no next change remains.
  EXPECT_FALSE(engine->MsUntilNextChange());
}

TEST_F(SimAgainstMonitor, EachFaultKindSpoilsTheAnswerItsWay) {
  Start(
      "unit 1\nunit 2\n"
      "fault unit 2 silent\n"
      "fault unit 1 late 200ms on rating\n"
      "fault unit 1 split 400ms on calibration\n"
      "fault unit 1 garbage on clock\n"
      "fault unit 1 checksum on machine\n"
      "fault unit 1 rtn 2 on control\n"
      "fault unit 1 address 4 on parallel\n");

  // A silent unit sends nothing. Send, not Ask, is used because no output is expected.
  EXPECT_TRUE(Send(RequestKind::Status, 2).Outputs.empty());
  payload.MachineTypeCode = 60;  // a silent unit did not hear the request either
  EXPECT_TRUE(Send(RequestKind::SetMachineType, 2).Outputs.empty());
  // The set was not heard, so the unit keeps its previous power code, 75.
  EXPECT_EQ(engine->Unit(2)->RatedPowerCode, 75);

  Exchange ex = Send(RequestKind::QueryRating, 1);
  ASSERT_EQ(ex.Outputs.size(), 1u);
  // A late answer comes whole after the delay and is still valid.
  EXPECT_EQ(ex.Outputs[0].DelayMs, 200);
  EXPECT_TRUE(dispatcher.ValidateAndDispatch(ex.Outputs[0].Bytes));

  ex = Send(RequestKind::QueryCalibration, 1);
  ASSERT_EQ(ex.Outputs.size(), 2u);
  EXPECT_EQ(ex.Outputs[0].DelayMs, 0);
  EXPECT_EQ(ex.Outputs[1].DelayMs, 400);
  // Neither half is a frame of its own: the first has no CR, the second no "~".
  EXPECT_EQ(ex.Outputs[0].Bytes.find('\r'), std::string::npos);
  EXPECT_EQ(ex.Outputs[1].Bytes.find('~'), std::string::npos);
  // Only the two parts joined pass the monitor's checks.
  EXPECT_TRUE(dispatcher.ValidateAndDispatch(ex.Outputs[0].Bytes + ex.Outputs[1].Bytes));

  ex = Send(RequestKind::QueryClock, 1);
  ASSERT_EQ(ex.Outputs.size(), 1u);
  const std::string garbage = ex.Outputs[0].Bytes;
  EXPECT_EQ(garbage.front(), '~');
  EXPECT_EQ(garbage.back(), '\r');
  // Between the start and end markers there is no other '~', CR, XON or XOFF, so the junk stays
  // one unparseable frame.
  EXPECT_EQ(garbage.find_first_of("~\r\x11\x13", 1), garbage.size() - 1);
  EXPECT_FALSE(dispatcher.ValidateAndDispatch(garbage));

  ex = Send(RequestKind::MachineInfo, 1);
  ASSERT_EQ(ex.Outputs.size(), 1u);
  // A checksum fault gives a frame the monitor rejects on its checksum.
  EXPECT_FALSE(dispatcher.ValidateAndDispatch(ex.Outputs[0].Bytes));
  EXPECT_EQ(trace.LastStatus(), Msg("校验不正确!"));

  payload.ControlCommand = 2;  // refused: the inverter stays on
  ex = Send(RequestKind::Control, 1);
  ASSERT_EQ(ex.Outputs.size(), 1u);
  EXPECT_FALSE(dispatcher.ValidateAndDispatch(ex.Outputs[0].Bytes));
  EXPECT_EQ(trace.LastStatus(), Msg("返回码不正确!"));
  // The unit answered with a refusal code and did not carry out the command, so the run state
  // stays 3.
  EXPECT_EQ(engine->Unit(1)->RunState, 3);

  ex = Send(RequestKind::ParallelInfo, 1);
  ASSERT_EQ(ex.Outputs.size(), 1u);
  EXPECT_FALSE(dispatcher.ValidateAndDispatch(ex.Outputs[0].Bytes));  // unit 1 was asked
  EXPECT_EQ(trace.LastStatus(), Msg("地址不正确!"));
  // The monitor rejects the answer but records the address it came from, 4.
  EXPECT_EQ(store.ResponseAddress, 4);

  // Rules limited to other requests leave status answers from unit 1 intact.
  EXPECT_TRUE(Ask(RequestKind::Status, 1));  // requests no rule names pass untouched
}

TEST_F(SimAgainstMonitor, FaultWindowsCountsAndOrder) {
  // Rules can be limited by period and count, by a time window, or by order when several rules
  // match one request.
  Start(
      "unit 1\nunit 2\nunit 3\n"
      "fault unit 1 garbage on status every 3 count 2\n"
      "fault unit 2 silent from 10s to 20s\n"
      "fault unit 3 late 100ms on status\n"
      "fault unit 3 silent on status\n");
  std::string pattern;
  for (int i = 1; i <= 9; ++i) {
    const Exchange ex = Send(RequestKind::Status, 1);
    pattern += dispatcher.ValidateAndDispatch(ex.Outputs.at(0).Bytes) ? 'a' : 'g';
  }
  // "every 3 count 2" spoils the 3rd and 6th status answers; after two spoiled answers the rule
  // stops, so the 9th passes.
  EXPECT_EQ(pattern, "aagaagaaa");

  auto answers = [&] { return !Send(RequestKind::Status, 2).Outputs.empty(); };
  EXPECT_TRUE(answers());
  simClock.Advance(10000);
  // The window starts at 10000 ms and still holds at 19999. At 20000 the unit answers again, so
  // the end is not included.
  EXPECT_FALSE(answers());
  simClock.Advance(9999);
  EXPECT_FALSE(answers());
  simClock.Advance(1);
  EXPECT_TRUE(answers());

  // Both rules match unit 3's status. The late rule comes first and wins each time, so the silent
  // rule never applies.
  for (int i = 0; i < 3; ++i) {  // the first rule that fires takes the request
    const Exchange ex = Send(RequestKind::Status, 3);
    ASSERT_EQ(ex.Outputs.size(), 1u);
    EXPECT_EQ(ex.Outputs[0].DelayMs, 100);
  }
}

}  // namespace
}  // namespace tesmo::sim
