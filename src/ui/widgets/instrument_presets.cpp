/*
 * Looks up the fixed preset for an instrument's role and applies it to a dial, LED bar or
 * thermometer: its range, colour bands, unit, object name and marks. A role missing from its table
 * falls back to the table's first preset.
 */
#include "ui/widgets/instrument_presets.h"

#include <QString>

#include "ui/widgets/dial_gauge.h"
#include "ui/widgets/led_bar.h"
#include "ui/widgets/thermometer.h"

namespace tesmo {

const DialPreset& DialPresetFor(DialRole role) {
  // A linear search by role; the first matching entry wins.
  for (const DialPreset& preset : kDialPresets)
    if (preset.Role == role) return preset;
  return kDialPresets.front();
}

QList<ColourBand> BandsOf(const DialPreset& preset) {
  // Only the first BandCount entries of the fixed band array are copied.
  return QList<ColourBand>(preset.Bands.begin(), preset.Bands.begin() + preset.BandCount);
}

void ApplyDialPreset(DialGauge& dial, DialRole role) {
  const DialPreset& preset = DialPresetFor(role);
  dial.setObjectName(QLatin1String(preset.ObjectName));
  // SetRange ignores an empty or reversed range, which would leave the dial's previous range in
  // place.
  dial.SetRange(preset.Minimum, preset.Maximum);
  dial.SetBands(BandsOf(preset));
  dial.SetUnit(QString::fromUtf8(preset.Unit));
  // Puts the needle at the left end of the scale until a real value arrives.
  dial.SetValue(preset.Minimum);
}

const LedBarPreset& LedBarPresetFor(LedBarRole role) {
  for (const LedBarPreset& preset : kLedBarPresets)
    if (preset.Role == role) return preset;
  return kLedBarPresets.front();
}

void ApplyLedBarPreset(LedBar& bar, LedBarRole role) {
  const LedBarPreset& preset = LedBarPresetFor(role);
  bar.SetRange(preset.Minimum, preset.Maximum);
  bar.SetSegmentCount(preset.Segments);
  bar.SetBands(QList<ColourBand>(preset.Bands.begin(), preset.Bands.begin() + preset.BandCount));
  QList<LedBarMark> marks;
  // Each mark is labelled with its value plus a percent sign, so a mark at 50 reads "50%".
  for (int i = 0; i < preset.MarkCount; ++i)
    marks.append({preset.MarkValues[static_cast<size_t>(i)],
                  QString::number(preset.MarkValues[static_cast<size_t>(i)]) + QLatin1Char('%')});
  bar.SetMarks(marks);
}

void ApplyThermometerPreset(Thermometer& thermometer) {
  thermometer.setObjectName(QStringLiteral("Temp"));
  thermometer.SetRange(kThermometerMinimum, kThermometerMaximum);
}

}  // namespace tesmo
