/*
 * Drives StatusDecoder and EventDetector together and checks the event lines shown, the LEDs, and
 * the records written to Record.dat. Answer builds one status answer frame for a UPS, decodes it,
 * runs detection and advances the test clock, so each answer is stamped later than the one before.
 * After each step the tests read the record file back through RecordFileReader and compare event
 * lines without their fixed-width prefix. Later tests break the record file through
 * UnsyncedRecordFile's FailWith or through the file system. They then check the notice shown for
 * each failure and the loss count reported when writing resumes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "codec/frame_codec.h"
#include "event_fakes.h"
#include "events/alarm_changes.h"
#include "events/event_detector.h"
#include "events/event_texts.h"
#include "events/record_file.h"
#include "state/status_decoder.h"
#include "state/status_texts.h"
#include "support/fakes.h"
#include "support/frames.h"

namespace tesmo {
namespace {

using Words = std::array<std::int32_t, 4>;

// The prefix expected for UPS 1 at the test clock's starting time, as FirstAnswerAfterStart checks
// against the first line.
const QString kPrefix1 = QStringLiteral("2024-03-05 12:00:00   UPS 1   ");

TEST(DiffAlarmWord, FindsChangedBitsFromHighToLow) {
  struct Case {
    std::int32_t Previous, Current;
    std::vector<AlarmChange> Expected;
  };
  // Changes come as (bit, new value) pairs, highest bit first. For example, 0x0240 to 0 clears
  // bits 9 and 6, giving {9,0},{6,0}, and 0x00F0 to 0x0F00 sets bits 11..8 and clears bits 7..4.
  const Case cases[] = {
      {0x0000, 0x0000, {}},
      {0x0040, 0x0040, {}},
      {0x0000, 0x8001, {{15, 1}, {0, 1}}},
      {0x0240, 0x0000, {{9, 0}, {6, 0}}},
      {0x00F0, 0x0F00, {{11, 1}, {10, 1}, {9, 1}, {8, 1}, {7, 0}, {6, 0}, {5, 0}, {4, 0}}},
      // Only the 16 bits of the word count.
      {0x10000, 0x00000, {}},
  };
  for (const Case& c : cases) {
    const AlarmChangeList list = DiffAlarmWord(c.Previous, c.Current);
    EXPECT_EQ(std::vector<AlarmChange>(list.begin(), list.end()), c.Expected)
        << std::hex << c.Previous << " -> " << c.Current;
  }
  // Clearing all 16 bits yields 16 entries, bits 15 down to 0.
  const AlarmChangeList all = DiffAlarmWord(0xFFFF, 0);
  ASSERT_EQ(all.Count, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(all.Entries[static_cast<std::size_t>(i)].Bit, 15 - i);
}

// Nineteen characters of date and time, three spaces, "UPS n" and three more spaces make 30. A
// two-digit address adds one character, which EventLinePrefixLength works out from the line
// itself.
TEST(EventLinePrefix, ThirtyCharactersForOneDigitAddresses) {
  const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9));
  EXPECT_EQ(EventLinePrefix(t, 2), QStringLiteral("2024-03-05 14:07:09   UPS 2   "));
  EXPECT_EQ(EventLinePrefix(t, 9).size(), kEventPrefixLength);
  const QString longer = EventLinePrefix(t, 12) + QStringLiteral("Mains Status");
  EXPECT_EQ(EventLinePrefixLength(longer), kEventPrefixLength + 1);
  EXPECT_EQ(EventLinePrefixLength(EventLinePrefix(t, 3) + QStringLiteral("x")), kEventPrefixLength);
}

// The decoder and event detection together, as the poll cycle and the display run them.
class EventDetectionTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  Settings settings;
  UpsStateStore store;
  test::FakeClock clock;
  test::RecordingTrace trace;
  test::RecordingPorts ports;
  test::FakeEventListView view;
  test::FakeMachineTypes machineTypes;
  EventState state;
  // A nonzero FailWith makes this record file's writes fail with that errno, as the failure tests
  // use.
  test::UnsyncedRecordFile records{settings};
  // Members are built in declaration order, so state, store and the helpers exist before detector,
  // and detector exists before decoder, which reports to it.
  EventDetector detector{state, store, settings, clock, records, view, machineTypes};
  StatusDecoder decoder{store, clock, trace, detector, ports, ports};

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Each test records into its own temporary directory.
    settings.LogDirectory = dir.filePath(QStringLiteral("Record"));
  }

  // One status answer of a UPS through decoding and detection.
  void Answer(int address, int runState, const Words& words = {}) {
    // The answer body is the run state in two hex digits, then three fixed four-digit fields, then
    // the four alarm words in four hex digits each, then 96 zeros of padding.
    std::string info = FormatHex2(runState) + "0000" + "0048" + "6028";
    for (std::int32_t w : words) info += FormatHex4(w);
    info += std::string(96, '0');
    // Detection takes the answering address from store.ResponseAddress, as
    // AnswerFromAnUnknownAddressIsIgnored shows, so it is set to match the frame.
    store.ResponseAddress = static_cast<std::uint8_t>(address);
    decoder.DecodeStatusResponse(test::AnswerFrame(address, info));
    detector.DetectStatusEvents();
    // Advancing the clock after detection gives the next answer a later time stamp.
    clock.Advance(1000);
  }

  std::vector<EventRecord> Records() {
    std::vector<EventRecord> all;
    // Reads the whole file from the start each time; a file that cannot be opened gives an empty
    // list.
    RecordFileReader reader(records.FilePath());
    EventRecord r;
    if (reader.Open())
      while (reader.Next(r)) all.push_back(r);
    return all;
  }

  // The event texts of the lines after the prefix.
  QStringList Texts() const {
    QStringList t;
    // Every test uses one-digit addresses, so the prefix is exactly kEventPrefixLength long.
    for (const QString& line : state.EventLines) t << line.mid(kEventPrefixLength);
    return t;
  }
};

// One answer gives three lines but only two records. Communication established has its own record,
// while the run-state line and the alarm line share one status record. The alarm lights the LED of
// UPS 1 only.
TEST_F(EventDetectionTest, FirstAnswerAfterStart) {
  Answer(1, 3, {0, 0x0040, 0, 0});

  EXPECT_EQ(Texts(), QStringList({QStringLiteral("Communication is established"),
                                  QStringLiteral("Mains Status"),
                                  QStringLiteral("Mains voltage abnormal")}));
  EXPECT_EQ(state.EventLines.first(), kPrefix1 + QStringLiteral("Communication is established"));
  EXPECT_EQ(view.Lines, state.EventLines);
  EXPECT_TRUE(view.LedLit(1));
  EXPECT_FALSE(view.LedLit(2));

  const std::vector<EventRecord> r = Records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].Kind, kRecordKindCommEstablished);
  EXPECT_EQ(r[0].RecordNumber, 1);
  EXPECT_EQ(r[1].Kind, kRecordKindStatus);
  EXPECT_EQ(r[1].RecordNumber, 2);
  EXPECT_EQ(r[1].Address, 1);
  EXPECT_EQ(r[1].PreviousRunState, 255);
  EXPECT_EQ(r[1].PreviousAlarmWords, (Words{0, 0, 0, 0}));
  EXPECT_EQ(r[1].CurrentRunState, 3);
  EXPECT_EQ(r[1].CurrentAlarmWords, (Words{0, 0x0040, 0, 0}));
}

TEST_F(EventDetectionTest, RepeatedAnswerAddsNothing) {
  Answer(1, 3, {0, 0x0040, 0, 0});
  const QStringList before = state.EventLines;
  Answer(1, 3, {0, 0x0040, 0, 0});
  EXPECT_EQ(state.EventLines, before);
  EXPECT_EQ(Records().size(), 2u);
}

TEST_F(EventDetectionTest, ClearedAlarmInBothLanguages) {
  const std::pair<bool, QString> cases[] = {
      {false, QStringLiteral("Mains voltage abnormal warning has been cleared")},
      {true, QString::fromUtf8("市电电压异常告警已清除")},
  };
  // Language true selects the Chinese texts. Each pass raises the alarm again first, since the
  // previous pass ended with it cleared, and the clearing writes exactly one record.
  for (const auto& [chinese, expected] : cases) {
    settings.Language = chinese;
    Answer(1, 3, {0, 0x0040, 0, 0});
    const std::size_t recordsBefore = Records().size();
    Answer(1, 3, {0, 0, 0, 0});
    EXPECT_EQ(Texts().last(), expected);
    ASSERT_EQ(Records().size(), recordsBefore + 1);
    EXPECT_EQ(Records().back().PreviousAlarmWords[1], 0x0040);
    EXPECT_EQ(Records().back().CurrentAlarmWords[1], 0);
  }
}

// Word 2 bits 4..9: six alarms with text.
constexpr Words kSixAlarms{0, 0x03F0, 0, 0};

// Six changed bits make a burst. The first two such answers are held and counted in BurstCount,
// with no line, no record and no LED. The third identical answer is accepted and reported.
TEST_F(EventDetectionTest, BurstHeldTwiceThenForced) {
  Answer(1, 3);
  const int linesBefore = static_cast<int>(state.EventLines.size());
  const std::size_t recordsBefore = Records().size();

  for (int held = 1; held <= 2; ++held) {
    Answer(1, 3, kSixAlarms);
    EXPECT_TRUE(state.AlarmBurstHeld[1]) << held;
    EXPECT_EQ(state.BurstCount[1], held);
    EXPECT_EQ(state.EventLines.size(), linesBefore) << held;
    EXPECT_EQ(Records().size(), recordsBefore) << held;
    EXPECT_FALSE(view.LedLit(1));
  }

  Answer(1, 3, kSixAlarms);
  EXPECT_FALSE(state.AlarmBurstHeld[1]);
  EXPECT_EQ(state.BurstCount[1], 0);
  EXPECT_FALSE(state.ForcedRecord);
  // The six lines run from bit 9 down to bit 4.
  EXPECT_EQ(Texts().mid(linesBefore),
            QStringList({QStringLiteral("Battery over voltage"),
                         QStringLiteral("Battery under voltage pre-warning"),
                         QStringLiteral("Mains frequency abnormal"),
                         QStringLiteral("Mains voltage abnormal"),
                         QStringLiteral("Output short circuit"), QStringLiteral("Battery fault")}));
  EXPECT_TRUE(view.LedLit(1));
  // Previous and current words are equal now; only the forced record is written, with the
  // words from before the burst as its previous values.
  const std::vector<EventRecord> r = Records();
  ASSERT_EQ(r.size(), recordsBefore + 1);
  EXPECT_EQ(r.back().PreviousAlarmWords, (Words{0, 0, 0, 0}));
  EXPECT_EQ(r.back().PreviousRunState, 3);
  EXPECT_EQ(r.back().CurrentAlarmWords, kSixAlarms);
}

// Going back to the words from before the burst releases the hold with no lines and no LED. One
// record is still written, with the held words as its previous values.
TEST_F(EventDetectionTest, BurstThenBackToTheOldWords) {
  Answer(1, 3);
  const int linesBefore = static_cast<int>(state.EventLines.size());
  const std::size_t recordsBefore = Records().size();

  Answer(1, 3, kSixAlarms);
  EXPECT_TRUE(state.AlarmBurstHeld[1]);
  Answer(1, 3);
  EXPECT_FALSE(state.AlarmBurstHeld[1]);
  EXPECT_EQ(state.BurstCount[1], 0);
  EXPECT_EQ(state.EventLines.size(), linesBefore);
  EXPECT_FALSE(view.LedLit(1));
  // The held answer's words are the previous ones of the record.
  const std::vector<EventRecord> r = Records();
  ASSERT_EQ(r.size(), recordsBefore + 1);
  EXPECT_EQ(r.back().PreviousAlarmWords, kSixAlarms);
  EXPECT_EQ(r.back().CurrentAlarmWords, (Words{0, 0, 0, 0}));
}

// The held answer is never reported. The next answer's lines are diffed against the words from
// before the burst, while its record takes the held words as its previous values.
TEST_F(EventDetectionTest, BurstEndingEarlyReportsAgainstTheSnapshot) {
  Answer(1, 3);
  const int linesBefore = static_cast<int>(state.EventLines.size());
  Answer(1, 3, kSixAlarms);
  // Back to one alarm of the six: one change against the words from before the burst.
  Answer(1, 3, {0, 0x0040, 0, 0});
  EXPECT_EQ(Texts().mid(linesBefore), QStringList({QStringLiteral("Mains voltage abnormal")}));
  EXPECT_EQ(Records().back().PreviousAlarmWords, kSixAlarms);
}

// 0x01F0 sets bits 4..8, which is five changes and not yet a burst, so all five lines and one
// record come at once.
TEST_F(EventDetectionTest, ExactlyFiveBitsAreReportedAtOnce) {
  Answer(1, 3);
  const int linesBefore = static_cast<int>(state.EventLines.size());
  const std::size_t recordsBefore = Records().size();
  Answer(1, 3, {0, 0x01F0, 0, 0});
  EXPECT_FALSE(state.AlarmBurstHeld[1]);
  EXPECT_EQ(state.EventLines.size(), linesBefore + 5);
  EXPECT_EQ(Records().size(), recordsBefore + 1);
}

TEST_F(EventDetectionTest, BitsWithoutTextCountButAddNoLine) {
  Answer(1, 3);
  const int linesBefore = static_cast<int>(state.EventLines.size());
  const std::size_t recordsBefore = Records().size();
  // Word 4 bits 0..5 have no text: six changes make a burst.
  Answer(1, 3, {0, 0, 0, 0x003F});
  EXPECT_TRUE(state.AlarmBurstHeld[1]);
  Answer(1, 3, {0, 0, 0, 0x0001});  // one change against the snapshot
  EXPECT_EQ(state.EventLines.size(), linesBefore);
  // A bit without text still lights the LED and is recorded.
  EXPECT_TRUE(view.LedLit(1));
  EXPECT_EQ(Records().size(), recordsBefore + 1);
}

// Run state 11 makes the decoder report lost communication. The alarm words in that answer are
// recorded, but they are neither shown nor lit.
TEST_F(EventDetectionTest, NotConnectedWithChangedWords) {
  Answer(1, 3);
  const int linesBefore = static_cast<int>(state.EventLines.size());
  const std::size_t recordsBefore = Records().size();
  Answer(1, 11, {0, 0x0040, 0, 0});
  // Only the communication-lost line of the decoder; no alarm line, no LED.
  EXPECT_EQ(Texts().mid(linesBefore), QStringList({QStringLiteral("Communication is Lost")}));
  EXPECT_FALSE(view.LedLit(1));
  const std::vector<EventRecord> r = Records();
  ASSERT_EQ(r.size(), recordsBefore + 2);
  EXPECT_EQ(r[recordsBefore].Kind, kRecordKindCommLost);
  EXPECT_EQ(r.back().Kind, kRecordKindStatus);
  EXPECT_EQ(r.back().CurrentRunState, 11);
  EXPECT_EQ(r.back().CurrentAlarmWords[1], 0x0040);

  // Still not connected, nothing changed: no record.
  Answer(1, 11, {0, 0x0040, 0, 0});
  EXPECT_EQ(Records().size(), recordsBefore + 2);
}

// Words are scanned in order, so word 1 bit 0 comes before word 2, and within word 2 bit 9 comes
// before bit 6.
TEST_F(EventDetectionTest, ChangesInWordOrderAndHighBitFirst) {
  Answer(1, 3);
  const int linesBefore = static_cast<int>(state.EventLines.size());
  Answer(1, 3, {0x0001, 0x0240, 0, 0});
  EXPECT_EQ(Texts().mid(linesBefore),
            QStringList({QStringLiteral("Soft start fault"), QStringLiteral("Battery over voltage"),
                         QStringLiteral("Mains voltage abnormal")}));
}

// Alternating answers from UPS 1 and UPS 2 with different words add nothing, because each address
// is compared only with its own last answer.
TEST_F(EventDetectionTest, EachUpsComparesWithItsOwnPreviousAnswer) {
  Answer(1, 3, {0, 0x0040, 0, 0});
  Answer(2, 4);
  const int linesBefore = static_cast<int>(state.EventLines.size());
  Answer(1, 3, {0, 0x0040, 0, 0});
  Answer(2, 4);
  EXPECT_EQ(state.EventLines.size(), linesBefore);
}

// Address 7 is put straight into the store without decoding; detection writes neither a line nor a
// record for it.
TEST_F(EventDetectionTest, AnswerFromAnUnknownAddressIsIgnored) {
  store.ResponseAddress = 7;
  store.StatusRecord.RunState = 3;
  store.StatusRecord.AlarmWord2 = 0x0040;
  detector.DetectStatusEvents();
  EXPECT_TRUE(state.EventLines.isEmpty());
  EXPECT_EQ(Records().size(), 0u);
}

TEST_F(EventDetectionTest, LanguageSwitchRewritesEveryLine) {
  Answer(1, 3, {0, 0x0040, 0, 0});  // established, Mains Status, alarm raised
  Answer(1, 3);                     // alarm cleared
  const QDateTime demoTime(QDate(2024, 3, 6), QTime(8, 30, 0));
  const QString demoPrefix = EventLinePrefix(demoTime, 2);
  // Demo lines are added by hand. AddEventLine shows the text and RegisterEventLine stores an
  // entry, so RerenderEventLines can rebuild the line later.
  detector.AddEventLine(demoPrefix + RunStateText(4, false) + DemoSuffix());
  detector.RegisterEventLine(kEntryRunState, 4, false, true);
  // Emptied so only the demo diffs placed at index 2 are reported.
  state.AlarmChanges = {};
  state.AlarmChanges[2] = DiffAlarmWord(0x0000, 0x8000);
  detector.ReportDemoAlarmChanges(2, demoTime);
  state.AlarmChanges[2] = DiffAlarmWord(0x8000, 0x0000);
  detector.ReportDemoAlarmChanges(2, demoTime);
  Answer(1, 11);  // communication lost

  const QStringList english = {
      QStringLiteral("Communication is established"),
      QStringLiteral("Mains Status"),
      QStringLiteral("Mains voltage abnormal"),
      QStringLiteral("Mains voltage abnormal warning has been cleared"),
      QStringLiteral("Battery Status(Demo)"),
      QStringLiteral("Inverter fault(Demo)"),
      QStringLiteral("Inverter fault warning has been cleared(Demo)"),
      QStringLiteral("Communication is Lost"),
  };
  EXPECT_EQ(Texts(), english);
  // The demo lines light no LED.
  EXPECT_FALSE(view.LedLit(2));
  // Saved to check that rerendering changes only the text after each prefix, including the demo
  // line's own earlier time.
  QStringList prefixes;
  for (const QString& line : state.EventLines) prefixes << line.left(kEventPrefixLength);

  settings.Language = true;
  detector.RerenderEventLines();
  EXPECT_EQ(Texts(),
            QStringList(
                {QString::fromUtf8("通讯建立"), QString::fromUtf8("市电状态"),
                 QString::fromUtf8("市电电压异常"), QString::fromUtf8("市电电压异常告警已清除"),
                 QString::fromUtf8("电池状态(Demo)"), QString::fromUtf8("逆变器故障(Demo)"),
                 QString::fromUtf8("逆变器故障告警已清除(Demo)"), QString::fromUtf8("通讯中断")}));
  for (int i = 0; i < state.EventLines.size(); ++i)
    EXPECT_EQ(state.EventLines[i].left(kEventPrefixLength), prefixes[i]) << i;
  EXPECT_EQ(state.EventLines[4].left(kEventPrefixLength), demoPrefix);
  EXPECT_EQ(view.Lines, state.EventLines);

  // Switching back restores the English texts exactly.
  settings.Language = false;
  detector.RerenderEventLines();
  EXPECT_EQ(Texts(), english);
}

// Lines and registry entries are capped at kEventLineCapacity, and the oldest is dropped first.
// Records are never dropped, so the file ends with capacity + 1 of them.
TEST_F(EventDetectionTest, TheEventListKeepsItsLastThousandLines) {
  // Alternating communication events: line i says established for even i.
  for (int i = 0; i < kEventLineCapacity; ++i) {
    if (i % 2 == 0)
      detector.CommunicationEstablished(1 + i % 4);
    else
      detector.CommunicationLost(1 + i % 4);
  }
  ASSERT_EQ(state.EventLines.size(), kEventLineCapacity);
  const QString second = state.EventLines[1];

  detector.CommunicationEstablished(4);  // the 1001st line
  EXPECT_EQ(state.EventLines.size(), kEventLineCapacity);
  EXPECT_EQ(state.Registry.Size(), kEventLineCapacity);
  EXPECT_EQ(state.EventLines.first(), second);
  EXPECT_EQ(view.Lines, state.EventLines);
  EXPECT_EQ(state.Registry.Entry(0), (EventLineEntry{kEntryCommunication, 0, 0, 0}));
  EXPECT_EQ(state.Registry.Entry(kEventLineCapacity - 1),
            (EventLineEntry{kEntryCommunication, 1, 0, 0}));

  settings.Language = true;
  detector.RerenderEventLines();
  // Index i now holds the old line i + 1, so even indexes are lost events.
  for (int i = 0; i < kEventLineCapacity; ++i) {
    const QString expected = QString::fromUtf8(i % 2 == 0 ? "通讯中断" : "通讯建立");
    ASSERT_EQ(state.EventLines[i].mid(kEventPrefixLength), expected) << i;
  }
  EXPECT_EQ(Records().size(), static_cast<std::size_t>(kEventLineCapacity + 1));
}

TEST_F(EventDetectionTest, UnwritableRecordFileIsToldOnce) {
  // The record directory would have to be created inside a plain file.
  QFile blocker(dir.filePath(QStringLiteral("plain")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  settings.LogDirectory = dir.filePath(QStringLiteral("plain/Record"));

  Answer(1, 3, {0, 0x0040, 0, 0});
  Answer(1, 3);
  // Both answers fail to record, yet the notice is shown only once.
  EXPECT_EQ(view.StatusMessages.size(), 1);
  EXPECT_TRUE(view.StatusMessages.first().contains(QStringLiteral("plain/Record")))
      << view.StatusMessages.first().toStdString();
  // The notice follows the line of the event whose record failed; monitoring went on.
  EXPECT_EQ(
      Texts(),
      QStringList({QStringLiteral("Communication is established"), view.StatusMessages.first(),
                   QStringLiteral("Mains Status"), QStringLiteral("Mains voltage abnormal"),
                   QStringLiteral("Mains voltage abnormal warning has been cleared")}));

  // The notice is rerendered too and keeps its path.
  settings.Language = true;
  detector.RerenderEventLines();
  EXPECT_TRUE(Texts()[1].startsWith(QString::fromUtf8("无法写入记录文件")));
  EXPECT_TRUE(Texts()[1].contains(QStringLiteral("plain/Record")));
}

TEST_F(EventDetectionTest, RecordFileThatIsADirectoryIsToldWithItsReason) {
  // A directory named Record.dat makes the write fail. The notice naming the file follows the
  // established line, giving two lines in all.
  ASSERT_TRUE(QDir().mkpath(QDir(settings.LogDirectory).filePath(QStringLiteral("Record.dat"))));
  detector.CommunicationEstablished(2);
  ASSERT_EQ(view.StatusMessages.size(), 1);
  EXPECT_TRUE(view.StatusMessages.first().contains(QStringLiteral("Record.dat")));
  EXPECT_EQ(state.EventLines.size(), 2);
}

// Each line of an event is shown only once its record is on the disk: a process killed
// right after a line appeared has recorded that event.
TEST_F(EventDetectionTest, EveryEventIsOnTheDiskBeforeItsLineAppears) {
  std::vector<std::pair<QString, std::size_t>> shown;  // line text, records on the disk
  // Runs as each line is shown and notes how many records are already on disk at that moment.
  view.OnAppend = [&](const QString& line) {
    shown.emplace_back(line.mid(kEventPrefixLength), Records().size());
  };
  Answer(1, 3, {0, 0x0040, 0, 0});  // established, Mains Status, alarm
  Answer(1, 4);                     // Battery Status, alarm cleared
  detector.CommunicationLost(1);

  // The two lines from one status answer share a record, so both see the same count.
  const std::vector<std::pair<QString, std::size_t>> expected = {
      {QStringLiteral("Communication is established"), 1},
      {QStringLiteral("Mains Status"), 2},
      {QStringLiteral("Mains voltage abnormal"), 2},
      {QStringLiteral("Battery Status"), 3},
      {QStringLiteral("Mains voltage abnormal warning has been cleared"), 3},
      {QStringLiteral("Communication is Lost"), 4},
  };
  EXPECT_EQ(shown, expected);
}

// A new run state in an answer whose alarms burst is recorded with that answer, and its
// line and record carry the same time; the alarms follow when the burst is accepted.
TEST_F(EventDetectionTest, ARunStateChangeInABurstIsRecordedAtOnceWithItsLinesTime) {
  Answer(1, 3);
  const std::size_t recordsBefore = Records().size();
  // Taken before the answer, because Answer advances the clock only after detection.
  const QDateTime changeTime = clock.Now();
  Answer(1, 4, kSixAlarms);  // on battery, six alarms at once
  ASSERT_TRUE(state.AlarmBurstHeld[1]);
  EXPECT_EQ(state.EventLines.last(),
            EventLinePrefix(changeTime, 1) + QStringLiteral("Battery Status"));
  std::vector<EventRecord> r = Records();
  ASSERT_EQ(r.size(), recordsBefore + 1);
  EXPECT_EQ(FromOleDate(r.back().EventTime), changeTime);
  EXPECT_EQ(r.back().PreviousRunState, 3);
  EXPECT_EQ(r.back().CurrentRunState, 4);
  // The held alarms are not in it yet.
  EXPECT_EQ(r.back().CurrentAlarmWords, (Words{0, 0, 0, 0}));

  Answer(1, 4, kSixAlarms);
  EXPECT_EQ(Records().size(), recordsBefore + 1);
  const QDateTime acceptTime = clock.Now();
  Answer(1, 4, kSixAlarms);  // the third: accepted
  r = Records();
  ASSERT_EQ(r.size(), recordsBefore + 2);
  EXPECT_EQ(FromOleDate(r.back().EventTime), acceptTime);
  EXPECT_EQ(r.back().PreviousRunState, 4);  // the run state was told with its own record
  EXPECT_EQ(r.back().CurrentRunState, 4);
  EXPECT_EQ(r.back().PreviousAlarmWords, (Words{0, 0, 0, 0}));
  EXPECT_EQ(r.back().CurrentAlarmWords, kSixAlarms);
  EXPECT_EQ(state.EventLines.last().left(kEventPrefixLength), EventLinePrefix(acceptTime, 1));
  // Battery Status is shown once; accepting the burst adds only the alarm lines.
  EXPECT_EQ(state.EventLines.filter(QStringLiteral("Battery Status")).size(), 1);
}

// Every failure period of Record.dat is told with its cause, whatever the cause, and the
// first record written again says how many events were lost.
TEST_F(EventDetectionTest, EachRecordFailurePeriodIsToldAndTheLossCountedWhenItEnds) {
  const QString recordDir = settings.LogDirectory;
  const QString recordFile = QDir(recordDir).filePath(QStringLiteral("Record.dat"));
  const QString aside = dir.filePath(QStringLiteral("aside"));
  struct Cause {
    const char* Name;
    std::function<bool()> Break;
    std::function<bool()> Mend;
    const char* Reason;  // part of the notice
  };
  // Removes the FIFO or link and moves the saved file back into place.
  const auto mendFile = [&] {
    QFile::remove(recordFile);
    return QFile::rename(aside, recordFile);
  };
  const Cause causes[] = {
      {"read-only disk", [&] { return (records.FailWith = EROFS) != 0; },
       [&] { return (records.FailWith = 0) == 0; }, "Read-only file system"},
      {"plain file in place of the folder",
       [&] {
         return QDir().rename(recordDir, aside) && QFile(recordDir).open(QIODevice::WriteOnly);
       },
       [&] { return QFile::remove(recordDir) && QDir().rename(aside, recordDir); },
       "Not a directory"},
      {"FIFO in place of the file",
       [&] {
         return QFile::rename(recordFile, aside) &&
                ::mkfifo(QFile::encodeName(recordFile).constData(), 0600) == 0;
       },
       mendFile, "is not a regular file"},
      {"symbolic link in place of the file",
       [&] { return QFile::rename(recordFile, aside) && QFile::link(aside, recordFile); }, mendFile,
       "is a symbolic link"},
  };
  // Record.dat has to exist before the causes that move or replace it.
  detector.CommunicationEstablished(1);  // Record.dat exists and works
  // Both periods run all four causes, so each notice text recurs once per period.
  for (int period = 1; period <= 2; ++period) {
    for (const Cause& c : causes) {
      SCOPED_TRACE(std::string(c.Name) + ", period " + std::to_string(period));
      const std::size_t recorded = Records().size();
      const int messages = static_cast<int>(view.StatusMessages.size());
      ASSERT_TRUE(c.Break());
      // Three events fail to record, but only one notice follows them.
      for (int i = 0; i < 3; ++i) detector.CommunicationLost(2);
      // Told once, after the line of the first event that has no record.
      ASSERT_EQ(view.StatusMessages.size(), messages + 1);
      EXPECT_TRUE(
          view.StatusMessages.last().startsWith(QStringLiteral("Cannot write the record file ")))
          << view.StatusMessages.last().toStdString();
      EXPECT_TRUE(view.StatusMessages.last().contains(QLatin1String(c.Reason)))
          << view.StatusMessages.last().toStdString();
      // The same notice text has appeared once in each period so far, so the count equals the
      // period number.
      EXPECT_EQ(state.EventLines.filter(view.StatusMessages.last()).size(), period);

      ASSERT_TRUE(c.Mend());
      // The first successful record reports the three lost events after its own line.
      detector.CommunicationEstablished(2);
      ASSERT_EQ(view.StatusMessages.size(), messages + 2);
      EXPECT_EQ(
          view.StatusMessages.last(),
          QStringLiteral("Recording into %1 resumed; 3 events were not recorded").arg(recordFile));
      EXPECT_EQ(Texts().last(), view.StatusMessages.last());
      EXPECT_EQ(Texts()[Texts().size() - 2], QStringLiteral("Communication is established"));
      if (c.Name != std::string("read-only disk")) {  // a refused sync leaves the bytes behind
        EXPECT_EQ(Records().size(), recorded + 1);
      }
    }
  }
  // Each notice keeps its own file and reason in the other language.
  const QStringList english = Texts();
  settings.Language = true;
  detector.RerenderEventLines();
  // Eight notices in all: four causes in each of two periods.
  EXPECT_EQ(Texts().filter(QString::fromUtf8("已恢复写入; 期间 3 个事件未能记录")).size(), 8);
  // The reason stays as it was told.
  EXPECT_EQ(Texts().filter(QString::fromUtf8("无法写入记录文件")).size(), 8);
  // The FIFO's reason stays as it was told after rerendering, in both of its periods.
  EXPECT_EQ(Texts().filter(QStringLiteral("is not a regular file")).size(), 2);
  settings.Language = false;
  detector.RerenderEventLines();
  EXPECT_EQ(Texts(), english);
}

// A reason that changes within a period is told again; a repeat of the same reason is not.
TEST_F(EventDetectionTest, ANewReasonWithinAFailurePeriodIsToldAgain) {
  // EROFS and then EIO within one failure period: the change of errno adds a second notice, the
  // repeats add none, and the resumed notice counts all four lost events.
  detector.CommunicationEstablished(1);
  records.FailWith = EROFS;
  detector.CommunicationLost(1);
  detector.CommunicationLost(1);
  records.FailWith = EIO;
  detector.CommunicationLost(1);
  detector.CommunicationLost(1);
  records.FailWith = 0;
  detector.CommunicationEstablished(1);
  ASSERT_EQ(view.StatusMessages.size(), 3);
  EXPECT_TRUE(view.StatusMessages[0].endsWith(QStringLiteral("Read-only file system")));
  EXPECT_TRUE(view.StatusMessages[1].endsWith(QStringLiteral("Input/output error")));
  EXPECT_TRUE(view.StatusMessages[2].endsWith(QStringLiteral("4 events were not recorded")));
}

}  // namespace
}  // namespace tesmo
