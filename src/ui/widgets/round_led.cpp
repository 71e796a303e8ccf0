/*
 * Paints a round lamp in the colour the LedWidget base reports, lime unless set otherwise: a bezel
 * ring around the lamp, then a radial highlight towards the top left that is stronger while the
 * lamp is on.
 */
#include "ui/widgets/round_led.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace tesmo {

RoundLed::RoundLed(QWidget* parent) : LedWidget(QColor(0x00, 0xFF, 0x00), parent) {}

QSize RoundLed::sizeHint() const { return {20, 20}; }

QSize RoundLed::minimumSizeHint() const { return {10, 10}; }

void RoundLed::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The lamp is the largest circle that fits, one pixel less than the shorter side, and nothing is
  // painted below three pixels; a 20x30 widget gives d = 19, placed 0.5 from the left and 5.5 from
  // the top.
  const double d = std::min(width(), height()) - 1.0;
  if (d < 3.0) return;
  const QRectF lamp((width() - d) / 2.0, (height() - d) / 2.0, d, d);
  const QColor base = CurrentColour();

  // Bezel, then the lamp with a light spot towards the top left.
  p.setPen(QPen(Bezel(), std::max(1.0, d / 14.0)));
  p.setBrush(base);
  p.drawEllipse(lamp.adjusted(0.5, 0.5, -0.5, -0.5));
  QRadialGradient shine(lamp.center() - QPointF(d * 0.18, d * 0.18), d * 0.55);
  shine.setColorAt(0.0, QColor(255, 255, 255, IsOn() ? 190 : 90));
  shine.setColorAt(0.45, QColor(255, 255, 255, IsOn() ? 40 : 15));
  shine.setColorAt(1.0, QColor(0, 0, 0, 40));
  p.setPen(Qt::NoPen);
  p.setBrush(shine);
  const double inset = std::max(1.5, d / 10.0);
  p.drawEllipse(lamp.adjusted(inset, inset, -inset, -inset));
}

}  // namespace tesmo
