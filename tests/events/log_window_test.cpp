/*
 * Tests the log window and the listing code under it. Each test writes event records into a record
 * file in a fresh temporary directory, opens a LogWindow over the same Settings with a fake clock
 * and FakeMessageBoxes, and reads back the model's rows, the details panel, the files written by
 * export and clear, and the messages and questions shown. Records must be written before Open,
 * because listing starts in PrepareToShow. LongLogWindowTest writes a log that takes several turns
 * of the event loop and pumps events until listing or export ends. The last tests drive
 * EventLogLoader and EventLogList directly, without a window.
 */
#include <gtest/gtest.h>

#include <deque>

#include <QApplication>
#include <QBrush>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include "event_fakes.h"
#include "events/event_log.h"
#include "events/record_file.h"
#include "events/windows/event_log_model.h"
#include "events/windows/log_window.h"
#include "events/windows/message_boxes.h"
#include "support/fakes.h"

namespace tesmo {
namespace {

// Records what was shown and asked; answers questions from a queue (No when empty).
class FakeMessageBoxes final : public MessageBoxes {
 public:
  void ShowMessage(QWidget*, const QString& text) override { Messages << text; }
  // Each call records the question and takes one answer from the front of the queue. With the
  // queue empty the answer is No, so a test that queues nothing declines every overwrite or clear.
  bool AskYesNo(QWidget*, const QString& text) override {
    Questions << text;
    if (Answers.empty()) return false;
    const bool a = Answers.front();
    Answers.pop_front();
    return a;
  }
  QStringList Messages;
  QStringList Questions;
  // Tests assign this just before the click that asks. An answer left over is replaced by the next
  // assignment, not added to.
  std::deque<bool> Answers;
};

// Only the address, time and kind are set. The record number is left for Write to assign, and the
// address is narrowed to one byte (tests pass 1 to 4).
EventRecord CommRecord(bool established, int address, const QDateTime& time) {
  EventRecord r;
  r.Address = static_cast<std::uint8_t>(address);
  r.EventTime = ToOleDate(time);
  r.Kind = established ? kRecordKindCommEstablished : kRecordKindCommLost;
  return r;
}

// The address is always 1. The list builds its rows from the change between the previous and
// current run state and alarm words, so one record can give zero, one or several rows.
EventRecord StatusRecord(int previousRunState, int runState,
                         std::array<std::int32_t, 4> previousWords,
                         std::array<std::int32_t, 4> words, const QDateTime& time) {
  EventRecord r;
  r.Address = 1;
  r.EventTime = ToOleDate(time);
  r.PreviousRunState = static_cast<std::uint8_t>(previousRunState);
  r.CurrentRunState = static_cast<std::uint8_t>(runState);
  r.PreviousAlarmWords = previousWords;
  r.CurrentAlarmWords = words;
  r.Kind = kRecordKindStatus;
  return r;
}

// A fixed instant, so the expected time texts can be written out in full.
const QDateTime kNoon(QDate(2024, 3, 5), QTime(12, 0, 0));

class LogWindowTest : public ::testing::Test {
 protected:
  // Widgets need a QApplication, and only one may exist per process, so it is created once and
  // never deleted. argc and argv are static because QApplication keeps references to them for its
  // whole life.
  static void SetUpTestSuite() {
    if (QApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "test_events";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
  }

  QTemporaryDir dir;
  Settings settings;
  test::FakeClock clock;
  FakeMessageBoxes boxes;
  // The record file is built with settings before SetUp sets LogDirectory. The tests rely on it
  // using the later value, so it and every window opened by Open use the same directory.
  test::UnsyncedRecordFile file{settings};

  // The Record directory is named here but not created. This lets tests check what a missing
  // directory does.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    settings.LogDirectory = dir.filePath(QStringLiteral("Record"));
  }

  // Numbers records in order from the file's current count, so the first record written after a
  // clear gets number 1. r is taken by value, so the caller's record is unchanged.
  void Write(EventRecord r) {
    r.RecordNumber = file.EventRecordCount() + 1;
    ASSERT_TRUE(file.AppendEventRecord(r));
  }

  // PrepareToShow starts the listing. A short log is fully listed when this returns; a long one
  // leaves Listing() true.
  std::unique_ptr<LogWindow> Open() {
    auto w = std::make_unique<LogWindow>(settings, clock, boxes);
    w->PrepareToShow();
    return w;
  }

  // Collects every column of one model row, indexed by the kLog column constants.
  static QStringList Row(const LogWindow& w, int row) {
    QStringList cells;
    for (int c = 0; c < kLogColumnCount; ++c) cells << w.LogModel().CellText(row, c);
    return cells;
  }
  // Stops at Count(), not at the grid size, so empty grid rows are left out.
  static QStringList EventColumn(const LogWindow& w) {
    QStringList texts;
    for (int i = 0; i < w.LogModel().List().Count(); ++i)
      texts << w.LogModel().CellText(i, kLogEvent);
    return texts;
  }
};

// Each case is listed after a leading communication record. The case's rows therefore start at
// model row 1, with index and record number both 2.
TEST_F(LogWindowTest, RowsOfEachRecordKind) {
  struct Case {
    const char* Name;
    EventRecord Record;
    bool Chinese;
    QStringList Events;
  };
  const Case cases[] = {
      {"lost", CommRecord(false, 2, kNoon), false, {QStringLiteral("Communication is Lost")}},
      {"established", CommRecord(true, 2, kNoon), true, {QString::fromUtf8("通讯建立")}},
      {"state and alarm",
       StatusRecord(3, 4, {0, 0, 0, 0}, {0, 0x0040, 0, 0}, kNoon),
       false,
       {QStringLiteral("Battery Status"), QStringLiteral("Mains voltage abnormal")}},
      // Not connected after active alarms: no run-state row, a cleared row per alarm with
      // text (word 1 bit 1 has none).
      {"not connected",
       StatusRecord(3, 11, {0x0002, 0x0040, 0x8000, 0}, {0, 0, 0, 0}, kNoon),
       false,
       {QStringLiteral("Mains voltage abnormal warning has been cleared"),
        QStringLiteral("Inverter fault warning has been cleared")}},
      {"cleared in Chinese",
       StatusRecord(4, 4, {0, 0x0040, 0, 0}, {0, 0, 0, 0}, kNoon),
       true,
       {QString::fromUtf8("市电电压异常告警已清除")}},
  };
  // The file is cleared each round so that the rows of earlier cases do not carry over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(file.Clear());
    Write(CommRecord(true, 1, kNoon.addSecs(-60)));
    Write(c.Record);
    // The language must be set before Open, since the rows are listed in the language in effect at
    // that time.
    settings.Language = c.Chinese;
    const auto w = Open();
    EXPECT_TRUE(boxes.Messages.isEmpty());
    // One row for the leading record plus one per expected event. For example, the state and alarm
    // case gives 1 + 2 = 3 rows.
    ASSERT_EQ(w->LogModel().List().Count(), 1 + c.Events.size());
    // mid(1) drops the leading record's row.
    EXPECT_EQ(EventColumn(*w).mid(1), c.Events);
    const QStringList first = Row(*w, 1);
    EXPECT_EQ(first[kLogIndex], QStringLiteral("2"));
    EXPECT_EQ(first[kLogTime], QStringLiteral("2024-03-05 12:00:00"));
    // The device column shows the record's address: 2 for the communication cases, 1 for the
    // status records.
    EXPECT_EQ(first[kLogDevice], QString::number(c.Record.Address));
    EXPECT_EQ(first[kLogRecordNumber], QStringLiteral("2"));
  }
}

// Each case also checks whether a file exists after listing.
TEST_F(LogWindowTest, MissingOrEmptyLogIsTold) {
  struct Case {
    const char* Name;
    bool MakeDirectory, MakeFile, Chinese;
    const char* Message;
  };
  const Case cases[] = {
      {"no directory", false, false, false, "Logfile is Null!"},
      {"no file", true, false, true, "日志为空!"},
      {"empty file", true, true, false, "Logfile is Null!"},
  };
  // Each case starts by removing the directory, so an earlier case's file cannot remain.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QDir(settings.LogDirectory).removeRecursively();
    if (c.MakeDirectory) {
      ASSERT_TRUE(QDir().mkpath(settings.LogDirectory));
    }
    if (c.MakeFile) {
      // With the directory present, Clear leaves an empty file, which is the empty file case.
      ASSERT_TRUE(file.Clear());
    }
    settings.Language = c.Chinese;
    boxes.Messages.clear();
    const auto w = Open();
    // Exactly one message in the chosen language, whether the directory, the file or the records
    // are missing.
    EXPECT_EQ(boxes.Messages, QStringList({QString::fromUtf8(c.Message)}));
    EXPECT_EQ(w->LogModel().List().Count(), 0);
    // Listing never creates the file.
    EXPECT_EQ(QFile::exists(file.FilePath()), c.MakeFile);
  }
}

// Three days of 10 records each, with record i at i × 8639 s after midnight. Record numbers run
// 1–10, 11–20 and 21–30, one block per day.
TEST_F(LogWindowTest, DayFilter) {
  for (int day = 4; day <= 6; ++day)
    for (int i = 0; i < 10; ++i)
      Write(CommRecord(i % 2 == 0, 1 + i % 4,
                       QDateTime(QDate(2024, 3, day), QTime(0, 0).addSecs(i * 8639))));
  const auto w = Open();
  ASSERT_EQ(w->LogModel().List().Count(), 30);
  // Saved to show that filtering by day does not shrink the grid.
  const int gridRows = w->LogModel().List().GridRowCount();

  // The window opens on today (2024-03-05) with the whole log; choosing a day lists it.
  w->dayEdit->setDate(QDate(2024, 3, 6));
  // A short log is relisted at once when the date changes, with no event loop needed.
  ASSERT_EQ(w->LogModel().List().Count(), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(w->LogModel().CellText(i, kLogTime).startsWith(QStringLiteral("2024-03-06"))) << i;
    EXPECT_EQ(w->LogModel().CellText(i, kLogIndex), QString::number(i + 1));
    // The index column restarts at 1 for the chosen day, but the record numbers stay those of the
    // file (21 to 30 for the third day).
    EXPECT_EQ(w->LogModel().CellText(i, kLogRecordNumber), QString::number(21 + i));
  }
  // The rows are emptied but the grid keeps its size.
  EXPECT_EQ(w->LogModel().List().GridRowCount(), gridRows);
  // Row 10 is past Count() but still inside the grid, so its text is empty.
  EXPECT_EQ(w->LogModel().CellText(10, kLogIndex), QString());

  w->dayEdit->setDate(QDate(2024, 3, 7));
  // A day with no records gives no rows and, unlike an empty file, no message.
  EXPECT_EQ(w->LogModel().List().Count(), 0);
  EXPECT_TRUE(boxes.Messages.isEmpty());

  w->dayEdit->setDate(QDate(2024, 3, 5));
  ASSERT_EQ(w->LogModel().List().Count(), 10);
  EXPECT_EQ(w->LogModel().CellText(0, kLogRecordNumber), QStringLiteral("11"));
  // The last record of the middle day has i = 9: 9 × 8639 = 77751 s, which is 21:35:51.
  EXPECT_EQ(w->LogModel().CellText(9, kLogTime), QStringLiteral("2024-03-05 21:35:51"));
}

TEST_F(LogWindowTest, TheListGrowsByTenRows) {
  // Each pair is (records, grid rows). The grid includes a header row, so 23 records fit 24 rows
  // and 24 records need 25, which grows the grid to 34. This matches kInitialGridRows +
  // kGridGrowth × ((n − kInitialGridRows) / kGridGrowth + 1) with 24 and 10.
  const std::pair<int, int> cases[] = {{0, 24}, {23, 24}, {24, 34}, {25, 34}, {34, 44}, {35, 44}};
  for (const auto& [events, gridRows] : cases) {
    SCOPED_TRACE(events);
    ASSERT_TRUE(file.Clear());
    for (int i = 0; i < events; ++i) Write(CommRecord(true, 1, kNoon));
    boxes.Messages.clear();
    const auto w = Open();
    EXPECT_EQ(w->LogModel().List().GridRowCount(), gridRows);
    EXPECT_EQ(w->LogModel().rowCount(), gridRows - 1);  // the header is the grid's row 0
  }
}

// Measurements of a status record, by field.
void SetMeasurement(EventRecord& r, std::int32_t TStatusRecord::*field, std::int32_t value) {
  // Stores the value in the slot at the field's position in kMeasurementFields. A field not in
  // that table leaves the record unchanged.
  for (std::size_t i = 0; i < kMeasurementFields.size(); ++i)
    if (kMeasurementFields[i] == field) r.Measurements[i] = value;
}

// For machine type 2, rows 1 to 4 come from ExtendedWords in groups of three phases, divided by
// 100 and shown to one decimal. For example, 5001 gives 50.0.
TEST_F(LogWindowTest, DetailsOfAThreePhaseRecord) {
  EventRecord r = StatusRecord(3, 4, {}, {}, kNoon);
  r.MachineType = 2;
  r.ExtendedWords = {23000, 23100, 22950, 1010, 1020, 1030, 0, 0, 0, 99, 98, 97, 5001};
  // Row 1 below shows the phase words, not this value, so for this machine type InputVoltage is
  // not shown in row 1.
  SetMeasurement(r, &TStatusRecord::InputVoltage, 11111);
  SetMeasurement(r, &TStatusRecord::OutputVoltage, 22000);
  Write(r);
  const auto w = Open();
  w->ShowRecordDetails(0);

  // The line voltages in rows 28 to 30 match sqrt(a² + b² + ab) over pairs of these phases. For
  // example, 230.0 and 231.0 give sqrt(159391) ≈ 399.2.
  EXPECT_EQ(w->DetailText(1, 1), QStringLiteral("A: 230.0  B: 231.0  C: 229.5"));
  EXPECT_EQ(w->DetailText(2, 1), QStringLiteral("A: 10.1  B: 10.2  C: 10.3"));
  // 99, 98 and 97 divided by 100 all round to 1.0. The row stays hidden, but its text is still
  // written.
  EXPECT_EQ(w->DetailText(3, 1), QStringLiteral("A: 1.0  B: 1.0  C: 1.0"));
  EXPECT_EQ(w->DetailText(4, 1), QStringLiteral("50.0"));
  EXPECT_EQ(w->DetailText(6, 1), QStringLiteral("220.00"));
  EXPECT_EQ(w->DetailText(28, 1), QStringLiteral("399.2"));
  EXPECT_EQ(w->DetailText(29, 1), QStringLiteral("398.8"));
  EXPECT_EQ(w->DetailText(30, 1), QStringLiteral("397.9"));
  for (int row : {26, 27, 28, 29, 30}) EXPECT_FALSE(w->DetailRowHidden(row)) << row;
  EXPECT_TRUE(w->DetailRowHidden(3));
  EXPECT_EQ(w->DetailText(22, 0), QStringLiteral("Positive Battery Voltage"));
}

// For machine type 0 (single phase), each measurement is scaled per row: 23100 gives 231.00, 3000
// gives 3.000, 27210 gives 272.10, and 150 gives 1.50. The load is shown as a whole number with a
// % unit.
TEST_F(LogWindowTest, DetailsFollowTheMachineType) {
  EventRecord single = StatusRecord(3, 4, {}, {}, kNoon);
  single.MachineType = 0;
  SetMeasurement(single, &TStatusRecord::InputVoltage, 23100);
  SetMeasurement(single, &TStatusRecord::ActivePower, 3000);
  SetMeasurement(single, &TStatusRecord::LoadPercent, 50);
  SetMeasurement(single, &TStatusRecord::PositiveBatteryVoltage, 27210);
  SetMeasurement(single, &TStatusRecord::NegativeBatteryCurrent, 150);
  Write(single);
  EventRecord unknown = StatusRecord(4, 3, {}, {}, kNoon);
  unknown.MachineType = 7;
  SetMeasurement(unknown, &TStatusRecord::InputVoltage, 99);
  SetMeasurement(unknown, &TStatusRecord::OutputVoltage, 23456);
  Write(unknown);
  // The Chinese texts also check that rows 22 and 23 are renamed for this machine type.
  settings.Language = true;
  const auto w = Open();

  w->ShowRecordDetails(0);
  EXPECT_EQ(w->DetailText(1, 1), QStringLiteral("231.00"));
  EXPECT_EQ(w->DetailText(14, 1), QStringLiteral("3.000"));
  EXPECT_EQ(w->DetailText(8, 1), QStringLiteral("50"));
  EXPECT_EQ(w->DetailText(8, 2), QStringLiteral("%"));
  EXPECT_EQ(w->DetailText(22, 1), QStringLiteral("272.10"));
  EXPECT_EQ(w->DetailText(27, 1), QStringLiteral("1.50"));
  EXPECT_EQ(w->DetailText(22, 0), QString::fromUtf8("电池电压"));
  EXPECT_EQ(w->DetailText(23, 0), QString::fromUtf8("电池电流"));
  EXPECT_FALSE(w->DetailRowHidden(3));
  for (int row : {26, 27, 28, 29, 30}) EXPECT_TRUE(w->DetailRowHidden(row)) << row;

  // An unknown machine type keeps the layout and rows 1 to 4; the rest is overwritten.
  w->ShowRecordDetails(1);
  // The record's InputVoltage of 99 is not shown: for the unknown type, rows 1 to 4 keep the
  // previous record's values.
  EXPECT_EQ(w->DetailText(1, 1), QStringLiteral("231.00"));
  EXPECT_EQ(w->DetailText(6, 1), QStringLiteral("234.56"));
  EXPECT_EQ(w->DetailText(22, 0), QString::fromUtf8("电池电压"));
  EXPECT_FALSE(w->DetailRowHidden(3));

  // Empty rows carry no record number.
  w->ShowRecordDetails(5);
  // Row 5 lies past the two listed records, so the details stay as they were and no message is
  // shown.
  EXPECT_EQ(w->DetailText(6, 1), QStringLiteral("234.56"));
  EXPECT_TRUE(boxes.Messages.isEmpty());
}

// The details are looked up by record number, not by position in the file. Row 1 holds record 8,
// whose output voltage 2000 shows as 20.00.
TEST_F(LogWindowTest, DetailsAreFoundWhereNumbersAndPositionsDiffer) {
  // Numbers 7, 8, 9 at positions 0, 1, 2, as a file written elsewhere might hold them.
  ASSERT_TRUE(QDir().mkpath(settings.LogDirectory));
  for (int i = 0; i < 3; ++i) {
    EventRecord r = StatusRecord(3, 4, {}, {}, kNoon);
    r.RecordNumber = 7 + i;
    SetMeasurement(r, &TStatusRecord::OutputVoltage, 1000 * (i + 1));
    ASSERT_TRUE(file.AppendEventRecord(r));
  }
  const auto w = Open();
  w->ShowRecordDetails(1);
  EXPECT_EQ(w->DetailText(6, 1), QStringLiteral("20.00"));

  // The record is gone: the log was cleared and written anew meanwhile.
  ASSERT_TRUE(file.Clear());
  Write(CommRecord(true, 1, kNoon));
  // Record 9 is no longer in the file, so the details stay at 20.00 and no message is shown.
  w->ShowRecordDetails(2);
  EXPECT_EQ(w->DetailText(6, 1), QStringLiteral("20.00"));
  EXPECT_TRUE(boxes.Messages.isEmpty());

  // Cleared and empty: the failing read is told.
  ASSERT_TRUE(file.Clear());
  // The file is now empty, so reading it fails and the empty-log message is shown.
  w->ShowRecordDetails(0);
  EXPECT_EQ(boxes.Messages, QStringList({QStringLiteral("Logfile is Null!")}));
}

// A file that cannot be opened reads as an empty array, so a missing file compares equal to no
// content.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The temperature slot is shown as a signed 16-bit value divided by 100. For example, 65336 −
// 65536 = −200 gives −2.00, and 32768 becomes −32768, which gives −327.68.
TEST_F(LogWindowTest, TemperatureIsSigned) {
  struct Case {
    std::int32_t Stored;  // the slot as written
    const char* Shown;
  };
  // clang-format off
  const Case cases[] = {
      {-200, "-2.00"},   // written as a signed value
      {65336, "-2.00"},  // FF38 written earlier, unsigned
      {32767, "327.67"},
      {32768, "-327.68"},
      {2550, "25.50"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Stored);
    ASSERT_TRUE(file.Clear());
    EventRecord r = StatusRecord(3, 4, {}, {}, kNoon);
    SetMeasurement(r, &TStatusRecord::Temperature, c.Stored);
    Write(r);
    const auto w = Open();
    w->ShowRecordDetails(0);
    EXPECT_EQ(w->DetailText(17, 1), QLatin1String(c.Shown));
  }
}

TEST_F(LogWindowTest, RecordsWithImpossibleTimesAreListedAsDamaged) {
  // None of these values is a representable date and time. Each status record carrying one is
  // listed as a single damaged row, instead of the two rows (state and alarm) its words would
  // give.
  const double times[] = {1e300, 1e15, std::numeric_limits<double>::quiet_NaN(), -1e300};
  Write(CommRecord(true, 1, kNoon));
  for (const double t : times) {
    EventRecord r = StatusRecord(3, 4, {}, {0, 0x0040, 0, 0}, kNoon);
    r.Address = 2;
    r.EventTime = t;
    Write(r);
  }
  Write(CommRecord(false, 1, kNoon));
  const QString path = dir.filePath(QStringLiteral("Eventlog.txt"));

  struct Case {
    bool Chinese;
    const char* Time;
    const char* Event;
    QByteArray ExportedLine;  // of the second row
  };
  const Case cases[] = {
      {false, "invalid time", "Damaged record", "2  invalid time  2  Damaged record  \r\n"},
      {true, "时间无效", "记录已损坏",
       "2  " + QByteArray::fromHex("cab1bce4ceded0a7") + "  2  " +
           QByteArray::fromHex("bcc7c2bcd2d1cbf0bbb5") + "  \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Chinese);
    settings.Language = c.Chinese;
    const auto w = Open();
    // One row per damaged record, between the two sound ones.
    ASSERT_EQ(w->LogModel().List().Count(), 2 + 4);
    for (int i = 1; i <= 4; ++i) {
      const QStringList row = Row(*w, i);
      EXPECT_EQ(row[kLogTime], QString::fromUtf8(c.Time)) << i;
      EXPECT_EQ(row[kLogDevice], QStringLiteral("2")) << i;
      EXPECT_EQ(row[kLogEvent], QString::fromUtf8(c.Event)) << i;
      EXPECT_EQ(row[kLogRecordNumber], QString::number(i + 1)) << i;
      // Damaged rows carry a foreground colour; the sound first row, checked below, does not.
      EXPECT_TRUE(
          w->LogModel().data(w->LogModel().index(i, kLogEvent), Qt::ForegroundRole).isValid());
    }
    EXPECT_EQ(Row(*w, 5)[kLogTime], QStringLiteral("2024-03-05 12:00:00"));
    EXPECT_FALSE(
        w->LogModel().data(w->LogModel().index(0, kLogEvent), Qt::ForegroundRole).isValid());

    // A damaged record belongs to no day.
    w->dayEdit->setDate(QDate(2024, 3, 6));
    w->dayEdit->setDate(QDate(2024, 3, 5));
    EXPECT_EQ(w->LogModel().List().Count(), 2);
    // Day 0 of the OLE date scale. Damaged records are not counted there either.
    w->dayEdit->setDate(QDate(1899, 12, 30));
    EXPECT_EQ(w->LogModel().List().Count(), 0);
    EXPECT_TRUE(boxes.Messages.isEmpty());
  }
  // The export marks them the same way.
  for (const Case& c : cases) {
    settings.Language = c.Chinese;
    const auto w = Open();
    w->exportFileEdit->setText(path);
    // Queued in case the file already exists from the previous round and the overwrite question is
    // asked. Yes writes the file anew.
    boxes.Answers = {true};
    w->ExportClicked();
    const QList<QByteArray> lines = ReadAll(path).split('\n');
    // Six rows give six lines; the final line break leaves a seventh, empty piece.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[1] + '\n', c.ExportedLine);
  }
}

// The target holds one encoded record, 208 bytes as the tests write it, and the log path is made a
// symbolic link to it. The window lists nothing and names the link in its message.
TEST_F(LogWindowTest, ASymbolicLinkIsNotRead) {
  QFile target(dir.filePath(QStringLiteral("elsewhere.dat")));
  ASSERT_TRUE(target.open(QIODevice::WriteOnly));
  target.write(QByteArray(
      reinterpret_cast<const char*>(EncodeEventRecord(CommRecord(true, 1, kNoon)).data()), 208));
  target.close();
  ASSERT_TRUE(QDir().mkpath(settings.LogDirectory));
  ASSERT_TRUE(QFile::link(target.fileName(), file.FilePath()));
  const auto w = Open();
  EXPECT_EQ(w->LogModel().List().Count(), 0);
  EXPECT_EQ(boxes.Messages,
            QStringList({QStringLiteral("Cannot read the log ") + file.FilePath() +
                         QStringLiteral(": is a symbolic link, which is not followed")}));
}

// A log longer than one turn of the event loop.
class LongLogWindowTest : public LogWindowTest {
 protected:
  // One row a record: more than one turn of listing and of export.
  static constexpr int kRecords =
      2 * std::max(LogWindow::kRecordsPerTurn, LogWindow::kExportRowsPerTurn) + 100;

  // All records are encoded and written in a single write, directly to the log path rather than
  // through AppendEventRecord. Numbers run 1 to kRecords, the first half fall on kNoon's day, and
  // the second half fall on the next day.
  void WriteLongLog() {
    ASSERT_TRUE(QDir().mkpath(settings.LogDirectory));
    QFile f(file.FilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray bytes;
    for (int i = 0; i < kRecords; ++i) {
      // Two days: the first half on 2024-03-05, the second on 2024-03-06.
      EventRecord r = CommRecord(i % 2 == 0, 1 + i % 4, kNoon.addDays(i < kRecords / 2 ? 0 : 1));
      r.RecordNumber = i + 1;
      const EventRecordBytes b = EncodeEventRecord(r);
      bytes.append(b.data(), static_cast<qsizetype>(b.size()));
    }
    ASSERT_EQ(f.write(bytes), bytes.size());
  }

  // Pumps the event loop until listing ends or 30 s pass. Returns true only if listing finished.
  static bool WaitForListing(const LogWindow& w) {
    QElapsedTimer t;
    t.start();
    while (w.Listing() && t.elapsed() < 30'000) QCoreApplication::processEvents();
    return !w.Listing();
  }
};

// kRecords is at least twice the larger per-turn count plus 100, so listing needs at least three
// turns. Open therefore returns with part of the log listed.
TEST_F(LongLogWindowTest, ListsInTurnsOfTheEventLoop) {
  WriteLongLog();
  const auto w = Open();
  // The constructor returned after one turn: a first part is listed and shown.
  ASSERT_TRUE(w->Listing());
  EXPECT_GT(w->LogModel().List().Count(), 0);
  EXPECT_LT(w->LogModel().List().Count(), kRecords);
  EXPECT_EQ(w->LogModel().rowCount(), w->LogModel().List().GridRowCount() - 1);
  EXPECT_TRUE(w->listingProgress->isVisibleTo(w.get()));
  EXPECT_FALSE(w->exportButton->isEnabled());
  // The rows listed so far can be looked at.
  w->ShowRecordDetails(0);
  EXPECT_TRUE(boxes.Messages.isEmpty());

  ASSERT_TRUE(WaitForListing(*w));
  ASSERT_EQ(w->LogModel().List().Count(), kRecords);
  EXPECT_EQ(w->LogModel().rowCount(), w->LogModel().List().GridRowCount() - 1);
  // After the last turn, the grid size follows the same growth rule as in TheListGrowsByTenRows.
  EXPECT_EQ(w->LogModel().List().GridRowCount(),
            EventLogList::kInitialGridRows +
                EventLogList::kGridGrowth *
                    ((kRecords - EventLogList::kInitialGridRows) / EventLogList::kGridGrowth + 1));
  // These rows lie on both sides of the first turn's boundary and at the end, to show no record
  // was skipped or repeated between turns.
  for (const int i :
       {0, LogWindow::kRecordsPerTurn - 1, LogWindow::kRecordsPerTurn, kRecords - 1}) {
    EXPECT_EQ(w->LogModel().CellText(i, kLogIndex), QString::number(i + 1));
    EXPECT_EQ(w->LogModel().CellText(i, kLogRecordNumber), QString::number(i + 1));
  }
  EXPECT_FALSE(w->listingProgress->isVisibleTo(w.get()));
  EXPECT_TRUE(w->exportButton->isEnabled());
  EXPECT_TRUE(boxes.Messages.isEmpty());
}

// Choosing a day while listing drops the partial list and lists anew. The result holds only the
// second half: kRecords − kRecords / 2 rows, starting at record kRecords / 2 + 1.
TEST_F(LongLogWindowTest, ADayChosenWhileListingStartsAnew) {
  WriteLongLog();
  const auto w = Open();
  ASSERT_TRUE(w->Listing());
  w->dayEdit->setDate(QDate(2024, 3, 6));
  ASSERT_TRUE(WaitForListing(*w));
  ASSERT_EQ(w->LogModel().List().Count(), kRecords - kRecords / 2);
  EXPECT_EQ(w->LogModel().CellText(0, kLogRecordNumber), QString::number(kRecords / 2 + 1));
}

// Clearing stops listing at once. The following processEvents gives any queued turn a chance to
// run, and the list must still be empty afterwards.
TEST_F(LongLogWindowTest, ClearingWhileListingStopsIt) {
  WriteLongLog();
  const auto w = Open();
  ASSERT_TRUE(w->Listing());
  boxes.Answers = {true};
  w->ClearClicked();
  EXPECT_FALSE(w->Listing());
  QCoreApplication::processEvents();
  EXPECT_EQ(w->LogModel().List().Count(), 0);
  EXPECT_EQ(QFileInfo(file.FilePath()).size(), 0);
  EXPECT_FALSE(w->listingProgress->isVisibleTo(w.get()));
  EXPECT_TRUE(w->exportButton->isEnabled());
}

// Export is refused while listing runs: no file is created. Once listing is done, it runs in turns
// with the controls disabled, and the dialog is accepted only when the export ends.
TEST_F(LongLogWindowTest, ExportsInTurnsAndClosesWhenDone) {
  WriteLongLog();
  const auto w = Open();
  const QString path = dir.filePath(QStringLiteral("Eventlog.txt"));
  w->exportFileEdit->setText(path);
  // Not while listing: the export would lack rows.
  w->ExportClicked();
  EXPECT_FALSE(QFile::exists(path));
  ASSERT_TRUE(WaitForListing(*w));

  // The lines below are still in English, so the export writes the listed rows rather than listing
  // again.
  settings.Language = true;  // the rows keep the language they were listed in
  w->ExportClicked();
  ASSERT_TRUE(w->Exporting());
  EXPECT_EQ(w->result(), QDialog::Rejected);
  EXPECT_TRUE(w->listingProgress->isVisibleTo(w.get()));
  for (QWidget* c : {static_cast<QWidget*>(w->dayEdit), static_cast<QWidget*>(w->clearButton),
                     static_cast<QWidget*>(w->exportButton)})
    EXPECT_FALSE(c->isEnabled());
  QElapsedTimer t;
  t.start();
  while (w->Exporting() && t.elapsed() < 30'000) QCoreApplication::processEvents();
  ASSERT_FALSE(w->Exporting());
  EXPECT_EQ(w->result(), QDialog::Accepted);
  const QList<QByteArray> lines = ReadAll(path).split('\n');
  ASSERT_EQ(lines.size(), kRecords + 1);  // the last line's end leaves an empty piece
  EXPECT_EQ(lines[0], "1  2024-03-05 12:00:00  1  Communication is established  \r");
  // The last record has an odd index and address 1 + (kRecords − 1) % 4. The expected 4 and Lost
  // follow from that.
  EXPECT_EQ(lines[kRecords - 1],
            QByteArray::number(kRecords) + "  2024-03-06 12:00:00  4  Communication is Lost  \r");
  EXPECT_TRUE(boxes.Messages.isEmpty());
}

// Listing in steps of any size must give the same rows, cell by cell, as a single ListEventLog
// call. This is checked for the whole log and for one day.
TEST(EventLogLoaderTest, StepsListWhatOneListingLists) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("Record.dat"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  for (int i = 0; i < 1000; ++i) {
    EventRecord r = StatusRecord(3, 3 + i % 2, {0, i % 3 == 0 ? 0x40 : 0, 0, 0},
                                 {0, i % 3 == 1 ? 0x40 : 0, 0, 0}, kNoon.addSecs(i * 600));
    r.RecordNumber = i + 1;
    // Every 97th record, starting with the first, gets an impossible time and so a damaged row.
    if (i % 97 == 0) r.EventTime = 1e300;
    f.write(EncodeEventRecord(r).data(), 208);
  }
  // Seven stray bytes after 1000 whole records. RecordCount and RecordsRead must still be exactly
  // 1000.
  f.write("partial");  // a trailing partial record is not listed
  f.close();

  for (const std::optional<QDate> day :
       {std::optional<QDate>(), std::optional<QDate>(QDate(2024, 3, 7))}) {
    EventLogList whole;
    ASSERT_TRUE(ListEventLog(path, day, whole));
    for (const int step : {1, 7, 1000, 5000}) {
      SCOPED_TRACE(step);
      EventLogLoader loader;
      ASSERT_EQ(loader.Start(path, day), EventLogLoader::Opened::Records);
      EXPECT_EQ(loader.RecordCount(), 1000);
      EventLogList stepped;
      int steps = 1;
      while (!loader.Step(stepped, step)) ++steps;
      EXPECT_EQ(steps, (1000 + step - 1) / step);
      EXPECT_EQ(loader.RecordsRead(), 1000);
      EXPECT_TRUE(loader.Done());
      ASSERT_EQ(stepped.Count(), whole.Count());
      for (int i = 0; i < whole.Count(); ++i)
        for (int c = 0; c < kLogColumnCount; ++c)
          ASSERT_EQ(stepped.CellText(i, c, false), whole.CellText(i, c, false)) << i << "/" << c;
    }
  }
}

// The time text of each row must equal FormatOleDate of the stored value. This covers both ends of
// the range, negative values with fractions, and values a fraction of a second away from a second
// boundary.
TEST(EventLogListTest, RowsKeepTheirTimeToTheSecondOverTheWholeRange) {
  const double times[] = {-657434.0,
                          -657434.5,
                          -1.25,
                          -1.0 - 0.5 / 86400.0,
                          0.0,
                          45356.5,
                          45356.0 + 86399.9 / 86400.0,
                          2958465.99998};
  EventLogList list;
  for (const double t : times) list.AddEventRows(CommRecord(true, 1, FromOleDate(t)));
  ASSERT_EQ(list.Count(), static_cast<int>(std::size(times)));
  for (int i = 0; i < list.Count(); ++i)
    EXPECT_EQ(list.CellText(i, kLogTime, false), FormatOleDate(times[i])) << times[i];
  EXPECT_EQ(list.CellText(0, kLogTime, false), QStringLiteral("0100-01-01 00:00:00"));
  EXPECT_EQ(list.CellText(7, kLogTime, false), QStringLiteral("9999-12-31 23:59:58"));
}

// round shifts the record numbers by one, so rows left over from the first fill would not pass in
// the second.
TEST(EventLogListTest, RowsBeyondOneBlockOfStorage) {
  // The rows are stored 65536 to a block; the list reads the same across the seam and
  // after being emptied and filled again.
  EventLogList list;
  for (int round = 0; round < 2; ++round) {
    list.Clear();
    for (int i = 0; i < 70'000; ++i) {
      EventRecord r = CommRecord(i % 2 == 0, 1 + i % 4, kNoon);
      r.RecordNumber = i + 1 + round;
      list.AddEventRows(r);
    }
    ASSERT_EQ(list.Count(), 70'000);
    for (const int i : {0, 65'535, 65'536, 69'999}) {
      EXPECT_EQ(list.Row(i).RecordNumber, i + 1 + round);
      EXPECT_EQ(list.Row(i).Address, 1 + i % 4);
      EXPECT_EQ(list.CellText(i, kLogEvent, false),
                i % 2 == 0 ? QStringLiteral("Communication is established")
                           : QStringLiteral("Communication is Lost"));
    }
  }
}

// Each block opens its own window, which is destroyed at the block's end, so each export starts
// from a new dialog.
TEST_F(LogWindowTest, ExportWritesTheRows) {
  Write(CommRecord(false, 2, kNoon));
  Write(StatusRecord(3, 4, {}, {0, 0, 0, 0}, kNoon.addSecs(5)));
  const QString path = dir.filePath(QStringLiteral("Eventlog.txt"));
  const QByteArray lines =
      "1  2024-03-05 12:00:00  2  Communication is Lost  \r\n"
      "2  2024-03-05 12:00:05  1  Battery Status  \r\n";

  {  // Without a path nothing is written and the window stays.
    const auto w = Open();
    w->ExportClicked();
    EXPECT_EQ(boxes.Messages, QStringList({QStringLiteral("Please choose path before to Export")}));
    EXPECT_EQ(w->result(), QDialog::Rejected);
  }
  {  // A new file: no question.
    const auto w = Open();
    w->exportFileEdit->setText(path);
    w->ExportClicked();
    EXPECT_TRUE(boxes.Questions.isEmpty());
    EXPECT_EQ(ReadAll(path), lines);
    EXPECT_EQ(w->result(), QDialog::Accepted);
  }
  {  // "No" appends.
    const auto w = Open();
    w->exportFileEdit->setText(path);
    boxes.Answers = {false};
    w->ExportClicked();
    EXPECT_EQ(boxes.Questions.last(),
              QString::fromUtf8("Do You Want To Cover The Homonymic File？"));
    EXPECT_EQ(ReadAll(path), lines + lines);
  }
  {  // "Yes" writes it anew.
    const auto w = Open();
    w->exportFileEdit->setText(path);
    boxes.Answers = {true};
    w->ExportClicked();
    EXPECT_EQ(ReadAll(path), lines);
  }
}

TEST_F(LogWindowTest, ChineseExportIsGbk) {
  Write(CommRecord(false, 2, kNoon));
  Write(StatusRecord(3, 4, {}, {}, kNoon));
  settings.Language = true;
  const QString path = dir.filePath(QStringLiteral("log-zh.txt"));
  const auto w = Open();
  w->exportFileEdit->setText(path);
  // The path is new, so no question is asked. The event texts are written in GBK; the hex bytes
  // are the expected encoding of the texts named beside them.
  w->ExportClicked();
  EXPECT_EQ(ReadAll(path), QByteArray("1  2024-03-05 12:00:00  2  ") +
                               QByteArray::fromHex("cda8d1b6d6d0b6cf") +  // 通讯中断
                               QByteArray("  \r\n2  2024-03-05 12:00:00  1  ") +
                               QByteArray::fromHex("b5e7b3d8d7b4ccac") +  // 电池状态
                               QByteArray("  \r\n"));
  // The C library's converter gives the same bytes where Qt has none.
  const QString text = QString::fromUtf8("市电电压异常告警已清除");
  // Both encoders must agree on a text with several characters.
  EXPECT_EQ(EncodeGbkWithIconv(text), EncodeExportText(text, true));
}

TEST_F(LogWindowTest, ExportFailureKeepsTheWindowOpen) {
  Write(CommRecord(false, 2, kNoon));
  const auto w = Open();
  // The path exists, so Yes is queued in case the overwrite question is asked. The write then
  // fails, a single message names the path, and the dialog is not accepted.
  w->exportFileEdit->setText(dir.path());  // a directory
  boxes.Answers = {true};
  w->ExportClicked();
  ASSERT_EQ(boxes.Messages.size(), 1);
  EXPECT_TRUE(
      boxes.Messages.first().startsWith(QStringLiteral("Cannot write the file ") + dir.path()));
  EXPECT_EQ(w->result(), QDialog::Rejected);
}

// No leaves the file and the rows untouched. Yes empties both but keeps the grid size and the
// details already shown.
TEST_F(LogWindowTest, ClearingAsksFirst) {
  for (int i = 0; i < 3; ++i) Write(StatusRecord(3, 4, {}, {}, kNoon));
  const auto w = Open();
  w->ShowRecordDetails(0);
  const QString shownVoltage = w->DetailText(6, 1);
  const int gridRows = w->LogModel().List().GridRowCount();

  boxes.Answers = {false};
  w->ClearClicked();
  EXPECT_EQ(boxes.Questions, QStringList({QStringLiteral("Clear the log?")}));
  EXPECT_EQ(file.EventRecordCount(), 3);
  EXPECT_EQ(w->LogModel().List().Count(), 3);

  boxes.Answers = {true};
  w->ClearClicked();
  EXPECT_EQ(QFileInfo(file.FilePath()).size(), 0);
  EXPECT_EQ(w->LogModel().List().Count(), 0);
  EXPECT_EQ(w->LogModel().List().GridRowCount(), gridRows);
  EXPECT_EQ(w->DetailText(6, 1), shownVoltage);
}

// With no directory, clearing still leaves an existing empty file at the log path.
TEST_F(LogWindowTest, ClearingWithoutDirectoryCreatesTheEmptyFile) {
  const auto w = Open();
  boxes.Answers = {true};
  w->ClearClicked();
  EXPECT_TRUE(QFile::exists(file.FilePath()));
  EXPECT_EQ(QFileInfo(file.FilePath()).size(), 0);
}

// On Open, the caption, the column header, the first detail title and the unit of row 8 follow the
// language, and rows 9 and 18 are hidden only in Chinese. Rows 3 and 28 to 30 start hidden in both
// languages, before any record is shown.
TEST_F(LogWindowTest, TextsInBothLanguages) {
  struct Case {
    bool Chinese;
    const char* Caption;
    const char* Header3;
    const char* Row1Title;
    const char* Row8Unit;
    bool Rows9And18Hidden;
  };
  const Case cases[] = {{false, "Log", "Event", "Input Voltage", "", false},
                        {true, "日志", "事件", "输入电压 ", "%", true}};
  for (const Case& c : cases) {
    settings.Language = c.Chinese;
    const auto w = Open();
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.Caption));
    EXPECT_EQ(w->LogModel().headerData(kLogEvent, Qt::Horizontal).toString(),
              QString::fromUtf8(c.Header3));
    EXPECT_EQ(w->DetailText(1, 0), QString::fromUtf8(c.Row1Title));
    EXPECT_EQ(w->DetailText(8, 2), QString::fromUtf8(c.Row8Unit));
    EXPECT_EQ(w->DetailRowHidden(9), c.Rows9And18Hidden);
    EXPECT_EQ(w->DetailRowHidden(18), c.Rows9And18Hidden);
    for (int row : {3, 28, 29, 30}) EXPECT_TRUE(w->DetailRowHidden(row)) << row;
  }
}

}  // namespace
}  // namespace tesmo
