/*
 * Builds answer frames with test::AnswerFrame and feeds them to a StatusDecoder. The decoder is
 * wired to a state store, a fake clock, a recording trace and one RecordingPorts object. Each test
 * then checks the decoded record, the raw code strings kept in the store, and the ordered log of
 * call-outs. The Answer helper sets the store's ResponseAddress to the frame's own address before
 * each decode, so every frame counts as an answer from the UPS that was asked.
 */
#include <gtest/gtest.h>

#include "codec/frame_codec.h"
#include "state/status_decoder.h"
#include "state/status_texts.h"
#include "support/fakes.h"
#include "support/frames.h"

namespace tesmo {
namespace {

// Run state, reserved bytes, switch and alarm words, then 24 measurement words on the wire.
std::string StatusInfo(int runState,
                       const std::string& words =
                           "0000"
                           "0048"
                           "6028"
                           "0000"
                           "0140"
                           "0000"
                           "0000",
                       const std::string& measurements = std::string(96, '0')) {
  // Lays out the INFO text: two characters of run state, then seven four-digit words (28
  // characters), then 96 characters for 24 measurement words, 126 in all. The default words put
  // 0048 and 6028 in the switch slots and 0140 in the second alarm slot.
  return FormatHex2(runState) + words + measurements;
}

class StatusDecoderTest : public ::testing::Test {
 protected:
  UpsStateStore store;
  test::FakeClock clock;
  test::RecordingTrace trace;
  test::RecordingPorts ports;
  // The same RecordingPorts object is passed for all three port arguments, so every call-out from
  // the decoder lands in one ordered Calls list.
  StatusDecoder decoder{store, clock, trace, ports, ports, ports};

  // Only the first alarm word varies; the switch words stay 0048 and 6028 and every measurement is
  // zero, so a test changes just the run state, the address and that alarm word.
  void Answer(int address, int runState, const std::string& alarmWord1 = "0000") {
    store.ResponseAddress = static_cast<std::uint8_t>(address);
    const std::string words =
        std::string("0000") + "0048" + "6028" + alarmWord1 + "0000" + "0000" + "0000";
    decoder.DecodeStatusResponse(test::AnswerFrame(address, StatusInfo(runState, words)));
  }
};

TEST_F(StatusDecoderTest, DecodesTheWordsAndMeasurements) {
  std::string m(96, '0');
  // Each measurement word takes four characters, so m index 4·k holds word k. The wire offset is
  // 30 + index, for example 30 + 80 = 110. The scaled checks below come from 0x5a3c = 23100 and
  // 0x0BB8 = 3000, and LoadPercent comes from 0x0032 = 50.
  m.replace(0, 4, "5a3c");   // InputVoltage, lower case
  m.replace(24, 4, "0032");  // LoadPercent
  m.replace(56, 4, "0BB8");  // ActivePower
  m.replace(80, 4, "1111");  // PositiveBatteryVoltage (wire offset 110)
  m.replace(84, 4, "2222");  // NegativeBatteryVoltage
  m.replace(88, 4, "3333");  // PositiveBatteryCurrent
  m.replace(92, 4, "4444");  // NegativeBatteryCurrent
  store.ResponseAddress = 1;
  decoder.DecodeStatusResponse(test::AnswerFrame(1, StatusInfo(3,
                                                               "0000"
                                                               "0048"
                                                               "6028"
                                                               "0000"
                                                               "0140"
                                                               "0000"
                                                               "0000",
                                                               m)));

  const TStatusRecord& r = store.StatusRecord;
  EXPECT_EQ(r.RunState, 3);
  EXPECT_EQ(RunStateText(r.RunState, false), QStringLiteral("Mains Status"));
  // Switch word 1 is 0x0048, which has bits 6 and 3 set. Switch word 2 is 0x6028, which has bits
  // 14, 13, 5 and 3 set.
  EXPECT_TRUE(IsBitSet(r.SwitchWord1, 6));
  EXPECT_TRUE(IsBitSet(r.SwitchWord1, 3));
  EXPECT_EQ(InverterStateOf(r.SwitchWord2), 3);
  EXPECT_EQ(SwitchFlagValue(SwitchFlag::InverterOnOffState, r.SwitchWord1, r.SwitchWord2, false),
            QStringLiteral("Power supply normally"));
  EXPECT_EQ(SwitchFlagValue(SwitchFlag::OutputSource, r.SwitchWord1, r.SwitchWord2, false),
            QStringLiteral("Maintain Bypass Output"));  // bit 5 wins over bits 3-2 = 2
  EXPECT_EQ(SwitchFlagValue(SwitchFlag::InputSupplySource, r.SwitchWord1, r.SwitchWord2, false),
            QStringLiteral("Mains supply"));
  // 0x0140 has exactly bits 8 and 6 set, which the next two checks confirm.
  EXPECT_EQ(r.AlarmWord2, 0x0140);
  EXPECT_TRUE(IsBitSet(r.AlarmWord2, 8));
  EXPECT_TRUE(IsBitSet(r.AlarmWord2, 6));
  EXPECT_EQ(FormatScaled(r.InputVoltage, 0.01), QStringLiteral("231.00"));
  EXPECT_EQ(FormatScaled(r.ActivePower, 0.001), QStringLiteral("3.000"));
  EXPECT_EQ(r.LoadPercent, 50);
  EXPECT_EQ(r.PositiveBatteryVoltage, 0x1111);
  EXPECT_EQ(r.NegativeBatteryVoltage, 0x2222);
  EXPECT_EQ(r.PositiveBatteryCurrent, 0x3333);
  EXPECT_EQ(r.NegativeBatteryCurrent, 0x4444);
  // The raw strings keep the wire text of the words, joined by single spaces: two switch words
  // here and four alarm words below.
  EXPECT_EQ(store.RawSwitchCodes, QStringLiteral("0048 6028"));
  EXPECT_EQ(store.RawAlarmCodes, QStringLiteral("0000 0140 0000 0000"));
  // The fake clock never moves unless told, so the stamp must equal its reading exactly.
  EXPECT_EQ(store.LastStatusTime, clock.Now());
}

// The temperature is the one signed word of the answer; every other word stays unsigned.
TEST_F(StatusDecoderTest, TemperatureIsASignedWord) {
  // The measurement text starts at wire offset 30, so the temperature word sits at measurement
  // index 64, which is word 16. Each case is the 16-bit two's complement value: FE0C is 65036, and
  // 65036 − 65536 gives −500.
  const struct {
    const char* Wire;
    std::int32_t Temperature;
  } cases[] = {
      {"FE0C", -500},  {"FF38", -200}, {"FFFF", -1}, {"8000", -32768},
      {"7FFF", 32767}, {"0C1C", 3100}, {"0000", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Wire);
    std::string m(96, '0');
    m.replace(64, 4, c.Wire);  // wire offset 94
    m.replace(68, 4, c.Wire);  // BatteryCapacity, right after it, stays unsigned
    store.ResponseAddress = 1;
    decoder.DecodeStatusResponse(test::AnswerFrame(1, StatusInfo(3,
                                                                 "0000"
                                                                 "0048"
                                                                 "6028"
                                                                 "0000"
                                                                 "0000"
                                                                 "0000"
                                                                 "0000",
                                                                 m)));
    EXPECT_EQ(store.StatusRecord.Temperature, c.Temperature);
    // std::stoi in base 16 reads the same text as an unsigned value, for example FE0C as 65036.
    // This is what the unsigned BatteryCapacity must hold.
    EXPECT_EQ(store.StatusRecord.BatteryCapacity, std::stoi(c.Wire, nullptr, 16));
  }
}

// A first answer in run state 3 raises established, then dormancy. Run state 11 then raises the
// mode indicator, then lost. A repeated 11 only writes the trace line again.
TEST_F(StatusDecoderTest, CommunicationEventsOncePerTransition) {
  Answer(1, 3);
  EXPECT_EQ(ports.Calls,
            QStringList({QStringLiteral("established 1"), QStringLiteral("dormancy")}));
  EXPECT_FALSE(store.CommLost[1]);
  EXPECT_TRUE(store.RestartAllowed);

  ports.Calls.clear();
  Answer(1, 11);
  EXPECT_EQ(trace.LastStatus(), QString::fromUtf8("1号UPS运行状态为不联机!"));
  EXPECT_EQ(ports.Calls, QStringList({QStringLiteral("mode 11"), QStringLiteral("lost 1")}));
  EXPECT_TRUE(store.CommLost[1]);

  ports.Calls.clear();
  trace.Statuses.clear();
  Answer(1, 11);
  EXPECT_EQ(trace.Statuses.size(), 1);  // the trace line again, but no further event
  EXPECT_TRUE(ports.Calls.isEmpty());
}

// The answer from address 2 still raises lost 2. The mode indicator is left out because the
// selector shows UPS 1.
TEST_F(StatusDecoderTest, ModeIndicatorOnlyForTheShownUps) {
  Answer(2, 3);
  store.Selector.Text = QStringLiteral("1");
  ports.Calls.clear();
  Answer(2, 11);
  EXPECT_EQ(ports.Calls, QStringList({QStringLiteral("lost 2")}));
}

// Without an earlier connected answer there is no transition to report. Even so, CommLost is set
// and restarting stays disallowed.
TEST_F(StatusDecoderTest, FirstAnswerNotConnectedRaisesNothing) {
  Answer(1, 11);
  EXPECT_TRUE(ports.Calls.isEmpty());  // no event, and never the dormancy supervisor
  EXPECT_TRUE(store.CommLost[1]);
  EXPECT_FALSE(store.RestartAllowed);
}

// The trace shows that each answer files the record it replaces under that record's own address.
// The answer from UPS 2 files UPS 1's state 3, the next answer from UPS 1 files UPS 2's state 4,
// and so on. A value of 255 means nothing has been filed yet.
TEST_F(StatusDecoderTest, EachUpsComparesWithItsOwnPreviousAnswer) {
  Answer(1, 3, "0001");
  Answer(2, 4, "0002");
  EXPECT_EQ(store.PreviousRunState[1], 3);  // saved when UPS 2's answer came in
  EXPECT_EQ(store.PreviousRunState[2], 255);
  Answer(1, 5, "0004");
  EXPECT_EQ(store.PreviousRunState[1], 3);
  EXPECT_EQ(store.PreviousAlarmWords[1][0], 1);
  EXPECT_EQ(store.PreviousRunState[2], 4);
  EXPECT_EQ(store.PreviousAlarmWords[2][0], 2);
  Answer(2, 4, "0000");
  EXPECT_EQ(store.PreviousRunState[1], 5);
  EXPECT_EQ(store.PreviousAlarmWords[1][0], 4);
  EXPECT_EQ(store.PreviousRunState[2], 4);
}

// Address 7 still decodes into StatusRecord, but it raises no event and leaves CommLost unchanged.
TEST_F(StatusDecoderTest, AddressOutsideOneToFourTouchesNoPerUpsTable) {
  const auto commLost = store.CommLost;
  Answer(7, 3);
  EXPECT_EQ(store.StatusRecord.RunState, 3);
  EXPECT_TRUE(ports.Calls.isEmpty());
  EXPECT_EQ(store.CommLost, commLost);
  Answer(1, 4);  // the address-7 answer is not saved as anyone's previous
  // PerUps holds five entries, and the ones checked here are indices 1 to 4. None changes, because
  // the record from address 7 is never filed.
  EXPECT_EQ(store.PreviousRunState, (PerUps<std::uint8_t>{255, 255, 255, 255, 255}));
}

// The INFO text "030000004" holds run state 03, the reserved word 0000, and only three characters
// of switch word 1.
TEST_F(StatusDecoderTest, ShortInfoDecodesOnlyWhatItHolds) {
  store.ResponseAddress = 1;
  decoder.DecodeStatusResponse(test::AnswerFrame(1, "030000004"));
  EXPECT_EQ(store.StatusRecord.RunState, 3);
  EXPECT_EQ(store.StatusRecord.SwitchWord1, 0);  // "004" + a checksum digit would be wrong
  EXPECT_EQ(store.RawSwitchCodes, QStringLiteral("004 "));
}

}  // namespace
}  // namespace tesmo
