// The supervisor behind the real status decoder: an answer with run state 11 ("No connect")
// never reaches it, so it neither ends nor updates a running countdown; the clock still
// brings that countdown to its end.

#include <gtest/gtest.h>

#include "codec/frame_codec.h"
#include "power/dormancy_supervisor.h"
#include "power_fakes.h"
#include "state/status_decoder.h"
#include "support/fakes.h"
#include "support/frames.h"

namespace tesmo {
namespace {

class StatusToDormancyTest : public ::testing::Test {
 protected:
  StatusToDormancyTest() { settings.bNeedDormancy = true; }

  void Answer(int address, int runState, const char* alarmWord2) {
    store.ResponseAddress = static_cast<std::uint8_t>(address);
    const std::string info = FormatHex2(runState) + "0000" + "0048" + "6028" + "0000" + alarmWord2 +
                             "0000" + "0000" + std::string(96, '0');
    decoder.DecodeStatusResponse(test::AnswerFrame(address, info));
  }

  UpsStateStore store;
  UnitSnapshots units;
  Settings settings;
  DormancyState state;
  test::FakeClock clock;
  test::RecordingTrace trace;
  test::RecordingPorts ports;
  test::RecordingNotices notices;
  test::FakeProgram program;
  test::FakePowerControl power;
  test::RecordingReport report;
  DormancySupervisor supervisor{store,   units,   settings, state, clock,
                                notices, program, power,    report};
  StatusDecoder decoder{store, clock, trace, ports, ports, supervisor};
};

TEST_F(StatusToDormancyTest, NotConnectedAnswersLeaveTheCountdownToTheClock) {
  Answer(1, 4, "0100");
  ASSERT_TRUE(state.CountdownState[1].PreAlarmArmed);
  ASSERT_EQ(notices.Living(NoticeWindow::PreAlarm), QStringLiteral("5"));
  const QStringList callsBefore = notices.Calls;
  const int tickBefore = state.PreAlarmNoticeTick;

  clock.Advance(6 * 60 * 1000);  // past the delay
  for (const char* word : {"0100", "0000"}) Answer(1, 11, word);

  EXPECT_EQ(trace.LastStatus(), QString::fromUtf8("1号UPS运行状态为不联机!"));
  EXPECT_TRUE(state.CountdownState[1].PreAlarmArmed);
  EXPECT_EQ(notices.Calls, callsBefore);
  EXPECT_EQ(notices.Living(NoticeWindow::PreAlarm), QStringLiteral("5"));
  EXPECT_EQ(state.PreAlarmNoticeTick, tickBefore);
  EXPECT_EQ(power.Requests, 0);

  supervisor.Tick();  // the next tick finds the deadline passed
  EXPECT_EQ(power.Requests, 1);
}

}  // namespace
}  // namespace tesmo
