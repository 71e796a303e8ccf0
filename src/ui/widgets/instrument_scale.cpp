/*
 * Scale arithmetic for the instruments, with no painting involved. ClampToRange and RangeFraction
 * place a value on a scale. BandColourAt finds a value's colour band. ChooseTickSpacing,
 * MajorTickValues and TickLabel turn a range into round tick positions and their label text, in
 * that order of use.
 */
#include "ui/widgets/instrument_scale.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tesmo {

namespace {

constexpr int kMaxTicks = 200;
constexpr double kTargetIntervals = 6.0;
constexpr double kMaxIntervals = 8.0;

struct StepMantissa {
  double Factor;
  int MinorPerMajor;
};
// Round steps and the minor subdivision that keeps minor ticks on round numbers too.
constexpr std::array<StepMantissa, 4> kMantissas = {{{1.0, 5}, {2.0, 4}, {2.5, 5}, {5.0, 5}}};

}  // namespace

double ClampToRange(double value, double minimum, double maximum) {
  // A non-finite value is tested before the swap, so it returns the minimum as passed, even when
  // the bounds are reversed.
  if (!std::isfinite(value)) return minimum;
  // std::clamp requires lo <= hi, so reversed bounds are put in order first.
  if (maximum < minimum) std::swap(minimum, maximum);
  return std::clamp(value, minimum, maximum);
}

double RangeFraction(double value, double minimum, double maximum) {
  const double span = maximum - minimum;
  // The negated test also catches a NaN span, as well as zero and negative spans.
  if (!(span > 0.0)) return 0.0;
  return (ClampToRange(value, minimum, maximum) - minimum) / span;
}

std::optional<QRgb> BandColourAt(const QList<ColourBand>& bands, double value) {
  if (!std::isfinite(value)) return std::nullopt;
  for (const ColourBand& band : bands)
    if (value >= band.Start && value < band.End) return band.Colour;
  // Closed upper end: the topmost band whose End is exactly the value.
  for (const ColourBand& band : bands)
    if (value == band.End && band.End > band.Start) return band.Colour;
  return std::nullopt;
}

TickSpacing ChooseTickSpacing(double minimum, double maximum) {
  const double span = std::abs(maximum - minimum);
  if (!(span > 0.0) || !std::isfinite(span)) return {};
  // The decade starts one power of ten below span/6 and the loop tries three powers upward. For
  // 0..300: span/6 = 50, log10 gives 1.7, floor 1, minus 1 gives decade 1. Step 50 gives exactly 6
  // intervals and wins. Step 25 would give 12, which is over the 8 allowed.
  const double decade = std::pow(10.0, std::floor(std::log10(span / kTargetIntervals)) - 1.0);
  TickSpacing best;
  double bestScore = 1e300;
  for (int power = 0; power < 3; ++power) {
    for (const StepMantissa& m : kMantissas) {
      const double step = m.Factor * decade * std::pow(10.0, power);
      const double intervals = span / step;
      if (intervals > kMaxIntervals + 1e-9) continue;
      const double score = std::abs(intervals - kTargetIntervals);
      // A strict comparison keeps the first, smaller step on a tie.
      if (score < bestScore) {
        bestScore = score;
        best = {step, m.MinorPerMajor};
      }
    }
  }
  return best;
}

QList<double> MajorTickValues(double minimum, double maximum, double majorStep) {
  QList<double> ticks;
  if (!(majorStep > 0.0) || !(maximum > minimum)) return ticks;
  // The -1e-9 stops a minimum that is already a multiple, such as 30/10 = 3.0000000001, from
  // rounding up to the next tick.
  const double first = std::ceil(minimum / majorStep - 1e-9) * majorStep;
  for (int i = 0; i < kMaxTicks; ++i) {
    const double v = first + i * majorStep;
    if (v > maximum + majorStep * 1e-9) break;
    // A residue near zero is written as exactly 0, so the label never reads "-0".
    ticks.append(std::abs(v) < majorStep * 1e-9 ? 0.0 : v);
  }
  return ticks;
}

QString TickLabel(double value, double majorStep) {
  int decimals = 0;
  double step = std::abs(majorStep);
  // Each pass shifts one decimal until the step is whole. For example, 2.5 gives 1 decimal and
  // 0.25 gives 2. The count is capped at 3.
  while (decimals < 3 && step > 0.0 && std::abs(step - std::round(step)) > 1e-9) {
    step *= 10.0;
    ++decimals;
  }
  return QString::number(value, 'f', decimals);
}

}  // namespace tesmo
