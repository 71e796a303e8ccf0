/*
 * Builds the texts of the event list and the log from fixed Chinese and English pairs, picking one
 * side with the chinese flag. EventEntryText maps a registry entry to its text by kind and adds
 * the cleared and demo suffixes. EventLinePrefixLength finds where that text starts in a line that
 * has already been built.
 */
#include "events/event_texts.h"

#include "state/bi_text.h"
#include "state/status_texts.h"

namespace tesmo {

namespace {

constexpr BiText kEstablished{"通讯建立", "Communication is established"};
constexpr BiText kLost{"通讯中断", "Communication is Lost"};
// The English text starts with a blank because it is appended directly after the alarm text.
constexpr BiText kCleared{"告警已清除", " warning has been cleared"};
constexpr BiText kRecordFailure{"无法写入记录文件 %1", "Cannot write the record file %1"};
constexpr BiText kRecordResumed{"记录文件 %1 已恢复写入; 期间 %2 个事件未能记录",
                                "Recording into %1 resumed; %2 events were not recorded"};
// A separate pair for exactly one lost event keeps the English singular; every other count, zero
// included, uses the plural form.
constexpr BiText kRecordResumedOne{"记录文件 %1 已恢复写入; 期间 1 个事件未能记录",
                                   "Recording into %1 resumed; 1 event was not recorded"};

}  // namespace

QString EventLinePrefix(const QDateTime& time, int address) {
  return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral("   UPS ") +
         QString::number(address) + QStringLiteral("   ");
}

// Example: address 5 gives 19 + 7 + 1 + 3 = 30 and address 12 gives 31. A line that lacks the
// marker, the digits or the three trailing blanks falls back to 30.
int EventLinePrefixLength(const QString& line) {
  constexpr int kUpsAt = 19;
  if (line.mid(kUpsAt, 7) != QLatin1String("   UPS ")) return kEventPrefixLength;
  int i = kUpsAt + 7;
  const int digitsStart = i;
  if (i < line.size() && line[i] == QLatin1Char('-')) ++i;
  while (i < line.size() && line[i].isDigit()) ++i;
  if (i == digitsStart || line.mid(i, 3) != QLatin1String("   ")) return kEventPrefixLength;
  return i + 3;
}

QString CommunicationText(bool established, bool chinese) {
  return (established ? kEstablished : kLost).Pick(chinese);
}

QString ClearedSuffix(bool chinese) { return kCleared.Pick(chinese); }

QString DemoSuffix() { return QStringLiteral("(Demo)"); }

QString RecordFailureText(const QString& detail, bool chinese) {
  return kRecordFailure.Pick(chinese).arg(detail);
}

QString RecordResumedText(const QString& file, std::int64_t lost, bool chinese) {
  if (lost == 1) return kRecordResumedOne.Pick(chinese).arg(file);
  return kRecordResumed.Pick(chinese).arg(file).arg(lost);
}

// Record notices return at once, so they never get the cleared or demo suffix. Without a notice
// their file text is empty and the lost count is 0.
QString EventEntryText(const EventLineEntry& entry, bool chinese, const RecordNotice* notice) {
  QString text;
  if (entry.Kind == kEntryRunState)
    text = RunStateText(entry.Code, chinese);
  else if (entry.Kind >= 1 && entry.Kind <= 4)
    text = AlarmText(entry.Kind, entry.Code, chinese);
  else if (entry.Kind == kEntryCommunication)
    text = CommunicationText(entry.Code == 1, chinese);
  else if (entry.Kind == kEntryRecordFailure)
    return RecordFailureText(notice ? notice->Detail : QString(), chinese);
  else if (entry.Kind == kEntryRecordResumed)
    return RecordResumedText(notice ? notice->Detail : QString(), notice ? notice->Lost : 0,
                             chinese);
  else
    return {};
  if (entry.Cleared != 0) text += ClearedSuffix(chinese);
  if (entry.Demo != 0) text += DemoSuffix();
  return text;
}

}  // namespace tesmo
