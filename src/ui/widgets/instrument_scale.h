#pragma once
// Scale arithmetic shared by the instruments: colour bands, clamping, tick spacing and labels.
// Kept free of painting so that it can be checked without a display.

#include <QList>
#include <QRgb>
#include <QString>

#include <optional>

namespace tesmo {

// One coloured section of an instrument's scale, from Start to End in scale units.
struct ColourBand {
  double Start = 0.0;
  double End = 0.0;
  QRgb Colour = 0;
};

// The value pinned into [minimum, maximum]; a non-finite value gives the minimum.
double ClampToRange(double value, double minimum, double maximum);

// Fraction 0..1 of the way from minimum to maximum (clamped); 0 for an empty range.
double RangeFraction(double value, double minimum, double maximum);

// Colour of the band holding value. Bands are half open [Start, End) so that a boundary value
// belongs to the band above it, except that the End of the last band containing it closes the
// scale (300 V is still red on a 0..300 dial). The first matching band wins; none gives nullopt.
std::optional<QRgb> BandColourAt(const QList<ColourBand>& bands, double value);

// Major tick step and minor ticks per major interval chosen so that a span shows about six
// labelled intervals with round numbers (1, 2, 2.5 or 5 times a power of ten).
struct TickSpacing {
  double MajorStep = 1.0;
  int MinorPerMajor = 5;
};
TickSpacing ChooseTickSpacing(double minimum, double maximum);

// Values of the major ticks from minimum to maximum inclusive (at most 200 of them).
QList<double> MajorTickValues(double minimum, double maximum, double majorStep);

// Text of a tick label: as many decimals as the step needs (0 for whole steps).
QString TickLabel(double value, double majorStep);

}  // namespace tesmo
