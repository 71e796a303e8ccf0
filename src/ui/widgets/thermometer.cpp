/*
 * Draws a vertical thermometer: one glass outline for tube and bulb, a liquid column from the bulb
 * up to the value, and ticks with labels to the left. The setters ignore unusable input, and
 * SetValue and SetLiquidColour also ignore an unchanged value. paintEvent recomputes the whole
 * layout from the widget size and the widest tick label on every paint.
 */
#include "ui/widgets/thermometer.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/widgets/paint_helpers.h"

namespace tesmo {

namespace {

constexpr double kTickMajor = 7.0;
constexpr double kTickMinor = 4.0;

}  // namespace

Thermometer::Thermometer(QWidget* parent) : QWidget(parent) {}

void Thermometer::SetRange(double minimum, double maximum) {
  // A rejected range leaves the old one in place; the maximum must be strictly above the minimum.
  if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(maximum > minimum)) return;
  MinimumValue = minimum;
  MaximumValue = maximum;
  update();
}

void Thermometer::SetValue(double value) {
  // A value outside the range is still stored; only the drawn level goes through LevelValue.
  if (!std::isfinite(value) || value == CurrentValue) return;
  CurrentValue = value;
  update();
}

double Thermometer::LevelValue() const {
  return ClampToRange(CurrentValue, MinimumValue, MaximumValue);
}

void Thermometer::SetLiquidColour(const QColor& colour) {
  if (!colour.isValid() || colour == Liquid) return;
  Liquid = colour;
  update();
}

QSize Thermometer::sizeHint() const { return {64, 180}; }

QSize Thermometer::minimumSizeHint() const {
  const QFontMetrics fm(font());
  // Room for a three-digit label plus 36 pixels for the ticks and the glass.
  return {fm.horizontalAdvance(QStringLiteral("100")) + 36, 80};
}

void Thermometer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFontMetricsF fm(font());
  const TickSpacing spacing = ChooseTickSpacing(MinimumValue, MaximumValue);
  const QList<double> majors = MajorTickValues(MinimumValue, MaximumValue, spacing.MajorStep);
  double labelWidth = 0.0;
  for (double v : majors)
    labelWidth = std::max(labelWidth, fm.horizontalAdvance(TickLabel(v, spacing.MajorStep)));

  const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
  // Widest label, a 3 pixel gap, a major tick, and another 3 pixel gap before the glass.
  const double scaleWidth = labelWidth + 3.0 + kTickMajor + 3.0;
  // The glass gets what the scale leaves, within sensible bounds.
  const double tube =
      std::clamp(std::min(area.width() * 0.22, (area.width() - scaleWidth) / 2.0), 6.0, 18.0);
  const double bulb = tube * 0.95;  // radius
  const double total = scaleWidth + 2.0 * bulb;
  const double left = area.left() + std::max(0.0, (area.width() - total) / 2.0);
  const double tubeCentreX = left + scaleWidth + bulb;
  const QPointF bulbCentre(tubeCentreX, area.bottom() - bulb);
  // Half a text line of headroom keeps the top label's glyphs inside the widget.
  const double tubeTop = area.top() + std::max(fm.height() / 2.0, tube / 2.0);
  // The scale runs from just above the bulb to just below the rounded top of the tube.
  const double scaleBottom = bulbCentre.y() - bulb - 4.0;
  const double scaleTop = tubeTop + tube / 2.0;
  // Too little height for a scale: nothing at all is painted, not even the glass.
  if (scaleBottom - scaleTop < 10.0) return;
  auto yOf = [&](double v) {
    return scaleBottom - RangeFraction(v, MinimumValue, MaximumValue) * (scaleBottom - scaleTop);
  };

  // Glass: tube and bulb as one outline.
  QPainterPath tubePath;
  tubePath.addRoundedRect(QRectF(tubeCentreX - tube / 2.0, tubeTop, tube, bulbCentre.y() - tubeTop),
                          tube / 2.0, tube / 2.0);
  QPainterPath bulbPath;
  bulbPath.addEllipse(bulbCentre, bulb, bulb);
  const QPainterPath glass = tubePath.united(bulbPath);
  // The glass is the palette's text field, its outline halfway to the text colour.
  const QColor glassFill = palette().color(QPalette::Base);
  p.setPen(QPen(MixColours(glassFill, palette().color(QPalette::Text), 0.5), 1.2));
  p.setBrush(glassFill);
  p.drawPath(glass);

  // Liquid: bulb always full, column up to the level.
  const double inset = std::max(2.0, tube * 0.22);
  const double columnWidth = tube - 2.0 * inset;
  QLinearGradient liquidFill(tubeCentreX - bulb, 0, tubeCentreX + bulb, 0);
  liquidFill.setColorAt(0.0, Liquid.lighter(125));
  liquidFill.setColorAt(1.0, Liquid.darker(115));
  QPainterPath liquidBulb;
  liquidBulb.addEllipse(bulbCentre, bulb - inset, bulb - inset);
  const double levelY = yOf(LevelValue());
  QPainterPath column;
  // The column reaches down to the bulb's centre so it merges with the bulb into one shape.
  column.addRect(
      QRectF(tubeCentreX - columnWidth / 2.0, levelY, columnWidth, bulbCentre.y() - levelY));
  p.setPen(Qt::NoPen);
  p.setBrush(liquidFill);
  p.drawPath(liquidBulb.united(column));

  // Scale on the left of the tube, in the window's text colour so it reads on any palette.
  const QColor ink = palette().color(QPalette::WindowText);
  const double tickRight = tubeCentreX - tube / 2.0 - 3.0;
  p.setPen(QPen(ink, 1.0));
  // At least one part per major step, so a MinorPerMajor of zero or less draws no minor ticks and
  // never divides by zero.
  const int minors = std::max(1, spacing.MinorPerMajor);
  for (double v : majors) {
    const double y = yOf(v);
    p.drawLine(QPointF(tickRight - kTickMajor, y), QPointF(tickRight, y));
    for (int k = 1; k < minors; ++k) {
      const double mv = v + k * spacing.MajorStep / minors;
      // Minor ticks above the range's top after the last major tick are dropped; 1e-9 absorbs
      // rounding.
      if (mv > MaximumValue + 1e-9) break;
      const double my = yOf(mv);
      p.drawLine(QPointF(tickRight - kTickMinor, my), QPointF(tickRight, my));
    }
    // Each label is right-aligned in a box as wide as the widest label, centred on its tick.
    const QRectF box(left, y - fm.height() / 2.0, labelWidth, fm.height());
    p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, TickLabel(v, spacing.MajorStep));
  }
}

}  // namespace tesmo
