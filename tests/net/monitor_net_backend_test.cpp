// The server over the real monitor core: what it reads from the core, and an accepted
// command waiting in the core's control request for the poll cycle.

#include <gtest/gtest.h>

#include "core/core_rig.h"
#include "fake_net_backend.h"
#include "net/monitor_net_backend.h"
#include "net/net_protocol.h"
#include "support/fakes.h"

namespace tesmo {
namespace {

class NoPowerControl final : public PowerControl {
 public:
  void Act(PowerAction, Completion) override {}
};

class MonitorNetBackendTest : public ::testing::Test {
 protected:
  MonitorNetBackendTest() {
    core.Attach(CoreViews{views, views, views, views, views, notices, views, views});
  }
  static CoreEnvironment Environment(const test::FakeClock& clock) {
    CoreEnvironment e;
    e.ClockOverride = &clock;
    e.PowerOverride = std::make_unique<NoPowerControl>();
    return e;
  }
  // The control request waiting, or nothing.
  std::optional<RequestPayload> Control() {
    return core.Link().Poll().Waiting(RequestKind::Control);
  }
  // The poll cycle sends the waiting request (the port is closed: nothing leaves) and the
  // unit's answer ends it.
  void SendAndAnswer() {
    core.Link().Poll().PollTick();
    core.store.PendingFlags.fill(0);
    core.store.AwaitingResponse = false;
  }
  void Answer(int address, const TStatusRecord& status) {
    UnitSnapshot& u = core.units[static_cast<std::size_t>(address)];
    u.HasStatus = true;
    u.Status = status;
    u.StatusTime = clock.Now();
    u.EverAnswered = true;
    u.ContactLost = false;
  }

  test::FakeClock clock;
  test::QuietViews views;
  test::RecordingNotices notices;
  MonitorCore core{Environment(clock)};
  MonitorNetBackend backend{core};
  NetProtocol protocol{backend};
};

TEST_F(MonitorNetBackendTest, ReadsTheCoresUnits) {
  EXPECT_FALSE(backend.UnitAnswered(1));
  EXPECT_TRUE(backend.UnitLost(1));
  Answer(2, test::MainsStatus());
  core.display.MachineType[2] = kMachineTypeThreePhase;
  core.settings.SelfTestTime = 42;
  EXPECT_TRUE(backend.UnitAnswered(2));
  EXPECT_FALSE(backend.UnitLost(2));
  EXPECT_EQ(backend.MachineType(2), kMachineTypeThreePhase);
  EXPECT_EQ(backend.SelfTestTime(), 42);
  EXPECT_EQ(backend.Now(), clock.Now());
  EXPECT_FALSE(backend.UnitAnswered(7));
  EXPECT_TRUE(backend.UnitLost(0));
  const int c = protocol.OpenClient(QStringLiteral("192.0.2.1"));
  EXPECT_EQ(protocol.HandleLine(c, "LIST UPS").Text,
            "BEGIN LIST UPS\nUPS ups2 \"UPS 2\"\nEND LIST UPS\n");
  EXPECT_EQ(protocol.HandleLine(c, "GET VAR ups2 ups.status").Text,
            "VAR ups2 ups.status \"OL CHRG\"\n");
  // A demo in the window changes nothing for the clients: the unit is still polled.
  core.store.DemoActive = true;
  EXPECT_EQ(protocol.HandleLine(c, "GET VAR ups2 ups.status").Text,
            "VAR ups2 ups.status \"OL CHRG\"\n");
}

TEST_F(MonitorNetBackendTest, AnAcceptedCommandWaitsInTheControlRequest) {
  Answer(1, test::MainsStatus());
  protocol.SetUsers(NetUsers::Parse("[admin]\npassword = pw\ninstcmds = ALL\n"));
  const int c = protocol.OpenClient(QStringLiteral("192.0.2.1"));
  protocol.HandleLine(c, "USERNAME admin");
  protocol.HandleLine(c, "PASSWORD pw");
  EXPECT_FALSE(backend.ControlPending());
  EXPECT_EQ(protocol.HandleLine(c, "INSTCMD ups test.battery.start 30").Text, "OK\n");
  ASSERT_TRUE(Control());
  EXPECT_EQ(Control()->Target, 1);
  EXPECT_EQ(Control()->ControlCommand, kControlStartSelfTest);
  EXPECT_EQ(Control()->ControlParameter, 30);
  EXPECT_EQ(protocol.HandleLine(c, "INSTCMD ups load.off").Text, "ERR INSTCMD-FAILED\n");
  // Sent by the poll cycle: nothing waits any more, the request waits for its answer.
  core.Link().Poll().PollTick();
  EXPECT_FALSE(Control());
  EXPECT_TRUE(core.store.IsPending(RequestKind::Control));
  EXPECT_TRUE(backend.ControlPending());
  EXPECT_EQ(protocol.HandleLine(c, "INSTCMD ups load.off").Text, "ERR INSTCMD-FAILED\n");
  core.store.Lower(RequestKind::Control);
  EXPECT_EQ(protocol.HandleLine(c, "INSTCMD ups load.off").Text, "OK\n");
  ASSERT_TRUE(Control());
  EXPECT_EQ(Control()->ControlCommand, kControlTurnOff);
}

// upscmd -w learns what the unit made of the command from the core's write outcome.
TEST_F(MonitorNetBackendTest, ATrackedCommandEndsWithTheCoresWriteOutcome) {
  Answer(1, test::MainsStatus());
  Answer(3, test::MainsStatus());
  protocol.SetUsers(NetUsers::Parse("[admin]\npassword = pw\ninstcmds = ALL\n"));
  const int c = protocol.OpenClient(QStringLiteral("192.0.2.1"));
  protocol.HandleLine(c, "USERNAME admin");
  protocol.HandleLine(c, "PASSWORD pw");
  protocol.HandleLine(c, "SET TRACKING ON");
  auto command = [&](const QByteArray& line) {
    const QByteArray reply = protocol.HandleLine(c, line).Text;
    EXPECT_TRUE(reply.startsWith("OK TRACKING ")) << reply.constData();
    return "GET TRACKING " + reply.mid(12).trimmed();
  };
  auto state = [&](const QByteArray& ask) { return protocol.HandleLine(c, ask).Text; };
  const QByteArray selfTest = command("INSTCMD ups test.battery.start 30");
  // Another kind of write of the same unit says nothing about the command.
  emit core.WriteEnded({RequestKind::SetRating, 1, WriteResult::Accepted, 0});
  EXPECT_EQ(state(selfTest), "PENDING\n");
  SendAndAnswer();
  emit core.WriteEnded({RequestKind::Control, 1, WriteResult::Accepted, 0});
  EXPECT_EQ(state(selfTest), "SUCCESS\n");
  const QByteArray refused = command("INSTCMD ups3 load.off");
  SendAndAnswer();
  emit core.WriteEnded({RequestKind::Control, 3, WriteResult::Refused, 4});
  EXPECT_EQ(state(refused), "ERR FAILED\n");
  const QByteArray unanswered = command("INSTCMD ups load.off");
  SendAndAnswer();
  emit core.WriteEnded({RequestKind::Control, 1, WriteResult::NoAnswer, 0});
  EXPECT_EQ(state(unanswered), "ERR FAILED\n");
  EXPECT_EQ(state(selfTest), "SUCCESS\n");
}

}  // namespace
}  // namespace tesmo
