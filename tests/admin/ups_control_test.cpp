/*
 * Tests the pure decision and encoding functions behind the UPS control screens: the self-test
 * time parser, the connection check, the on/off and self-test command checks, the control, clock
 * and machine-type requests, and the module clock text. Chosen builds a ControlForm for a UPS
 * number, and ExpectDecision compares a ControlDecision with an Expect. The request tests capture
 * what a function asks on a RecordingAsker and compare the Info text that SpecOf gives for that
 * request kind; one test also sends the request through RequestSender and compares the whole
 * frame.
 */
#include <gtest/gtest.h>

#include "admin/module_clock.h"
#include "admin/ups_control.h"
#include "protocol/command_set.h"
#include "support/fakes.h"

namespace tesmo {
namespace {

// Spaces around the digits are tolerated (" 7 " gives 7), but 1000, a sign, letters, an empty
// text, a decimal point and a number too large for 32 bits all give no value.
TEST(SelfTestTime, WholeNumbersFrom0To999) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  // clang-format off
  const Case cases[] = {{"0", 0},       {"5", 5},         {"999", 999},         {" 7 ", 7},
                        {"1000", {}},   {"-1", {}},       {"5a", {}},           {"", {}},
                        {"2.5", {}},    {"99999999999", {}}};
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(ValidateSelfTestTime(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(ConnectionCheck, OnlyADarkIndicatorOfTheChosenUpsComplains) {
  // Indexed by the UPS number itself: UPS 3 reads lit[3], which is true, while UPS 2 and 4 read
  // false entries.
  PerUps<bool> lit{false, true, false, true, false};  // UPS 1 and 3 answer
  EXPECT_FALSE(UpsNotConnected(QStringLiteral("3"), true, lit));
  EXPECT_TRUE(UpsNotConnected(QStringLiteral("2"), true, lit));
  EXPECT_TRUE(UpsNotConnected(QStringLiteral("4"), true, lit));
  EXPECT_FALSE(UpsNotConnected(QString(), false, lit));  // nothing chosen: nothing to check
}

// UpsIndex is the number minus one (UPS 3 gives 2); in the cases below items 0 and 1 are ON/OFF
// and start/cancel self-test, -1 means nothing chosen, and the duration defaults to "5".
ControlForm Chosen(int ups, int onOff = 0, int selfTest = 0, const char* duration = "5") {
  ControlForm f;
  f.UpsText = QString::number(ups);
  f.UpsIndex = ups - 1;
  f.OnOffItem = onOff;
  f.SelfTestItem = selfTest;
  f.Duration = QString::fromUtf8(duration);
  return f;
}

struct Expect {
  std::optional<ControlInputs> accepted;
  BiText refusal;
};

// Accepted is always compared; the refusal text is compared only when a refusal is expected, and
// then for both Pick arguments so the text in each language must match.
void ExpectDecision(const ControlDecision& d, const Expect& e) {
  EXPECT_EQ(d.Accepted, e.accepted);
  if (!e.accepted) {
    EXPECT_EQ(d.Refusal.Pick(false), e.refusal.Pick(false));
    EXPECT_EQ(d.Refusal.Pick(true), e.refusal.Pick(true));
  }
}

TEST(OnOffCommand, ChecksInTheirOrder) {
  DisplayState display;  // no status yet: every inverter state is 255
  // By the case names, state 0 counts as off and 3 as supplying; UPS 1 keeps 255, where ON is
  // refused as already on and OFF is accepted.
  display.InverterSwitchState[2] = 0;
  display.InverterSwitchState[3] = 3;
  ControlForm noUps = Chosen(1);
  noUps.UpsText.clear();
  ControlForm noEntry = Chosen(1);
  noEntry.UpsIndex = -1;
  ControlForm noCommand = Chosen(1, -1);
  noCommand.UpsText.clear();  // a missing UPS comes before a missing command

  struct Case {
    const char* name;
    ControlForm form;
    Expect expect;
  };
  // The first three rows show the UPS is checked before the command, whether its text is empty or
  // its index is -1; accepted requests carry the UPS number as target and a zero duration.
  const Case cases[] = {
      {"no UPS text", noUps, {{}, kSelectUpsMessage}},
      {"no UPS entry", noEntry, {{}, kSelectUpsMessage}},
      {"no UPS and no command", noCommand, {{}, kSelectUpsMessage}},
      {"no command", Chosen(1, -1), {{}, kSelectOnOffMessage}},
      {"OFF when already off", Chosen(2, 1), {{}, kAlreadyOffMessage}},
      {"ON before any status", Chosen(1, 0), {{}, kAlreadyOnMessage}},
      {"ON when supplying", Chosen(3, 0), {{}, kAlreadyOnMessage}},
      {"OFF before any status", Chosen(1, 1), {ControlInputs{1, kControlTurnOff, 0}, {}}},
      {"ON when off", Chosen(2, 0), {ControlInputs{2, kControlTurnOn, 0}, {}}},
      {"OFF when supplying", Chosen(3, 1), {ControlInputs{3, kControlTurnOff, 0}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectDecision(CheckOnOffCommand(c.form, display), c.expect);
  }
}

TEST(SelfTestCommand, ChecksInTheirOrder) {
  DisplayState display;
  // UPS 2 has a self-test running, so a start is refused there and a cancel accepted; UPS 1 has
  // none.
  display.SelfTestActive[2] = true;
  ControlForm badDurationNoUps = Chosen(1, 0, 0, "5a");
  badDurationNoUps.UpsText.clear();
  badDurationNoUps.UpsIndex = -1;
  ControlForm noUps = Chosen(1);
  noUps.UpsIndex = -1;

  struct Case {
    const char* name;
    ControlForm form;
    Expect expect;
    bool durationInvalid;
  };
  // clang-format off
  const Case cases[] = {
      {"invalid duration before a missing UPS", badDurationNoUps,
       {{}, kSelfTestTimeInvalidMessage}, true},
      {"1000 s", Chosen(1, 0, 0, "1000"), {{}, kSelfTestTimeInvalidMessage}, true},
      {"-1 s", Chosen(1, 0, 0, "-1"), {{}, kSelfTestTimeInvalidMessage}, true},
      {"no UPS", noUps, {{}, kSelectUpsMessage}, false},
      {"no command", Chosen(1, 0, -1), {{}, kSelectSelfTestMessage}, false},
      {"Cancel while no test runs", Chosen(1, 0, 1), {{}, kNotSelfTestingMessage}, false},
      {"Self-Testing while a test runs", Chosen(2, 0, 0), {{}, kSelfTestingMessage}, false},
      {"Self-Testing 999 s", Chosen(1, 0, 0, "999"),
       {ControlInputs{1, kControlStartSelfTest, 999}, {}}, false},
      {"Cancel carries the duration too", Chosen(2, 0, 1, "600"),
       {ControlInputs{2, kControlStopSelfTest, 600}, {}}, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The duration is checked first, so a bad duration with no UPS still yields the invalid-time
    // text, and only duration failures set DurationInvalid.
    const ControlDecision d = CheckSelfTestCommand(c.form, display);
    ExpectDecision(d, c.expect);
    EXPECT_EQ(d.DurationInvalid, c.durationInvalid);
  }
  // The one-character difference between the two "select a command" texts.
  EXPECT_NE(kSelectSelfTestMessage.Pick(true), kSelectOnOffMessage.Pick(true));
  EXPECT_EQ(kSelectSelfTestMessage.Pick(false), kSelectOnOffMessage.Pick(false));
}

TEST(ControlRequestInputs, TravelInTheControlFrame) {
  struct Case {
    ControlInputs inputs;
    const char* frame;
  };
  const Case cases[] = {
      {{1, kControlStartSelfTest, 5}, "~21012A90E002030005FC61\r"},
      {{1, kControlTurnOn, 0}, "~21012A90E002010000FC68\r"},
  };
  for (const Case& c : cases) {
    UpsStateStore store;
    test::RecordingSender line;
    test::RecordingTrace trace;
    test::RecordingAsker asker;
    RequestSender sender(store, line, trace);
    ApplyControlRequest(c.inputs, asker);
    const std::optional<RequestPayload> asked = asker.Last(RequestKind::Control);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->Target, c.inputs.Target);
    // The store's target address is set from the request's target before the send; raising Control
    // then gives SendPendingRequest exactly one request to frame.
    store.TargetAddress = static_cast<std::uint8_t>(asked->Target);
    sender.Carry(RequestKind::Control, *asked);
    store.Raise(RequestKind::Control);
    sender.SendPendingRequest();
    ASSERT_EQ(line.Frames.size(), 1u);
    EXPECT_EQ(line.Frames[0], c.frame);
  }
  // 600 s no longer fits one byte; it goes out whole.
  test::RecordingAsker asker;
  // 600 exceeds 255; the expected info ends in 0258, which is 600 in hex.
  ApplyControlRequest({1, kControlStartSelfTest, 600}, asker);
  ASSERT_TRUE(asker.Last(RequestKind::Control));
  EXPECT_EQ(SpecOf(RequestKind::Control).Info(*asker.Last(RequestKind::Control)), "030258");
}

TEST(ModuleClock, ShownWithoutLeadingZerosInTheDate) {
  struct Case {
    TModuleClock clock;
    const char* text;
  };
  // Year as is, month and day without padding, three spaces, then hour, minute and second in two
  // digits each, so 0:0:9 shows as 00:00:09.
  const Case cases[] = {{{2009, 3, 7, 14, 5, 30}, "2009-3-7   14:05:30"},
                        {{2024, 12, 31, 0, 0, 9}, "2024-12-31   00:00:09"}};
  for (const Case& c : cases) EXPECT_EQ(ModuleClockText(c.clock), QLatin1String(c.text));
}

TEST(ModuleClock, SavedFromThePickers) {
  test::RecordingAsker asker;
  SaveModuleClock(QDate(2009, 3, 7), QTime(14, 5, 30), asker);
  ASSERT_TRUE(asker.Last(RequestKind::SetClock));
  const RequestPayload asked = *asker.Last(RequestKind::SetClock);
  const TModuleClock& c = asked.Clock;
  EXPECT_EQ(c.Year, 2009);
  EXPECT_EQ(c.Month, 3);
  EXPECT_EQ(c.Day, 7);
  EXPECT_EQ(c.Hour, 14);
  EXPECT_EQ(c.Minute, 5);
  EXPECT_EQ(c.Second, 30);
  // Worked: 2009 is 07D9 in hex over two bytes, then month 03, day 07, hour 0E (14), minute 05 and
  // second 1E (30), one byte each.
  EXPECT_EQ(SpecOf(RequestKind::SetClock).Info(asked), "07D903070E051E");
}

TEST(MachineType, OnlyAChosenEntryIsSaved) {
  test::RecordingAsker asker;
  // Index -1 means no entry chosen: the call returns false and asks nothing.
  EXPECT_FALSE(SaveMachineType(-1, asker));
  EXPECT_TRUE(asker.Asked.empty());
  EXPECT_TRUE(SaveMachineType(0, asker));
  ASSERT_TRUE(asker.Last(RequestKind::SetMachineType));
  // Entry 0 is saved as code 75, which the request info writes as the four characters 0075.
  EXPECT_EQ(asker.Last(RequestKind::SetMachineType)->MachineTypeCode, 75);
  EXPECT_EQ(SpecOf(RequestKind::SetMachineType).Info(*asker.Last(RequestKind::SetMachineType)),
            "0075");
}

}  // namespace
}  // namespace tesmo
