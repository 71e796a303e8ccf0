#pragma once
// The line at the top of the main page that says whether the main UPS protects its load,
// in plain words and in the state's colour, with how long the state has lasted. The tray
// icon and its menu use the same colours and words.

#include <QColor>
#include <QDateTime>
#include <QLabel>
#include <QString>

#include "core/protection_state.h"

namespace tesmo {

class MonitorSource;

// A state's colour as a filled plate: the fill and the text drawn on it. Fixed signal
// colours, readable on light and dark desktops alike.
struct ProtectionLook {
  QColor Fill;
  QColor Text;
};
ProtectionLook LookOf(ProtectionColour colour);

// "for 45 s", "for 3 min", "for 2 h 5 min", "for 3 d 4 h" (Chinese: "已持续 …").
QString LastedText(qint64 seconds, bool chinese);

// While the demo plays the window: the mark in front of the line and the tray's tooltip,
// and what it means (the units shown by the line and the tray are the real ones).
QString DemoMark(bool chinese);
QString DemoMarkExplained(bool chinese);

// What a unit's state says on the line and in the tray menu: the state in words, with
// how long it has lasted while it is known. address 0: no main UPS chosen.
QString UnitProtectionText(const MonitorSource& source, int address, const QDateTime& now,
                           bool chinese);

// A network source: the state of the connection when it is not up, or "client mode".
// With protection on: "this computer CANNOT hibernate" (the system said so) or
// "hibernation FAILED" (the last attempt); empty otherwise. Added to every unit's text.
QString HibernationWarning(const MonitorSource& source, bool chinese);

// The unit whose state is the line's (the first of the worst); 0 before any answered.
int WorstUnit(const MonitorSource& source);

class ProtectionLine final : public QLabel {
  Q_OBJECT
 public:
  explicit ProtectionLine(QWidget* parent = nullptr);

  // Shows the state of unit `address` (0 = none chosen) as the core keeps it at `now`;
  // while the demo plays, marked "DEMO" in front (the state is the real unit's).
  void ShowUnit(const MonitorSource& source, int address, const QDateTime& now, bool chinese,
                bool demo);
  // Said instead of "No UPS chosen yet" while nothing is polled (the port is held by another
  // program); empty: nothing to say.
  void SetNotice(const QString& notice) { notice_ = notice; }
  Protection State() const { return state_; }

 private:
  Protection state_ = Protection::NoData;
  QString notice_;
};

// The line's place in the page layout. The line says "for N s" anew every second for a
// minute: a new text makes a label ask its layouts to lay out again, which would lay out and
// repaint the whole page control each time. The slot keeps that request to itself unless
// the line now needs another height or minimum width, so a text of the same height repaints
// the line alone.
class ProtectionLineSlot final : public QWidget {
  Q_OBJECT
 public:
  // Takes line as its only child, filling the slot.
  ProtectionLineSlot(ProtectionLine* line, QWidget* parent);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Needs {
    QSize Minimum;
    int Height = 0;
    friend bool operator==(const Needs&, const Needs&) = default;
  };
  Needs Measure() const;
  // Tells the layout when the line's needs differ from what it was last told.
  void FollowLine();

  ProtectionLine* line_;
  Needs told_;
};

}  // namespace tesmo
