#include "events/record_file.h"

#include <filesystem>
#include <system_error>

#include <QDir>
#include <QFileInfo>

namespace tesmo {

namespace {

// A whole number of records per read: 4096 records, about 850 kB.
constexpr qint64 kBlockRecords = 4096;
constexpr auto kRecordSize = static_cast<qint64>(kEventRecordSize);

std::filesystem::path NativePath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

QString RecordFile::DirectoryPath() const { return QDir::cleanPath(settings_.LogDirectory); }

QString RecordFile::FilePath() const {
  return QDir(DirectoryPath()).filePath(QString::fromLatin1(kRecordFileName));
}

bool RecordFile::Fail(const QString& path, const QString& reason) {
  lastError_ = QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason;
  return false;
}

bool RecordFile::EnsureRecordFile() {
  const QString dir = DirectoryPath();
  std::error_code ec;
  if (!std::filesystem::is_directory(NativePath(dir), ec)) {
    std::filesystem::create_directories(NativePath(dir), ec);
    if (ec) return Fail(dir, QString::fromLocal8Bit(ec.message().c_str()));
    if (!std::filesystem::is_directory(NativePath(dir), ec))
      return Fail(dir, QString::fromLocal8Bit(
                           std::make_error_code(std::errc::not_a_directory).message().c_str()));
  }
  const QString path = FilePath();
  if (QFileInfo::exists(path)) return true;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    // Someone else may have created it in the meantime.
    if (QFileInfo::exists(path)) return true;
    return Fail(path, file.errorString());
  }
  return true;
}

std::int32_t RecordFile::EventRecordCount() {
  if (!EnsureRecordFile()) return 0;
  return static_cast<std::int32_t>(QFileInfo(FilePath()).size() / kRecordSize);
}

bool RecordFile::AppendEventRecord(const EventRecord& record) {
  const EventRecordBytes bytes = EncodeEventRecord(record);
  if (!EnsureRecordFile()) return false;
  const QString path = FilePath();
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
    return Fail(path, file.errorString());
  const qint64 position = file.size() / kRecordSize * kRecordSize;
  if (!file.seek(position)) return Fail(path, file.errorString());
  const qint64 written = file.write(bytes.data(), kRecordSize);
  if (written != kRecordSize) return Fail(path, file.errorString());
  file.close();
  return true;
}

bool RecordFile::Clear() {
  const QString dir = DirectoryPath();
  std::error_code ec;
  if (!std::filesystem::is_directory(NativePath(dir), ec)) {
    std::filesystem::create_directories(NativePath(dir), ec);
    if (ec) return Fail(dir, QString::fromLocal8Bit(ec.message().c_str()));
  }
  QFile file(FilePath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return Fail(FilePath(), file.errorString());
  return true;
}

RecordFileReader::RecordFileReader(const QString& path) : file_(path) {}

bool RecordFileReader::Open() {
  if (QFileInfo(file_.fileName()).isDir()) return false;
  if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
  count_ = file_.size() / kRecordSize;
  return true;
}

bool RecordFileReader::SeekRecord(std::int64_t index) {
  if (!file_.isOpen() || index < 0 || !file_.seek(index * kRecordSize)) return false;
  block_.clear();
  blockPos_ = 0;
  nextIndex_ = index;
  return true;
}

const char* RecordFileReader::NextRecordBytes() {
  if (!file_.isOpen() || nextIndex_ >= count_) return nullptr;
  if (blockPos_ + kRecordSize > block_.size()) {
    const qint64 want = std::min<qint64>(kBlockRecords, count_ - nextIndex_) * kRecordSize;
    block_.resize(want);
    const qint64 got = file_.read(block_.data(), want);
    if (got < kRecordSize) {
      block_.clear();
      blockPos_ = 0;
      return nullptr;
    }
    block_.resize(got / kRecordSize * kRecordSize);
    blockPos_ = 0;
  }
  const char* p = block_.constData() + blockPos_;
  blockPos_ += kRecordSize;
  ++nextIndex_;
  return p;
}

bool RecordFileReader::Next(EventRecord& record) {
  const char* p = NextRecordBytes();
  if (p == nullptr) return false;
  record = DecodeEventRecord(p);
  return true;
}

RecordSearch FindEventRecord(const QString& path, std::int32_t number, EventRecord& found) {
  RecordFileReader reader(path);
  if (!reader.Open() || reader.RecordCount() == 0) return RecordSearch::EmptyLog;
  if (number >= 1 && number <= reader.RecordCount() && reader.SeekRecord(number - 1)) {
    const char* p = reader.NextRecordBytes();
    if (p != nullptr && RecordNumberAt(p) == number) {
      found = DecodeEventRecord(p);
      return RecordSearch::Found;
    }
  }
  if (!reader.SeekRecord(0)) return RecordSearch::EmptyLog;
  while (const char* p = reader.NextRecordBytes()) {
    if (RecordNumberAt(p) == number) {
      found = DecodeEventRecord(p);
      return RecordSearch::Found;
    }
  }
  return RecordSearch::NotFound;
}

}  // namespace tesmo
