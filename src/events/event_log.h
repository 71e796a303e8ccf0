#pragma once
// The log as the log window lists it: rows rebuilt from the records of Record.dat, the
// day filter, and the export of the rows as text.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDate>
#include <QString>

#include "events/event_record.h"

namespace tesmo {

// One row of the log list. Kind and code as in the event-line registry: 0 run state,
// 1..4 alarm word and bit, 5 communication (code 1 established, 0 lost).
struct LogRow {
  std::int64_t TimeMs = 0;  // calendar milliseconds since 1899-12-30 (OleDateToCalendarMs)
  std::int32_t RecordNumber = 0;
  std::uint8_t Address = 0;
  std::uint8_t Kind = 0;
  std::uint8_t Code = 0;
  std::uint8_t Cleared = 0;
};

// Columns of the log list.
enum LogColumn {
  kLogIndex = 0,
  kLogTime,
  kLogDevice,
  kLogEvent,
  kLogRecordNumber,
  kLogColumnCount
};

class EventLogList {
 public:
  // The grid starts with 24 rows (header included) and grows by 10 whenever the running
  // number reaches the row count.
  static constexpr int kInitialGridRows = 24;
  static constexpr int kGridGrowth = 10;

  EventLogList();

  // Empties every row; the row count stays.
  void Clear();
  // The rows of one record: a communication row, or the run-state row and one row per
  // changed alarm bit with text (bit 15 first, words 1 to 4).
  void AddEventRows(const EventRecord& record);

  int Count() const { return static_cast<int>(rows_.size()); }
  // Rows of the grid, header included; rows past Count() are empty.
  int GridRowCount() const { return gridRows_; }
  const LogRow& Row(int i) const { return rows_[static_cast<std::size_t>(i)]; }
  // Text of a cell of data row i (0-based; the list's running number is i + 1). The event
  // text is in the given language.
  QString CellText(int i, int column, bool chinese) const;

 private:
  void Add(const LogRow& row);

  std::vector<LogRow> rows_;
  int gridRows_ = kInitialGridRows;
  std::array<std::uint16_t, 4> alarmHasText_{};  // bit set = that alarm bit has a text
};

// Lists the records of the file into list (which is not emptied first); with a day only
// the records of that calendar day. False when the log is empty: the file is missing,
// unreadable, or holds no whole record.
bool ListEventLog(const QString& path, const std::optional<QDate>& day, EventLogList& list);

// Writes rows as "index  time  device  event  " lines ended by CR LF, in GBK when chinese
// (UTF-8 otherwise, which is ASCII for the English texts). append = keep the old content.
// False with a reason in error when the file cannot be opened or written.
bool ExportEventLog(const EventLogList& list, bool chinese, const QString& path, bool append,
                    QString& error);

// Text as the bytes an export writes; nothing when a character has no GBK code.
std::optional<QByteArray> EncodeExportText(const QString& text, bool chinese);
// The GBK conversion of the C library, used where Qt was built without the codec.
std::optional<QByteArray> EncodeGbkWithIconv(const QString& text);

}  // namespace tesmo
