#include <gtest/gtest.h>

#include <deque>

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include "event_fakes.h"
#include "events/event_log.h"
#include "events/record_file.h"
#include "events/windows/event_log_model.h"
#include "events/windows/frm_log.h"
#include "events/windows/message_boxes.h"
#include "support/fakes.h"

namespace tesmo {
namespace {

// Records what was shown and asked; answers questions from a queue (No when empty).
class FakeMessageBoxes final : public MessageBoxes {
 public:
  void ShowMessage(QWidget*, const QString& text) override { Messages << text; }
  bool AskYesNo(QWidget*, const QString& text) override {
    Questions << text;
    if (Answers.empty()) return false;
    const bool a = Answers.front();
    Answers.pop_front();
    return a;
  }
  QStringList Messages;
  QStringList Questions;
  std::deque<bool> Answers;
};

EventRecord CommRecord(bool established, int address, const QDateTime& time) {
  EventRecord r;
  r.Address = static_cast<std::uint8_t>(address);
  r.EventTime = ToOleDate(time);
  r.Kind = established ? kRecordKindCommEstablished : kRecordKindCommLost;
  return r;
}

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

const QDateTime kNoon(QDate(2024, 3, 5), QTime(12, 0, 0));

class LogWindowTest : public ::testing::Test {
 protected:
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
  RecordFile file{settings};

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    settings.LogDirectory = dir.filePath(QStringLiteral("Record"));
  }

  void Write(EventRecord r) {
    r.RecordNumber = file.EventRecordCount() + 1;
    ASSERT_TRUE(file.AppendEventRecord(r));
  }

  std::unique_ptr<TFrmLog> Open() {
    auto w = std::make_unique<TFrmLog>(settings, clock, boxes);
    w->FormShow();
    return w;
  }

  static QStringList Row(const TFrmLog& w, int row) {
    QStringList cells;
    for (int c = 0; c < kLogColumnCount; ++c) cells << w.LogModel().CellText(row, c);
    return cells;
  }
  static QStringList EventColumn(const TFrmLog& w) {
    QStringList texts;
    for (int i = 0; i < w.LogModel().List().Count(); ++i)
      texts << w.LogModel().CellText(i, kLogEvent);
    return texts;
  }
};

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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(file.Clear());
    Write(CommRecord(true, 1, kNoon.addSecs(-60)));
    Write(c.Record);
    settings.Language = c.Chinese;
    const auto w = Open();
    EXPECT_TRUE(boxes.Messages.isEmpty());
    ASSERT_EQ(w->LogModel().List().Count(), 1 + c.Events.size());
    EXPECT_EQ(EventColumn(*w).mid(1), c.Events);
    const QStringList first = Row(*w, 1);
    EXPECT_EQ(first[kLogIndex], QStringLiteral("2"));
    EXPECT_EQ(first[kLogTime], QStringLiteral("2024-03-05 12:00:00"));
    EXPECT_EQ(first[kLogDevice], QString::number(c.Record.Address));
    EXPECT_EQ(first[kLogRecordNumber], QStringLiteral("2"));
  }
}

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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QDir(settings.LogDirectory).removeRecursively();
    if (c.MakeDirectory) {
      ASSERT_TRUE(QDir().mkpath(settings.LogDirectory));
    }
    if (c.MakeFile) {
      ASSERT_TRUE(file.Clear());
    }
    settings.Language = c.Chinese;
    boxes.Messages.clear();
    const auto w = Open();
    EXPECT_EQ(boxes.Messages, QStringList({QString::fromUtf8(c.Message)}));
    EXPECT_EQ(w->LogModel().List().Count(), 0);
    // Listing never creates the file.
    EXPECT_EQ(QFile::exists(file.FilePath()), c.MakeFile);
  }
}

TEST_F(LogWindowTest, DayFilter) {
  for (int day = 4; day <= 6; ++day)
    for (int i = 0; i < 10; ++i)
      Write(CommRecord(i % 2 == 0, 1 + i % 4,
                       QDateTime(QDate(2024, 3, day), QTime(0, 0).addSecs(i * 8639))));
  const auto w = Open();
  ASSERT_EQ(w->LogModel().List().Count(), 30);
  const int gridRows = w->LogModel().List().GridRowCount();

  // The window opens on today (2024-03-05) with the whole log; choosing a day lists it.
  w->DateTimePicker1->setDate(QDate(2024, 3, 6));
  ASSERT_EQ(w->LogModel().List().Count(), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(w->LogModel().CellText(i, kLogTime).startsWith(QStringLiteral("2024-03-06"))) << i;
    EXPECT_EQ(w->LogModel().CellText(i, kLogIndex), QString::number(i + 1));
    EXPECT_EQ(w->LogModel().CellText(i, kLogRecordNumber), QString::number(21 + i));
  }
  // The rows are emptied but the grid keeps its size.
  EXPECT_EQ(w->LogModel().List().GridRowCount(), gridRows);
  EXPECT_EQ(w->LogModel().CellText(10, kLogIndex), QString());

  w->DateTimePicker1->setDate(QDate(2024, 3, 7));
  EXPECT_EQ(w->LogModel().List().Count(), 0);
  EXPECT_TRUE(boxes.Messages.isEmpty());

  w->DateTimePicker1->setDate(QDate(2024, 3, 5));
  ASSERT_EQ(w->LogModel().List().Count(), 10);
  EXPECT_EQ(w->LogModel().CellText(0, kLogRecordNumber), QStringLiteral("11"));
  EXPECT_EQ(w->LogModel().CellText(9, kLogTime), QStringLiteral("2024-03-05 21:35:51"));
}

TEST_F(LogWindowTest, TheListGrowsByTenRows) {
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
  for (std::size_t i = 0; i < kMeasurementFields.size(); ++i)
    if (kMeasurementFields[i] == field) r.Measurements[i] = value;
}

TEST_F(LogWindowTest, DetailsOfAThreePhaseRecord) {
  EventRecord r = StatusRecord(3, 4, {}, {}, kNoon);
  r.MachineType = 2;
  r.ExtendedWords = {23000, 23100, 22950, 1010, 1020, 1030, 0, 0, 0, 99, 98, 97, 5001};
  SetMeasurement(r, &TStatusRecord::InputVoltage, 11111);
  SetMeasurement(r, &TStatusRecord::OutputVoltage, 22000);
  Write(r);
  const auto w = Open();
  w->ShowRecordDetails(0);

  EXPECT_EQ(w->DetailText(1, 1), QStringLiteral("A: 230.0  B: 231.0  C: 229.5"));
  EXPECT_EQ(w->DetailText(2, 1), QStringLiteral("A: 10.1  B: 10.2  C: 10.3"));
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
  EXPECT_EQ(w->DetailText(1, 1), QStringLiteral("231.00"));
  EXPECT_EQ(w->DetailText(6, 1), QStringLiteral("234.56"));
  EXPECT_EQ(w->DetailText(22, 0), QString::fromUtf8("电池电压"));
  EXPECT_FALSE(w->DetailRowHidden(3));

  // Empty rows carry no record number.
  w->ShowRecordDetails(5);
  EXPECT_EQ(w->DetailText(6, 1), QStringLiteral("234.56"));
  EXPECT_TRUE(boxes.Messages.isEmpty());
}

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
  w->ShowRecordDetails(2);
  EXPECT_EQ(w->DetailText(6, 1), QStringLiteral("20.00"));
  EXPECT_TRUE(boxes.Messages.isEmpty());

  // Cleared and empty: the failing read is told.
  ASSERT_TRUE(file.Clear());
  w->ShowRecordDetails(0);
  EXPECT_EQ(boxes.Messages, QStringList({QStringLiteral("Logfile is Null!")}));
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(LogWindowTest, ExportWritesTheRows) {
  Write(CommRecord(false, 2, kNoon));
  Write(StatusRecord(3, 4, {}, {0, 0, 0, 0}, kNoon.addSecs(5)));
  const QString path = dir.filePath(QStringLiteral("Eventlog.txt"));
  const QByteArray lines =
      "1  2024-03-05 12:00:00  2  Communication is Lost  \r\n"
      "2  2024-03-05 12:00:05  1  Battery Status  \r\n";

  {  // Without a path nothing is written and the window stays.
    const auto w = Open();
    w->Button2Click();
    EXPECT_EQ(boxes.Messages, QStringList({QStringLiteral("Please choose path before to Export")}));
    EXPECT_EQ(w->result(), QDialog::Rejected);
  }
  {  // A new file: no question.
    const auto w = Open();
    w->Edit1->setText(path);
    w->Button2Click();
    EXPECT_TRUE(boxes.Questions.isEmpty());
    EXPECT_EQ(ReadAll(path), lines);
    EXPECT_EQ(w->result(), QDialog::Accepted);
  }
  {  // "No" appends.
    const auto w = Open();
    w->Edit1->setText(path);
    boxes.Answers = {false};
    w->Button2Click();
    EXPECT_EQ(boxes.Questions.last(),
              QString::fromUtf8("Do You Want To Cover The Homonymic File？"));
    EXPECT_EQ(ReadAll(path), lines + lines);
  }
  {  // "Yes" writes it anew.
    const auto w = Open();
    w->Edit1->setText(path);
    boxes.Answers = {true};
    w->Button2Click();
    EXPECT_EQ(ReadAll(path), lines);
  }
}

TEST_F(LogWindowTest, ChineseExportIsGbk) {
  Write(CommRecord(false, 2, kNoon));
  Write(StatusRecord(3, 4, {}, {}, kNoon));
  settings.Language = true;
  const QString path = dir.filePath(QStringLiteral("log-zh.txt"));
  const auto w = Open();
  w->Edit1->setText(path);
  w->Button2Click();
  EXPECT_EQ(ReadAll(path), QByteArray("1  2024-03-05 12:00:00  2  ") +
                               QByteArray::fromHex("cda8d1b6d6d0b6cf") +  // 通讯中断
                               QByteArray("  \r\n2  2024-03-05 12:00:00  1  ") +
                               QByteArray::fromHex("b5e7b3d8d7b4ccac") +  // 电池状态
                               QByteArray("  \r\n"));
  // The C library's converter gives the same bytes where Qt has none.
  const QString text = QString::fromUtf8("市电电压异常告警已清除");
  EXPECT_EQ(EncodeGbkWithIconv(text), EncodeExportText(text, true));
}

TEST_F(LogWindowTest, ExportFailureKeepsTheWindowOpen) {
  Write(CommRecord(false, 2, kNoon));
  const auto w = Open();
  w->Edit1->setText(dir.path());  // a directory
  boxes.Answers = {true};
  w->Button2Click();
  ASSERT_EQ(boxes.Messages.size(), 1);
  EXPECT_TRUE(
      boxes.Messages.first().startsWith(QStringLiteral("Cannot write the file ") + dir.path()));
  EXPECT_EQ(w->result(), QDialog::Rejected);
}

TEST_F(LogWindowTest, ClearingAsksFirst) {
  for (int i = 0; i < 3; ++i) Write(StatusRecord(3, 4, {}, {}, kNoon));
  const auto w = Open();
  w->ShowRecordDetails(0);
  const QString shownVoltage = w->DetailText(6, 1);
  const int gridRows = w->LogModel().List().GridRowCount();

  boxes.Answers = {false};
  w->Button1Click();
  EXPECT_EQ(boxes.Questions, QStringList({QStringLiteral("Clear the log?")}));
  EXPECT_EQ(file.EventRecordCount(), 3);
  EXPECT_EQ(w->LogModel().List().Count(), 3);

  boxes.Answers = {true};
  w->Button1Click();
  EXPECT_EQ(QFileInfo(file.FilePath()).size(), 0);
  EXPECT_EQ(w->LogModel().List().Count(), 0);
  EXPECT_EQ(w->LogModel().List().GridRowCount(), gridRows);
  EXPECT_EQ(w->DetailText(6, 1), shownVoltage);
}

TEST_F(LogWindowTest, ClearingWithoutDirectoryCreatesTheEmptyFile) {
  const auto w = Open();
  boxes.Answers = {true};
  w->Button1Click();
  EXPECT_TRUE(QFile::exists(file.FilePath()));
  EXPECT_EQ(QFileInfo(file.FilePath()).size(), 0);
}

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
