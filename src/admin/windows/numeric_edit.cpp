/*
 * Builds the digits-only edit: a validator shapes what can be typed, a tooltip shows the limits,
 * and every text change recolours the text by InRange. DigitKeyFilter is a separate event filter
 * that swallows typed non-digits.
 */
#include "admin/windows/numeric_edit.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace tesmo {

NumericEdit::NumericEdit(double minimum, double maximum, int decimals, QWidget* parent)
    : QLineEdit(parent), minimum_(minimum), maximum_(maximum), decimals_(decimals) {
  // With decimals 2, the pattern allows up to four integer digits and an optional point with up to
  // two decimals. So 12.34 can be typed, but 12.345 or a minus sign cannot. With 0 decimals, up to
  // five digits are allowed.
  const QString pattern = decimals > 0 ? QStringLiteral("[0-9]{0,4}(\\.[0-9]{0,%1})?").arg(decimals)
                                       : QStringLiteral("[0-9]{0,5}");
  setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
  setToolTip(QStringLiteral("%1 ~ %2").arg(QString::number(minimum_, 'f', decimals_),
                                           QString::number(maximum_, 'f', decimals_)));
  connect(this, &QLineEdit::textChanged, this, &NumericEdit::MarkRange);
}

bool NumericEdit::InRange() const {
  const QString t = text().trimmed();
  if (t.isEmpty() || t == QStringLiteral(".")) return true;
  const double value = t.toDouble();
  // Half of the last decimal absorbs the binary representation of 1.90 and the like.
  double half = 0.5;
  // With decimals 2, half ends at 0.005, and each limit is widened by half/10 = 0.0005.
  for (int d = 0; d < decimals_; ++d) half /= 10;
  return value >= minimum_ - half / 10 && value <= maximum_ + half / 10;
}

void NumericEdit::MarkRange() {
  QPalette p = palette();
  p.setColor(QPalette::Text,
             InRange() ? QPalette().color(QPalette::Text) : QColor(0xD0, 0x20, 0x20));
  setPalette(p);
}

bool DigitKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                       !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Only a single character from 0 to 9 gets through. Ctrl or Alt combinations and non-printing
    // keys such as backspace pass on to the base filter.
    if (typed &&
        !(text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9')))
      return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tesmo
