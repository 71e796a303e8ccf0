#include "admin/windows/numeric_edit.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace tesmo {

NumericEdit::NumericEdit(double minimum, double maximum, int decimals, QWidget* parent)
    : QLineEdit(parent), minimum_(minimum), maximum_(maximum), decimals_(decimals) {
  const QString pattern = decimals > 0
                              ? QStringLiteral("[0-9]{0,4}(\\.[0-9]{0,%1})?").arg(decimals)
                              : QStringLiteral("[0-9]{0,5}");
  setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
  connect(this, &QLineEdit::editingFinished, this, &NumericEdit::Clamp);
}

void NumericEdit::Clamp() {
  if (text().trimmed().isEmpty()) return;
  const double value = text().toDouble();
  if (value >= minimum_ && value <= maximum_) return;
  const double limited = value < minimum_ ? minimum_ : maximum_;
  setText(QString::number(limited, 'f', decimals_));
}

bool DigitKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                       !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (typed && !(text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9')))
      return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tesmo
