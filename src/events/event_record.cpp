/*
 * Converts an EventRecord to and from its fixed little-endian bytes, and converts the OLE
 * Automation dates the records carry. Encoding and decoding go field by field through the offset
 * table below, so the struct's memory layout never matters, and decoding re-signs the temperature
 * slot. Every date conversion goes through OleDateToCalendarMs, which rejects a bad value before
 * any arithmetic. Calendar milliseconds count on one linear scale from 1899-12-30 00:00, and
 * FormatCalendarMsTo renders them without Qt.
 */
#include "events/event_record.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tesmo {

namespace {

// Byte offsets inside one record; the gaps between them are the zero padding. The two asserts tie
// the measurement and extended blocks to their counts, so changing kMeasurementCount or
// kExtendedWordCount without moving these offsets fails to compile.
constexpr std::size_t kOffNumber = 0;
constexpr std::size_t kOffAddress = 4;
constexpr std::size_t kOffTime = 8;
constexpr std::size_t kOffPreviousRunState = 16;
constexpr std::size_t kOffCurrentRunState = 17;
constexpr std::size_t kOffPreviousWords = 20;
constexpr std::size_t kOffCurrentWords = 36;
constexpr std::size_t kOffMachineType = 52;
constexpr std::size_t kOffMeasurements = 56;
constexpr std::size_t kOffExtended = 152;
constexpr std::size_t kOffKind = 204;
static_assert(kOffMeasurements + 4 * kMeasurementCount == kOffExtended);
static_assert(kOffExtended + 4 * kExtendedWordCount == kOffKind);

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::int64_t kFirstValidDay = kFirstValidOleDay;
constexpr std::int64_t kLastValidDay = kLastValidOleDay;

// Position of Temperature in kMeasurementFields, found at compile time so the decoder does not
// rely on a hand-kept index; the assert fails the build if Temperature is not listed.
constexpr std::size_t kTemperatureIndex = [] {
  for (std::size_t i = 0; i < kMeasurementFields.size(); ++i)
    if (kMeasurementFields[i] == &TStatusRecord::Temperature) return i;
  return kMeasurementFields.size();
}();
static_assert(kTemperatureIndex < kMeasurementFields.size());

// Lowest byte first on any host, so files are the same across machines; PutI32 stores a negative
// value as its two's complement bit pattern.
void PutU32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutI32(char* p, std::int32_t v) { PutU32(p, static_cast<std::uint32_t>(v)); }
std::uint32_t GetU32(const char* p) {
  // The log reads millions of these: one load where the machine is little-endian.
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
  }
}
std::int32_t GetI32(const char* p) { return static_cast<std::int32_t>(GetU32(p)); }
std::uint8_t GetU8(const char* p) { return static_cast<std::uint8_t>(*p); }

// The double's raw bit pattern is stored, low 32 bits first, so NaN or any damaged value survives
// a round trip unchanged and is judged only when converted.
void PutF64(char* p, double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  PutU32(p, static_cast<std::uint32_t>(bits & 0xFFFFFFFFu));
  PutU32(p + 4, static_cast<std::uint32_t>(bits >> 32));
}
double GetF64(const char* p) {
  const std::uint64_t bits =
      static_cast<std::uint64_t>(GetU32(p)) | (static_cast<std::uint64_t>(GetU32(p + 4)) << 32);
  return std::bit_cast<double>(bits);
}

std::int64_t EpochJulianDay() { return QDate(1899, 12, 30).toJulianDay(); }

}  // namespace

// Linear search; a member pointer that is not in kMeasurementFields gives 0 rather than failing.
std::int32_t EventRecord::Measurement(std::int32_t TStatusRecord::*field) const {
  for (std::size_t i = 0; i < kMeasurementFields.size(); ++i)
    if (kMeasurementFields[i] == field) return Measurements[i];
  return 0;
}

std::int32_t SignedTemperature(std::int32_t slot) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<std::uint32_t>(slot) & 0xFFFFu));
}

EventRecordBytes EncodeEventRecord(const EventRecord& r) {
  EventRecordBytes b{};  // padding stays zero
  char* p = b.data();
  PutI32(p + kOffNumber, r.RecordNumber);
  p[kOffAddress] = static_cast<char>(r.Address);
  PutF64(p + kOffTime, r.EventTime);
  p[kOffPreviousRunState] = static_cast<char>(r.PreviousRunState);
  p[kOffCurrentRunState] = static_cast<char>(r.CurrentRunState);
  for (std::size_t i = 0; i < 4; ++i) {
    PutI32(p + kOffPreviousWords + 4 * i, r.PreviousAlarmWords[i]);
    PutI32(p + kOffCurrentWords + 4 * i, r.CurrentAlarmWords[i]);
  }
  p[kOffMachineType] = static_cast<char>(r.MachineType);
  for (std::size_t i = 0; i < r.Measurements.size(); ++i)
    PutI32(p + kOffMeasurements + 4 * i, r.Measurements[i]);
  for (std::size_t i = 0; i < r.ExtendedWords.size(); ++i)
    PutI32(p + kOffExtended + 4 * i, r.ExtendedWords[i]);
  p[kOffKind] = static_cast<char>(r.Kind);
  return b;
}

EventRecord DecodeEventRecord(const char* p) {
  EventRecord r;
  r.RecordNumber = GetI32(p + kOffNumber);
  r.Address = GetU8(p + kOffAddress);
  r.EventTime = GetF64(p + kOffTime);
  r.PreviousRunState = GetU8(p + kOffPreviousRunState);
  r.CurrentRunState = GetU8(p + kOffCurrentRunState);
  for (std::size_t i = 0; i < 4; ++i) {
    r.PreviousAlarmWords[i] = GetI32(p + kOffPreviousWords + 4 * i);
    r.CurrentAlarmWords[i] = GetI32(p + kOffCurrentWords + 4 * i);
  }
  r.MachineType = GetU8(p + kOffMachineType);
  for (std::size_t i = 0; i < r.Measurements.size(); ++i)
    r.Measurements[i] = GetI32(p + kOffMeasurements + 4 * i);
  r.Measurements[kTemperatureIndex] = SignedTemperature(r.Measurements[kTemperatureIndex]);
  for (std::size_t i = 0; i < r.ExtendedWords.size(); ++i)
    r.ExtendedWords[i] = GetI32(p + kOffExtended + 4 * i);
  r.Kind = GetU8(p + kOffKind);
  return r;
}

std::int32_t RecordNumberAt(const char* bytes) { return GetI32(bytes + kOffNumber); }
double EventTimeAt(const char* bytes) { return GetF64(bytes + kOffTime); }

// Example: one day before the epoch at 06:00 gives days -1 and fraction 0.25. Because days is
// negative the result is -1.25: in OLE dates the sign applies to the whole value.
double ToOleDate(const QDateTime& time) {
  const auto days = static_cast<double>(time.date().toJulianDay() - EpochJulianDay());
  const double fraction =
      static_cast<double>(time.time().msecsSinceStartOfDay()) / static_cast<double>(kMsPerDay);
  // Before the epoch the integer part counts days back and the fraction still runs forward.
  return days >= 0 ? days + fraction : days - fraction;
}

// The negated comparison also rejects NaN, since every comparison with NaN is false. Example:
// -1.25 gives whole -1 and ms 21,600,000, so -64,800,000 calendar ms, six hours into the day
// before the epoch; the fraction is taken as a magnitude because time of day runs forward on both
// sides.
std::optional<std::int64_t> OleDateToCalendarMs(double oleDate) {
  // Checked before any conversion: a damaged record may hold any bit pattern.
  if (!(oleDate > static_cast<double>(kFirstValidDay - 1) &&
        oleDate < static_cast<double>(kLastValidDay + 1)))
    return std::nullopt;
  const double whole = std::trunc(oleDate);
  auto day = static_cast<std::int64_t>(whole);
  auto ms = static_cast<std::int64_t>(std::llround(std::fabs(oleDate - whole) * kMsPerDay));
  // llround can reach a whole day: 0.9999999999 rounds to 86,400,000 ms and is carried to 00:00 of
  // the next day. For -1.9999999999 the carry gives day 0, which is also the next day on the
  // calendar scale.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    ++day;
  }
  // A hair below 10000-01-01 rounds up into it.
  if (day < kFirstValidDay || day > kLastValidDay) return std::nullopt;
  return day * kMsPerDay + ms;
}

bool IsValidOleDate(double oleDate) { return OleDateToCalendarMs(oleDate).has_value(); }

std::int64_t OleDayNumber(const QDate& date) { return date.toJulianDay() - EpochJulianDay(); }

// Floor division, so -64,800,000 splits into day -1 at 06:00 rather than day 0 minus 18 hours.
QDateTime FromOleDate(double oleDate) {
  const std::optional<std::int64_t> calendarMs = OleDateToCalendarMs(oleDate);
  if (!calendarMs) return {};
  const std::int64_t v = *calendarMs;
  const std::int64_t day = v >= 0 ? v / kMsPerDay : -((-v + kMsPerDay - 1) / kMsPerDay);
  const std::int64_t ms = v - day * kMsPerDay;
  return QDateTime(QDate::fromJulianDay(EpochJulianDay() + day),
                   QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

// Same floor division as FromOleDate, so a negative value lands on the earlier day with a
// non-negative time of day; milliseconds are truncated, never rounded into the next second.
std::size_t FormatCalendarMsTo(std::int64_t v, char* out) {
  const std::int64_t day = v >= 0 ? v / kMsPerDay : -((-v + kMsPerDay - 1) / kMsPerDay);
  const auto secs = static_cast<int>((v - day * kMsPerDay) / 1000);
  int y = 0, m = 0, d = 0;
  QDate::fromJulianDay(EpochJulianDay() + day).getDate(&y, &m, &d);
  const int hh = secs / 3600, mi = secs / 60 % 60, ss = secs % 60;
  if (y >= 0 && y <= 9999) {
    // Built by hand: the log formats up to millions of these.
    const auto two = [&out](std::size_t at, int n) {
      out[at] = static_cast<char>('0' + n / 10);
      out[at + 1] = static_cast<char>('0' + n % 10);
    };
    // The year goes out as two two-digit halves, so 987 becomes "09" and "87" and always fills
    // four characters.
    two(0, y / 100);
    two(2, y % 100);
    out[4] = '-';
    two(5, m);
    out[7] = '-';
    two(8, d);
    out[10] = ' ';
    two(11, hh);
    out[13] = ':';
    two(14, mi);
    out[16] = ':';
    two(17, ss);
    return 19;
  }
  // snprintf returns the length it would have written, so the result is capped at the buffer size
  // less its NUL; a negative result gives 0.
  const int n =
      std::snprintf(out, kCalendarTextSize, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, hh, mi, ss);
  return n > 0 ? std::min(static_cast<std::size_t>(n), kCalendarTextSize - 1) : 0;
}

QString FormatCalendarMs(std::int64_t v) {
  char buf[kCalendarTextSize];
  const std::size_t n = FormatCalendarMsTo(v, buf);
  return QString::fromLatin1(buf, static_cast<qsizetype>(n));
}

QString FormatOleDate(double oleDate) {
  const std::optional<std::int64_t> calendarMs = OleDateToCalendarMs(oleDate);
  return calendarMs ? FormatCalendarMs(*calendarMs) : QString();
}

}  // namespace tesmo
