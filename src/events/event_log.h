#pragma once
// The log as the log window lists it: rows rebuilt from the records of Record.dat, the
// day filter, and the export of the rows as text.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDate>
#include <QString>

#include "events/event_record.h"
#include "state/bi_text.h"

class QFile;

namespace tesmo {

class RecordFileReader;

// A damaged record gives one row of this kind instead of its events: its time, and so the
// day and order of its events, cannot be known.
inline constexpr std::uint8_t kLogRowDamaged = 0x7F;

// One row of the log list, in 12 bytes: a log of a million records is listed whole. Kind
// and code as in the event-line registry: 0 run state, 1..4 alarm word and bit,
// 5 communication (code 1 established, 0 lost); or kLogRowDamaged. The time is kept to the
// second, as it is shown.
struct LogRow {
  std::int32_t RecordNumber = 0;
  std::uint8_t Address = 0;
  std::uint8_t Code = 0;

  std::uint8_t Kind() const { return kindAndCleared_ & 0x7F; }
  bool Cleared() const { return (kindAndCleared_ & 0x80) != 0; }
  void SetKind(std::uint8_t kind, bool cleared = false) {
    kindAndCleared_ = static_cast<std::uint8_t>((kind & 0x7F) | (cleared ? 0x80 : 0));
  }
  // Calendar milliseconds since 1899-12-30 (OleDateToCalendarMs), whole seconds; the time
  // must lie in the years 100..9999.
  std::int64_t TimeMs() const {
    const auto seconds =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(timeHigh_) << 32 | timeLow_);
    return (seconds + kFirstSecond) * 1000;
  }
  void SetTimeMs(std::int64_t calendarMs) {
    const std::int64_t seconds =
        (calendarMs >= 0 ? calendarMs / 1000 : -((-calendarMs + 999) / 1000)) - kFirstSecond;
    timeLow_ = static_cast<std::uint32_t>(seconds & 0xFFFFFFFF);
    timeHigh_ = static_cast<std::uint8_t>(seconds >> 32);
  }

 private:
  static constexpr std::int64_t kFirstSecond = kFirstValidOleDay * 86'400;
  std::uint8_t kindAndCleared_ = 0;
  std::uint8_t timeHigh_ = 0;  // seconds since 0100-01-01 00:00:00: 40 bits
  std::uint32_t timeLow_ = 0;
};
static_assert(sizeof(LogRow) == 12);
static_assert((kLastValidOleDay - kFirstValidOleDay + 1) * 86'400 < (std::int64_t{1} << 40));

// Columns of the log list.
enum LogColumn {
  kLogIndex = 0,
  kLogTime,
  kLogDevice,
  kLogEvent,
  kLogRecordNumber,
  kLogColumnCount
};

// The rows of a list in blocks of 65536 (768 kB) taken straight from the system and given
// back to it when the list is emptied: a log of millions of rows leaves no memory behind
// once its window is closed, and growing never copies the rows already there.
class LogRowStore {
 public:
  LogRowStore() = default;
  LogRowStore(const LogRowStore&) = delete;
  LogRowStore& operator=(const LogRowStore&) = delete;
  ~LogRowStore();

  std::size_t Size() const { return size_; }
  const LogRow& operator[](std::size_t i) const {
    return blocks_[i >> kBlockShift][i & kBlockMask];
  }
  void PushBack(const LogRow& row);
  void Clear();

 private:
  static constexpr std::size_t kBlockShift = 16;
  static constexpr std::size_t kBlockRows = std::size_t{1} << kBlockShift;
  static constexpr std::size_t kBlockMask = kBlockRows - 1;

  std::vector<LogRow*> blocks_;
  std::size_t size_ = 0;
};

class EventLogList {
 public:
  // The grid starts with 24 rows (header included) and grows by 10 whenever the running
  // number reaches the row count.
  static constexpr int kInitialGridRows = 24;
  static constexpr int kGridGrowth = 10;

  EventLogList();

  // Empties every row and gives their memory back; the row count stays.
  void Clear();
  // The rows of one record: a communication row, or the run-state row and one row per
  // changed alarm bit with text (bit 15 first, words 1 to 4); one damaged row for a record
  // whose time is not valid.
  void AddEventRows(const EventRecord& record);

  int Count() const { return static_cast<int>(rows_.Size()); }
  // Rows of the grid, header included; rows past Count() are empty.
  int GridRowCount() const { return gridRows_; }
  const LogRow& Row(int i) const { return rows_[static_cast<std::size_t>(i)]; }
  bool Damaged(int i) const { return i >= 0 && i < Count() && Row(i).Kind() == kLogRowDamaged; }
  // Text of a cell of data row i (0-based; the list's running number is i + 1). The event
  // text is in the given language.
  QString CellText(int i, int column, bool chinese) const;

 private:
  void Add(const LogRow& row);

  LogRowStore rows_;
  int gridRows_ = kInitialGridRows;
  std::array<std::uint16_t, 4> alarmHasText_{};  // bit set = that alarm bit has a text
};

// Lists Record.dat a part at a time, so that a window can list millions of records without
// keeping its thread from everything else: Start, then Step until it says the end is
// reached. The rows are those ListEventLog makes.
class EventLogLoader {
 public:
  enum class Opened {
    Records,  // there are records to list
    Empty,    // the file is missing or holds no whole record
    Failed,   // the file cannot be read (Error says why)
  };

  EventLogLoader();
  ~EventLogLoader();

  // Opens the file for a listing of every record, or with a day only of the records of
  // that calendar day. Any earlier listing is dropped.
  Opened Start(const QString& path, const std::optional<QDate>& day);
  // Lists up to maxRecords further records into list (which is not emptied first); true
  // when the last record has been read (or reading failed), after which the file is closed.
  bool Step(EventLogList& list, std::int64_t maxRecords);
  bool Done() const { return reader_ == nullptr; }
  std::int64_t RecordsRead() const { return read_; }
  std::int64_t RecordCount() const { return count_; }
  // "<file>: <reason>" after Failed.
  QString Error(bool chinese) const { return errors_[chinese ? 1 : 0]; }

 private:
  std::unique_ptr<RecordFileReader> reader_;
  std::optional<std::int64_t> day_;
  std::int64_t read_ = 0;
  std::int64_t count_ = 0;
  std::array<QString, 2> errors_;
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

// The same export a part at a time: Start, then Step until it is Done (the file is then
// closed) or Failed (error says why). The list must not change in between.
class EventLogExport {
 public:
  enum class Progress { More, Done, Failed };

  EventLogExport();
  ~EventLogExport();

  bool Start(const QString& path, bool chinese, bool append, QString& error);
  // Writes up to maxRows further rows of list.
  Progress Step(const EventLogList& list, int maxRows, QString& error);
  int RowsWritten() const { return next_; }

 private:
  std::unique_ptr<QFile> file_;
  bool chinese_ = false;
  int next_ = 0;
  std::vector<std::optional<QByteArray>> encoded_;
  std::optional<QByteArray> damagedTime_;
};

// Text as the bytes an export writes; nothing when a character has no GBK code.
std::optional<QByteArray> EncodeExportText(const QString& text, bool chinese);
// The GBK conversion of the C library, used where Qt was built without the codec.
std::optional<QByteArray> EncodeGbkWithIconv(const QString& text);

// The measurements of one record as the log window's details grid shows them.
struct LogDetailRow {
  int Row;  // 1..30 of the details grid
  BiText Title;
  BiText Unit;
};
// Rows 1..30 of the details grid that carry a value, in order (rows 5, 16 and 19 are
// separators).
std::span<const LogDetailRow> LogDetailRows();
// The values a record writes into the details grid, as (row, text); rows not listed keep
// what the previous record left (rows 1 to 4 for an unknown machine type).
std::vector<std::pair<int, QString>> LogDetailValues(const EventRecord& record);

}  // namespace tesmo
