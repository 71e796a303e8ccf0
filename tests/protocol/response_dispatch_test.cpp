/*
 * These tests drive ResponseDispatcher::ValidateAndDispatch and HandleResponseFrame over one
 * UpsStateStore, with a StatusDecoder decoding status answers and recording fakes standing in for
 * the ports, the trace, the admin display and the write outcomes. A rejected frame must leave the
 * raised request flag and AwaitingResponse as they were, so the poll cycle can re-send or give up.
 * An accepted frame usually lowers both and raises the ResponseMarks slot of its kind. The cases
 * also pin the order of the checks, which unit may answer, when a refused clock request or write
 * is dropped, and what HandleResponseFrame refreshes.
 */
#include <gtest/gtest.h>

#include "protocol/response_dispatch.h"
#include "support/fakes.h"
#include "support/frames.h"

namespace tesmo {
namespace {

using test::AnswerFrame;

// A whole status INFO: run state, then zeros.
std::string StatusInfo(const char* runState = "03") {
  // Builds an INFO of exactly kStatusInfoLength characters: the two run-state characters first,
  // then zeros, so the length check passes and run state is the only value that is not zero.
  return runState + std::string(kStatusInfoLength - 2, '0');
}

// Keeps one entry per ClockRequestRefused, holding its settingClock argument, so a test can tell a
// refused SetClock (true) from a refused QueryClock (false). The other display calls do nothing
// here.
class RecordingAdmin final : public AdminDisplaySink {
 public:
  void ShowRatedParameters() override {}
  void ShowCalibrationCoefficients() override {}
  void ShowModuleClock() override {}
  void MachineTypeChanged() override {}
  void ClockRequestRefused(bool settingClock) override { Refused.push_back(settingClock); }
  std::vector<bool> Refused;
};

// Records every WriteOutcome in arrival order, so a test can check that a write ended exactly once
// and with which kind, address, result and return code.
class RecordingWrites final : public WriteOutcomeSink {
 public:
  void WriteFinished(const WriteOutcome& outcome) override { Seen.push_back(outcome); }
  std::vector<WriteOutcome> Seen;
};

class DispatchTest : public ::testing::Test {
 protected:
  // Unit 1 is the one asked unless a test changes it. The sinks are set before any dispatch, so
  // refusals and write outcomes are always seen.
  DispatchTest() {
    store.TargetAddress = 1;
    dispatcher.SetAdminSink(&admin);
    dispatcher.SetWriteOutcomeSink(&writes);
  }

  UpsStateStore store;
  test::FakeClock clock;
  test::RecordingTrace trace;
  test::RecordingPorts ports;
  RecordingAdmin admin;
  RecordingWrites writes;
  // One RecordingPorts object fills every port role. Its Calls list records named calls such as
  // "scan" and "display", and the tests count those names.
  StatusDecoder status{store, clock, trace, ports, ports, ports};
  ResponseDispatcher dispatcher{store, status, ports, ports, trace};

  QString Msg(const char* utf8) { return QString::fromUtf8(utf8); }
};

// The happy path: the Status flag and AwaitingResponse are cleared, mark 1 is raised and run state
// 3 is decoded into StatusRecord.
TEST_F(DispatchTest, WholeStatusAnswerPassesEveryCheck) {
  store.Raise(RequestKind::Status);
  store.AwaitingResponse = true;
  EXPECT_TRUE(dispatcher.ValidateAndDispatch(AnswerFrame(1, StatusInfo())));
  EXPECT_FALSE(store.IsPending(RequestKind::Status));
  EXPECT_FALSE(store.AwaitingResponse);
  EXPECT_EQ(store.ResponseMarks[1], kRaised);
  EXPECT_EQ(store.StatusRecord.RunState, 3);
  EXPECT_EQ(trace.LastStatus(), Msg("数据接收正常!"));
}

TEST_F(DispatchTest, StatusAnswerShorterThanItsLayoutIsRefused) {
  // The frame checks pass; only the INFO is short. Longer ones carry what the layout needs.
  struct Case {
    std::string info;
    bool accepted;
  };
  // The INFO lengths run from empty up to four characters longer than the layout. Only lengths of
  // at least kStatusInfoLength are accepted.
  for (const Case& c : std::initializer_list<Case>{
           {"", false},
           {"03", false},
           {StatusInfo().substr(0, kStatusInfoLength - 2), false},
           {StatusInfo(), true},
           {StatusInfo() + "0000", true},
       }) {
    SCOPED_TRACE(c.info.size());
    // The store is reset for each case, so marks, CommLost and a record decoded by an earlier
    // accepted case cannot leak into the next one.
    store = UpsStateStore{};
    store.TargetAddress = 1;
    store.Raise(RequestKind::Status);
    store.AwaitingResponse = true;
    ports.Calls.clear();
    EXPECT_EQ(dispatcher.ValidateAndDispatch(AnswerFrame(1, c.info)), c.accepted);
    EXPECT_EQ(store.IsPending(RequestKind::Status), !c.accepted);
    EXPECT_EQ(store.AwaitingResponse, !c.accepted);
    if (c.accepted) continue;
    EXPECT_EQ(trace.LastStatus(), Msg("状态数据长度不正确!"));
    // Nothing decoded: no record of zeros, no unit coming online.
    EXPECT_EQ(store.StatusRecord, TStatusRecord{});
    EXPECT_EQ(store.ResponseMarks[1], 0);
    // After a refused short answer, unit 1 still counts as lost.
    EXPECT_TRUE(store.CommLost[1]);
    EXPECT_TRUE(ports.Calls.isEmpty()) << ports.Calls.join(QLatin1Char(',')).toStdString();
  }
}

TEST_F(DispatchTest, RejectionsInTheirOrderLeaveEverythingAsItWas) {
  struct Case {
    std::string frame;
    const char* message;
  };
  // This frame is accepted and is the base for the variants below.
  const std::string goodStatus = "~21012A000000FDA9\r";
  std::string wrongLength = goodStatus;
  wrongLength[9] = '1';  // LENID 000 wants LCHKSUM 0
  // The checksum is recomputed over the altered prefix, so only the length check can fail. Compare
  // wrongLength, which would also fail the checksum.
  std::string wrongLengthGoodSum = wrongLength.substr(0, 13);
  wrongLengthGoodSum += FrameChecksum(wrongLengthGoodSum, 12) + "\r";
  // A CID1 variant with a correct checksum. cid2BBadSum gives it the base frame's checksum, which
  // no longer matches.
  std::string cid2B = "~21012B000000";
  cid2B += FrameChecksum(cid2B, 12) + "\r";
  std::string cid2BBadSum = "~21012B000000FDA9\r";
  std::string otherAddressBadSum = AnswerFrame(2, StatusInfo());
  // Flips the lowest bit of the last checksum character, breaking only the checksum of an answer
  // that also comes from the wrong address.
  otherAddressBadSum[otherAddressBadSum.size() - 2] ^= 1;

  for (const Case& c : std::initializer_list<Case>{
           {"~21012A000000fda9\r", "校验不正确!"},  // lower-case checksum digits
           {wrongLength, "长度校验不正确!"},
           {wrongLengthGoodSum, "长度校验不正确!"},
           {cid2B, "CID1不正确!"},
           {cid2BBadSum, "CID1不正确!"},  // CID1 is checked before the checksum
           {AnswerFrame(1, "", 1), "返回码不正确!"},
           {AnswerFrame(2, StatusInfo()), "地址不正确!"},  // unit 1 was asked
           {AnswerFrame(0, StatusInfo()), "地址不正确!"},
           {AnswerFrame(2, "", 1), "地址不正确!"},  // the address before the return code
           {otherAddressBadSum, "校验不正确!"},     // the checksum before the address
           {AnswerFrame(1, "03"), "状态数据长度不正确!"},
           {"~21012A00\r", "长度校验不正确!"},  // too short to hold a frame
           {"~21012A" + std::string(300, '0') + "\r", "长度校验不正确!"},  // too long
       }) {
    // Each case starts with only Status raised and an answer awaited, so any change below can only
    // come from the rejected frame.
    store.PendingFlags.fill(0);
    store.Raise(RequestKind::Status);
    store.AwaitingResponse = true;
    const TStatusRecord before = store.StatusRecord;
    EXPECT_FALSE(dispatcher.ValidateAndDispatch(c.frame)) << c.frame;
    EXPECT_EQ(trace.LastStatus(), Msg(c.message)) << c.frame;
    EXPECT_TRUE(store.IsPending(RequestKind::Status));
    EXPECT_TRUE(store.AwaitingResponse);
    EXPECT_EQ(store.StatusRecord, before);
    EXPECT_EQ(store.ResponseMarks[1], 0);
  }
}

// Even though return code 2 rejects this frame, its address (3) is already stored in
// ResponseAddress.
TEST_F(DispatchTest, RejectedFrameStillLeavesItsAddress) {
  EXPECT_FALSE(dispatcher.ValidateAndDispatch(AnswerFrame(3, "", 2)));
  EXPECT_EQ(store.ResponseAddress, 3);
}

// For each kind: whether its flag and AwaitingResponse survive an accepted answer, and which
// ResponseMarks slot is raised. ManufacturerInfo keeps its flag and starts one scan. MachineInfo
// keeps both its flag and AwaitingResponse. The write kinds raise no mark.
TEST_F(DispatchTest, EachRaisedFlagDecidesWhatHappens) {
  struct Case {
    RequestKind kind;
    std::string info;
    bool flagStays;
    bool awaitingStays;
    int mark;  // 0 = none
  };
  const std::string parallel = "55F013880BB809C4030201";
  for (const Case& c : std::initializer_list<Case>{
           {RequestKind::QueryRating, std::string(28, '1'), false, false, 4},
           {RequestKind::ManufacturerInfo, "", true, false, 0},
           {RequestKind::Status, StatusInfo(), false, false, 1},
           {RequestKind::Control, "", false, false, 0},
           {RequestKind::SetRating, "", false, false, 0},
           {RequestKind::SetMachineType, "", false, false, 0},
           {RequestKind::ParallelInfo, parallel, false, false, 5},
           {RequestKind::QueryCalibration, std::string(48, '1'), false, false, 6},
           {RequestKind::SetCalibration, "", false, false, 0},
           {RequestKind::SetClock, "", false, false, 0},
           {RequestKind::QueryClock, "07D903070E051E", false, false, 7},
           {RequestKind::MachineInfo, "004B1100", true, true, 8},
           {RequestKind::InputPhaseInfo, std::string(52, '1'), false, false, 0},
       }) {
    store.PendingFlags.fill(0);
    store.ResponseMarks.fill(0);
    store.Raise(c.kind);
    store.AwaitingResponse = true;
    ports.Calls.clear();
    ASSERT_TRUE(dispatcher.ValidateAndDispatch(AnswerFrame(1, c.info)));
    EXPECT_EQ(store.IsPending(c.kind), c.flagStays) << Index(c.kind);
    EXPECT_EQ(store.AwaitingResponse, c.awaitingStays) << Index(c.kind);
    // Only slots 1, 4, 5, 6, 7 and 8 are checked. Each must be raised exactly when it is the
    // case's own mark.
    for (int m : {1, 4, 5, 6, 7, 8})
      EXPECT_EQ(store.ResponseMarks[m], m == c.mark ? kRaised : 0)
          << Index(c.kind) << " mark " << m;
    EXPECT_EQ(ports.Count(QStringLiteral("scan")), c.kind == RequestKind::ManufacturerInfo ? 1 : 0);
  }
  // Values left by the decoders during the loop: the QueryClock answer gave year 2009 and the
  // MachineInfo answer gave rated power code 75.
  EXPECT_EQ(store.ModuleClock.Year, 2009);
  EXPECT_EQ(store.MachineInfo.RatedPowerCode, 75);
}

// With ManufacturerInfo and QueryRating both raised, a 28-character answer is taken as the rating.
// Only QueryRating is lowered, no scan starts, and ParallelId takes the answer's character '2'.
TEST_F(DispatchTest, RatingAnswerGoesFirstEvenDuringAScan) {
  store.Raise(RequestKind::ManufacturerInfo);
  store.Raise(RequestKind::QueryRating);
  ASSERT_TRUE(dispatcher.ValidateAndDispatch(AnswerFrame(1, std::string(28, '2'))));
  EXPECT_FALSE(store.IsPending(RequestKind::QueryRating));
  EXPECT_TRUE(store.IsPending(RequestKind::ManufacturerInfo));
  EXPECT_EQ(ports.Count(QStringLiteral("scan")), 0);
  EXPECT_EQ(store.Rating.ParallelId, '2');
}

// This INFO is 24 characters against the 22 of a normal parallel answer. It is accepted and its
// flag lowered, but nothing is decoded: BypassV stays 0 and mark 5 is not raised.
TEST_F(DispatchTest, LongAnswerToTheParallelRequestIsAcceptedButNotDecoded) {
  store.Raise(RequestKind::ParallelInfo);
  ASSERT_TRUE(dispatcher.ValidateAndDispatch(AnswerFrame(1, "55F0" + std::string(20, '0'))));
  EXPECT_FALSE(store.IsPending(RequestKind::ParallelInfo));
  EXPECT_EQ(store.ParallelInfo.BypassV, 0);
  EXPECT_EQ(store.ResponseMarks[5], 0);
}

TEST_F(DispatchTest, OnlyTheAskedAddressMayAnswer) {
  // An answer under another address would otherwise stand for a unit of its own.
  struct Case {
    RequestKind kind;
    std::string info;
  };
  for (const Case& c : std::initializer_list<Case>{
           {RequestKind::Status, StatusInfo()},
           {RequestKind::InputPhaseInfo, std::string(52, '1')},
           {RequestKind::ManufacturerInfo, ""},  // the scan probes one address at a time
       }) {
    SCOPED_TRACE(Index(c.kind));
    store = UpsStateStore{};
    store.TargetAddress = 3;
    store.Raise(c.kind);
    store.AwaitingResponse = true;
    ports.Calls.clear();
    // Unit 3 was asked and unit 2 answers. The rejection must leave the flag, AwaitingResponse,
    // ExtendedWords and CommLost for unit 2 untouched, with no port call at all.
    EXPECT_FALSE(dispatcher.ValidateAndDispatch(AnswerFrame(2, c.info)));
    EXPECT_EQ(trace.LastStatus(), Msg("地址不正确!"));
    EXPECT_TRUE(store.IsPending(c.kind));
    EXPECT_TRUE(store.AwaitingResponse);
    EXPECT_EQ(store.ExtendedWords[2][0], 0);
    EXPECT_TRUE(store.CommLost[2]);
    EXPECT_TRUE(ports.Calls.isEmpty()) << ports.Calls.join(QLatin1Char(',')).toStdString();

    // The unit asked is heard.
    EXPECT_TRUE(dispatcher.ValidateAndDispatch(AnswerFrame(3, c.info)));
    EXPECT_EQ(store.ResponseAddress, 3);
  }
  // Only the ManufacturerInfo case reaches a scan, and only through unit 3's answer, so one scan
  // in total.
  EXPECT_EQ(ports.Count(QStringLiteral("scan")), 1);
}

TEST_F(DispatchTest, ClockRequestRefusedOnItsReSendIsDropped) {
  using K = RequestKind;
  struct Case {
    K kind;
    bool setting;
  };
  // Both clock kinds are checked, each with the settingClock value the admin sink should receive.
  for (const Case& c : {Case{K::SetClock, true}, Case{K::QueryClock, false}}) {
    SCOPED_TRACE(Index(c.kind));
    store.PendingFlags.fill(0);
    admin.Refused.clear();
    store.Raise(c.kind);
    store.AwaitingResponse = true;

    // The first refusal counts like a missing answer: the poll cycle sends it once more.
    EXPECT_FALSE(dispatcher.ValidateAndDispatch(AnswerFrame(1, "", 4)));
    EXPECT_TRUE(store.IsPending(c.kind));
    EXPECT_TRUE(store.AwaitingResponse);
    EXPECT_TRUE(admin.Refused.empty());

    // Refused again: dropped, with nothing outstanding left for the poll cycle to give up.
    store.RetryCount = 1;
    EXPECT_FALSE(dispatcher.ValidateAndDispatch(AnswerFrame(1, "", 4)));
    EXPECT_EQ(trace.LastStatus(), Msg("返回码不正确!"));
    EXPECT_FALSE(store.IsPending(c.kind));
    EXPECT_FALSE(store.AwaitingResponse);
    EXPECT_EQ(store.RetryCount, 0);
    EXPECT_EQ(admin.Refused, std::vector<bool>{c.setting});
  }
}

TEST_F(DispatchTest, OnlyRepeatedRefusalsOfTheClockRequestOnTheLineDropIt) {
  using K = RequestKind;
  // A refusal of another request, even with a clock request waiting below it, drops nothing.
  store.Raise(K::Status);
  store.Raise(K::QueryClock);
  store.AwaitingResponse = true;
  // Status is raised above QueryClock, so these three refusals belong to Status and drop neither
  // request.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(dispatcher.ValidateAndDispatch(AnswerFrame(1, "", 4)));
  EXPECT_TRUE(store.IsPending(K::Status));
  EXPECT_TRUE(store.IsPending(K::QueryClock));

  // An answer in between starts the count anew.
  store.PendingFlags.fill(0);
  store.Raise(K::QueryClock);
  // One refusal, then an accepted clock answer, then the request is raised again. A single refusal
  // after that still keeps it pending.
  EXPECT_FALSE(dispatcher.ValidateAndDispatch(AnswerFrame(1, "", 4)));
  EXPECT_TRUE(dispatcher.ValidateAndDispatch(AnswerFrame(1, "07D903070E051E")));
  EXPECT_FALSE(store.IsPending(K::QueryClock));
  store.Raise(K::QueryClock);
  store.AwaitingResponse = true;
  EXPECT_FALSE(dispatcher.ValidateAndDispatch(AnswerFrame(1, "", 4)));
  EXPECT_TRUE(store.IsPending(K::QueryClock));

  // A refusal from another unit is no refusal of the one asked.
  EXPECT_FALSE(dispatcher.ValidateAndDispatch(AnswerFrame(2, "", 4)));
  EXPECT_TRUE(store.IsPending(K::QueryClock));
  EXPECT_TRUE(admin.Refused.empty());
}

TEST_F(DispatchTest, AWriteEndsWithTheAnswerOfTheUnitAsked) {
  using K = RequestKind;
  struct Case {
    K kind;
    int rtn;
    WriteResult result;
  };
  // Return code 0 means Accepted and any other code (4, 6, 0xE1) means Refused.
  // ValidateAndDispatch returns true only for 0.
  for (const Case& c :
       {Case{K::Control, 0, WriteResult::Accepted}, Case{K::SetRating, 0, WriteResult::Accepted},
        Case{K::SetMachineType, 4, WriteResult::Refused},
        Case{K::SetCalibration, 6, WriteResult::Refused},
        Case{K::Control, 0xE1, WriteResult::Refused}}) {
    SCOPED_TRACE(Index(c.kind));
    store.PendingFlags.fill(0);
    writes.Seen.clear();
    store.TargetAddress = 3;
    store.Raise(c.kind);
    store.AwaitingResponse = true;
    store.RetryCount = 1;
    EXPECT_EQ(dispatcher.ValidateAndDispatch(AnswerFrame(3, "", c.rtn)), c.rtn == 0);
    // Refused or not, the unit answered: nothing is left for a re-send or a give-up.
    EXPECT_FALSE(store.IsPending(c.kind));
    EXPECT_FALSE(store.AwaitingResponse);
    // RetryCount is reset only on a refusal. An accepted write leaves it at the 1 set above.
    EXPECT_EQ(store.RetryCount, c.rtn == 0 ? 1 : 0);
    // Exactly one outcome per write, carrying the kind, the asked address 3, the result and the
    // raw return code.
    EXPECT_EQ(writes.Seen, (std::vector<WriteOutcome>{{c.kind, 3, c.result, c.rtn}}));
  }
}

// Refusals that must not end anything: a refused query stays pending for the poll cycle, and a
// refused write whose answer came from another unit, or arrived with nothing awaited, stays
// raised. No write outcome is recorded in any of these cases.
TEST_F(DispatchTest, RefusalsThatEndNoWrite) {
  using K = RequestKind;
  // A refused query is asked again by the poll cycle, as before.
  store.Raise(K::QueryRating);
  store.AwaitingResponse = true;
  EXPECT_FALSE(dispatcher.ValidateAndDispatch(AnswerFrame(1, "", 4)));
  EXPECT_TRUE(store.IsPending(K::QueryRating));
  // A refusal from another unit than the one asked ends nothing.
  store.PendingFlags.fill(0);
  store.Raise(K::Control);
  EXPECT_FALSE(dispatcher.ValidateAndDispatch(AnswerFrame(2, "", 6)));
  EXPECT_TRUE(store.IsPending(K::Control));
  // Nor does one that comes when nothing is outstanding.
  store.AwaitingResponse = false;
  EXPECT_FALSE(dispatcher.ValidateAndDispatch(AnswerFrame(1, "", 6)));
  EXPECT_TRUE(store.IsPending(K::Control));
  EXPECT_TRUE(writes.Seen.empty());
}

// With no flag raised, a frame that passes the checks is still accepted and traced as received.
// StatusRecord.RunState reads 255 afterwards.
TEST_F(DispatchTest, NoFlagRaisedStillAccepts) {
  EXPECT_TRUE(dispatcher.ValidateAndDispatch(AnswerFrame(1, "0300")));
  EXPECT_EQ(trace.LastStatus(), Msg("数据接收正常!"));
  EXPECT_EQ(store.StatusRecord.RunState, 255);
  store.StatusRecord.RunState = 11;
  trace.Statuses.clear();
  // With run state 11 stored, an accepted empty answer adds no trace status line at all.
  EXPECT_TRUE(dispatcher.ValidateAndDispatch(AnswerFrame(1, "")));
  EXPECT_TRUE(trace.Statuses.isEmpty());
}

// Run state 0B (11) from the asked unit 2: the decoder's per-unit trace line stays the last one
// and is not replaced by the dispatcher's generic line.
TEST_F(DispatchTest, NotConnectedStatusKeepsTheDecodersTraceLine) {
  store.Raise(RequestKind::Status);
  store.TargetAddress = 2;
  ASSERT_TRUE(dispatcher.ValidateAndDispatch(AnswerFrame(2, StatusInfo("0B"))));
  EXPECT_EQ(trace.LastStatus(), Msg("2号UPS运行状态为不联机!"));
}

// HandleResponseFrame refreshes the display and records the frame in trace.Valid only when
// validation succeeds. The frame with a broken checksum does neither.
TEST_F(DispatchTest, HandleResponseFrameRefreshesAndCountsOnlyAcceptedFrames) {
  store.Raise(RequestKind::Status);
  const std::string good = AnswerFrame(1, StatusInfo());
  std::string bad = good;
  bad[bad.size() - 2] ^= 1;
  dispatcher.HandleResponseFrame(bad);
  EXPECT_EQ(ports.Count(QStringLiteral("display")), 0);
  EXPECT_TRUE(trace.Valid.empty());
  dispatcher.HandleResponseFrame(good);
  EXPECT_EQ(ports.Count(QStringLiteral("display")), 1);
  ASSERT_EQ(trace.Valid.size(), 1u);
  EXPECT_EQ(trace.Valid[0], good);
}

}  // namespace
}  // namespace tesmo
