// Record.dat as the whole core writes it while two units answer on the line in turn: each
// unit's record compares with that unit's own previous answer, however the answers of the
// other unit, its silences and its "no connect" answers fall in between.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "events/record_file.h"
#include "link/link_rig.h"
#include "state/status_texts.h"
#include "support/frames.h"

namespace tesmo {
namespace {

using Words = std::array<std::int32_t, 4>;

constexpr int kMains = 3;
constexpr int kBattery = 4;
constexpr int kNoConnect = kRunStateNotConnected;
constexpr Words kQuiet{};
constexpr Words kFanFault{0x0004, 0, 0, 0};    // alarm word 1
constexpr Words kBatteryLow{0, 0x0400, 0, 0};  // alarm word 2 bit 10
constexpr Words kTwoAlarms{0x0004, 0, 0x0001, 0};

// One step: a unit answers its status request with a run state and alarm words, or stays
// silent until the core gives the request up.
struct Step {
  int Unit;
  bool Silent;
  int RunState;
  Words Alarms;
};

Step Answers(int unit, int runState, Words alarms = kQuiet) {
  return {unit, false, runState, alarms};
}
Step Silent(int unit) { return {unit, true, 0, kQuiet}; }

// A record as the test expects it; the number and time are checked apart.
struct Expected {
  int Address;
  std::uint8_t Kind;
  int PreviousRunState;
  int CurrentRunState;
  Words PreviousAlarms;
  Words CurrentAlarms;
};

Expected Changed(int unit, int from, int to, Words before = kQuiet, Words after = kQuiet) {
  return {unit, kRecordKindStatus, from, to, before, after};
}
Expected Established(int unit) { return {unit, kRecordKindCommEstablished, 0, 0, {}, {}}; }
Expected Lost(int unit) { return {unit, kRecordKindCommLost, 0, 0, {}, {}}; }

QString Describe(const EventRecord& r) {
  auto words = [](const Words& w) {
    return QStringLiteral("%1 %2 %3 %4").arg(w[0]).arg(w[1]).arg(w[2]).arg(w[3]);
  };
  return QStringLiteral("#%1 unit %2 kind %3 run %4->%5 alarms %6 -> %7")
      .arg(r.RecordNumber)
      .arg(r.Address)
      .arg(r.Kind)
      .arg(r.PreviousRunState)
      .arg(r.CurrentRunState)
      .arg(words(r.PreviousAlarmWords), words(r.CurrentAlarmWords));
}

// Units 1 to 4 on the fake line, all silent until a step makes one answer; each answers
// every request with its state of the moment, so the core's own poll cycle chooses the
// order in which their answers arrive.
class RecordSequenceTest : public ::testing::Test {
 protected:
  RecordSequenceTest() {
    rig.settings.bNeedDormancy = true;
    for (int a = 1; a <= kMaxUps; ++a) rig.Answering[a] = true;
    rig.Answer = [this](const test::SentFrame& sent) -> std::optional<QByteArray> {
      const Step& unit = units_[sent.Address];
      if (unit.Silent) return std::nullopt;
      if (sent.Cid2 != 0x80) return rig.UsualAnswer(sent);
      ++built_[sent.Address];
      std::string info = FormatHex2(unit.RunState) + "0000" + "0048" + "6028";
      for (std::int32_t word : unit.Alarms) info += FormatHex4(word);
      info += std::string(96, '0');
      return QByteArray::fromStdString(test::AnswerFrame(sent.Address, info));
    };
    for (Step& unit : units_) unit.Silent = true;
    rig.Start();
  }

  // The unit takes its new state; the step ends when the core has taken in its first status
  // answer in that state, or, for a silence, when the core has given a request to it up.
  void Play(const Step& step) {
    const int a = step.Unit;
    const int inFlight = built_[a] - rig.screen.StatusTaken[a];
    const int taken = rig.screen.StatusTaken[a];
    const qsizetype calls = rig.ports.Calls.size();
    units_[a] = step;
    const QString givenUp = QStringLiteral("led %1 off").arg(a);
    const bool done = rig.RunUntil(
        [&] {
          if (step.Silent) return rig.ports.Calls.indexOf(givenUp, calls) >= 0;
          return rig.screen.StatusTaken[a] > taken + inFlight;
        },
        180000);
    ASSERT_TRUE(done) << "unit " << a << (step.Silent ? " never given up" : " never taken in");
  }

  // The records written since the last call.
  std::vector<EventRecord> NewRecords() {
    std::vector<EventRecord> out;
    RecordFileReader reader(rig.monitor.Records().FilePath());
    if (!reader.Open()) return out;
    EXPECT_TRUE(reader.SeekRecord(seen_));
    EventRecord r;
    while (reader.Next(r)) out.push_back(r);
    seen_ += static_cast<std::int64_t>(out.size());
    return out;
  }

  test::LinkRig rig;

 private:
  PerUps<Step> units_{};
  PerUps<int> built_{};
  std::int64_t seen_ = 0;
};

TEST_F(RecordSequenceTest, EachUnitsRecordsFollowItsOwnAnswers) {
  struct Row {
    const char* Name;
    Step Does;
    std::vector<Expected> Records;
  };
  const Row rows[] = {
      {"1 first answer, on mains",
       Answers(1, kMains),
       {Established(1), Changed(1, kRunStateUnknown, kMains)}},
      {"3 first answer, an alarm raised",
       Answers(3, kMains, kFanFault),
       {Established(3), Changed(3, kRunStateUnknown, kMains, kQuiet, kFanFault)}},
      {"1 to battery", Answers(1, kBattery), {Changed(1, kMains, kBattery)}},
      {"3 unchanged", Answers(3, kMains, kFanFault), {}},
      {"3 a second alarm",
       Answers(3, kMains, kTwoAlarms),
       {Changed(3, kMains, kMains, kFanFault, kTwoAlarms)}},
      {"1 battery low",
       Answers(1, kBattery, kBatteryLow),
       {Changed(1, kBattery, kBattery, kQuiet, kBatteryLow)}},
      {"3 alarms cleared", Answers(3, kMains), {Changed(3, kMains, kMains, kTwoAlarms, kQuiet)}},
      {"1 unchanged", Answers(1, kBattery, kBatteryLow), {}},
      {"3 contact lost", Silent(3), {Lost(3)}},
      {"1 back on mains", Answers(1, kMains), {Changed(1, kBattery, kMains, kBatteryLow, kQuiet)}},
      {"3 silent again: no second loss", Silent(3), {}},
      {"3 back, on battery", Answers(3, kBattery), {Established(3), Changed(3, kMains, kBattery)}},
      {"1 answers no connect", Answers(1, kNoConnect), {Lost(1), Changed(1, kMains, kNoConnect)}},
      {"3 unchanged", Answers(3, kBattery), {}},
      {"1 back on mains", Answers(1, kMains), {Established(1), Changed(1, kNoConnect, kMains)}},
      {"3 back on mains", Answers(3, kMains), {Changed(3, kBattery, kMains)}},
  };
  std::int32_t number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const QDateTime before = rig.clock.Now();
    Play(row.Does);
    const std::vector<EventRecord> got = NewRecords();
    QString text;
    for (const EventRecord& r : got) text += Describe(r) + QLatin1Char('\n');
    const std::string listing = text.toStdString();
    ASSERT_EQ(got.size(), row.Records.size()) << listing;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const EventRecord& r = got[i];
      const Expected& e = row.Records[i];
      EXPECT_EQ(r.RecordNumber, ++number) << listing;
      EXPECT_EQ(r.Address, e.Address) << listing;
      EXPECT_EQ(r.Kind, e.Kind) << listing;
      EXPECT_EQ(r.PreviousRunState, e.PreviousRunState) << listing;
      EXPECT_EQ(r.CurrentRunState, e.CurrentRunState) << listing;
      EXPECT_EQ(r.PreviousAlarmWords, e.PreviousAlarms) << listing;
      EXPECT_EQ(r.CurrentAlarmWords, e.CurrentAlarms) << listing;
      const QDateTime at = FromOleDate(r.EventTime);
      EXPECT_TRUE(at >= before && at <= rig.clock.Now()) << at.toString().toStdString();
    }
  }
}

}  // namespace
}  // namespace tesmo
