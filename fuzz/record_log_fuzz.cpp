// Feeds arbitrary bytes to the log window's reading of Record.dat: the bytes are the file.
// It is listed whole, again in small steps (which must list the same rows) and for the day
// of its first dated row (whose rows must all lie on that day); the rows' texts are made in
// both languages, the records behind the first rows are looked up for their details, and
// the list is exported in both languages.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>

#include "events/event_log.h"
#include "events/record_file.h"

namespace {

using namespace tesmo;

constexpr std::int64_t kMsPerDay = 86'400'000;

// A directory of this process for the file and the exports, in memory where there is a
// memory file system (every input is written and read back many times); removed when the
// process ends.
class WorkDirectory {
 public:
  WorkDirectory() {
    const QDir base(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                              : QDir::tempPath());
    path_ = base.filePath(QStringLiteral("record_log_fuzz.%1").arg(::getpid()));
    QDir().mkpath(path_);
  }
  ~WorkDirectory() { QDir(path_).removeRecursively(); }
  QString FilePath(const QString& name) const { return QDir(path_).filePath(name); }

 private:
  QString path_;
};

const WorkDirectory& Work() {
  static const WorkDirectory dir;
  return dir;
}

bool SameRow(const LogRow& a, const LogRow& b) {
  return a.TimeMs() == b.TimeMs() && a.RecordNumber == b.RecordNumber && a.Address == b.Address &&
         a.Kind() == b.Kind() && a.Code == b.Code && a.Cleared() == b.Cleared();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString path = Work().FilePath(QStringLiteral("Record.dat"));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    if (f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
        static_cast<qint64>(size))
      std::abort();
  }

  EventLogList whole;
  const bool listed = ListEventLog(path, std::nullopt, whole);
  if (listed != (size >= kEventRecordSize)) std::abort();

  // The same rows when listed a few records at a time.
  EventLogLoader loader;
  if (loader.Start(path, std::nullopt) == EventLogLoader::Opened::Records) {
    EventLogList stepped;
    const std::int64_t step = size > 0 ? 1 + data[0] % 7 : 1;
    while (!loader.Step(stepped, step)) {
    }
    if (stepped.Count() != whole.Count()) std::abort();
    for (int i = 0; i < whole.Count(); ++i)
      if (!SameRow(stepped.Row(i), whole.Row(i))) std::abort();
  }

  // The day of the first dated row lists only rows of that day.
  for (int i = 0; i < whole.Count(); ++i) {
    if (whole.Damaged(i)) continue;
    const std::int64_t ms = whole.Row(i).TimeMs();
    const std::int64_t day = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
    const QDate date = QDate(1899, 12, 30).addDays(day);
    EventLogList ofDay;
    ListEventLog(path, date, ofDay);
    if (ofDay.Count() == 0 || ofDay.Count() > whole.Count()) std::abort();
    for (int k = 0; k < ofDay.Count(); ++k) {
      const std::int64_t t = ofDay.Row(k).TimeMs();
      if (ofDay.Damaged(k) || t < day * kMsPerDay || t >= (day + 1) * kMsPerDay) std::abort();
    }
    break;
  }

  for (int i = 0; i < whole.Count() && i < 256; ++i)
    for (int column = 0; column < kLogColumnCount; ++column)
      for (const bool chinese : {false, true}) (void)whole.CellText(i, column, chinese);

  for (int i = 0; i < whole.Count() && i < 16; ++i) {
    EventRecord record;
    if (FindEventRecord(path, whole.Row(i).RecordNumber, record) == RecordSearch::Found)
      (void)LogDetailValues(record);
  }

  QString error;
  const QString exported = Work().FilePath(QStringLiteral("Eventlog.txt"));
  for (const bool chinese : {false, true})
    if (!ExportEventLog(whole, chinese, exported, false, error)) std::abort();
  return 0;
}
