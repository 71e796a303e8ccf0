/*
 * Paints a square lamp with rounded corners, red unless set otherwise, in the colour the LedWidget
 * base reports, and turns a left-button press followed by a left-button release inside the widget
 * into Clicked.
 */
#include "ui/widgets/square_led.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tesmo {

SquareLed::SquareLed(QWidget* parent) : LedWidget(QColor(0xFF, 0x00, 0x00), parent) {}

QSize SquareLed::sizeHint() const { return {25, 25}; }

QSize SquareLed::minimumSizeHint() const { return {10, 10}; }

void SquareLed::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(width(), height()) - 1.0;
  if (side < 3.0) return;
  const QRectF lamp((width() - side) / 2.0, (height() - side) / 2.0, side, side);
  const QColor base = CurrentColour();

  // The bezel and corners scale with the side; at the 25x25 size hint, side is 24, giving a 1.5
  // pixel pen and a corner radius of 2.88.
  p.setPen(QPen(Bezel(), std::max(1.0, side / 16.0)));
  p.setBrush(base);
  p.drawRoundedRect(lamp.adjusted(0.5, 0.5, -0.5, -0.5), side * 0.12, side * 0.12);
  QLinearGradient shine(lamp.topLeft(), lamp.bottomLeft());
  shine.setColorAt(0.0, QColor(255, 255, 255, IsOn() ? 150 : 70));
  shine.setColorAt(0.5, QColor(255, 255, 255, IsOn() ? 30 : 10));
  shine.setColorAt(1.0, QColor(0, 0, 0, 35));
  p.setPen(Qt::NoPen);
  p.setBrush(shine);
  const double inset = std::max(1.5, side / 9.0);
  p.drawRoundedRect(lamp.adjusted(inset, inset, -inset, -inset), side * 0.08, side * 0.08);
}

void SquareLed::mousePressEvent(QMouseEvent* event) {
  // Only a left press arms the click; a press of any other button disarms it.
  PressedInside = event->button() == Qt::LeftButton;
  event->accept();
}

void SquareLed::mouseReleaseEvent(QMouseEvent* event) {
  // Dragging out of the lamp before releasing cancels the click, as does releasing another button.
  const bool click = PressedInside && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
  // Cleared on every release, so a later release without a fresh press never counts as a click.
  PressedInside = false;
  event->accept();
  if (click) emit Clicked();
}

}  // namespace tesmo
