/*
 * Tests the receive path and port handling of LinkController through LinkRig's fake line, clock
 * and pump. Each delivered chunk is cut to at most one candidate frame. A rejected chunk re-sends
 * the request once, at once, and a second failure gives the unit up in the same tick, after which
 * the rotation moves on. Opening, restarting and a port that never opens are driven by the
 * settings and the fake line. The Delay helper is tested separately, including its wait across the
 * wrap of the tick counter.
 */
#include <gtest/gtest.h>

#include "link/link_rig.h"
#include "support/frames.h"

namespace tesmo {
namespace {

using test::LinkRig;

QString Msg(const char* utf8) { return QString::fromUtf8(utf8); }

// A status request to unit 1 is outstanding, as after the tick that sent it.
class ReceiveTest : public ::testing::Test {
 protected:
  // Clearing Sent, zeroing the tick count and marking the rotation as started make the single
  // PollTick send a status request to unit 1, which each test then answers or rejects.
  void SetUp() override {
    rig.Start();
    rig.Sent.clear();  // the machine query of the start, never answered
    rig.store.TickCount = 0;
    rig.store.StatusRotationStarted = true;
    rig.core.Poll().PollTick();
    ASSERT_EQ(rig.Labels(), std::vector<std::string>{"status 1"});
  }

  LinkRig rig;
};

TEST_F(ReceiveTest, EachChunkGivesAtMostOneCandidateFrame) {
  // A status answer whose info part is "03" followed by 124 zeros, the same frame the later tests
  // deliver as a correct answer.
  const std::string answer = test::AnswerFrame(1, "03" + std::string(124, '0'));
  struct Case {
    const char* name;
    QByteArray chunk;
    QByteArray handedOver;  // empty = nothing reaches the dispatcher
    const char* status;
  };
  const QByteArray frame = QByteArray::fromStdString(answer);
  const QByteArray other = QByteArray::fromStdString(test::AnswerFrame(2, "03"));
  const std::vector<Case> cases = {
      {"bytes around the frame are dropped", "xx" + frame + "yy", frame, "数据接收正常!"},
      {"only the first of two frames", frame + other, frame, "数据接收正常!"},
      {"CR alone", "\r", {}, "接收的协议无7E或0D!"},
      {"one character", "x", {}, "接收的协议无7E或0D!"},
      {"CR before the first ~", "ab\r~21", {}, "接收的协议无7E或0D!"},
      {"no CR and the first ~ last", "abc~", {}, "接收的协议无7E或0D!"},
      {"noise is handed over whole", "abcdef", "abcdef", "长度校验不正确!"},
      {"no CR: up to the last byte", "~21012A000000FDA9", "~21012A000000FDA9", "长度校验不正确!"},
      {"longer than any frame", "~" + QByteArray(300, '0') + "\r", {}, "长度校验不正确!"},
  };
  // Each case rebuilds the state of an outstanding status request with no re-send used, because
  // the previous case's tick re-sent it or moved the rotation on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.store.TargetAddress = 1;  // the tick after the last case asked another unit
    rig.store.Raise(RequestKind::Status);
    rig.store.AwaitingResponse = true;
    rig.store.RetryCount = 0;
    rig.store.RxFrame.Clear();
    const int valid = rig.trace.ValidFrames();
    const int ticks = rig.store.TickCount;
    // Advancing the clock before delivery shows that both receive times are taken at the moment of
    // delivery, not left from the start.
    rig.clock.Advance(700);

    rig.line.Deliver(c.chunk);

    // The candidate is compared byte for byte; an empty expectation means the dispatcher was
    // handed nothing.
    EXPECT_EQ(QByteArray(rig.store.RxFrame.Text().data(),
                         static_cast<qsizetype>(rig.store.RxFrame.Text().size())),
              c.handedOver);
    EXPECT_EQ(rig.trace.LastStatus(), Msg(c.status));
    EXPECT_EQ(rig.trace.Chunks.last(), test::Printable(c.chunk));
    // Only the complete unit-1 frame is accepted; noise that is handed over fails the length check
    // and never counts as valid.
    EXPECT_EQ(rig.trace.ValidFrames() - valid, c.handedOver == frame ? 1 : 0);
    EXPECT_EQ(rig.store.LastReceiveStart, rig.clock.Now());
    EXPECT_EQ(rig.store.LastReceiveEnd, rig.clock.Now());
    EXPECT_EQ(rig.store.TickCount, ticks + 1);  // the poll tick runs whatever came
  }
}

TEST_F(ReceiveTest, PositionsOfSoiAndEoiGoToTheTraceAsFound) {
  rig.line.Deliver("\r");
  rig.line.Deliver("xx~21\ryy");
  rig.line.Deliver("noise");
  // Positions are 1-based with 0 for "not found": "\r" has its CR at 1, "xx~21\ryy" has its ~ at 3
  // and CR at 6, and "noise" has neither.
  const std::vector<std::pair<int, int>> expected = {{0, 1}, {3, 6}, {0, 0}};
  EXPECT_EQ(rig.trace.Positions, expected);
}

TEST_F(ReceiveTest, RejectedChunkIsReSentAtOnce) {
  rig.line.Deliver("garbage!");
  // The same request goes out again during the delivery itself, using up the single re-send.
  EXPECT_EQ(rig.Labels(), (std::vector<std::string>{"status 1", "status 1"}));
  EXPECT_EQ(rig.store.RetryCount, 1);
}

TEST_F(ReceiveTest, AnsweredReSendLeavesTheNextRequestItsOwnReSend) {
  rig.line.Deliver("garbage!");
  rig.clock.Advance(400);
  // Once the re-sent request is answered, the rejection no longer counts against unit 1, and
  // contact brings the rating query, which is then answered.
  rig.line.Deliver(QByteArray::fromStdString(test::AnswerFrame(1, "03" + std::string(124, '0'))));
  // Contact with unit 1 brings its rating query first.
  ASSERT_EQ(rig.Labels().back(), "rating 1");
  rig.line.Deliver(QByteArray::fromStdString(test::AnswerFrame(1, std::string(28, '1'))));
  ASSERT_EQ(rig.Labels().back(), "status 2");

  // Unit 2 is silent: the supervisor re-sends its request before giving it up.
  rig.clock.Advance(2000);
  // Two seconds of silence make the supervisor re-send status 2; unit 2 gets its own re-send
  // because the answered one did not carry over.
  rig.core.SuperviseLink();
  EXPECT_EQ(rig.Labels(),
            (std::vector<std::string>{"status 1", "status 1", "rating 1", "status 2", "status 2"}));
  EXPECT_EQ(rig.ports.Count(QStringLiteral("led 2 off")), 0);
  rig.clock.Advance(1000);
  // A further second of silence with the re-send used gives unit 2 up, turning its LED off.
  rig.core.SuperviseLink();
  EXPECT_EQ(rig.ports.Count(QStringLiteral("led 2 off")), 1);
}

TEST_F(ReceiveTest, AnswerSplitByAPauseIsReSentThenGivenUp) {
  const QByteArray answer =
      QByteArray::fromStdString(test::AnswerFrame(1, "03" + std::string(124, '0')));
  // The first 60 bytes carry no CR, so they fail the checksum and use the re-send; the rest then
  // fails too, and unit 1 is given up.
  const QByteArray first = answer.left(60);
  const QByteArray second = answer.mid(60);

  rig.line.Deliver(first);
  EXPECT_EQ(rig.Labels(), (std::vector<std::string>{"status 1", "status 1"}));
  EXPECT_EQ(rig.trace.LastStatus(), Msg("校验不正确!"));

  rig.line.Deliver(second);  // from the middle of a frame: no "~", so from its first byte
  EXPECT_EQ(rig.ports.Count(QStringLiteral("led 1 off")), 1);
  EXPECT_EQ(rig.store.UpsOnline[1], 0);
  EXPECT_EQ(rig.store.ResponseMarks[1], 0);
  // The rotation moves on in the same tick, with a fresh request and its own re-send.
  EXPECT_EQ(rig.Labels().back(), "status 2");
  EXPECT_EQ(rig.store.RetryCount, 0);
}

TEST(LinkPort, OpensThePortOfTheSettingsAndStartsCountingTheSilence) {
  LinkRig rig;
  // The port name and baud rate come from the settings as they stand when OpenPortAtStart runs.
  rig.settings.ComName = QStringLiteral("COM3");
  rig.settings.BaudRate = 9600;
  EXPECT_TRUE(rig.core.OpenPortAtStart());
  EXPECT_EQ(rig.line.Name, QStringLiteral("COM3"));
  EXPECT_EQ(rig.line.BaudRate, 9600);
  EXPECT_TRUE(rig.screen.Calls.isEmpty());
  // It waited 100 ms, keeping events flowing, before the silence starts to count.
  EXPECT_GE(rig.Now(), 100);
  EXPECT_GT(rig.pump.Calls, 0);
  EXPECT_EQ(rig.store.LastReceiveStart, rig.clock.Now());
  // Then the first request goes out at once.
  EXPECT_EQ(rig.Labels(), std::vector<std::string>{"machine 1"});
}

TEST(LinkPort, FailedOpenTellsWhyAndOffersTheParameters) {
  struct Case {
    bool chinese;
    bool userFixesIt;
  };
  // The three cases are English, Chinese, and a user who fixes the port in the parameters window,
  // which makes OpenPortAtStart report success.
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    LinkRig rig;
    rig.settings.Language = c.chinese;
    rig.line.OpenSucceeds = false;
    if (c.userFixesIt) {
      rig.screen.OnSoftwareParameters = [&] {
        rig.settings.ComName = QStringLiteral("/dev/ttyUSB0");
        rig.line.OpenSucceeds = true;
        EXPECT_TRUE(rig.core.ApplyPortSettings());
      };
    }
    EXPECT_EQ(rig.core.OpenPortAtStart(), c.userFixesIt);

    const QString expected =
        (c.chinese
             ? Msg("通讯串口尚未被打开!\n串口设备 /dev/ttyS0 不存在。")
             : QStringLiteral("Serial port is not opened!\nThere is no serial device /dev/ttyS0."));
    EXPECT_EQ(rig.screen.Calls,
              (QStringList{QStringLiteral("ok ") + expected, QStringLiteral("parameters")}));
    // The name is that of the last open attempted: the one from the parameters window, or the
    // rig's default when nothing changed.
    EXPECT_EQ(rig.line.Name,
              c.userFixesIt ? QStringLiteral("/dev/ttyUSB0") : QStringLiteral("COM1"));
    // Start-up goes on either way; a closed port drops what is sent.
    EXPECT_EQ(rig.store.LastReceiveStart, rig.clock.Now());
  }
}

TEST(LinkPort, RestartWaitsUntilThePortIsClosedBeforeOpening) {
  LinkRig rig;
  rig.Start();
  // The first two closes fail and the third succeeds; the 10 ms wait after each close adds up to
  // 30 ms, and the reopen is the second open counting the start.
  rig.line.CloseFailures = 2;
  const qint64 before = rig.Now();
  EXPECT_TRUE(rig.core.Port().RestartPort());
  EXPECT_EQ(rig.line.CloseCalls, 3);
  EXPECT_EQ(rig.Now() - before, 30);  // 10 ms after each close
  EXPECT_EQ(rig.line.OpenCalls, 2);
  EXPECT_TRUE(rig.line.IsOpen());

  // A failed reopen is reported and leaves the port closed.
  rig.line.OpenSucceeds = false;
  EXPECT_FALSE(rig.core.Port().RestartPort());
  EXPECT_FALSE(rig.line.IsOpen());
}

TEST(LinkPort, ClosedPortDropsRequestsAndThePollCycleGivesThemUp) {
  LinkRig rig;
  rig.line.OpenSucceeds = false;
  rig.Start();
  // Over 20 s with the port never open, every request is dropped before reaching Frames, yet the
  // poll cycle still times unit 1 out.
  rig.RunFor(20000);
  EXPECT_TRUE(rig.line.Frames.empty());
  EXPECT_GT(rig.line.Dropped, 5);
  EXPECT_GT(rig.ports.Count(QStringLiteral("led 1 off")), 0);
}

TEST(Delay, WaitsUntilTheTickCounterMovedOnAlsoAcrossItsWrap) {
  class WrapClock final : public Clock {
   public:
    QDateTime Now() const override { return {}; }
    std::uint32_t TickMilliseconds() const override { return tick; }
    std::uint32_t tick = 0;
  };
  class StepPump final : public EventPump {
   public:
    explicit StepPump(WrapClock& c) : clock(c) {}
    void ProcessEventsFor(std::uint32_t ms) override {
      ++calls;
      asked.push_back(ms);
      clock.tick += 7;
    }
    WrapClock& clock;
    int calls = 0;
    std::vector<std::uint32_t> asked;
  };
  // Starting 16 ms before the 32-bit counter wraps shows that the elapsed time is measured across
  // the wrap, with the same result as starting from 0.
  for (const std::uint32_t start : {0u, 0xFFFFFFF0u}) {
    WrapClock clock;
    clock.tick = start;
    StepPump pump(clock);
    // Each pump call moves the clock 7 ms, and Delay asks for whatever is left: 100, 93 and so on
    // down to 2 after 14 steps (98 ms), with the 15th step reaching 105.
    Delay(clock, pump, 100);
    EXPECT_EQ(pump.calls, 15) << start;  // 15 steps of 7 ms are the first to reach 100
    EXPECT_EQ(pump.asked.front(), 100u);
    EXPECT_EQ(pump.asked.back(), 2u);  // never longer than what is left
  }
  WrapClock clock;
  StepPump pump(clock);
  // A zero delay returns without pumping events at all.
  Delay(clock, pump, 0);
  EXPECT_EQ(pump.calls, 0);
}

}  // namespace
}  // namespace tesmo
