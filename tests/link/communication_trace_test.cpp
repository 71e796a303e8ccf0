/*
 * Tests CommunicationTrace against a UpsStateStore. Nothing is recorded until SetEnabled, and the
 * store's counters move only once SetCounting is also on, and then only for address-1 frames. The
 * received memo is emptied when a line arrives while it holds more than a hundred. Position lines
 * are kept only while a status request is raised.
 */
#include <gtest/gtest.h>

#include "link/communication_trace.h"

namespace tesmo {
namespace {

class TraceTest : public ::testing::Test {
 protected:
  UpsStateStore store;
  CommunicationTrace trace{store};
};

TEST_F(TraceTest, NothingChangesWhileTheWindowIsClosed) {
  // Counting is on but the trace was never enabled, so the disabled trace holds back the counters
  // as well as the memos and status.
  trace.SetCounting(true);
  for (int i = 0; i < 5; ++i) {
    trace.TraceSentFrame("~21012A800000FDA1\r");
    trace.TraceReceivedChunk("~21012A000000FDA9\r");
    trace.TraceChunkPositions("~21012A000000FDA9\r", 1, 18);
    trace.TraceValidFrame("~21012A000000FDA9\r");
    trace.ShowTraceStatus(QStringLiteral("x"));
  }
  EXPECT_TRUE(trace.ReceivedLines().isEmpty());
  EXPECT_TRUE(trace.SentLines().isEmpty());
  EXPECT_TRUE(trace.Status().isEmpty());
  EXPECT_EQ(store.SentCount + store.ReceivedCount + store.ValidCount, 0);
}

TEST_F(TraceTest, CountsOnlyAddressOneAndOnlyAfterTheSwitch) {
  trace.SetEnabled(true);
  trace.TraceSentFrame("~21012A800000FDA1\r");  // counting still off
  EXPECT_EQ(store.SentCount, 0);
  trace.SetCounting(true);
  trace.TraceSentFrame("~21012A800000FDA1\r");
  trace.TraceSentFrame("~21022A800000FDA0\r");  // address 2: never counted
  trace.TraceReceivedChunk("~21012A000000FDA9\r");
  trace.TraceReceivedChunk("~21032A000000FDA7\r");
  trace.TraceValidFrame("~21012A000000FDA9\r");
  trace.TraceValidFrame("~21042A000000FDA6\r");
  EXPECT_EQ(store.SentCount, 1);
  EXPECT_EQ(store.ReceivedCount, 1);
  EXPECT_EQ(store.ValidCount, 1);
  // All three sent frames, the address-2 one included, reach the sent memo; only the store's
  // counters filter by address.
  EXPECT_EQ(trace.SentLines().size(), 3);

  trace.ResetCounters();
  EXPECT_EQ(store.SentCount, 0);
  // ResetCounters both zeroes the store and hides the counter edits until a frame is counted
  // again.
  EXPECT_FALSE(trace.CounterShown(0));
  trace.TraceSentFrame("~21012A800000FDA1\r");
  EXPECT_TRUE(trace.CounterShown(0));
  EXPECT_FALSE(trace.CounterShown(1));  // each edit stays empty until it counts again
}

TEST_F(TraceTest, MemoIsEmptiedOnceItHoldsMoreThanAHundredLines) {
  trace.SetEnabled(true);
  // Case: 101 lines are kept; the 102nd first empties the memo and is then added, so it ends up
  // alone.
  for (int i = 1; i <= 101; ++i) trace.TraceReceivedChunk(QByteArray::number(i));
  EXPECT_EQ(trace.ReceivedLines().size(), 101);
  trace.TraceReceivedChunk("102");
  EXPECT_EQ(trace.ReceivedLines(), QStringList({QStringLiteral("102")}));
}

TEST_F(TraceTest, PositionLinesOnlyWhileTheStatusRequestIsPending) {
  trace.SetEnabled(true);
  trace.TraceChunkPositions("~21012A000000FDA9\r", 1, 18);
  EXPECT_TRUE(trace.PositionLines().isEmpty());
  // With no status request raised, the positions are still recorded, but no position line is
  // written.
  EXPECT_EQ(trace.Position7E(), 1);
  store.Raise(RequestKind::Status);
  trace.TraceChunkPositions("x\r", 0, 2);
  ASSERT_EQ(trace.PositionLines().size(), 1);
  // The line gives the chunk length, the 1-based positions (0 for "not found") and the chunk with
  // its carriage return shown as <CR>.
  EXPECT_EQ(trace.PositionLines()[0], QStringLiteral("bufferLength: 2   7E: 0   0D: 2   (x<CR>)"));
  EXPECT_EQ(trace.Position0D(), 2);
}

TEST_F(TraceTest, StatusColourFollowsTheText) {
  trace.SetEnabled(true);
  trace.ShowTraceStatus(QString::fromUtf8("数据接收正常!"));
  EXPECT_TRUE(trace.StatusIsOk());
  trace.ShowTraceStatus(QString::fromUtf8("校验不正确!"));
  EXPECT_FALSE(trace.StatusIsOk());
}

}  // namespace
}  // namespace tesmo
