#include "service/console_views.h"

#include <QByteArray>

#include "core/monitor_core.h"
#include "power/notice_texts.h"

namespace tesmo {

namespace {

constexpr BiText kMinutes{"%1 分钟", "%1 Minute"};

// The warning sentences of each notice, by PowerAction; "%1" stands for the UPS address.
const BiText* WarningsOf(NoticeWindow window) {
  switch (window) {
    case NoticeWindow::PreAlarm:
    case NoticeWindow::PreAlarmPlain:
      return kPreAlarmWarning;
    case NoticeWindow::BatteryLow:
    case NoticeWindow::BatteryLowPlain:
      return kBatteryLowWarning;
    case NoticeWindow::LostOnBattery:
    case NoticeWindow::LostOnBatteryPlain:
      break;
  }
  return kLostOnBatteryWarning;
}

}  // namespace

void WriteConsoleLine(std::FILE* stream, const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  // A failed write (the reader went away, a full disk) loses this line only; the stream's
  // error is cleared so that a reader that comes back, or a freed disk, gets the next one.
  if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream) !=
          static_cast<std::size_t>(bytes.size()) ||
      std::fflush(stream) != 0)
    std::clearerr(stream);
}

ConsoleViews::ConsoleViews(const MonitorCore& core, std::FILE* out) : core_(core), out_(out) {}

void ConsoleViews::AppendEventLine(const QString& line) {
  lastLine_ = line;
  WriteConsoleLine(out_, line);
}

void ConsoleViews::ShowStatusMessage(const QString& text) {
  // The desktop shows a notice both in its event list and in its status bar; here the
  // event line has already said it.
  if (!text.isEmpty() && lastLine_.endsWith(text)) return;
  WriteConsoleLine(out_, text);
}

void ConsoleViews::ShowOkMessage(const QString& text) {
  // A message box may hold several lines (a reason under the message); keep them on one.
  WriteConsoleLine(out_, QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

ConsoleViews::Notice& ConsoleViews::NoticeOf(NoticeWindow window) {
  return notices_[static_cast<int>(window)];
}

const ConsoleViews::Notice& ConsoleViews::NoticeOf(NoticeWindow window) const {
  return notices_[static_cast<int>(window)];
}

bool ConsoleViews::IsShowing(NoticeWindow window) const { return NoticeOf(window).Showing; }

void ConsoleViews::ShowNotice(NoticeWindow window) {
  Notice& n = NoticeOf(window);
  n.Showing = true;
  n.Printed.clear();
}

void ConsoleViews::CloseNotice(NoticeWindow window) { NoticeOf(window) = Notice{}; }

void ConsoleViews::SetUpsIdText(NoticeWindow window, const QString& text) {
  NoticeOf(window).UpsId = text;
}

void ConsoleViews::SetLivingTimeText(NoticeWindow window, const QString& text) {
  Notice& n = NoticeOf(window);
  n.TimeLeft = text;
  // The supervisor sets the texts on every answer; a line per whole minute is enough.
  if (!n.Showing) return;
  bool ok = false;
  const double minutes = text.toDouble(&ok);
  const QString whole = ok ? QString::number(static_cast<long long>(minutes)) : text;
  if (whole == n.Printed) return;
  n.Printed = whole;
  const bool zh = core_.settings.Language;
  const int action = ActionRow(core_.settings.ShutdownAction);
  QString warning =
      notHibernating_.isEmpty() ? WarningsOf(window)[action].Pick(zh) : notHibernating_;
  if (warning.contains(QLatin1String("%1"))) warning = warning.arg(n.Address);
  WriteConsoleLine(out_, n.UpsId + QStringLiteral(": ") + warning + QStringLiteral(". ") +
                             kTimeLeft[action].Pick(zh) + QLatin1Char(' ') +
                             kMinutes.Pick(zh).arg(text));
}

void ConsoleViews::SetUpsAddress(NoticeWindow window, int address) {
  NoticeOf(window).Address = address;
}

}  // namespace tesmo
