#include "ui/widgets/paint_helpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tesmo {

QPointF PolarPoint(QPointF centre, double radius, double degrees) {
  const double rad = degrees * std::numbers::pi / 180.0;
  return {centre.x() + radius * std::cos(rad), centre.y() - radius * std::sin(rad)};
}

QFont FontAtPixelSize(const QFont& base, double pixelSize, bool bold) {
  QFont font = base;
  font.setPixelSize(
      std::max(static_cast<int>(std::lround(pixelSize)), static_cast<int>(kMinimumTextPixels)));
  font.setBold(bold);
  return font;
}

QColor DimmedColour(const QColor& colour) {
  // Keep the hue, drop most of the light: an unlit lamp behind coloured glass.
  QColor hsv = colour.toHsv();
  const int value = std::max(45, hsv.value() * 30 / 100);
  const int saturation = std::min(255, hsv.hsvSaturation() * 80 / 100);
  return QColor::fromHsv(hsv.hsvHue(), saturation, value, colour.alpha());
}

QColor MixColours(const QColor& a, const QColor& b, double t) {
  auto mix = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
  return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()),
                          mix(a.blueF(), b.blueF()), mix(a.alphaF(), b.alphaF()));
}

QColor SignalInk(const QColor& signal, const QColor& background) {
  if (background.lightnessF() >= 0.5) return signal;
  // Towards white keeps the hue and gives the contrast a deep red or blue lacks.
  return MixColours(signal, Qt::white, 0.6);
}

}  // namespace tesmo
