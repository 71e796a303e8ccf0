#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <limits>
#include <string>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "codec/frame_codec.h"
#include "event_fakes.h"
#include "events/event_detector.h"
#include "events/record_file.h"
#include "state/status_decoder.h"
#include "support/fakes.h"
#include "support/frames.h"

namespace tesmo {
namespace {

// Reads Record.dat from the byte layout alone: little-endian fields at fixed offsets of
// 208-byte records, independent of the program's own record type.
class LayoutReader {
 public:
  explicit LayoutReader(const QString& path) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) bytes_ = f.readAll();
  }
  qsizetype Size() const { return bytes_.size(); }
  qsizetype Records() const { return bytes_.size() / 208; }
  std::uint8_t U8(qsizetype record, int offset) const {
    return static_cast<std::uint8_t>(bytes_.at(record * 208 + offset));
  }
  std::uint32_t U32(qsizetype record, int offset) const {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | U8(record, offset + i);
    return v;
  }
  std::int32_t I32(qsizetype record, int offset) const {
    return static_cast<std::int32_t>(U32(record, offset));
  }
  double F64(qsizetype record, int offset) const {
    const std::uint64_t bits =
        U32(record, offset) | (static_cast<std::uint64_t>(U32(record, offset + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

 private:
  QByteArray bytes_;
};

// Padding bytes of a record.
constexpr int kPadding[] = {5, 6, 7, 18, 19, 53, 54, 55, 205, 206, 207};

class RecordFileTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  Settings settings;
  RecordFile file{settings};

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    settings.LogDirectory = dir.filePath(QStringLiteral("Record"));
  }

  void WriteBytes(qsizetype count) {
    ASSERT_TRUE(QDir().mkpath(settings.LogDirectory));
    QFile f(file.FilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(count, '\x5A'));
  }

  // Appends a record the way event detection numbers it.
  bool AppendNext(std::uint8_t kind = kRecordKindCommLost) {
    EventRecord r;
    r.RecordNumber = file.EventRecordCount() + 1;
    r.Address = 3;
    r.EventTime = 45356.5;
    r.Kind = kind;
    return file.AppendEventRecord(r);
  }
};

TEST_F(RecordFileTest, NumbersAndOffsetsOfTheNextRecord) {
  struct Case {
    qsizetype ExistingBytes;  // -1: neither directory nor file
    std::int32_t Count;
    qsizetype Offset;
  };
  const Case cases[] = {{-1, 0, 0}, {0, 0, 0}, {3 * 208, 3, 624}, {1000, 4, 832}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ExistingBytes);
    QDir(settings.LogDirectory).removeRecursively();
    if (c.ExistingBytes >= 0) WriteBytes(c.ExistingBytes);

    EXPECT_EQ(file.EventRecordCount(), c.Count);
    ASSERT_TRUE(AppendNext());
    const LayoutReader reader(file.FilePath());
    EXPECT_EQ(reader.Size(), c.Offset + 208);
    EXPECT_EQ(reader.I32(c.Offset / 208, 0), c.Count + 1);
    EXPECT_EQ(reader.U8(c.Offset / 208, 4), 3);
    // What lay before the new record is kept.
    if (c.Offset > 0) {
      EXPECT_EQ(reader.U8(0, 0), 0x5A);
    }
    EXPECT_EQ(file.EventRecordCount(), c.Count + 1);
  }
}

TEST_F(RecordFileTest, ClearingStartsTheNumbersAgain) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AppendNext());
  ASSERT_TRUE(file.Clear());
  EXPECT_EQ(file.EventRecordCount(), 0);
  ASSERT_TRUE(AppendNext());
  EXPECT_EQ(LayoutReader(file.FilePath()).I32(0, 0), 1);

  // Clearing without a record directory creates the empty file.
  QDir(settings.LogDirectory).removeRecursively();
  ASSERT_TRUE(file.Clear());
  EXPECT_TRUE(QFile::exists(file.FilePath()));
  EXPECT_EQ(file.EventRecordCount(), 0);
}

TEST_F(RecordFileTest, FailuresNameTheFileAndTheReason) {
  QFile plain(dir.filePath(QStringLiteral("plain")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  settings.LogDirectory = dir.filePath(QStringLiteral("plain/Record"));
  EXPECT_EQ(file.EventRecordCount(), 0);
  EXPECT_FALSE(AppendNext());
  EXPECT_TRUE(file.LastError().startsWith(dir.filePath(QStringLiteral("plain/Record")) +
                                          QStringLiteral(": ")))
      << file.LastError().toStdString();
  EXPECT_GT(file.LastError().size(), settings.LogDirectory.size() + 2);
  EXPECT_FALSE(file.Clear());
}

// Counts the data syncs of the appends and can make them fail like a dying disk.
class SyncCountingRecordFile final : public RecordFile {
 public:
  using RecordFile::RecordFile;
  int Syncs = 0;
  int FailWith = 0;  // errno of a failing sync; 0 = the sync succeeds

 protected:
  int SyncData(int fd) override {
    ++Syncs;
    // The descriptor is the record file's, open for writing.
    EXPECT_NE(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    if (FailWith != 0) {
      errno = FailWith;
      return -1;
    }
    return RecordFile::SyncData(fd);
  }
};

TEST_F(RecordFileTest, EveryAppendReachesTheDiskBeforeItReturns) {
  SyncCountingRecordFile synced(settings);
  for (int i = 1; i <= 3; ++i) {
    EventRecord r;
    r.RecordNumber = synced.EventRecordCount() + 1;
    ASSERT_TRUE(synced.AppendEventRecord(r));
    EXPECT_EQ(synced.Syncs, i);
  }
  // A disk that cannot bring the record down: the append fails with the system's reason.
  synced.FailWith = EIO;
  EventRecord r;
  r.RecordNumber = 4;
  EXPECT_FALSE(synced.AppendEventRecord(r));
  EXPECT_EQ(synced.LastError(), synced.FilePath() + QStringLiteral(": Input/output error"));
}

// Runs body in a child process with a private tmpfs of `bytes` mounted on dir (a user and
// mount namespace of its own, so no privilege is needed and nothing outlives the child).
// body returns an empty string when it holds, else what went wrong. Returns "skip: ..."
// where the system allows no such namespace.
std::string WithSmallDisk(const QString& dir, int bytes, const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const auto finish = [&](const std::string& text) {
      if (write(fds[1], text.data(), text.size()) < 0) _exit(3);
      _exit(0);
    };
    const auto writeFile = [](const char* path, const std::string& text) {
      const int fd = open(path, O_WRONLY);
      const bool ok =
          fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) close(fd);
      return ok;
    };
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) finish("skip: no user namespace");
    writeFile("/proc/self/setgroups", "deny");
    if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
      finish("skip: no id map");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      finish("skip: no private mounts");
    const std::string options = "size=" + std::to_string(bytes);
    if (mount("tesmo-test", QFile::encodeName(dir).constData(), "tmpfs", 0, options.c_str()) != 0)
      finish("skip: no tmpfs");
    finish(body());
  }
  close(fds[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "child ended with status " + std::to_string(status);
  return text;
}

TEST_F(RecordFileTest, FullDiskNamesTheSystemsReason) {
  ASSERT_TRUE(QDir().mkpath(settings.LogDirectory));
  // Two pages: Record.dat holds 19 records (3952 bytes of its page), a filler takes the
  // other. The 20th record fits 144 bytes into the first page and finds no room for the
  // rest; once room is made, it is written whole where the cut one lay.
  const std::string result = WithSmallDisk(settings.LogDirectory, 8192, [this]() -> std::string {
    for (int i = 0; i < 19; ++i)
      if (!AppendNext())
        return "could not write the first records: " + file.LastError().toStdString();
    QFile filler(QDir(settings.LogDirectory).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly)) return "no filler";
    filler.write(QByteArray(4096, 'x'));
    if (!filler.flush()) return "filler did not fit";
    filler.close();

    if (AppendNext()) return "the append on a full disk succeeded";
    const QString expected = file.FilePath() + QStringLiteral(": No space left on device");
    if (file.LastError() != expected) return "reason: " + file.LastError().toStdString();
    if (file.EventRecordCount() != 19) return "the cut record was counted";

    filler.remove();
    if (!AppendNext()) return "no append after room was made: " + file.LastError().toStdString();
    const LayoutReader r(file.FilePath());
    if (r.Size() != 20 * 208 || r.I32(19, 0) != 20) return "the record was not rewritten whole";
    return {};
  });
  if (result.rfind("skip", 0) == 0) GTEST_SKIP() << result;
  EXPECT_EQ(result, "");
}

TEST_F(RecordFileTest, SymbolicLinkIsNotFollowed) {
  struct Case {
    const char* Name;
    bool TargetExists;
    bool Chinese;
    const char* Reason;
  };
  const Case cases[] = {
      {"to a file", true, false, "is a symbolic link, which is not followed"},
      {"dangling", false, true, "是符号链接，不予跟随"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    settings.Language = c.Chinese;
    QDir(settings.LogDirectory).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(settings.LogDirectory));
    const QString target = dir.filePath(QStringLiteral("elsewhere.dat"));
    QFile::remove(target);
    if (c.TargetExists) {
      QFile t(target);
      ASSERT_TRUE(t.open(QIODevice::WriteOnly));
      t.write(QByteArray(3 * 208, '\x11'));
    }
    ASSERT_TRUE(QFile::link(target, file.FilePath()));
    const QString expected = file.FilePath() + QStringLiteral(": ") + QString::fromUtf8(c.Reason);

    EXPECT_FALSE(file.EnsureRecordFile());
    EXPECT_EQ(file.LastError(), expected);
    EXPECT_EQ(file.EventRecordCount(), 0);
    EXPECT_FALSE(AppendNext());
    EXPECT_EQ(file.LastError(), expected);
    EXPECT_FALSE(file.Clear());
    EXPECT_EQ(file.LastError(), expected);
    // Neither written, nor emptied, nor created through the link.
    EXPECT_EQ(QFileInfo(target).exists(), c.TargetExists);
    if (c.TargetExists) {
      EXPECT_EQ(QFileInfo(target).size(), 3 * 208);
    }
    EXPECT_TRUE(QFileInfo(file.FilePath()).isSymLink());
  }
}

TEST(OleDate, TimesOutsideTheYears100To9999AreNotConverted) {
  const double invalid[] = {1e300,
                            1e15,
                            -1e15,
                            -1e300,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            2958466.0,          // 10000-01-01
                            2958465.999999995,  // rounds up to 10000-01-01 00:00:00.000
                            -657435.0};         // 0099-12-31
  for (const double v : invalid) {
    SCOPED_TRACE(v);
    EXPECT_FALSE(IsValidOleDate(v));
    EXPECT_EQ(OleDateToCalendarMs(v), std::nullopt);
    EXPECT_FALSE(FromOleDate(v).isValid());
    EXPECT_EQ(FormatOleDate(v), QString());
  }
  struct Case {
    double Ole;
    const char* Text;
  };
  const Case valid[] = {{-657434.0, "0100-01-01 00:00:00"},
                        {-657434.5, "0100-01-01 12:00:00"},
                        {2958465.5, "9999-12-31 12:00:00"},
                        {2958465.99998, "9999-12-31 23:59:58"}};
  for (const Case& c : valid) {
    EXPECT_TRUE(IsValidOleDate(c.Ole)) << c.Ole;
    EXPECT_EQ(FormatOleDate(c.Ole), QLatin1String(c.Text)) << c.Ole;
  }
}

TEST(OleDate, ConvertsBothWays) {
  struct Case {
    double Ole;
    QDateTime Time;
    const char* Text;
  };
  const Case cases[] = {
      {45356.5, {QDate(2024, 3, 5), QTime(12, 0, 0)}, "2024-03-05 12:00:00"},
      {0.0, {QDate(1899, 12, 30), QTime(0, 0, 0)}, "1899-12-30 00:00:00"},
      {45356.75, {QDate(2024, 3, 5), QTime(18, 0, 0)}, "2024-03-05 18:00:00"},
      {-1.25, {QDate(1899, 12, 29), QTime(6, 0, 0)}, "1899-12-29 06:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromOleDate(c.Ole), c.Time) << c.Ole;
    EXPECT_EQ(FormatOleDate(c.Ole), QLatin1String(c.Text)) << c.Ole;
    EXPECT_DOUBLE_EQ(ToOleDate(c.Time), c.Ole) << c.Text;
  }
  // A value a hair below midnight is shown as midnight, rounded to the millisecond.
  EXPECT_EQ(FormatOleDate(45356.0 - 1e-10), QStringLiteral("2024-03-05 00:00:00"));
  const QDateTime withMs(QDate(2024, 3, 5), QTime(23, 59, 59, 999));
  EXPECT_EQ(FromOleDate(ToOleDate(withMs)), withMs);
}

// Event detection writes; the test reads with LayoutReader only.
class RecordLayoutTest : public RecordFileTest {
 protected:
  UpsStateStore store;
  test::FakeClock clock;
  test::RecordingTrace trace;
  test::RecordingPorts ports;
  test::FakeEventListView view;
  test::FakeMachineTypes machineTypes;
  EventState state;
  EventDetector detector{state, store, settings, clock, file, view, machineTypes};
  StatusDecoder decoder{store, clock, trace, detector, ports, ports};
};

TEST_F(RecordLayoutTest, StatusAndCommunicationRecordsReadBackFromTheLayout) {
  machineTypes.Types[1] = 2;
  for (int i = 0; i < kExtendedWordCount; ++i)
    store.ExtendedWords[1][static_cast<std::size_t>(i)] = 1000 + i;
  // Measurements on the wire: 0x0100 + position (0..23).
  std::string measurements;
  for (int i = 0; i < 24; ++i) measurements += FormatHex4(0x100 + i);
  const std::string info =
      "04"
      "0000"
      "0048"
      "6028"
      "8000"
      "0040"
      "0201"
      "1000" +
      measurements;
  store.ResponseAddress = 1;
  decoder.DecodeStatusResponse(test::AnswerFrame(1, info));
  detector.DetectStatusEvents();

  const LayoutReader r(file.FilePath());
  ASSERT_EQ(r.Size(), 2 * 208);

  // Record 0: communication established, zeros besides number, address, time, type, kind.
  EXPECT_EQ(r.I32(0, 0), 1);
  EXPECT_EQ(r.U8(0, 4), 1);
  EXPECT_EQ(r.F64(0, 8), 45356.5);
  EXPECT_EQ(r.U8(0, 52), 2);
  EXPECT_EQ(r.U8(0, 204), 1);
  for (int off = 16; off < 204; ++off)
    if (off != 52) {
      ASSERT_EQ(r.U8(0, off), 0) << "offset " << off;
    }

  // Record 1: the status change.
  EXPECT_EQ(r.I32(1, 0), 2);
  EXPECT_EQ(r.U8(1, 4), 1);
  EXPECT_EQ(r.F64(1, 8), 45356.5);
  EXPECT_EQ(r.U8(1, 16), 255);
  EXPECT_EQ(r.U8(1, 17), 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(r.I32(1, 20 + 4 * k), 0);
  // Five changed bits: below the burst threshold.
  EXPECT_EQ(r.I32(1, 36), 0x8000);
  EXPECT_EQ(r.I32(1, 40), 0x0040);
  EXPECT_EQ(r.I32(1, 44), 0x0201);
  EXPECT_EQ(r.I32(1, 48), 0x1000);
  EXPECT_EQ(r.U8(1, 52), 2);
  // Stored order: the wire positions in the order of the record's columns (the battery
  // values sit elsewhere on the wire).
  const int wireAt[24] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                          20, 22, 12, 13, 14, 15, 16, 17, 18, 19, 21, 23};
  for (int j = 0; j < 24; ++j) EXPECT_EQ(r.I32(1, 56 + 4 * j), 0x100 + wireAt[j]) << "column " << j;
  for (int i = 0; i < 13; ++i) EXPECT_EQ(r.I32(1, 152 + 4 * i), 1000 + i) << "extended " << i;
  EXPECT_EQ(r.U8(1, 204), 255);
  for (int rec = 0; rec < 2; ++rec)
    for (int off : kPadding) EXPECT_EQ(r.U8(rec, off), 0) << rec << "/" << off;

  detector.CommunicationLost(1);
  const LayoutReader after(file.FilePath());
  ASSERT_EQ(after.Records(), 3);
  EXPECT_EQ(after.I32(2, 0), 3);
  EXPECT_EQ(after.U8(2, 204), 0);
}

// A child process appends records and is killed with SIGKILL.
class KilledWriterTest : public RecordFileTest {
 protected:
  // The child appends `count` records (0 = without end), reporting each number on the
  // pipe, then waits to be killed. Returns the numbers the parent read before the kill.
  int RunAndKill(int count, int killAfter) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      for (int n = 1; count == 0 || n <= count; ++n) {
        EventRecord r;
        r.RecordNumber = file.EventRecordCount() + 1;
        r.Address = 2;
        r.EventTime = 45356.5 + r.RecordNumber;
        r.Measurements.fill(r.RecordNumber);
        r.ExtendedWords.fill(-r.RecordNumber);
        r.Kind = kRecordKindStatus;
        if (!file.AppendEventRecord(r)) _exit(2);
        if (write(fds[1], &r.RecordNumber, sizeof r.RecordNumber) != sizeof r.RecordNumber)
          _exit(3);
      }
      pause();
      _exit(0);
    }
    close(fds[1]);
    int last = 0;
    std::int32_t n = 0;
    while (last < killAfter && read(fds[0], &n, sizeof n) == sizeof n) last = n;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    return last;
  }

  void ExpectWholeRecords(qsizetype atLeast) {
    const LayoutReader r(file.FilePath());
    ASSERT_GE(r.Records(), atLeast);
    for (qsizetype i = 0; i < r.Records(); ++i) {
      const auto number = static_cast<std::int32_t>(i + 1);
      ASSERT_EQ(r.I32(i, 0), number);
      ASSERT_EQ(r.F64(i, 8), 45356.5 + number);
      ASSERT_EQ(r.I32(i, 56), number);
      ASSERT_EQ(r.I32(i, 148), number);
      ASSERT_EQ(r.I32(i, 200), -number);
      ASSERT_EQ(r.U8(i, 204), 255);
    }
  }
};

TEST_F(KilledWriterTest, RecordAppendedJustBeforeTheKillIsWhole) {
  ASSERT_EQ(RunAndKill(1, 1), 1);
  ExpectWholeRecords(1);
  EXPECT_EQ(LayoutReader(file.FilePath()).Size(), 208);
}

TEST_F(KilledWriterTest, KillWhileAppendingLeavesOnlyWholeRecordsCounted) {
  const int confirmed = RunAndKill(0, 300);
  ASSERT_GE(confirmed, 300);
  ExpectWholeRecords(confirmed);
  // Whatever the kill cut short is overwritten by the next append.
  const std::int32_t count = file.EventRecordCount();
  EventRecord r;
  r.RecordNumber = count + 1;
  ASSERT_TRUE(file.AppendEventRecord(r));
  EXPECT_EQ(LayoutReader(file.FilePath()).Size(), (count + 1) * 208);
}

}  // namespace
}  // namespace tesmo
