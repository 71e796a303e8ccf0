// The shipped scenarios played through the engine in simulated time: what a monitor would
// read on the line at each moment, checked with the simulator's own frame and status
// decoders. These are the situations the monitor's integration tests build on.

#include <gtest/gtest.h>

#include <memory>

#include "sim/sim_engine.h"
#include "sim/sim_frame.h"

namespace tesmo::sim {
namespace {

class ScenarioPlay : public ::testing::Test {
 protected:
  void Load(const char* name) {
    auto parsed = LoadScenarioFile(std::string(TESMO_SOURCE_DIR) + "/data/sim/" + name);
    ASSERT_TRUE(parsed.Value) << parsed.Error;
    engine = std::make_unique<SimEngine>(std::move(*parsed.Value), clock);
  }

  // The one answer to a request without INFO, checked as a frame; nothing when none came.
  std::optional<FrameFields> Ask(int address, int cid2) {
    last = engine->HandleRequest(EncodeFrame(address, cid2, 0, ""));
    if (last.Outputs.empty()) return std::nullopt;
    EXPECT_EQ(last.Outputs.size(), 1u) << last.Note;
    answer = last.Outputs[0].Bytes;
    const FrameCheck check = ParseFrame(answer);
    EXPECT_TRUE(check.Fields) << answer << ": " << check.Problem;
    return check.Fields;
  }

  StatusReport Status(int address) {
    const auto f = Ask(address, 0x80);
    EXPECT_TRUE(f) << last.Note;
    if (!f) return {};
    EXPECT_EQ(f->Address, address);
    EXPECT_EQ(f->Code, 0);
    const auto report = DecodeStatusInfo(f->Info);
    EXPECT_TRUE(report) << answer;
    return report.value_or(StatusReport{});
  }

  // Moves the simulated time to ms since the start.
  void At(std::int64_t ms) {
    ASSERT_GE(ms, clock.Milliseconds());
    clock.Advance(ms - clock.Milliseconds());
  }

  ManualClock clock;
  std::unique_ptr<SimEngine> engine;
  Exchange last;
  std::string answer;
};

TEST_F(ScenarioPlay, MainsFailureRunsDownTheBatteryAndRecovers) {
  Load("mains-failure.scenario");
  struct Step {
    std::int64_t Ms;
    int RunState;
    int Switch1;
    int Alarm2;  // bit 6 mains abnormal, bit 8 battery pre-alarm, bit 10 battery low
    int Capacity;
    int Backup;
  };
  // clang-format off
  const Step steps[] = {
      {0, 3, 0x005C, 0x0000, 100, 42},       // mains, charging
      {19999, 3, 0x005C, 0x0000, 100, 42},
      {20000, 4, 0x0040, 0x0040, 100, 42},   // battery
      {50000, 4, 0x0040, 0x0040, 84, 34},    // a quarter of the 120 s ramps
      {80000, 4, 0x0040, 0x0140, 68, 25},    // pre-alarm
      {110000, 4, 0x0040, 0x0540, 51, 17},   // battery low
      {140000, 3, 0x005C, 0x0000, 35, 8},    // mains again, recharging from where it was
      {440000, 3, 0x005C, 0x0000, 68, 25},
  };
  // clang-format on
  for (const Step& s : steps) {
    At(s.Ms);
    const StatusReport r = Status(1);
    EXPECT_EQ(r.RunState, s.RunState) << s.Ms;
    EXPECT_EQ(r.SwitchWord1, s.Switch1) << s.Ms;
    EXPECT_EQ(r.AlarmWords[1], s.Alarm2) << s.Ms;
    EXPECT_EQ(r.Measurement("BatteryCapacity"), s.Capacity) << s.Ms;
    EXPECT_EQ(r.Measurement("BackupTime"), s.Backup) << s.Ms;
    EXPECT_EQ(r.Measurement("InputVoltage") == 0, s.RunState == 4) << s.Ms;
  }
}

TEST_F(ScenarioPlay, SilentUnitStopsAnsweringAndComesBack) {
  Load("silent-unit.scenario");
  const std::pair<std::int64_t, bool> steps[] = {
      {0, true}, {9999, true}, {10000, false}, {39999, false}, {40000, true}};
  for (const auto& [ms, answers] : steps) {
    At(ms);
    EXPECT_EQ(Ask(3, 0x80).has_value(), answers) << ms << ": " << last.Note;
    EXPECT_EQ(Ask(3, 0x82).has_value(), answers) << ms << ": the scan's probe too";
    EXPECT_TRUE(Ask(1, 0x80)) << ms << ": unit 1 always answers";
  }
}

TEST_F(ScenarioPlay, ColdUnitReportsATemperatureBelowZero) {
  Load("cold-unit.scenario");
  EXPECT_EQ(Status(1).Measurement("Temperature"), -200);
  EXPECT_EQ(answer.substr(kFrameInfoAt + 94, 4), "FF38");
  At(120000);  // a fifth of the way to +3 degC
  EXPECT_EQ(Status(1).Measurement("Temperature"), -100);
  At(600000);
  EXPECT_EQ(Status(1).Measurement("Temperature"), 300);
}

TEST_F(ScenarioPlay, UnitWithoutAClockRefusesOnlyTheClockRequests) {
  Load("no-clock.scenario");
  auto query = Ask(1, 0x4D);
  ASSERT_TRUE(query);
  EXPECT_EQ(query->Code, 4);
  EXPECT_EQ(query->Info, "");
  last = engine->HandleRequest(EncodeFrame(1, 0x4E, 14, "07D903070E051E"));
  ASSERT_EQ(last.Outputs.size(), 1u);
  EXPECT_EQ(last.Outputs[0].Bytes, AnswerFrame(1, 4, ""));
  EXPECT_TRUE(engine->Unit(1)->Clock.Host) << "a refused set-clock changes nothing";
  for (int cid2 : {0x80, 0x82, 0x8A}) {
    const auto f = Ask(1, cid2);
    ASSERT_TRUE(f) << cid2;
    EXPECT_EQ(f->Code, 0) << cid2;
  }
}

TEST_F(ScenarioPlay, UnitAnsweringUnderAnotherAddress) {
  Load("other-address.scenario");
  const auto phantom = Ask(3, 0x80);
  ASSERT_TRUE(phantom);
  EXPECT_EQ(phantom->Address, 2);
  EXPECT_EQ(phantom->Info.size(), kStatusInfoChars);
  EXPECT_EQ(last.Note, "unit 3 status: answer sent as address 2 (fault line 5)");
  EXPECT_FALSE(Ask(2, 0x80)) << "nobody is at address 2";
  EXPECT_EQ(Status(1).RunState, 3);
}

TEST(ScenarioFaults, ShortInfoKeepsTheFrameValid) {
  auto parsed = ParseScenario("unit 1\nfault unit 1 short 60 on status count 1\n", "t.scenario");
  ASSERT_TRUE(parsed.Value) << parsed.Error;
  ManualClock clock;
  SimEngine engine(std::move(*parsed.Value), clock);
  Exchange ex = engine.HandleRequest(EncodeFrame(1, 0x80, 0, ""));
  ASSERT_EQ(ex.Outputs.size(), 1u);
  EXPECT_EQ(ex.Note, "unit 1 status: answer with 60 of 126 INFO characters (fault line 2)");
  const FrameCheck check = ParseFrame(ex.Outputs[0].Bytes);
  ASSERT_TRUE(check.Fields) << check.Problem;
  EXPECT_EQ(check.Fields->Lenid, 60);
  EXPECT_EQ(check.Fields->Info, StatusAnswerInfo(*engine.Unit(1), 0).substr(0, 60));
  ex = engine.HandleRequest(EncodeFrame(1, 0x80, 0, ""));  // count 1: whole again
  EXPECT_EQ(ParseFrame(ex.Outputs.at(0).Bytes).Fields->Info.size(), kStatusInfoChars);
}

}  // namespace
}  // namespace tesmo::sim
