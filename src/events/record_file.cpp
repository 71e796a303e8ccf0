/*
 * Keeps Record.dat in the configured log directory and reads it back. RecordFile creates the
 * directory and the file on demand, appends one encoded record after the last whole record and
 * forces it to disk, or truncates the file; each failure returns false and leaves "path: reason"
 * in lastError_. On Unix every open refuses to follow a symbolic link in the last place of the
 * path and names that case rather than giving a bare system error. RecordFileReader counts the
 * whole records and serves them in blocks, and FindEventRecord uses it to look up one record
 * number.
 */
#include "events/record_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "state/bi_text.h"

namespace tesmo {

namespace {

// A whole number of records per read: 4096 records, about 850 kB.
constexpr qint64 kBlockRecords = 4096;
constexpr auto kRecordSize = static_cast<qint64>(kEventRecordSize);

constexpr BiText kSymbolicLink{"是符号链接，不予跟随", "is a symbolic link, which is not followed"};
constexpr BiText kNotRegular{"不是普通文件", "is not a regular file"};

// Uses Qt's file-name encoding, so std::filesystem sees the same bytes as QFile and open().
std::filesystem::path NativePath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

#ifdef Q_OS_UNIX
bool IsSymbolicLink(const QByteArray& path) {
  struct stat st {};
  return ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Opens without following a symbolic link in the last place of the path.
int OpenNoFollow(const QByteArray& path, int flags) {
  int fd;
  do {
    fd = ::open(path.constData(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Closes the descriptor on every early return. Success paths call Close instead, so an error from
// close() is still reported.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Closes now; the result of close().
  int Close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd_;
};

// Brings a new directory entry to the disk, so a newly created file survives a power cut.
// Best effort: the file itself is in place whatever this says.
void SyncDirectory(const QString& dir) {
  const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
#endif

}  // namespace

QString SystemErrorText(int error) {
  return QString::fromLocal8Bit(std::generic_category().message(error).c_str());
}

QString SymbolicLinkText(bool chinese) { return kSymbolicLink.Pick(chinese); }

QString RecordFile::DirectoryPath() const { return QDir::cleanPath(settings_.LogDirectory); }

QString RecordFile::FilePath() const {
  return QDir(DirectoryPath()).filePath(QString::fromLatin1(kRecordFileName));
}

// Stores the failure as "path: reason" and returns false, so callers can write return Fail(...).
bool RecordFile::Fail(const QString& path, const QString& reason) {
  lastError_ = QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason;
  return false;
}

bool RecordFile::FailErrno(const QString& path, int error) {
#ifdef Q_OS_UNIX
  if (error == ELOOP && IsSymbolicLink(QFile::encodeName(path)))
    return Fail(path, SymbolicLinkText(settings_.Language));
#endif
  return Fail(path, SystemErrorText(error));
}

int RecordFile::SyncData(int fd) {
#ifdef Q_OS_UNIX
  return ::fdatasync(fd);
#else
  Q_UNUSED(fd);
  return 0;
#endif
}

// Returns true once anything other than a symbolic link is at the file path; whether it is a
// regular file is checked only when appending.
bool RecordFile::EnsureRecordFile() {
  const QString dir = DirectoryPath();
  std::error_code ec;
  if (!std::filesystem::is_directory(NativePath(dir), ec)) {
    // A file in the folder's place would only be called "File exists".
    if (std::filesystem::exists(std::filesystem::symlink_status(NativePath(dir), ec)))
      return Fail(dir, QString::fromLocal8Bit(
                           std::make_error_code(std::errc::not_a_directory).message().c_str()));
    std::filesystem::create_directories(NativePath(dir), ec);
    if (ec) return Fail(dir, QString::fromLocal8Bit(ec.message().c_str()));
    // Checked again after creation, so only an actual directory lets the method go on.
    if (!std::filesystem::is_directory(NativePath(dir), ec))
      return Fail(dir, QString::fromLocal8Bit(
                           std::make_error_code(std::errc::not_a_directory).message().c_str()));
  }
  const QString path = FilePath();
#ifdef Q_OS_UNIX
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(native.constData(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return Fail(path, SymbolicLinkText(settings_.Language));
    return true;
  }
  // Any lstat failure other than a missing file is reported as it is; only ENOENT goes on to
  // create the file.
  if (errno != ENOENT) return FailErrno(path, errno);
  // O_EXCL creates the file only if it is still absent, so an existing file is never truncated
  // here.
  const int fd = OpenNoFollow(native, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) {
    const int error = errno;
    // Someone else may have created it in the meantime.
    if (error == EEXIST) {
      if (IsSymbolicLink(native)) return Fail(path, SymbolicLinkText(settings_.Language));
      return true;
    }
    return FailErrno(path, error);
  }
  ::close(fd);
  SyncDirectory(dir);
  return true;
#else
  if (QFileInfo::exists(path)) return true;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    if (QFileInfo::exists(path)) return true;
    return Fail(path, file.errorString());
  }
  return true;
#endif
}

// 0 both for an empty file and when the file cannot be made. A trailing partial record is not
// counted, so 420 bytes give 2.
std::int32_t RecordFile::EventRecordCount() {
  if (!EnsureRecordFile()) return 0;
  return static_cast<std::int32_t>(QFileInfo(FilePath()).size() / kRecordSize);
}

bool RecordFile::AppendEventRecord(const EventRecord& record) {
  const EventRecordBytes bytes = EncodeEventRecord(record);
  if (!EnsureRecordFile()) return false;
  const QString path = FilePath();
#ifdef Q_OS_UNIX
  const int fd = OpenNoFollow(QFile::encodeName(path), O_RDWR);
  if (fd < 0) return FailErrno(path, errno);
  FdCloser closer(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return FailErrno(path, errno);
  // A FIFO or a device in its place would swallow the record or refuse it with an odd
  // reason; say what is wrong with the file itself.
  if (!S_ISREG(st.st_mode)) return Fail(path, kNotRegular.Pick(settings_.Language));
  // Writes after the last whole record: 420 bytes hold 2 records plus 4 stray bytes, so the
  // position is 416 and the new record overwrites the stray bytes.
  const off_t position = st.st_size / kRecordSize * kRecordSize;
  std::size_t done = 0;
  // pwrite may take fewer bytes than asked; the loop resumes where it stopped and retries after an
  // interrupting signal.
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, position + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailErrno(path, errno);
    }
    // A disk that takes nothing without saying why.
    if (n == 0) return FailErrno(path, EIO);
    done += static_cast<std::size_t>(n);
  }
  // The data is forced to disk before success is reported, and a failing close also counts as a
  // failed write.
  if (SyncData(fd) != 0) return FailErrno(path, errno);
  if (closer.Close() != 0) return FailErrno(path, errno);
  return true;
#else
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
    return Fail(path, file.errorString());
  const qint64 position = file.size() / kRecordSize * kRecordSize;
  if (!file.seek(position)) return Fail(path, file.errorString());
  const qint64 written = file.write(bytes.data(), kRecordSize);
  if (written != kRecordSize) return Fail(path, file.errorString());
  file.close();
  return true;
#endif
}

// Truncates the file to zero length, creating it and its directory when absent; O_NOFOLLOW still
// refuses a symbolic link.
bool RecordFile::Clear() {
  const QString dir = DirectoryPath();
  std::error_code ec;
  if (!std::filesystem::is_directory(NativePath(dir), ec)) {
    std::filesystem::create_directories(NativePath(dir), ec);
    if (ec) return Fail(dir, QString::fromLocal8Bit(ec.message().c_str()));
  }
  const QString path = FilePath();
#ifdef Q_OS_UNIX
  const int fd = OpenNoFollow(QFile::encodeName(path), O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return FailErrno(path, errno);
  FdCloser closer(fd);
  // Cleared for good: old records must not come back after a power cut.
  if (SyncData(fd) != 0) return FailErrno(path, errno);
  if (closer.Close() != 0) return FailErrno(path, errno);
  SyncDirectory(dir);
  return true;
#else
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return Fail(path, file.errorString());
  return true;
#endif
}

RecordFileReader::RecordFileReader(const QString& path) : file_(path) {}

// Clears the results of an earlier try first. missing_ is set only when the file or a folder on
// its path does not exist, so callers can tell an absent log from an unreadable one.
bool RecordFileReader::Open() {
  missing_ = false;
  openErrno_ = 0;
#ifdef Q_OS_UNIX
  const int fd = OpenNoFollow(QFile::encodeName(file_.fileName()), O_RDONLY);
  if (fd < 0) {
    openErrno_ = errno;
    missing_ = openErrno_ == ENOENT || openErrno_ == ENOTDIR;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    openErrno_ = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return false;
  }
  if (!file_.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    openErrno_ = EIO;
    return false;
  }
#else
  if (!QFileInfo::exists(file_.fileName())) {
    missing_ = true;
    return false;
  }
  if (QFileInfo(file_.fileName()).isDir() ||
      !file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    openErrno_ = EIO;
    return false;
  }
#endif
  count_ = file_.size() / kRecordSize;
  return true;
}

QString RecordFileReader::OpenError(bool chinese) const {
  QString reason = SystemErrorText(openErrno_);
#ifdef Q_OS_UNIX
  if (openErrno_ == ELOOP && IsSymbolicLink(QFile::encodeName(file_.fileName())))
    reason = SymbolicLinkText(chinese);
#else
  Q_UNUSED(chinese);
#endif
  return QDir::toNativeSeparators(file_.fileName()) + QStringLiteral(": ") + reason;
}

// Drops the buffered block so the next read starts at index; a closed file or a negative index
// gives false.
bool RecordFileReader::SeekRecord(std::int64_t index) {
  if (!file_.isOpen() || index < 0 || !file_.seek(index * kRecordSize)) return false;
  block_.clear();
  blockPos_ = 0;
  nextIndex_ = index;
  return true;
}

// The pointer is valid only until a later call or SeekRecord refills or clears block_. A new block
// is read when less than one record is left, at most 4096 records and never past count_: with 5000
// records the second read asks for 904. A short read is cut to whole records, and less than one
// record gives null.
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

// First tries index number - 1, where numbering from 1 without gaps would put the record, and
// accepts it only if the stored number matches; otherwise the whole file is scanned from the
// start. A file that cannot be opened counts as an empty log.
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
