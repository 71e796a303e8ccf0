/*
 * Shows one bold, wrapping, selectable line with the state of a dialog's last write. ShowWaiting
 * uses the palette's default text colour and ShowOutcome uses green or red. shown_ records the
 * last outcome for Shown() and is reset by waiting or Clear.
 */
#include "admin/windows/write_result_label.h"

namespace tesmo {

WriteResultLabel::WriteResultLabel(QWidget* parent) : QLabel(parent) {
  setWordWrap(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
}

void WriteResultLabel::ShowWaiting(const QString& text) {
  shown_.reset();
  // Restores the default text colour after a previous outcome coloured it.
  SetInk(QPalette().color(QPalette::WindowText));
  setText(text);
}

void WriteResultLabel::ShowOutcome(const QString& text, WriteResult result) {
  shown_ = result;
  // Readable on light and dark window colours alike.
  SetInk(result == WriteResult::Accepted ? QColor(0x2E, 0x9D, 0x3A) : QColor(0xE0, 0x30, 0x30));
  setText(text);
}

void WriteResultLabel::Clear() {
  shown_.reset();
  clear();
}

void WriteResultLabel::SetInk(const QColor& colour) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, colour);
  setPalette(p);
}

}  // namespace tesmo
