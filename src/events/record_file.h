#pragma once
// Record.dat: a plain sequence of 208-byte EventRecords in the record directory
// (Settings.LogDirectory). Records are appended at the next whole-record position and read
// back sequentially; only clearing removes them.

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "config/settings.h"
#include "events/event_record.h"

namespace tesmo {

inline constexpr char kRecordFileName[] = "Record.dat";

class RecordFile {
 public:
  // The directory is read from settings.LogDirectory at every call.
  explicit RecordFile(const Settings& settings) : settings_(settings) {}

  QString DirectoryPath() const;
  QString FilePath() const;

  // Creates the directory (with its parents) and an empty Record.dat where missing.
  // False when either cannot be created; LastError() says which and why.
  bool EnsureRecordFile();
  // Whole records in the file (size / 208); 0 for a file that cannot be created.
  std::int32_t EventRecordCount();
  // Writes the record at the position just after the last whole record, so a trailing
  // partial record is overwritten. One write of all 208 bytes, straight to the system
  // (no user-space buffer), so a record whose append returned survives the process
  // being killed. False when the record could not be written.
  bool AppendEventRecord(const EventRecord& record);
  // Re-creates Record.dat empty, creating the directory if needed.
  bool Clear();

  // "<file>: <reason>" of the last failure.
  QString LastError() const { return lastError_; }

 private:
  bool Fail(const QString& path, const QString& reason);

  const Settings& settings_;
  QString lastError_;
};

// Sequential reading in large blocks, for listings of millions of records.
class RecordFileReader {
 public:
  explicit RecordFileReader(const QString& path);
  // False when the file does not exist or cannot be read.
  bool Open();
  // Whole records in the file when it was opened.
  std::int64_t RecordCount() const { return count_; }
  // Positions at record index (0-based) for the next read.
  bool SeekRecord(std::int64_t index);
  // The bytes of the next whole record, or nullptr at the end of the records (a trailing
  // partial record is never returned) or on a read error. Valid until the next call.
  const char* NextRecordBytes();
  bool Next(EventRecord& record);

 private:
  QFile file_;
  QByteArray block_;
  qsizetype blockPos_ = 0;
  std::int64_t count_ = 0;
  std::int64_t nextIndex_ = 0;
};

enum class RecordSearch { Found, NotFound, EmptyLog };

// The record that carries this number: first the record at position number - 1 (where
// the number is found when only this program wrote the file), then, when that one does
// not carry it, a scan from the first record. EmptyLog when the file holds no record or
// cannot be read.
RecordSearch FindEventRecord(const QString& path, std::int32_t number, EventRecord& found);

}  // namespace tesmo
