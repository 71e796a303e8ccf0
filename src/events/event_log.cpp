#include "events/event_log.h"

#include <cstdio>

#include <QFile>
#include <QStringEncoder>

#if __has_include(<iconv.h>)
#include <iconv.h>
#define TESMO_HAVE_ICONV 1
#endif

#include "events/alarm_changes.h"
#include "events/event_line_registry.h"
#include "events/event_texts.h"
#include "events/record_file.h"
#include "state/status_texts.h"

namespace tesmo {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

std::int64_t DayOf(std::int64_t calendarMs) {
  return calendarMs >= 0 ? calendarMs / kMsPerDay : -((-calendarMs + kMsPerDay - 1) / kMsPerDay);
}

// Bytes per write of an export.
constexpr qsizetype kExportChunkBytes = 1 << 20;

}  // namespace

EventLogList::EventLogList() {
  for (int word = 1; word <= 4; ++word)
    for (int bit = 0; bit < 16; ++bit)
      if (!AlarmText(word, bit, false).isEmpty())
        alarmHasText_[static_cast<std::size_t>(word - 1)] |= static_cast<std::uint16_t>(1u << bit);
}

void EventLogList::Clear() { rows_.clear(); }

void EventLogList::Add(const LogRow& row) {
  rows_.push_back(row);
  if (Count() == gridRows_) gridRows_ += kGridGrowth;
}

void EventLogList::AddEventRows(const EventRecord& r) {
  LogRow row;
  row.TimeMs = OleDateToCalendarMs(r.EventTime);
  row.RecordNumber = r.RecordNumber;
  row.Address = r.Address;
  if (r.Kind == kRecordKindCommEstablished || r.Kind == kRecordKindCommLost) {
    row.Kind = kEntryCommunication;
    row.Code = r.Kind == kRecordKindCommEstablished ? 1 : 0;
    Add(row);
    return;
  }
  if (r.Kind != kRecordKindStatus) return;
  if (r.CurrentRunState != kRunStateNotConnected && r.CurrentRunState != r.PreviousRunState) {
    row.Kind = kEntryRunState;
    row.Code = r.CurrentRunState;
    Add(row);
  }
  for (std::size_t k = 0; k < 4; ++k) {
    for (const AlarmChange& c : DiffAlarmWord(r.PreviousAlarmWords[k], r.CurrentAlarmWords[k])) {
      if ((alarmHasText_[k] & (1u << c.Bit)) == 0) continue;
      row.Kind = static_cast<std::uint8_t>(k + 1);
      row.Code = c.Bit;
      row.Cleared = c.NewValue == 0 ? 1 : 0;
      Add(row);
    }
  }
}

QString EventLogList::CellText(int i, int column, bool chinese) const {
  if (i < 0 || i >= Count()) return {};
  const LogRow& r = Row(i);
  switch (column) {
    case kLogIndex:
      return QString::number(i + 1);
    case kLogTime:
      return FormatCalendarMs(r.TimeMs);
    case kLogDevice:
      return QString::number(r.Address);
    case kLogEvent:
      return EventEntryText({r.Kind, r.Code, r.Cleared, 0}, chinese);
    case kLogRecordNumber:
      return QString::number(r.RecordNumber);
    default:
      return {};
  }
}

bool ListEventLog(const QString& path, const std::optional<QDate>& day, EventLogList& list) {
  RecordFileReader reader(path);
  if (!reader.Open()) return false;
  const char* p = reader.NextRecordBytes();
  if (p == nullptr) return false;
  const std::int64_t wantedDay = day ? OleDayNumber(*day) : 0;
  for (; p != nullptr; p = reader.NextRecordBytes()) {
    // The day is checked on the raw time first: most records of a long log are skipped.
    if (day && DayOf(OleDateToCalendarMs(EventTimeAt(p))) != wantedDay) continue;
    list.AddEventRows(DecodeEventRecord(p));
  }
  return true;
}

std::optional<QByteArray> EncodeGbkWithIconv(const QString& text) {
#ifdef TESMO_HAVE_ICONV
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  QByteArray in = text.toUtf8();
  // GBK never needs more bytes than UTF-8 for the same text.
  QByteArray out(in.size() + 16, Qt::Uninitialized);
  char* inPtr = in.data();
  std::size_t inLeft = static_cast<std::size_t>(in.size());
  char* outPtr = out.data();
  std::size_t outLeft = static_cast<std::size_t>(out.size());
  const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return std::nullopt;
  out.truncate(out.size() - static_cast<qsizetype>(outLeft));
  return out;
#else
  Q_UNUSED(text);
  return std::nullopt;
#endif
}

std::optional<QByteArray> EncodeExportText(const QString& text, bool chinese) {
  if (!chinese) return text.toUtf8();
  QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
  if (!encoder.isValid()) return EncodeGbkWithIconv(text);
  QByteArray bytes = encoder.encode(text);
  if (encoder.hasError()) return std::nullopt;
  return bytes;
}

bool ExportEventLog(const EventLogList& list, bool chinese, const QString& path, bool append,
                    QString& error) {
  QFile file(path);
  const QIODevice::OpenMode mode =
      QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
  if (!file.open(mode)) {
    error = file.errorString();
    return false;
  }
  // The event texts are few: each is encoded once. Index, time and device are ASCII.
  std::vector<std::optional<QByteArray>> encoded((kEntryCommunication + 1) << 9);
  QByteArray chunk;
  char buf[kCalendarTextSize];
  for (int i = 0; i < list.Count(); ++i) {
    const LogRow& r = list.Row(i);
    const std::size_t key = static_cast<std::size_t>(r.Kind) << 9 |
                            static_cast<std::size_t>(r.Code) << 1 | (r.Cleared != 0 ? 1u : 0u);
    if (key >= encoded.size()) continue;  // rows are made only of the kinds above
    std::optional<QByteArray>& text = encoded[key];
    if (!text) {
      text = EncodeExportText(list.CellText(i, kLogEvent, chinese).trimmed(), chinese);
      if (!text) {
        error = QStringLiteral("a character of the log has no GBK code");
        return false;
      }
    }
    int n = std::snprintf(buf, sizeof buf, "%d  ", i + 1);
    chunk.append(buf, n);
    chunk.append(buf, static_cast<qsizetype>(FormatCalendarMsTo(r.TimeMs, buf)));
    n = std::snprintf(buf, sizeof buf, "  %u  ", static_cast<unsigned>(r.Address));
    chunk.append(buf, n);
    chunk += *text;
    chunk += "  \r\n";
    if (chunk.size() >= kExportChunkBytes) {
      if (file.write(chunk) != chunk.size()) {
        error = file.errorString();
        return false;
      }
      chunk.clear();
    }
  }
  if (file.write(chunk) != chunk.size() || !file.flush()) {
    error = file.errorString();
    return false;
  }
  file.close();
  return true;
}

}  // namespace tesmo
