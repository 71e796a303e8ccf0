#pragma once
// Small geometry and colour helpers shared by the instrument painters.

#include <QColor>
#include <QFont>
#include <QPointF>

namespace tesmo {

// Point at radius r and angle degrees (counter-clockwise from 3 o'clock, y pointing down).
QPointF PolarPoint(QPointF centre, double radius, double degrees);

// The font of a widget at a pixel size, never below a size that stays legible.
QFont FontAtPixelSize(const QFont& base, double pixelSize, bool bold = false);

// The dark "off" look of a lamp colour, still showing its hue.
QColor DimmedColour(const QColor& colour);

// a blended towards b by t (0 = a, 1 = b): the in-between inks of a palette.
QColor MixColours(const QColor& a, const QColor& b, double t);

// A signal colour (red, blue) as text on that background: lightened on a dark one, where
// the deep tone would sink into it.
QColor SignalInk(const QColor& signal, const QColor& background);

inline constexpr double kMinimumTextPixels = 9.0;

}  // namespace tesmo
