#pragma once
// The texts of the event list and of the log: the line prefix, the communication texts,
// the cleared and demo suffixes, and the text of a registry entry.

#include <QDateTime>
#include <QString>

#include "events/event_line_registry.h"

namespace tesmo {

// Length of the prefix for addresses 1..9: time (19), three blanks, "UPS ", digit, three blanks.
inline constexpr int kEventPrefixLength = 30;

// "yyyy-MM-dd hh:mm:ss" + "   UPS " + address + "   ".
QString EventLinePrefix(const QDateTime& time, int address);
// Length of the prefix of a line made by EventLinePrefix (any address); 30 for a line
// that does not start with one.
int EventLinePrefixLength(const QString& line);

QString CommunicationText(bool established, bool chinese);
// "告警已清除" / " warning has been cleared".
QString ClearedSuffix(bool chinese);
// "(Demo)" in both languages.
QString DemoSuffix();

// What a record notice of the event list tells: for a failure, the file and the reason
// ("<file>: <reason>"); for a resumption, the file and how many events have no record.
struct RecordNotice {
  QString Detail;
  std::int64_t Lost = 0;
};

// The notice that the record file could not be written; detail names the file and the
// reason. Told at the start of each failure period and whenever its reason changes.
QString RecordFailureText(const QString& detail, bool chinese);
// The notice that records are written again after a failure period, with the count of
// events that were not recorded meanwhile.
QString RecordResumedText(const QString& file, std::int64_t lost, bool chinese);

// Text of an entry in the given language, suffixes included. notice fills a record
// notice. Any other kind gives an empty text.
QString EventEntryText(const EventLineEntry& entry, bool chinese,
                       const RecordNotice* notice = nullptr);

}  // namespace tesmo
