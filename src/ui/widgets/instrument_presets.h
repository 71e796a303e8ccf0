#pragma once
// Fixed settings of the live display's instruments: range, unit and colour bands of the nine
// dials, the two kinds of LED bar and the thermometer.

#include <QRgb>

#include <array>

#include "ui/widgets/instrument_scale.h"

namespace tesmo {

class DialGauge;
class LedBar;
class Thermometer;

// Colours of the bands by the names the instrument settings use.
inline constexpr QRgb kBandYellow = 0xFFFFFF00;
inline constexpr QRgb kBandLime = 0xFF00FF00;
inline constexpr QRgb kBandRed = 0xFFFF0000;
inline constexpr QRgb kBandGrassGreen = 0xFF80FF00;
inline constexpr QRgb kBandSpringGreen = 0xFF00FF80;

enum class DialRole {
  InputVoltage,
  InputCurrent,
  InputFrequency,
  OutputVoltage,
  OutputCurrent,
  OutputFrequency,
  InverterVoltage,
  InverterFrequency,
  Temperature,
};

struct DialPreset {
  DialRole Role;
  const char* ObjectName;
  double Minimum;
  double Maximum;
  const char* Unit;
  int BandCount;
  std::array<ColourBand, 3> Bands;
};

// clang-format off
inline constexpr std::array<DialPreset, 9> kDialPresets = {{
  {DialRole::InputVoltage, "InputVoltageDial", 0, 300, "V", 3,
   {{{0, 120, kBandYellow}, {120, 276, kBandLime}, {276, 300, kBandRed}}}},
  {DialRole::InputCurrent, "InputCurrentDial", 0, 60, "A", 2,
   {{{0, 46, kBandLime}, {46, 60, kBandRed}}}},
  {DialRole::InputFrequency, "InputFrequencyDial", 30, 80, "Hz", 3,
   {{{30, 40, kBandRed}, {40, 70, kBandGrassGreen}, {70, 80, kBandRed}}}},
  {DialRole::OutputVoltage, "OutputVoltageDial", 0, 300, "V", 3,
   {{{0, 205, kBandYellow}, {205, 245, kBandLime}, {245, 300, kBandRed}}}},
  {DialRole::OutputCurrent, "OutputCurrentDial", 0, 60, "A", 2,
   {{{0, 36, kBandLime}, {36, 60, kBandRed}}}},
  {DialRole::OutputFrequency, "OutputFrequencyDial", 30, 80, "Hz", 3,
   {{{30, 49, kBandRed}, {49, 61, kBandGrassGreen}, {61, 80, kBandRed}}}},
  {DialRole::InverterVoltage, "InverterVoltageDial", 0, 300, "V", 3,
   {{{0, 205, kBandYellow}, {205, 245, kBandLime}, {245, 300, kBandRed}}}},
  {DialRole::InverterFrequency, "InverterFrequencyDial", 30, 80, "Hz", 3,
   {{{30, 49, kBandRed}, {49, 61, kBandGrassGreen}, {61, 80, kBandRed}}}},
  {DialRole::Temperature, "TemperatureDial", 0, 100, "C", 2,
   {{{0, 60, kBandSpringGreen}, {60, 100, kBandYellow}}}},
}};
// clang-format on

const DialPreset& DialPresetFor(DialRole role);
QList<ColourBand> BandsOf(const DialPreset& preset);

// Range, bands, unit and object name of the dial for a role.
void ApplyDialPreset(DialGauge& dial, DialRole role);

// The load bar (0 to 150 %) and the battery capacity bar (0 to 100 %); the object names differ
// between the dial page and the three-phase panel, so the window names its bars itself.
enum class LedBarRole { LoadPercent, BatteryCapacity };

struct LedBarPreset {
  LedBarRole Role;
  double Minimum;
  double Maximum;
  int Segments;  // lamp boundaries fall on the band boundaries
  int BandCount;
  std::array<ColourBand, 2> Bands;
  int MarkCount;
  std::array<double, 2> MarkValues;  // labelled "<value>%"
};

// clang-format off
inline constexpr std::array<LedBarPreset, 2> kLedBarPresets = {{
  {LedBarRole::LoadPercent, 0, 150, 30,
   2, {{{0, 100, kBandLime}, {100, 150, kBandRed}}}, 2, {150, 100}},
  {LedBarRole::BatteryCapacity, 0, 100, 20,
   2, {{{0, 10, kBandRed}, {10, 100, kBandLime}}}, 1, {100, 0}},
}};
// clang-format on

const LedBarPreset& LedBarPresetFor(LedBarRole role);

// Range, lamps, bands and the fixed "150%" / "100%" marks of a bar.
void ApplyLedBarPreset(LedBar& bar, LedBarRole role);

inline constexpr double kThermometerMinimum = 0.0;
inline constexpr double kThermometerMaximum = 100.0;

// Range and object name ("Temp") of the three-phase panel's thermometer.
void ApplyThermometerPreset(Thermometer& thermometer);

}  // namespace tesmo
