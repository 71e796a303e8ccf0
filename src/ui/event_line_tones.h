#pragma once
// The colours of the event list: a lost contact and a raised alarm must stand out among the
// run-state lines, a cleared alarm and a contact back read as good news. A line is judged by
// its text (either language, demo lines too), so it keeps its colour through a language
// switch and whichever part of the program wrote it.

#include <QColor>
#include <QString>
#include <QSyntaxHighlighter>

class QPlainTextEdit;

namespace tesmo {

enum class EventTone { Plain, AlarmRaised, AlarmCleared, ContactLost, ContactBack, Failure };

EventTone EventToneOf(const QString& line);
// The ink of a tone on a light or a dark background; Plain keeps the widget's own.
QColor EventToneColour(EventTone tone, bool darkBackground);

// Colours the lines of an event list as they arrive; follows the list's palette.
class EventLineHighlighter final : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  explicit EventLineHighlighter(QPlainTextEdit* list);

 protected:
  void highlightBlock(const QString& text) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPlainTextEdit* list_;
};

}  // namespace tesmo
