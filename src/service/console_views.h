#pragma once
// The service's views of the core: what the desktop program shows in its event list, its
// status bar, its message boxes and its countdown notices becomes a line on standard
// output (the journal, under systemd); everything that only draws is dropped.

#include <cstdio>

#include <QString>

#include "core/null_views.h"
#include "power/dormancy_state.h"

namespace tesmo {

class MonitorCore;

// Writes one line and flushes it, so a journal or a pipe sees it at once.
void WriteConsoleLine(std::FILE* stream, const QString& line);

// Only what has words to say is written; everything that only draws is left to NullViews.
class ConsoleViews final : public NullViews {
 public:
  explicit ConsoleViews(const MonitorCore& core, std::FILE* out = stdout);

  // EventListView
  void AppendEventLine(const QString& line) override;
  void ShowStatusMessage(const QString& text) override;
  // LinkPrompts: a message box becomes a line; there is no dialog to offer.
  void ShowOkMessage(const QString& text) override;
  // DormancyNoticeView: a notice becomes a line when it appears and whenever the time left
  // changes by a whole minute.
  bool IsShowing(NoticeWindow window) const override;
  void ShowNotice(NoticeWindow window) override;
  void CloseNotice(NoticeWindow window) override;
  void SetUpsIdText(NoticeWindow window, const QString& text) override;
  void SetLivingTimeText(NoticeWindow window, const QString& text) override;
  void SetUpsAddress(NoticeWindow window, int address) override;
  void SetNotHibernatingText(const QString& text) override { notHibernating_ = text; }

 private:
  struct Notice {
    bool Showing = false;
    QString UpsId;
    int Address = 0;
    QString TimeLeft;
    QString Printed;  // the whole minutes last written, empty = not written since showing
  };
  Notice& NoticeOf(NoticeWindow window);
  const Notice& NoticeOf(NoticeWindow window) const;

  const MonitorCore& core_;
  std::FILE* out_;
  QString lastLine_;  // the event line written last
  Notice notices_[kNoticeWindowCount];
  QString notHibernating_;
};

}  // namespace tesmo
