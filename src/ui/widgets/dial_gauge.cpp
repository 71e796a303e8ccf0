#include "ui/widgets/dial_gauge.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/widgets/paint_helpers.h"

namespace tesmo {

namespace {

// The scale opens symmetrically about 12 o'clock: minimum on the left, maximum on the right.
constexpr double kMinimumAngle = 90.0 + DialGauge::kArcDegrees / 2.0;

// Radii of the parts of the dial, as fractions of the scale radius.
constexpr double kScaleOuter = 0.98;
constexpr double kBandInner = 0.86;
constexpr double kMinorInner = 0.90;
constexpr double kMajorInner = 0.80;
constexpr double kNeedleTip = 0.93;
constexpr double kReadoutGap = 0.11;

constexpr QRgb kOffScaleInk = 0xFFC5221F;

// The face is the palette's text field (white on a light desktop, dark on a dark one) and
// everything drawn on it is the field's text colour or a blend of the two; the pointer is
// black on a light face. Only the bands and the off-scale red are fixed signal colours.
struct DialInks {
  QColor FaceTop;
  QColor FaceBottom;
  QColor Border;
  QColor Ink;
  QColor SubtleInk;
  QColor Needle;
  QColor Hub;
  QColor HubCap;
  QColor OffScale;
};

DialInks InksOf(const QPalette& palette) {
  const QColor face = palette.color(QPalette::Base);
  const QColor text = palette.color(QPalette::Text);
  return {face,
          MixColours(face, text, 0.08),
          MixColours(face, text, 0.40),
          text,
          MixColours(text, face, 0.30),
          text,
          MixColours(text, face, 0.20),
          MixColours(face, text, 0.40),
          SignalInk(QColor::fromRgba(kOffScaleInk), face)};
}

double AngleAt(double fraction) { return kMinimumAngle - DialGauge::kArcDegrees * fraction; }

// Ring segment between two radii, clockwise from angle a0 to angle a1 (degrees).
QPainterPath RingSegment(QPointF centre, double r0, double r1, double a0, double a1) {
  const QRectF outer(centre.x() - r1, centre.y() - r1, 2 * r1, 2 * r1);
  const QRectF inner(centre.x() - r0, centre.y() - r0, 2 * r0, 2 * r0);
  QPainterPath path;
  path.arcMoveTo(outer, a0);
  path.arcTo(outer, a0, a1 - a0);
  path.arcTo(inner, a1, a0 - a1);
  path.closeSubpath();
  return path;
}

// Rectangle of a label centred so that its edge nearest the scale sits at radius r.
QRectF LabelRect(QPointF centre, double r, double degrees, QSizeF size) {
  const double rad = degrees * std::numbers::pi / 180.0;
  const double extent =
      (std::abs(std::cos(rad)) * size.width() + std::abs(std::sin(rad)) * size.height()) / 2.0;
  const QPointF at = PolarPoint(centre, r - extent, degrees);
  return {at.x() - size.width() / 2.0, at.y() - size.height() / 2.0, size.width(), size.height()};
}

struct Geometry {
  QPointF Centre;
  double Radius = 0.0;
  QFont ReadoutFont;
  double ReadoutHeight = 0.0;
  QFont TitleFont;
  double TitleHeight = 0.0;
};

}  // namespace

DialGauge::DialGauge(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void DialGauge::SetRange(double minimum, double maximum) {
  if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(maximum > minimum)) return;
  if (minimum == MinimumValue && maximum == MaximumValue) return;
  MinimumValue = minimum;
  MaximumValue = maximum;
  update();
}

void DialGauge::SetValue(double value) {
  if (!std::isfinite(value) || value == CurrentValue) return;
  CurrentValue = value;
  update();
}

double DialGauge::NeedleValue() const {
  return ClampToRange(CurrentValue, MinimumValue, MaximumValue);
}

void DialGauge::SetBands(const QList<ColourBand>& bands) {
  BandList = bands;
  update();
}

void DialGauge::SetUnit(const QString& unit) {
  if (unit == UnitText) return;
  UnitText = unit;
  update();
}

void DialGauge::SetTitle(const QString& title) {
  if (title == TitleText) return;
  TitleText = title;
  update();
}

void DialGauge::SetDecimals(int decimals) {
  ReadoutDecimals = std::clamp(decimals, 0, 3);
  update();
}

QString DialGauge::ReadoutText() const {
  return QString::number(CurrentValue, 'f', ReadoutDecimals);
}

QSize DialGauge::sizeHint() const { return {200, 150}; }

QSize DialGauge::minimumSizeHint() const { return {110, 84}; }

void DialGauge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  const DialInks inks = InksOf(palette());
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient faceFill(frame.topLeft(), frame.bottomLeft());
  faceFill.setColorAt(0.0, inks.FaceTop);
  faceFill.setColorAt(1.0, inks.FaceBottom);
  p.setPen(QPen(inks.Border, 1.0));
  p.setBrush(faceFill);
  p.drawRoundedRect(frame, 6.0, 6.0);

  // Size the scale to the room left by the readout under the pivot.
  const double margin = std::max(4.0, std::min(frame.width(), frame.height()) * 0.05);
  const QRectF area = frame.adjusted(margin, margin, -margin, -margin);
  Geometry g;
  double radius = std::min(area.width() / 2.0, area.height() / 1.36);
  for (int pass = 0; pass < 2; ++pass) {
    g.ReadoutFont = FontAtPixelSize(font(), radius * 0.17, true);
    g.ReadoutHeight = QFontMetricsF(g.ReadoutFont).height() + 4.0;
    // The caption keeps at least nearly the window's text size: Chinese needs the pixels.
    g.TitleFont =
        FontAtPixelSize(font(), std::max(radius * 0.14, QFontInfo(font()).pixelSize() * 0.9));
    g.TitleHeight = TitleText.isEmpty() ? 0.0 : QFontMetricsF(g.TitleFont).height() + 2.0;
    radius = std::min(area.width() / 2.0,
                      (area.height() - g.ReadoutHeight - g.TitleHeight) / (1.0 + kReadoutGap));
  }
  if (radius < 10.0) return;
  g.Radius = radius;
  const double used = radius * (1.0 + kReadoutGap) + g.ReadoutHeight + g.TitleHeight;
  g.Centre = QPointF(area.center().x(), area.top() + (area.height() - used) / 2.0 + radius);
  const QPointF c = g.Centre;
  const double r = g.Radius;
  auto angleOf = [&](double v) { return AngleAt(RangeFraction(v, MinimumValue, MaximumValue)); };

  // Colour bands, each with a darker rim so that yellow and lime stand out from the face.
  for (const ColourBand& band : BandList) {
    const double from = std::max(band.Start, MinimumValue);
    const double to = std::min(band.End, MaximumValue);
    if (!(to > from)) continue;
    const QColor colour = QColor::fromRgba(band.Colour);
    p.setPen(QPen(colour.darker(135), std::max(0.8, r * 0.008)));
    p.setBrush(colour);
    p.drawPath(RingSegment(c, r * kBandInner, r * kScaleOuter, angleOf(from), angleOf(to)));
  }

  // Scale line and ticks.
  const QColor ink = inks.Ink;
  const QRectF outerRect(c.x() - r * kScaleOuter, c.y() - r * kScaleOuter, 2 * r * kScaleOuter,
                         2 * r * kScaleOuter);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(ink, std::max(1.0, r * 0.014), Qt::SolidLine, Qt::FlatCap));
  p.drawArc(outerRect, qRound(kMinimumAngle * 16), qRound(-kArcDegrees * 16));

  const TickSpacing spacing = ChooseTickSpacing(MinimumValue, MaximumValue);
  const QList<double> majors = MajorTickValues(MinimumValue, MaximumValue, spacing.MajorStep);
  p.setPen(QPen(ink, std::max(0.8, r * 0.010), Qt::SolidLine, Qt::FlatCap));
  const double minorStep = spacing.MajorStep / std::max(1, spacing.MinorPerMajor);
  for (double v = majors.isEmpty() ? MinimumValue : majors.first() - spacing.MajorStep;
       v <= MaximumValue + 1e-9; v += spacing.MajorStep) {
    for (int k = 1; k < spacing.MinorPerMajor; ++k) {
      const double mv = v + k * minorStep;
      if (mv < MinimumValue - 1e-9 || mv > MaximumValue + 1e-9) continue;
      const double a = angleOf(mv);
      p.drawLine(PolarPoint(c, r * kMinorInner, a), PolarPoint(c, r * kScaleOuter, a));
    }
  }
  p.setPen(QPen(ink, std::max(1.2, r * 0.022), Qt::SolidLine, Qt::FlatCap));
  for (double v : majors) {
    const double a = angleOf(v);
    p.drawLine(PolarPoint(c, r * kMajorInner, a), PolarPoint(c, r * kScaleOuter, a));
  }

  // Labels inside the ticks; every second (third, ...) one when they would touch.
  const QFont labelFont = FontAtPixelSize(font(), r * 0.13);
  const QFontMetricsF labelMetrics(labelFont);
  QList<QRectF> labelRects;
  QStringList labelTexts;
  for (double v : majors) {
    const QString text = TickLabel(v, spacing.MajorStep);
    const QSizeF size(labelMetrics.horizontalAdvance(text),
                      labelMetrics.ascent() + labelMetrics.descent() * 0.5);
    labelRects.append(LabelRect(c, r * (kMajorInner - 0.03), angleOf(v), size));
    labelTexts.append(text);
  }
  int stride = 1;
  for (; stride < labelRects.size(); ++stride) {
    bool clear = true;
    for (qsizetype i = 0; i + stride < labelRects.size() && clear; i += stride)
      clear = !labelRects[i].adjusted(-2, -1, 2, 1).intersects(labelRects[i + stride]);
    if (clear) break;
  }
  p.setFont(labelFont);
  p.setPen(ink);
  for (qsizetype i = 0; i < labelRects.size(); i += stride)
    p.drawText(labelRects[i], Qt::AlignCenter | Qt::TextDontClip, labelTexts[i]);

  // Unit on the face.
  if (!UnitText.isEmpty()) {
    const double textWidth = r * 1.1;
    const QFont unitFont = FontAtPixelSize(font(), r * 0.15, true);
    const QFontMetricsF fm(unitFont);
    p.setFont(unitFont);
    p.setPen(inks.SubtleInk);
    const QRectF box(c.x() - textWidth / 2.0, c.y() - r * 0.36 - fm.height() / 2.0, textWidth,
                     fm.height());
    p.drawText(box, Qt::AlignCenter, fm.elidedText(UnitText, Qt::ElideRight, textWidth));
  }

  // Readout under the pivot.
  {
    const QFontMetricsF fm(g.ReadoutFont);
    const QString text = ReadoutText();
    const double w =
        std::max(fm.horizontalAdvance(QStringLiteral("888.8")), fm.horizontalAdvance(text)) + 12.0;
    const QRectF box(c.x() - w / 2.0, c.y() + r * kReadoutGap, w, g.ReadoutHeight);
    p.setPen(QPen(inks.Border, 1.0));
    p.setBrush(inks.FaceTop);
    p.drawRoundedRect(box, 3.0, 3.0);
    p.setFont(g.ReadoutFont);
    // A value beyond the scale reads in red: the needle alone cannot show it.
    const bool offScale = CurrentValue < MinimumValue || CurrentValue > MaximumValue;
    p.setPen(offScale ? inks.OffScale : ink);
    p.drawText(box, Qt::AlignCenter, text);
    if (!TitleText.isEmpty()) {
      const QFontMetricsF tm(g.TitleFont);
      const QRectF line(area.left(), box.bottom() + 2.0, area.width(), g.TitleHeight);
      p.setFont(g.TitleFont);
      p.setPen(inks.SubtleInk);
      p.drawText(line, Qt::AlignCenter, tm.elidedText(TitleText, Qt::ElideRight, line.width()));
    }
  }

  // Needle and hub last so that they lie over everything.
  const double a = angleOf(NeedleValue());
  const double across = a + 90.0;
  QPolygonF needle;
  needle << PolarPoint(c, r * kNeedleTip, a)
         << PolarPoint(PolarPoint(c, r * 0.035, across), r * 0.0, a)
         << PolarPoint(PolarPoint(c, r * 0.02, across), -r * 0.10, a)
         << PolarPoint(PolarPoint(c, -r * 0.02, across), -r * 0.10, a)
         << PolarPoint(c, -r * 0.035, across);
  p.setPen(Qt::NoPen);
  p.setBrush(inks.Needle);
  p.drawPolygon(needle);
  p.setBrush(inks.Hub);
  p.drawEllipse(c, r * 0.075, r * 0.075);
  p.setBrush(inks.HubCap);
  p.drawEllipse(c, r * 0.028, r * 0.028);
}

}  // namespace tesmo
