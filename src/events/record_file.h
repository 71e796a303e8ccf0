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
  virtual ~RecordFile() = default;

  QString DirectoryPath() const;
  QString FilePath() const;

  // Creates the directory (with its parents) and an empty Record.dat where missing.
  // False when either cannot be created or Record.dat is a symbolic link (which is never
  // followed, for writing or clearing); LastError() says which and why.
  bool EnsureRecordFile();
  // Whole records in the file (size / 208); 0 for a file that cannot be created.
  std::int32_t EventRecordCount();
  // Writes the record at the position just after the last whole record, so a trailing
  // partial record is overwritten, and waits until it is on the disk: a record whose
  // append returned true survives the process being killed and the power failing.
  // False when the record could not be written; LastError() gives the system's reason.
  bool AppendEventRecord(const EventRecord& record);
  // Re-creates Record.dat empty, creating the directory if needed.
  bool Clear();

  // "<file>: <reason>" of the last failure.
  QString LastError() const { return lastError_; }

 protected:
  // Brings the written data of the open file to the disk (fdatasync); 0 or -1 with errno
  // set. A seam for tests of a failing disk.
  virtual int SyncData(int fd);

 private:
  bool Fail(const QString& path, const QString& reason);
  // The reason for a failed system call on path.
  bool FailErrno(const QString& path, int error);

  const Settings& settings_;
  QString lastError_;
};

// The text of a system error number ("No space left on device").
QString SystemErrorText(int error);
// Why Record.dat is not used when it is a symbolic link, in the given language.
QString SymbolicLinkText(bool chinese);

// Sequential reading in large blocks, for listings of millions of records. A symbolic link
// is not followed here either.
class RecordFileReader {
 public:
  explicit RecordFileReader(const QString& path);
  // False when the file does not exist or cannot be read.
  bool Open();
  // After a failed Open: whether the file is simply missing, and otherwise why it could not
  // be opened ("<file>: <reason>", the reason in the given language where it is ours).
  bool Missing() const { return missing_; }
  QString OpenError(bool chinese) const;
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
  bool missing_ = false;
  int openErrno_ = 0;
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
