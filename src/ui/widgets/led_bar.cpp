/*
 * Lamp-bar widget. The setters check and store range, value, lamp count, bands and marks, then
 * schedule a repaint. LitSegmentCount and SegmentColour work out each lamp's state from the range,
 * lamp count and bands. MarkExtent measures the label column and feeds both size hints and the
 * paint layout. paintEvent draws the housing, then the lamps, then the marks.
 */
#include "ui/widgets/led_bar.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/widgets/paint_helpers.h"

namespace tesmo {

namespace {

// These are the inset of the lamp lane inside the housing, plus the gap and tick lengths that
// MarkExtent adds to the label column.
constexpr double kPadding = 3.0;
constexpr double kMarkGap = 4.0;
constexpr double kMarkTick = 4.0;

}  // namespace

LedBar::LedBar(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), BarOrientation(orientation) {
  ApplySizePolicy();
}

void LedBar::SetOrientation(Qt::Orientation orientation) {
  if (orientation == BarOrientation) return;
  BarOrientation = orientation;
  ApplySizePolicy();
  // The size hint swaps its axes with the orientation, so the layout must ask for it again.
  updateGeometry();
  update();
}

void LedBar::ApplySizePolicy() {
  // Long along the bar, its thickness from the size hint.
  if (BarOrientation == Qt::Vertical)
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  else
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LedBar::SetRange(double minimum, double maximum) {
  // Refusing equal bounds keeps the lamp width (max - min) / Segments above zero in
  // LitSegmentCount and SegmentColour.
  if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(maximum > minimum)) return;
  MinimumValue = minimum;
  MaximumValue = maximum;
  update();
}

void LedBar::SetValue(double value) {
  if (!std::isfinite(value) || value == CurrentValue) return;
  CurrentValue = value;
  update();
}

void LedBar::SetSegmentCount(int count) {
  // For example, a count of 1 becomes 2 and a count of 500 becomes 100.
  Segments = std::clamp(count, 2, 100);
  update();
}

int LedBar::LitSegmentCount() const {
  const double width = (MaximumValue - MinimumValue) / Segments;
  // Example for 0..150 with 30 lamps, so width 5: value 100 gives filled 20 and 20 lamps lit.
  // Value 101 gives 20.2, which rounds up to 21.
  const double filled =
      (ClampToRange(CurrentValue, MinimumValue, MaximumValue) - MinimumValue) / width;
  // A lamp lights as soon as the value enters its span; the tolerance keeps 100 on a 5-wide
  // lamp grid from lighting the lamp that starts at 100.
  return std::clamp(static_cast<int>(std::ceil(filled - 1e-9)), 0, Segments);
}

void LedBar::SetBands(const QList<ColourBand>& bands) {
  BandList = bands;
  update();
}

QRgb LedBar::SegmentColour(int index) const {
  const double width = (MaximumValue - MinimumValue) / Segments;
  // The lamp's middle decides its colour, so a lamp never straddles a band edge. For the load bar,
  // index 19 has middle 97.5 (lime) and index 20 has middle 102.5 (red).
  const double middle = MinimumValue + (index + 0.5) * width;
  return BandColourAt(BandList, middle).value_or(palette().color(QPalette::Mid).rgba());
}

void LedBar::SetMarks(const QList<LedBarMark>& marks) {
  MarkList = marks;
  // Marks widen or heighten the size hints through MarkExtent.
  updateGeometry();
  update();
}

double LedBar::MarkExtent() const {
  if (MarkList.isEmpty()) return 0.0;
  const QFontMetricsF fm(font());
  double extent = 0.0;
  for (const LedBarMark& mark : MarkList)
    extent = std::max(
        extent, BarOrientation == Qt::Vertical ? fm.horizontalAdvance(mark.Text) : fm.height());
  // For a vertical bar this is the widest text, and for a horizontal bar it is one line height.
  // Gap and tick are added to either. With no marks the result is 0.
  return extent + kMarkGap + kMarkTick;
}

QSize LedBar::sizeHint() const {
  const int marks = static_cast<int>(std::ceil(MarkExtent()));
  return BarOrientation == Qt::Vertical ? QSize(28 + marks, 160) : QSize(160, 22 + marks);
}

QSize LedBar::minimumSizeHint() const {
  const int marks = static_cast<int>(std::ceil(MarkExtent()));
  return BarOrientation == Qt::Vertical ? QSize(12 + marks, 50) : QSize(50, 10 + marks);
}

void LedBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool vertical = BarOrientation == Qt::Vertical;
  const QFontMetricsF fm(font());
  const double markExtent = MarkExtent();
  // Room for half a line of mark text beyond the ends, so an end mark is not cut.
  const double endRoom = MarkList.isEmpty() ? 0.0 : (vertical ? fm.height() / 2.0 : 0.0);

  // The half-pixel inset puts the 1-pixel rim on pixel centres.
  QRectF housing = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (vertical)
    housing.adjust(0, endRoom, -markExtent, -endRoom);
  else
    housing.adjust(0, 0, 0, -markExtent);
  // Below 4 pixels nothing is drawn at all, not even the housing.
  if (housing.width() < 4.0 || housing.height() < 4.0) return;

  // A dark housing (the palette's shadow) behind the lamps on any desktop, as a lamp
  // display has; its rim in the palette's mid tone.
  p.setPen(QPen(palette().color(QPalette::Mid), 1.0));
  p.setBrush(palette().color(QPalette::Shadow));
  p.drawRoundedRect(housing, 3.0, 3.0);

  const QRectF lane = housing.adjusted(kPadding, kPadding, -kPadding, -kPadding);
  const double length = vertical ? lane.height() : lane.width();
  const double pitch = length / Segments;
  // The gap is 22 % of the pitch, held between 1 and 3. For example, a pitch of 10 gives a gap of
  // 2.2.
  const double gap = std::clamp(pitch * 0.22, 1.0, 3.0);
  const int lit = LitSegmentCount();
  p.setPen(Qt::NoPen);
  for (int i = 0; i < Segments; ++i) {
    const QColor on = QColor::fromRgba(SegmentColour(i));
    // Vertical lamps are counted from the bottom up, so index 0 sits at the minimum.
    QRectF lamp = vertical ? QRectF(lane.left(), lane.bottom() - (i + 1) * pitch + gap / 2.0,
                                    lane.width(), pitch - gap)
                           : QRectF(lane.left() + i * pitch + gap / 2.0, lane.top(), pitch - gap,
                                    lane.height());
    // Unlit lamps keep their band colour in a dimmed form.
    p.setBrush(i < lit ? on : DimmedColour(on));
    p.drawRoundedRect(lamp, 1.0, 1.0);
  }

  if (MarkList.isEmpty()) return;
  p.setFont(font());
  const QColor text = palette().color(QPalette::WindowText);
  for (const LedBarMark& mark : MarkList) {
    // RangeFraction clamps, so a mark outside the range is drawn at the nearest end.
    const double f = RangeFraction(mark.Value, MinimumValue, MaximumValue);
    p.setPen(QPen(text, 1.0));
    if (vertical) {
      const double y = lane.bottom() - f * length;
      p.drawLine(QPointF(housing.right() + 1.0, y), QPointF(housing.right() + 1.0 + kMarkTick, y));
      const QRectF box(housing.right() + kMarkTick + kMarkGap, y - fm.height() / 2.0,
                       markExtent - kMarkTick - kMarkGap, fm.height());
      p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, mark.Text);
    } else {
      const double x = lane.left() + f * length;
      p.drawLine(QPointF(x, housing.bottom() + 1.0),
                 QPointF(x, housing.bottom() + 1.0 + kMarkTick));
      const double w = fm.horizontalAdvance(mark.Text);
      // The centred label is shifted sideways to stay within the widget's width.
      const double left = std::clamp(x - w / 2.0, 0.0, width() - w);
      p.drawText(QRectF(left, housing.bottom() + kMarkTick + 1.0, w, fm.height()), Qt::AlignCenter,
                 mark.Text);
    }
  }
}

}  // namespace tesmo
