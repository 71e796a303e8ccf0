/*
 * Checks the shipped demo file. The build must copy it beside the executable, and every status or
 * parallel line must decode to plausible values. The sequence must cover each run state, both
 * units, and an ordered mains-failure and fault story. Played through the monitor, it must leave
 * matching event lines tagged (Demo). IsDemoParallelLine tells parallel lines from status lines
 * throughout.
 */
#include <gtest/gtest.h>

#include <set>

#include <QFile>
#include <QTextStream>

#include "demo_test_support.h"
#include "monitor_fixture.h"
#include "state/status_texts.h"
#include "ui/demo_player.h"

namespace tesmo {
namespace {

// An unreadable file yields an empty list, so a missing file fails the size assertion instead of
// crashing.
QStringList ReadLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QStringList lines;
  QTextStream in(&file);
  while (!in.atEnd()) lines << in.readLine();
  return lines;
}

const QString kShipped = QStringLiteral(TESMO_SOURCE_DIR "/data/Demo.txt");

// Frequencies are in tenths of a hertz: either 0 or 45.0 to 65.0 Hz, so 500 means 50.0 Hz.
bool Frequency(std::int32_t tenths) { return tenths == 0 || (tenths >= 450 && tenths <= 650); }

TEST(DemoData, TheBuildPutsTheShippedFileBesideTheExecutable) {
  const QStringList shipped = ReadLines(kShipped);
  ASSERT_EQ(shipped.size(), kDemoLineCount);
  EXPECT_EQ(ReadLines(QStringLiteral(TESMO_BINARY_DIR "/Demo.txt")), shipped);
}

TEST(DemoData, EveryLineDecodesToSaneValues) {
  const QStringList lines = ReadLines(kShipped);
  ASSERT_EQ(lines.size(), kDemoLineCount);
  int parallelLines = 0;
  for (int i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "line " << i << ": " << lines[i].toStdString());
    const QString& line = lines[i];
    if (IsDemoParallelLine(line)) {
      ++parallelLines;
      ASSERT_GE(line.size(), 35);  // every field is there
      if (i > 0) {
        // A parallel line never directly follows another parallel line.
        EXPECT_FALSE(IsDemoParallelLine(lines[i - 1]));  // between status lines
      }
      // A fresh store for each line keeps values from earlier lines out of the check.
      UpsStateStore store;
      DecodeDemoParallelLine(store, line);
      const TParallelInfo& p = store.ParallelInfo;
      EXPECT_TRUE(p.BypassV == 0 || (p.BypassV >= 2000 && p.BypassV <= 2500)) << p.BypassV;
      EXPECT_TRUE(Frequency(p.BypassFreq)) << p.BypassFreq;
      // Bypass voltage and bypass frequency are either both zero or both non-zero.
      EXPECT_EQ(p.BypassV == 0, p.BypassFreq == 0);
      EXPECT_LE(p.OutAllActPower, p.OutAllAppPower);
      EXPECT_LE(p.OutAllAppPower, 20000);  // two units of a few kVA each
      EXPECT_LE(p.WorkUpsNums, 2);
      EXPECT_LE(p.InvUpsNums, p.WorkUpsNums);
      EXPECT_TRUE(p.MainUpsID == 1 || p.MainUpsID == 2) << int(p.MainUpsID);
      continue;
    }
    ASSERT_GE(line.size(), 131);  // every field up to the bypass transfer count
    const DemoStatusLine demo = ParseDemoStatusLine(line);
    const TStatusRecord& r = demo.Record;
    EXPECT_TRUE(demo.Address == 1 || demo.Address == 2) << demo.Address;
    EXPECT_GE(r.RunState, 1);
    EXPECT_LE(r.RunState, 10);
    for (std::int32_t v : {r.InputVoltage, r.OutputVoltage, r.InverterVoltage})
      EXPECT_TRUE(v == 0 || (v >= 1500 && v <= 2760)) << v;  // tenths of a volt
    for (std::int32_t f : {r.InputFrequency, r.OutputFrequency, r.InverterFrequency})
      EXPECT_TRUE(Frequency(f)) << f;
    for (std::int32_t a : {r.InputCurrent, r.OutputCurrent, r.PositiveBatteryCurrent})
      EXPECT_LE(a, 600);  // tenths of an ampere; the dials end at 60 A
    EXPECT_LE(r.InputPowerFactor, 100);
    EXPECT_LE(r.OutputPowerFactor, 100);
    EXPECT_LE(r.LoadPercent, 150);
    EXPECT_LE(r.ActivePower, r.ApparentPower);
    EXPECT_LE(r.ApparentPower, 10000);
    EXPECT_GE(r.Temperature, 10);  // whole degrees
    EXPECT_LE(r.Temperature, 100);
    EXPECT_LE(r.BatteryCapacity, 100);
    EXPECT_LE(r.BackupTime, 120);
    EXPECT_LE(r.PositiveBusVoltage, 450);  // whole volts
    EXPECT_LE(r.PositiveBatteryVoltage, 300);
    // A unit without output shows no output values.
    if (r.OutputVoltage == 0) {
      EXPECT_EQ(r.LoadPercent, 0);
    }
  }
  // At least four parallel lines must be spread through the file.
  EXPECT_GE(parallelLines, 4);
}

TEST(DemoData, TheStoryHasEveryRunStateBothUnitsAndItsChapters) {
  const QStringList lines = ReadLines(kShipped);
  ASSERT_EQ(lines.size(), kDemoLineCount);
  std::set<int> runStates, addresses;
  int mainsFailure = -1, preAlarm = -1, mainsBack = -1, fault = -1, faultCleared = -1;
  int faultUnit = 0;
  for (int i = 0; i < lines.size(); ++i) {
    if (IsDemoParallelLine(lines[i])) continue;
    const DemoStatusLine demo = ParseDemoStatusLine(lines[i]);
    const TStatusRecord& r = demo.Record;
    runStates.insert(r.RunState);
    addresses.insert(demo.Address);
    // 0x00C0 is bits 7 and 6 of alarm word 2, and both must be set.
    const bool mainsAbnormal = (r.AlarmWord2 & 0x00C0) == 0x00C0;  // voltage and frequency
    if (mainsFailure < 0 && r.RunState == 4 && mainsAbnormal) mainsFailure = i;
    // The pre-warning (bit 8, 0x0100) counts only after the mains failure has been found and while
    // still in run state 4.
    if (mainsFailure >= 0 && preAlarm < 0 && r.RunState == 4 && (r.AlarmWord2 & 0x0100))
      preAlarm = i;
    // Mains is back when the run state is 3 and alarm word 2 is clear, after the pre-warning.
    if (preAlarm >= 0 && mainsBack < 0 && r.RunState == 3 && r.AlarmWord2 == 0) mainsBack = i;
    // The fault needs run state 10 plus a bit in alarm word 1, 3 or 4. Its unit is kept so that
    // the clearance is looked for on that same unit.
    if (fault < 0 && r.RunState == 10 && (r.AlarmWord1 | r.AlarmWord3 | r.AlarmWord4)) {
      fault = i;
      faultUnit = demo.Address;
    }
    // The fault is cleared only when that unit leaves run state 10 with all four alarm words zero.
    if (fault >= 0 && faultCleared < 0 && demo.Address == faultUnit && r.RunState != 10 &&
        (r.AlarmWord1 | r.AlarmWord2 | r.AlarmWord3 | r.AlarmWord4) == 0)
      faultCleared = i;
  }
  // The run states seen must be exactly 1 to 10, so no line carries 11 or any other code.
  EXPECT_EQ(runStates, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(addresses, (std::set<int>{1, 2}));
  EXPECT_GE(mainsFailure, 0);
  EXPECT_GT(preAlarm, mainsFailure);
  EXPECT_GT(mainsBack, preAlarm);
  EXPECT_GE(fault, 0);
  EXPECT_GT(faultCleared, fault);
}

TEST(DemoData, PlayedThroughTheMonitorItTellsTheStoryInTheEventList) {
  test::MonitorFixture monitor;
  // The shipped file is copied into the fixture's folder as Demo.txt before the demo starts.
  QFile::copy(kShipped, monitor.Dir().filePath(QStringLiteral("Demo.txt")));
  test::MessageCatcher messages;
  DemoPlayer& demo = monitor.App->Demo();
  demo.StartDemo();
  for (int i = 0; i < kDemoLineCount; ++i) {
    // The clock moves 2000 ms before each tick, and there are as many ticks as the file has lines.
    monitor.Clock.Advance(2000);
    demo.DemoTick();
  }
  demo.CancelDemo();
  // Playing the whole file must not raise any message.
  EXPECT_TRUE(messages.Texts.isEmpty());

  const QStringList& events = monitor.App->events.EventLines;
  // has is true when any event line contains the text as a substring.
  const auto has = [&events](const QString& text) { return !events.filter(text).isEmpty(); };
  for (int state = 1; state <= 10; ++state)
    EXPECT_TRUE(has(RunStateText(state, false) + QStringLiteral("(Demo)"))) << state;
  for (const char* text :
       {"UPS 1   ", "UPS 2   ", "Mains voltage abnormal(Demo)", "Mains frequency abnormal(Demo)",
        "Battery under voltage pre-warning(Demo)",
        "Battery under voltage pre-warning warning has been cleared(Demo)", "Overload(Demo)",
        "Inverter fault(Demo)", "Inverter fault warning has been cleared(Demo)"})
    EXPECT_TRUE(has(QString::fromLatin1(text))) << text;
  // Every event line, including the unit lines, must carry the (Demo) tag.
  for (const QString& line : events)
    EXPECT_TRUE(line.endsWith(QStringLiteral("(Demo)"))) << line.toStdString();
}

}  // namespace
}  // namespace tesmo
