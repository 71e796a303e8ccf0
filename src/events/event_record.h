#pragma once
// One record of Record.dat and its 208-byte little-endian layout, plus the OLE Automation
// date the records carry (days since 1899-12-30 as a double).
//
//   offset  0 number  4 address  8 time (double)  16 previous / 17 current run state
//          20 previous alarm words 1..4  36 current alarm words 1..4  52 machine type
//          56 the 24 measurements in StatusRecord order  152 ExtendedWords 0..12
//         204 kind (255 status, 1 communication established, 0 communication lost)
// Bytes 5-7, 18-19, 53-55 and 205-207 are padding, written as zeros.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <QDate>
#include <QDateTime>
#include <QString>

#include "state/ups_state_store.h"

namespace tesmo {

inline constexpr std::size_t kEventRecordSize = 208;

inline constexpr std::uint8_t kRecordKindStatus = 255;
inline constexpr std::uint8_t kRecordKindCommEstablished = 1;
inline constexpr std::uint8_t kRecordKindCommLost = 0;

struct EventRecord {
  std::int32_t RecordNumber = 0;
  std::uint8_t Address = 0;
  double EventTime = 0.0;  // OLE Automation date, local time
  std::uint8_t PreviousRunState = 0;
  std::uint8_t CurrentRunState = 0;
  std::array<std::int32_t, 4> PreviousAlarmWords{};
  std::array<std::int32_t, 4> CurrentAlarmWords{};
  std::uint8_t MachineType = 0;
  // In the order of kMeasurementFields (the StatusRecord's memory order).
  std::array<std::int32_t, kMeasurementCount> Measurements{};
  std::array<std::int32_t, kExtendedWordCount> ExtendedWords{};
  std::uint8_t Kind = kRecordKindStatus;

  // The stored value of one StatusRecord measurement field.
  std::int32_t Measurement(std::int32_t TStatusRecord::*field) const;

  friend bool operator==(const EventRecord&, const EventRecord&) = default;
};

using EventRecordBytes = std::array<char, kEventRecordSize>;

// The temperature is a signed 16-bit value widened into its slot: as read back, the slot's
// low 16 bits are taken as signed, so -200 and an earlier 65336 (FF38) both read -2.00 degC.
std::int32_t SignedTemperature(std::int32_t slot);

EventRecordBytes EncodeEventRecord(const EventRecord& record);
// bytes points at kEventRecordSize bytes. The temperature comes back through
// SignedTemperature.
EventRecord DecodeEventRecord(const char* bytes);
// The fields of a record read straight from its bytes, for the log listing.
std::int32_t RecordNumberAt(const char* bytes);
double EventTimeAt(const char* bytes);

// OLE Automation dates. Times are taken as local wall-clock values. A stored time is valid
// from 0100-01-01 00:00:00 to 9999-12-31 23:59:59.999; anything else (not a number, 1e300,
// a damaged record) is never converted.
inline constexpr std::int64_t kFirstValidOleDay = -657'434;  // 0100-01-01
inline constexpr std::int64_t kLastValidOleDay = 2'958'465;  // 9999-12-31
double ToOleDate(const QDateTime& time);
bool IsValidOleDate(double oleDate);
// An invalid QDateTime for a time that is not valid.
QDateTime FromOleDate(double oleDate);
// Milliseconds since 1899-12-30 00:00 on the calendar, rounded to the millisecond as the
// date is shown; nothing for a time that is not valid.
std::optional<std::int64_t> OleDateToCalendarMs(double oleDate);
// Day number of a calendar date on the same scale (1899-12-30 = 0).
std::int64_t OleDayNumber(const QDate& date);
// "yyyy-mm-dd hh:mm:ss" of a calendar millisecond value.
QString FormatCalendarMs(std::int64_t calendarMs);
// The same into out (at least kCalendarTextSize bytes, no terminating NUL); returns the
// length, 19 for the years 0..9999.
inline constexpr std::size_t kCalendarTextSize = 32;
std::size_t FormatCalendarMsTo(std::int64_t calendarMs, char* out);
// Empty for a time that is not valid.
QString FormatOleDate(double oleDate);

}  // namespace tesmo
