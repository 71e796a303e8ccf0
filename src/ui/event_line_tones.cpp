/*
 * Sorts an event-list line into a tone. It removes the line prefix and the demo suffix, then
 * compares the rest with the program's own texts in both languages. EventLineHighlighter colours
 * each block of the list's document with that tone's ink for a light or dark base, in bold for the
 * tones that call for attention. It colours every block again when the list's palette changes.
 */
#include "ui/event_line_tones.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QSet>

#include "events/event_texts.h"
#include "power/power_control.h"
#include "state/status_texts.h"

namespace tesmo {

namespace {

// Every alarm text of the catalogue, in both languages.
const QSet<QString>& AlarmTexts() {
  // Built once, on first use, from all 64 word/bit positions in both languages. Empty texts are
  // left out, so an empty remainder never counts as an alarm.
  static const QSet<QString> texts = [] {
    QSet<QString> all;
    for (int word = 1; word <= 4; ++word)
      for (int bit = 0; bit < 16; ++bit)
        for (bool chinese : {true, false})
          if (const QString text = AlarmText(word, bit, chinese); !text.isEmpty()) all.insert(text);
    return all;
  }();
  return texts;
}

bool StartsWithEither(const QString& text, const QString& zh, const QString& en) {
  // An empty prefix would match every line, so an empty text for a language is skipped.
  return (!zh.isEmpty() && text.startsWith(zh)) || (!en.isEmpty() && text.startsWith(en));
}

}  // namespace

EventTone EventToneOf(const QString& line) {
  QString text = line.mid(EventLinePrefixLength(line));
  if (text.endsWith(DemoSuffix())) text.chop(DemoSuffix().size());
  for (bool chinese : {true, false}) {
    if (text == CommunicationText(false, chinese)) return EventTone::ContactLost;
    if (text == CommunicationText(true, chinese)) return EventTone::ContactBack;
    // A cleared line is a catalogue alarm text followed by the cleared suffix. The suffix is cut
    // off and the rest must be a known alarm.
    const QString cleared = ClearedSuffix(chinese);
    if (text.endsWith(cleared) && AlarmTexts().contains(text.left(text.size() - cleared.size())))
      return EventTone::AlarmCleared;
  }
  if (AlarmTexts().contains(text)) return EventTone::AlarmRaised;
  // Failures match by prefix only, so whatever follows the fixed text does not matter. The
  // record-failure text is built with an empty argument.
  if (StartsWithEither(text, RecordFailureText({}, true).trimmed(),
                       RecordFailureText({}, false).trimmed()))
    return EventTone::Failure;
  // Covers the not-done text of each of the three actions with a refused or failed result, in both
  // languages.
  for (PowerAction action :
       {PowerAction::Hibernate, PowerAction::PowerOff, PowerAction::SuspendThenHibernate}) {
    for (HibernateResult result : {HibernateResult::Refused, HibernateResult::Failed}) {
      const HibernateOutcome outcome{result, {}, action};
      if (StartsWithEither(text, HibernationNotDoneText(outcome, true),
                           HibernationNotDoneText(outcome, false)))
        return EventTone::Failure;
    }
  }
  return EventTone::Plain;
}

QColor EventToneColour(EventTone tone, bool dark) {
  switch (tone) {
    case EventTone::AlarmRaised:
      return dark ? QColor(0xFF, 0xB0, 0x40) : QColor(0xB8, 0x5C, 0x00);
    case EventTone::ContactLost:
    case EventTone::Failure:
      return dark ? QColor(0xFF, 0x70, 0x70) : QColor(0xC0, 0x10, 0x10);
    case EventTone::AlarmCleared:
    case EventTone::ContactBack:
      return dark ? QColor(0x70, 0xD0, 0x80) : QColor(0x1E, 0x7A, 0x2E);
    case EventTone::Plain:
      break;
  }
  return {};
}

EventLineHighlighter::EventLineHighlighter(QPlainTextEdit* list)
    : QSyntaxHighlighter(list->document()), list_(list) {
  list->installEventFilter(this);
}

void EventLineHighlighter::highlightBlock(const QString& text) {
  const EventTone tone = EventToneOf(text);
  if (tone == EventTone::Plain) return;
  // A base colour with lightness below 128 counts as dark and gets the lighter ink.
  const bool dark = list_->palette().color(QPalette::Base).lightness() < 128;
  QTextCharFormat format;
  format.setForeground(EventToneColour(tone, dark));
  // The two that ask for action are also bold.
  if (tone == EventTone::ContactLost || tone == EventTone::AlarmRaised ||
      tone == EventTone::Failure)
    format.setFontWeight(QFont::Bold);
  setFormat(0, static_cast<int>(text.size()), format);
}

bool EventLineHighlighter::eventFilter(QObject* watched, QEvent* event) {
  // A palette change, such as a switch to a dark theme, recolours every block, and the event still
  // goes on to the base class.
  if (watched == list_ && event->type() == QEvent::PaletteChange) rehighlight();
  return QSyntaxHighlighter::eventFilter(watched, event);
}

}  // namespace tesmo
