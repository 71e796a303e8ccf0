/*
 * These tests drive RequestSender over a UpsStateStore with a recording sender and trace. A raised
 * RequestKind flag, the target address and the carried RequestPayload together decide the one
 * frame that SendPendingRequest hands to the sender and reports to the trace. When several flags
 * are raised, kSendPriority picks the winner. Each frame is checked as a fixed start, four
 * checksum characters that match FrameChecksum, and a closing carriage return.
 */
#include <gtest/gtest.h>

#include "protocol/command_set.h"
#include "state/answer_decoders.h"
#include "support/fakes.h"

namespace tesmo {
namespace {

// The sender shares the fixture's store, sender and trace. The tests fill payload before calling
// SendOnly.
class CommandSetTest : public ::testing::Test {
 protected:
  UpsStateStore store;
  test::RecordingSender sender;
  test::RecordingTrace trace;
  RequestSender requests{store, sender, trace};
  // What the request sent by SendOnly carries.
  RequestPayload payload;

  // All other flags are cleared first, so a kind raised earlier with higher priority cannot win
  // instead. Returns an empty string when nothing was sent.
  std::string SendOnly(RequestKind kind, int address) {
    requests.Carry(kind, payload);
    store.PendingFlags.fill(0);
    store.Raise(kind);
    store.TargetAddress = static_cast<std::uint8_t>(address);
    requests.SendPendingRequest();
    return sender.Frames.empty() ? std::string() : sender.Frames.back();
  }
};

TEST_F(CommandSetTest, EachRequestKindBuildsItsFrame) {
  payload.ControlCommand = 1;
  payload.ControlParameter = 0;
  payload.MachineTypeCode = 75;
  payload.Clock = {2009, 3, 7, 14, 5, 30};
  // Gives each of the kCalibrationCount coefficients a distinct value, 4096 + i, so a value in the
  // wrong place changes the frame.
  for (int i = 0; i < kCalibrationCount; ++i) payload.Calibration[i] = 4096 + i;

  struct Case {
    RequestKind kind;
    const char* start;  // frame up to the checksum
  };
  for (const Case& c : std::initializer_list<Case>{
           {RequestKind::ManufacturerInfo, "~21012A820000"},
           {RequestKind::Status, "~21012A800000"},
           {RequestKind::QueryRating, "~21012A830000"},
           {RequestKind::ParallelInfo, "~21012A820000"},
           {RequestKind::QueryCalibration, "~21012A850000"},
           {RequestKind::QueryClock, "~21012A4D0000"},
           {RequestKind::MachineInfo, "~21012A8A0000"},
           {RequestKind::InputPhaseInfo, "~21012A8B0000"},
           {RequestKind::Control, "~21012A90E002010000"},
           {RequestKind::SetMachineType, "~21012AA2C0040075"},
           {RequestKind::SetClock, "~21012A4E200E07D903070E051E"},
           {RequestKind::SetCalibration,
            "~21012AA0D030100010011002100310041005100610071008100910"
            "0A100B"},
       }) {
    const std::string frame = SendOnly(c.kind, 1);
    const std::string start = c.start;
    // The frame is the start, four checksum characters and '\r', hence the five extra characters.
    ASSERT_EQ(frame.size(), start.size() + 5) << frame;
    EXPECT_EQ(frame.substr(0, start.size()), start);
    EXPECT_EQ(frame.substr(start.size(), 4), FrameChecksum(frame, start.size() - 1));
    EXPECT_EQ(frame.back(), '\r');
  }
}

TEST_F(CommandSetTest, ControlFramesCarryTheWholeSelfTestTime) {
  payload.ControlCommand = 3;
  payload.ControlParameter = 5;
  EXPECT_EQ(SendOnly(RequestKind::Control, 1), "~21012A90E002030005FC61\r");
  payload.ControlParameter = 600;  // above one byte: still travels whole
  // 600 is 0x258, so the last four characters of this slice show the parameter sent whole rather
  // than cut to one byte.
  EXPECT_EQ(SendOnly(RequestKind::Control, 1).substr(9, 10), "E002030258");
}

TEST_F(CommandSetTest, PriorityOrderDecidesWhatGoesOut) {
  // Raising all flags and lowering the winner each time walks the priority order.
  store.PendingFlags.fill(kRaised);
  std::vector<RequestKind> order;
  // SendPendingRequest leaves the winning flag raised, so after each send the test lowers the
  // first kind still pending in kSendPriority. With all kRequestKindCount flags raised, the order
  // recorded this way must match kSendPriority exactly.
  for (std::size_t i = 0; i < kRequestKindCount; ++i) {
    const std::size_t before = sender.Frames.size();
    requests.SendPendingRequest();
    ASSERT_EQ(sender.Frames.size(), before + 1);
    for (RequestKind k : kSendPriority)
      if (store.IsPending(k)) {
        order.push_back(k);
        store.Lower(k);
        break;
      }
  }
  EXPECT_EQ(order, std::vector<RequestKind>(kSendPriority.begin(), kSendPriority.end()));
  EXPECT_EQ(sender.Frames.front().substr(7, 2), "82");  // ManufacturerInfo first
  EXPECT_EQ(sender.Frames[1].substr(7, 2), "80");       // then Status

  // With Status and MachineInfo both raised, the frame's characters at offset 7 show that Status
  // goes out.
  store.Raise(RequestKind::Status);
  store.Raise(RequestKind::MachineInfo);
  requests.SendPendingRequest();
  EXPECT_EQ(sender.Frames.back().substr(7, 2), "80");
}

// With no flag raised, nothing is sent and nothing is traced.
TEST_F(CommandSetTest, NothingRaisedSendsNothing) {
  requests.SendPendingRequest();
  EXPECT_TRUE(sender.Frames.empty());
  EXPECT_TRUE(trace.Sent.empty());
}

TEST_F(CommandSetTest, SentFramesAreReportedToTheTrace) {
  SendOnly(RequestKind::Status, 2);
  ASSERT_EQ(trace.Sent.size(), 1u);
  // The trace receives the exact frame sent, here built for address 2.
  EXPECT_EQ(trace.Sent[0], "~21022A800000FDA0\r");
}

TEST_F(CommandSetTest, RatingReadIsWrittenBackUnchanged) {
  const std::string info =
      "A1212315111"
      "1"
      "20"
      "143"
      "37"
      "0007"
      "D8"
      "05"
      "2";
  // Guards the pieces above: the decoder and the frame both expect 28 characters.
  ASSERT_EQ(info.size(), 28u);
  payload.Rating = DecodeRatingInfo(info);
  // A rating read by DecodeRatingInfo and carried into SetRating must come back verbatim as the 28
  // characters from offset 13.
  const std::string frame = SendOnly(RequestKind::SetRating, 1);
  EXPECT_EQ(frame.substr(9, 4), "301C");
  EXPECT_EQ(frame.substr(13, 28), info);
}

}  // namespace
}  // namespace tesmo
