/*
 * Builds the log window's rows from Record.dat records and keeps them in large blocks taken from
 * the system. It lists the file a part at a time, optionally only one calendar day, and exports
 * the rows as text lines in GBK or UTF-8. Each event text is encoded at most once per export. It
 * also turns one record's measurements into the values of the details grid, including three line
 * voltages computed from the phase voltages.
 */
#include "events/event_log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include <QFile>
#include <QStringEncoder>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#endif

#if __has_include(<iconv.h>)
#include <iconv.h>
// Only with this defined does EncodeGbkWithIconv convert; otherwise it always returns nothing.
#define TESMO_HAVE_ICONV 1
#endif

#include "codec/frame_codec.h"
#include "events/alarm_changes.h"
#include "events/event_line_registry.h"
#include "events/event_texts.h"
#include "events/record_file.h"
#include "state/status_texts.h"

namespace tesmo {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Floors instead of truncating, so times before the epoch fall on the earlier day. For example, -1
// ms gives -((1 + 86399999) / 86400000) = -1, not 0.
std::int64_t DayOf(std::int64_t calendarMs) {
  return calendarMs >= 0 ? calendarMs / kMsPerDay : -((-calendarMs + kMsPerDay - 1) / kMsPerDay);
}

// Bytes per write of an export.
constexpr qsizetype kExportChunkBytes = 1 << 20;

// Bilingual texts chosen with Pick; the last one is the failure reason an export gives for text
// without a GBK code.
constexpr BiText kDamagedTime{"时间无效", "invalid time"};
constexpr BiText kDamagedRecord{"记录已损坏", "Damaged record"};
constexpr BiText kNoGbkCode{"日志中有字符没有 GBK 编码", "a character of the log has no GBK code"};

}  // namespace

LogRowStore::~LogRowStore() { Clear(); }

void LogRowStore::PushBack(const LogRow& row) {
  constexpr std::size_t bytes = kBlockRows * sizeof(LogRow);
  // A new block is needed exactly when every existing block is full. For example, with one block
  // and size_ 65536, a second block is taken.
  if (size_ == blocks_.size() * kBlockRows) {
#ifdef Q_OS_UNIX
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // A failed mapping is reported the same way a failed operator new would be.
    if (block == MAP_FAILED) throw std::bad_alloc();
#else
    void* block = ::operator new(bytes);
#endif
    blocks_.push_back(static_cast<LogRow*>(block));
  }
  // Constructs the row in raw block memory. Row 70000 goes to slot 70000 & 65535 = 4464 of the
  // last block, which is block 1.
  new (blocks_.back() + (size_ & kBlockMask)) LogRow(row);
  ++size_;
}

void LogRowStore::Clear() {
  // Rows are not destroyed one by one; LogRow holds only integers, so releasing the blocks is
  // enough.
  for (LogRow* block : blocks_) {
#ifdef Q_OS_UNIX
    ::munmap(block, kBlockRows * sizeof(LogRow));
#else
    ::operator delete(block);
#endif
  }
  blocks_.clear();
  // Also releases the pointer vector itself, so an emptied list keeps no heap memory.
  blocks_.shrink_to_fit();
  size_ = 0;
}

EventLogList::EventLogList() {
  // Precomputes, per alarm word, a 16-bit mask of the bits whose non-cleared text is non-empty, so
  // AddEventRows can skip textless bits with one test.
  for (int word = 1; word <= 4; ++word)
    for (int bit = 0; bit < 16; ++bit)
      if (!AlarmText(word, bit, false).isEmpty())
        alarmHasText_[static_cast<std::size_t>(word - 1)] |= static_cast<std::uint16_t>(1u << bit);
}

void EventLogList::Clear() { rows_.Clear(); }

void EventLogList::Add(const LogRow& row) {
  rows_.PushBack(row);
  // The grid grows one step ahead of the rows. When the 24th row arrives, the grid becomes 34; the
  // 34th row makes it 44.
  if (Count() == gridRows_) gridRows_ += kGridGrowth;
}

void EventLogList::AddEventRows(const EventRecord& r) {
  LogRow row;
  row.RecordNumber = r.RecordNumber;
  row.Address = r.Address;
  const std::optional<std::int64_t> time = OleDateToCalendarMs(r.EventTime);
  // Without a valid time, neither the day nor the order of the record's events is known, so one
  // damaged row stands for the whole record.
  if (!time) {
    row.SetKind(kLogRowDamaged);
    Add(row);
    return;
  }
  row.SetTimeMs(*time);
  if (r.Kind == kRecordKindCommEstablished || r.Kind == kRecordKindCommLost) {
    row.SetKind(kEntryCommunication);
    row.Code = r.Kind == kRecordKindCommEstablished ? 1 : 0;
    Add(row);
    return;
  }
  // Records of any other kind add no rows.
  if (r.Kind != kRecordKindStatus) return;
  // A run-state row appears only for a real change; a change into the not-connected state is left
  // out.
  if (r.CurrentRunState != kRunStateNotConnected && r.CurrentRunState != r.PreviousRunState) {
    row.SetKind(kEntryRunState);
    row.Code = r.CurrentRunState;
    Add(row);
  }
  for (std::size_t k = 0; k < 4; ++k) {
    for (const AlarmChange& c : DiffAlarmWord(r.PreviousAlarmWords[k], r.CurrentAlarmWords[k])) {
      if ((alarmHasText_[k] & (1u << c.Bit)) == 0) continue;
      // All alarm rows reuse the same row, so SetKind must rewrite the cleared flag every time. A
      // bit whose new value is 0 counts as cleared.
      row.SetKind(static_cast<std::uint8_t>(k + 1), c.NewValue == 0);
      row.Code = c.Bit;
      Add(row);
    }
  }
}

// Data row i is shown with number i + 1. A damaged row shows marker texts in its time and event
// cells.
QString EventLogList::CellText(int i, int column, bool chinese) const {
  if (i < 0 || i >= Count()) return {};
  const LogRow& r = Row(i);
  switch (column) {
    case kLogIndex:
      return QString::number(i + 1);
    case kLogTime:
      return r.Kind() == kLogRowDamaged ? kDamagedTime.Pick(chinese) : FormatCalendarMs(r.TimeMs());
    case kLogDevice:
      return QString::number(r.Address);
    case kLogEvent:
      if (r.Kind() == kLogRowDamaged) return kDamagedRecord.Pick(chinese);
      // The text comes from the same function the event list uses, with Demo 0 and Notice left at
      // 0.
      return EventEntryText({r.Kind(), r.Code, static_cast<std::uint8_t>(r.Cleared()), 0}, chinese);
    case kLogRecordNumber:
      return QString::number(r.RecordNumber);
    default:
      return {};
  }
}

EventLogLoader::EventLogLoader() = default;
EventLogLoader::~EventLogLoader() = default;

EventLogLoader::Opened EventLogLoader::Start(const QString& path, const std::optional<QDate>& day) {
  // Every field is reset before opening, so a failed or empty start leaves Done() true and the
  // counts at zero.
  reader_.reset();
  read_ = 0;
  count_ = 0;
  errors_ = {};
  day_ = day ? std::optional<std::int64_t>(OleDayNumber(*day)) : std::nullopt;
  auto reader = std::make_unique<RecordFileReader>(path);
  if (!reader->Open()) {
    // A missing file is an empty log, not an error, so errors_ stays empty.
    if (reader->Missing()) return Opened::Empty;
    errors_ = {reader->OpenError(false), reader->OpenError(true)};
    return Opened::Failed;
  }
  if (reader->RecordCount() == 0) return Opened::Empty;
  count_ = reader->RecordCount();
  reader_ = std::move(reader);
  return Opened::Records;
}

bool EventLogLoader::Step(EventLogList& list, std::int64_t maxRecords) {
  // With no reader (after a failed start or after the end), this reports the end at once.
  if (!reader_) return true;
  for (std::int64_t n = 0; n < maxRecords; ++n) {
    const char* p = reader_->NextRecordBytes();
    // A null pointer ends the listing, at the end of the file or on a read failure; either way the
    // reader is closed.
    if (p == nullptr) {
      reader_.reset();
      return true;
    }
    // Counts every record read, including those the day filter skips, so that read_ reaches
    // count_.
    ++read_;
    if (day_) {
      // The day is checked on the raw time first: most records of a long log are skipped.
      const std::optional<std::int64_t> time = OleDateToCalendarMs(EventTimeAt(p));
      // Records with an invalid time are skipped under a day filter, so they produce no damaged
      // row there.
      if (!time || DayOf(*time) != *day_) continue;
    }
    list.AddEventRows(DecodeEventRecord(p));
  }
  if (read_ < count_) return false;
  reader_.reset();
  return true;
}

bool ListEventLog(const QString& path, const std::optional<QDate>& day, EventLogList& list) {
  EventLogLoader loader;
  if (loader.Start(path, day) != EventLogLoader::Opened::Records) return false;
  // One Step of RecordCount records normally reaches the end; the loop keeps stepping until Step
  // reports it.
  while (!loader.Step(list, loader.RecordCount())) {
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
  // One call converts the whole text. Any failure, including a character with no GBK code, gives
  // nothing.
  const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return std::nullopt;
  // Keeps only the bytes written: the buffer size minus what iconv left unused.
  out.truncate(out.size() - static_cast<qsizetype>(outLeft));
  return out;
#else
  Q_UNUSED(text);
  return std::nullopt;
#endif
}

std::optional<QByteArray> EncodeExportText(const QString& text, bool chinese) {
  if (!chinese) return text.toUtf8();
  // Stateless: each call encodes on its own, so cached texts can be joined in any order.
  QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
  // If Qt lacks the GBK codec, the iconv path is used; without iconv the result is nothing.
  if (!encoder.isValid()) return EncodeGbkWithIconv(text);
  QByteArray bytes = encoder.encode(text);
  if (encoder.hasError()) return std::nullopt;
  return bytes;
}

EventLogExport::EventLogExport() = default;
EventLogExport::~EventLogExport() = default;

bool EventLogExport::Start(const QString& path, bool chinese, bool append, QString& error) {
  file_ = std::make_unique<QFile>(path);
  chinese_ = chinese;
  next_ = 0;
  const QIODevice::OpenMode mode =
      QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
  // On failure file_ is dropped, so a later Step returns Failed.
  if (!file_->open(mode)) {
    error = file_->errorString();
    file_.reset();
    return false;
  }
  // The event texts are few: each is encoded once. Index, time and device are ASCII, but
  // for the marking of a damaged record. The last slot holds the damaged record's text.
  encoded_.assign(((kEntryCommunication + 1) << 9) + 1, std::nullopt);
  // Encoded once. If it cannot be encoded, every Step fails on its first row, damaged or not.
  damagedTime_ = EncodeExportText(kDamagedTime.Pick(chinese), chinese);
  return true;
}

EventLogExport::Progress EventLogExport::Step(const EventLogList& list, int maxRows,
                                              QString& error) {
  if (!file_) return Progress::Failed;
  // Failing drops the file, so each later Step returns Failed at once.
  const auto fail = [&](const QString& reason) {
    error = reason;
    file_.reset();
    return Progress::Failed;
  };
  const std::size_t damagedKey = encoded_.size() - 1;
  QByteArray chunk;
  char buf[kCalendarTextSize];
  // A negative maxRows writes nothing; the end never passes the list's last row.
  const int end = std::min(list.Count(), next_ + std::max(maxRows, 0));
  for (; next_ < end; ++next_) {
    const int i = next_;
    const LogRow& r = list.Row(i);
    const bool damaged = r.Kind() == kLogRowDamaged;
    const std::size_t key = damaged ? damagedKey
                                    : static_cast<std::size_t>(r.Kind()) << 9 |
                                          static_cast<std::size_t>(r.Code) << 1 |
                                          (r.Cleared() ? 1u : 0u);
    // Skips rows whose key lies beyond the table, which only happens with a kind above 5 that is
    // not the damaged marker.
    if (key >= encoded_.size()) continue;  // rows are made only of the kinds above
    std::optional<QByteArray>& text = encoded_[key];
    // Each distinct event text is encoded on first use, with surrounding spaces trimmed.
    if (!text) text = EncodeExportText(list.CellText(i, kLogEvent, chinese_).trimmed(), chinese_);
    if (!text || !damagedTime_) return fail(kNoGbkCode.Pick(chinese_));
    // Builds "index  time  device  event  " plus CR LF. buf is reused for each field in turn.
    int n = std::snprintf(buf, sizeof buf, "%d  ", i + 1);
    chunk.append(buf, n);
    if (damaged)
      chunk += *damagedTime_;
    else
      chunk.append(buf, static_cast<qsizetype>(FormatCalendarMsTo(r.TimeMs(), buf)));
    n = std::snprintf(buf, sizeof buf, "  %u  ", static_cast<unsigned>(r.Address));
    chunk.append(buf, n);
    chunk += *text;
    chunk += "  \r\n";
    // Writes in chunks of about 1 MiB to bound memory; a short write ends the export.
    if (chunk.size() >= kExportChunkBytes) {
      if (file_->write(chunk) != chunk.size()) return fail(file_->errorString());
      chunk.clear();
    }
  }
  // The remainder is written at the end of every Step, so RowsWritten() rows are always handed to
  // the file.
  if (file_->write(chunk) != chunk.size()) return fail(file_->errorString());
  if (next_ < list.Count()) return Progress::More;
  // Only after the last row is the file flushed and closed; a flush failure still fails the
  // export.
  if (!file_->flush()) return fail(file_->errorString());
  file_->close();
  file_.reset();
  return Progress::Done;
}

bool ExportEventLog(const EventLogList& list, bool chinese, const QString& path, bool append,
                    QString& error) {
  EventLogExport exporter;
  if (!exporter.Start(path, chinese, append, error)) return false;
  // A single Step covers every row, so the result is either Done or Failed.
  return exporter.Step(list, list.Count(), error) == EventLogExport::Progress::Done;
}

namespace {

// How a stored value is shown: scaled by 0.01 (two decimals), 0.001 (three) or as it is.
enum class Scale { Hundredth, Thousandth, Whole };

struct DetailSpec {
  LogDetailRow Shown;
  // A pointer to a TStatusRecord member; null rows are the line voltages computed from the
  // extended words.
  std::int32_t TStatusRecord::*Field;  // nullptr: computed
  Scale Scaled;
};

using S = TStatusRecord;
constexpr Scale k01 = Scale::Hundredth;
constexpr Scale k001 = Scale::Thousandth;
constexpr Scale kWhole = Scale::Whole;
constexpr BiText kNoUnit{};

// The details grid: the stored measurements, then the three computed line voltages.
// clang-format off
constexpr std::array<DetailSpec, 27> kDetailSpecs = {{
    {{1,  {"输入电压 ", "Input Voltage"},                {"V", "V"}},        &S::InputVoltage,           k01},
    {{2,  {"输入电流", "Input Current"},                 {"A", "A"}},        &S::InputCurrent,           k01},
    {{3,  {"输入功因", "Input Power Factor"},            kNoUnit},           &S::InputPowerFactor,       k01},
    {{4,  {"输入频率", "Input Frequency"},               {"Hz", "Hz"}},      &S::InputFrequency,         k01},
    {{6,  {"输出电压", "Output Voltage"},                {"V", "V"}},        &S::OutputVoltage,          k01},
    {{7,  {"输出电流", "Output Current"},                {"A", "A"}},        &S::OutputCurrent,          k01},
    {{8,  {"负载率", "Load Percent"},                    {"%", ""}},         &S::LoadPercent,            kWhole},
    {{9,  {"输出功因", "Output Power Factor"},           kNoUnit},           &S::OutputPowerFactor,      k01},
    {{10, {"负载峰值比", "Load Peak Rate"},              kNoUnit},           &S::LoadPeakRate,           k01},
    {{11, {"输出频率", "Output Frequency"},              {"Hz", "Hz"}},      &S::OutputFrequency,        k01},
    {{12, {"逆变电压", "Invert Voltage"},                {"V", "V"}},        &S::InverterVoltage,        k01},
    {{13, {"逆变频率", "Invert Frequency"},              {"Hz", "Hz"}},      &S::InverterFrequency,      k01},
    {{14, {"有功功率", "Real Power"},                    {"KW", "KW"}},      &S::ActivePower,            k001},
    {{15, {"视在功率", "Apparent Power"},                {"KVA", "KVA"}},    &S::ApparentPower,          k001},
    {{17, {"温度", "Temperature"},                       {"℃", "℃"}},        &S::Temperature,            k01},
    {{18, {"旁路切换次数", "Switch Bypass Times"},       kNoUnit},           &S::BypassSwitchCount,      kWhole},
    {{20, {"正母线电压", "Positive BUS Voltage"},        {"V", "V"}},        &S::PositiveBusVoltage,     k01},
    {{21, {"负母线电压", "Negative BUS Voltage"},        {"V", "V"}},        &S::NegativeBusVoltage,     k01},
    {{22, {"正电池组电压", "Positive Battery Voltage"},  {"V", "V"}},        &S::PositiveBatteryVoltage, k01},
    {{23, {"正电池组电流", "Positive Battery Current"},  {"A", "A"}},        &S::PositiveBatteryCurrent, k01},
    {{24, {"电池容量率", "Battery Capability"},          {"%", "%"}},        &S::BatteryCapacity,        kWhole},
    {{25, {"电池后备时间", "Support time of battery"},   {"分", "minute"}},  &S::BackupTime,             kWhole},
    {{26, {"负电池组电压", "Negative Battery Voltage"},  {"V", "V"}},        &S::NegativeBatteryVoltage, k01},
    {{27, {"负电池组电流", "Negative Battery Current"},  {"A", "A"}},        &S::NegativeBatteryCurrent, k01},
    {{28, {"输入AB线电压", "Input AB Line Voltage"},     {"V", "V"}},        nullptr,                    k01},
    {{29, {"输入BC线电压", "Input BC Line Voltage"},     {"V", "V"}},        nullptr,                    k01},
    {{30, {"输入CA线电压", "Input CA Line Voltage"},     {"V", "V"}},        nullptr,                    k01},
}};
// clang-format on

constexpr std::array<LogDetailRow, kDetailSpecs.size()> kDetailRows = [] {
  // Copies only the displayed part of each spec at compile time, so LogDetailRows can return a
  // span over a static array.
  std::array<LogDetailRow, kDetailSpecs.size()> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = kDetailSpecs[i].Shown;
  return rows;
}();

// Hundredth and Thousandth are formatted by FormatScaled with 0.01 or 0.001; Whole prints the raw
// integer.
QString ShownValue(std::int32_t raw, Scale scale) {
  switch (scale) {
    case Scale::Hundredth:
      return FormatScaled(raw, 0.01);
    case Scale::Thousandth:
      return FormatScaled(raw, 0.001);
    case Scale::Whole:
      break;
  }
  return QString::number(raw);
}

// For example, 229.96 becomes "230.0".
QString OneDecimal(double v) { return QString::asprintf("%.1f", v); }

// Line voltage from two phase voltages 120 degrees apart.
double LineVoltage(double a, double b) { return std::sqrt(a * a + a * b + b * b); }

// Three consecutive extended words from first, each scaled by 0.01. For example, 22010, 22050 and
// 21990 give "A: 220.1  B: 220.5  C: 219.9".
QString Phases(const EventRecord& r, std::size_t first) {
  return QStringLiteral("A: ") + OneDecimal(r.ExtendedWords[first] * 0.01) +
         QStringLiteral("  B: ") + OneDecimal(r.ExtendedWords[first + 1] * 0.01) +
         QStringLiteral("  C: ") + OneDecimal(r.ExtendedWords[first + 2] * 0.01);
}

}  // namespace

// The span refers to a static constexpr array, so it stays valid for the whole program.
std::span<const LogDetailRow> LogDetailRows() { return kDetailRows; }

std::vector<std::pair<int, QString>> LogDetailValues(const EventRecord& r) {
  std::vector<std::pair<int, QString>> values;
  for (const DetailSpec& d : kDetailSpecs) {
    if (d.Field == nullptr) continue;
    // Rows 1 to 4 come from the phases on a three-phase unit, and stay as they were for
    // an unknown machine type.
    if (d.Shown.Row <= 4 && r.MachineType > 1) continue;
    std::int32_t raw = r.Measurement(d.Field);
    // Temperature is passed through SignedTemperature before scaling.
    if (d.Field == &TStatusRecord::Temperature) raw = SignedTemperature(raw);
    values.emplace_back(d.Shown.Row, ShownValue(raw, d.Scaled));
  }
  // Three-phase rows: input voltages from words 0..2, currents from 3..5, row 3 from 9..11, and
  // row 4 from word 12 alone.
  if (r.MachineType == 2) {
    values.emplace_back(1, Phases(r, 0));
    values.emplace_back(2, Phases(r, 3));
    values.emplace_back(3, Phases(r, 9));
    values.emplace_back(4, OneDecimal(r.ExtendedWords[12] * 0.01));
  }
  // The line voltages are computed from extended words 0..2 for every machine type. For example,
  // 220.0 and 220.0 give sqrt(3 × 48400) ≈ 381.05, shown as "381.1".
  const double va = r.ExtendedWords[0] * 0.01;
  const double vb = r.ExtendedWords[1] * 0.01;
  const double vc = r.ExtendedWords[2] * 0.01;
  values.emplace_back(28, OneDecimal(LineVoltage(va, vb)));
  values.emplace_back(29, OneDecimal(LineVoltage(vb, vc)));
  values.emplace_back(30, OneDecimal(LineVoltage(vc, va)));
  return values;
}

}  // namespace tesmo
