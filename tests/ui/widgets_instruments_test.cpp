// Scale arithmetic, value handling and painting of the dial gauge, LED bar, thermometer and lamps.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

#include "ui/widgets/dial_gauge.h"
#include "ui/widgets/instrument_presets.h"
#include "ui/widgets/instrument_scale.h"
#include "ui/widgets/led_bar.h"
#include "ui/widgets/round_led.h"
#include "ui/widgets/square_led.h"
#include "ui/widgets/thermometer.h"
#include "widgets_test_support.h"

namespace tesmo {
namespace {

using widget_test::EnsureApplication;
using widget_test::Render;

// The NaN and infinity constants feed the cases that check how non-finite input is ignored,
// refused or clamped.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Looks up the preset for the role, takes its colour bands and returns the colour covering the
// value. The cases below show it returns nullopt below the scale, above the scale and for NaN.
std::optional<QRgb> DialBandAt(DialRole role, double value) {
  return BandColourAt(BandsOf(DialPresetFor(role)), value);
}

// Bands are half-open at their upper edge except the last. For example, 120.0 already falls in
// lime, while 300.0, the scale maximum, is still red and 300.01 has no band.
TEST(InstrumentScale, BandLookupAtBoundaries) {
  struct Case {
    DialRole Role;
    double Value;
    std::optional<QRgb> Expected;
  };
  const Case cases[] = {
      {DialRole::InputVoltage, -0.1, std::nullopt},
      {DialRole::InputVoltage, 0.0, kBandYellow},
      {DialRole::InputVoltage, 119.99, kBandYellow},
      {DialRole::InputVoltage, 120.0, kBandLime},  // a boundary belongs to the band above
      {DialRole::InputVoltage, 275.9, kBandLime},
      {DialRole::InputVoltage, 276.0, kBandRed},
      {DialRole::InputVoltage, 300.0, kBandRed},  // the top of the scale is still in its band
      {DialRole::InputVoltage, 300.01, std::nullopt},
      {DialRole::InputVoltage, kNaN, std::nullopt},
      {DialRole::OutputVoltage, 204.9, kBandYellow},
      {DialRole::OutputVoltage, 245.0, kBandRed},
      {DialRole::InputCurrent, 46.0, kBandRed},
      {DialRole::OutputCurrent, 35.99, kBandLime},
      {DialRole::InputFrequency, 39.99, kBandRed},
      {DialRole::InputFrequency, 40.0, kBandGrassGreen},
      {DialRole::InputFrequency, 70.0, kBandRed},
      {DialRole::OutputFrequency, 50.0, kBandGrassGreen},
      {DialRole::InverterFrequency, 61.0, kBandRed},
      {DialRole::InverterFrequency, 29.9, std::nullopt},
      {DialRole::Temperature, 59.9, kBandSpringGreen},
      {DialRole::Temperature, 100.0, kBandYellow},
  };
  for (const Case& c : cases) {
    const auto got = DialBandAt(c.Role, c.Value);
    EXPECT_EQ(got.has_value(), c.Expected.has_value())
        << static_cast<int>(c.Role) << " at " << c.Value;
    if (got && c.Expected) {
      EXPECT_EQ(*got, *c.Expected) << static_cast<int>(c.Role) << " at " << c.Value;
    }
  }
}

TEST(InstrumentScale, DialPresetsCoverTheirWholeScale) {
  // A gap or a band beyond the scale would leave part of a dial uncoloured.
  for (const DialPreset& preset : kDialPresets) {
    const QList<ColourBand> bands = BandsOf(preset);
    ASSERT_FALSE(bands.isEmpty()) << preset.ObjectName;
    EXPECT_EQ(bands.first().Start, preset.Minimum) << preset.ObjectName;
    EXPECT_EQ(bands.last().End, preset.Maximum) << preset.ObjectName;
    // Neighbouring bands must meet with exactly equal doubles; any tiny gap fails this check.
    for (qsizetype i = 1; i < bands.size(); ++i)
      EXPECT_EQ(bands[i - 1].End, bands[i].Start) << preset.ObjectName;
  }
}

// The fraction is (clamped - Minimum) / (Maximum - Minimum); for example, 55 in 30..80 gives 25 /
// 50 = 0.5. NaN and even +infinity clamp to the minimum with fraction 0, and an empty range such
// as 10..10 gives fraction 0 rather than dividing by zero.
TEST(InstrumentScale, ClampingAndFraction) {
  struct Case {
    double Value, Minimum, Maximum, Clamped, Fraction;
  };
  const Case cases[] = {
      {150, 0, 300, 150, 0.5}, {-20, 0, 300, 0, 0.0}, {345, 0, 300, 300, 1.0},
      {55, 30, 80, 55, 0.5},   {10, 30, 80, 30, 0.0}, {kNaN, 30, 80, 30, 0.0},
      {kInf, 0, 100, 0, 0.0},  {5, 10, 10, 10, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ClampToRange(c.Value, c.Minimum, c.Maximum), c.Clamped) << c.Value;
    EXPECT_DOUBLE_EQ(RangeFraction(c.Value, c.Minimum, c.Maximum), c.Fraction) << c.Value;
  }
}

// The chosen step gives six or seven major labels. Steps of 10, 25 and 50 are split into five
// minor divisions, while steps of 2, 20 and 0.2 are split into four. Label decimals follow the
// step, so a 0.2 step prints "0.0" and "1.0".
TEST(InstrumentScale, TickSpacingAndLabels) {
  struct Case {
    double Minimum, Maximum, Step;
    int Minor;
    qsizetype Labels;
    const char* First;
    const char* Last;
  };
  const Case cases[] = {
      {0, 300, 50, 5, 7, "0", "300"}, {0, 60, 10, 5, 7, "0", "60"},
      {30, 80, 10, 5, 6, "30", "80"}, {0, 100, 20, 4, 6, "0", "100"},
      {0, 150, 25, 5, 7, "0", "150"}, {0, 1, 0.2, 4, 6, "0.0", "1.0"},
      {0, 10, 2, 4, 6, "0", "10"},    {-40, 60, 20, 4, 6, "-40", "60"},
  };
  for (const Case& c : cases) {
    const TickSpacing s = ChooseTickSpacing(c.Minimum, c.Maximum);
    EXPECT_NEAR(s.MajorStep, c.Step, 1e-9) << c.Minimum << ".." << c.Maximum;
    EXPECT_EQ(s.MinorPerMajor, c.Minor) << c.Minimum << ".." << c.Maximum;
    const QList<double> ticks = MajorTickValues(c.Minimum, c.Maximum, s.MajorStep);
    ASSERT_EQ(ticks.size(), c.Labels) << c.Minimum << ".." << c.Maximum;
    EXPECT_EQ(TickLabel(ticks.first(), s.MajorStep), QLatin1String(c.First));
    EXPECT_EQ(TickLabel(ticks.last(), s.MajorStep), QLatin1String(c.Last));
  }
  // A range not starting on a step begins at the first step inside it.
  EXPECT_EQ(MajorTickValues(-0.3, 1.0, 0.5), (QList<double>{0.0, 0.5, 1.0}));
  // A zero step yields no ticks at all.
  EXPECT_TRUE(MajorTickValues(0, 100, 0).isEmpty());
  // A fractional step gives its labels one decimal, so 2.5 prints as "2.5".
  EXPECT_EQ(TickLabel(2.5, 2.5), QStringLiteral("2.5"));
}

class InstrumentWidgets : public ::testing::Test {
 protected:
  // The application is created once for the whole suite, before any widget is constructed.
  static void SetUpTestSuite() { EnsureApplication(); }
};

// Value() keeps whatever was set, the needle is clamped to the 0..300 scale, and the readout
// formats the kept value with one decimal by default, so 345 reads "345.0". The NaN and infinity
// cases leave the earlier -12 in place.
TEST_F(InstrumentWidgets, DialKeepsTheValueButPinsTheNeedle) {
  DialGauge dial;
  ApplyDialPreset(dial, DialRole::InputVoltage);
  EXPECT_EQ(dial.objectName(), QStringLiteral("InputVoltageDial"));
  EXPECT_EQ(dial.Unit(), QStringLiteral("V"));
  struct Case {
    double Set, Value, Needle;
    const char* Readout;
  };
  const Case cases[] = {
      {229.44, 229.44, 229.44, "229.4"}, {345, 345, 300, "345.0"}, {-12, -12, 0, "-12.0"},
      {kNaN, -12, 0, "-12.0"},  // ignored
      {kInf, -12, 0, "-12.0"},  // ignored
  };
  for (const Case& c : cases) {
    dial.SetValue(c.Set);
    EXPECT_DOUBLE_EQ(dial.Value(), c.Value) << c.Set;
    EXPECT_DOUBLE_EQ(dial.NeedleValue(), c.Needle) << c.Set;
    EXPECT_EQ(dial.ReadoutText(), QLatin1String(c.Readout)) << c.Set;
  }
  // With two decimals, 50.004 rounds to "50.00".
  dial.SetDecimals(2);
  dial.SetValue(50.004);
  EXPECT_EQ(dial.ReadoutText(), QStringLiteral("50.00"));
}

// Each refused range is either reversed, empty, NaN or infinite, and each widget keeps the range
// it had before. The thermometer level is then clamped to that kept range: 75 gives 60 and -30
// gives -20.
TEST_F(InstrumentWidgets, RangesThatCannotBeDrawnAreRefused) {
  DialGauge dial;
  LedBar bar;
  Thermometer thermometer;
  dial.SetRange(30, 80);
  bar.SetRange(0, 150);
  thermometer.SetRange(-20, 60);
  for (auto [lo, hi] : {std::pair{80.0, 30.0}, {50.0, 50.0}, {kNaN, 10.0}, {0.0, kInf}}) {
    dial.SetRange(lo, hi);
    bar.SetRange(lo, hi);
    thermometer.SetRange(lo, hi);
  }
  EXPECT_EQ(std::pair(dial.Minimum(), dial.Maximum()), std::pair(30.0, 80.0));
  EXPECT_EQ(std::pair(bar.Minimum(), bar.Maximum()), std::pair(0.0, 150.0));
  EXPECT_EQ(std::pair(thermometer.Minimum(), thermometer.Maximum()), std::pair(-20.0, 60.0));
  thermometer.SetValue(75);
  EXPECT_DOUBLE_EQ(thermometer.LevelValue(), 60.0);
  thermometer.SetValue(-30);
  EXPECT_DOUBLE_EQ(thermometer.LevelValue(), -20.0);
}

// Each load lamp covers 5 % (30 lamps over 150), and the lit count is the value divided by 5,
// rounded up. So 0.5 lights 1 lamp, 5.01 lights 2, 100.5 lights 21, and anything above 150 lights
// 30. The battery bar has 20 lamps, 5 % each, so 9 % and 10 % both light 2. NaN leaves the
// previous count of 1.
TEST_F(InstrumentWidgets, LedBarLampsAndColours) {
  LedBar load;
  ApplyLedBarPreset(load, LedBarRole::LoadPercent);
  LedBar battery;
  ApplyLedBarPreset(battery, LedBarRole::BatteryCapacity);
  ASSERT_EQ(load.SegmentCount(), 30);
  ASSERT_EQ(battery.SegmentCount(), 20);

  struct Case {
    LedBar* Bar;
    double Value;
    int Lit;
  };
  const Case cases[] = {
      {&load, -5, 0},   {&load, 0, 0},       {&load, 0.5, 1},    {&load, 5, 1},
      {&load, 5.01, 2}, {&load, 100, 20},    {&load, 100.5, 21}, {&load, 150, 30},
      {&load, 220, 30}, {&battery, 10, 2},   {&battery, 9, 2},   {&battery, 100, 20},
      {&battery, 1, 1}, {&battery, kNaN, 1},  // NaN ignored
  };
  for (const Case& c : cases) {
    c.Bar->SetValue(c.Value);
    EXPECT_EQ(c.Bar->LitSegmentCount(), c.Lit) << c.Value;
  }
  // Lamp colours change exactly at the band boundaries (100 % load, 10 % capacity).
  EXPECT_EQ(load.SegmentColour(19), kBandLime);
  EXPECT_EQ(load.SegmentColour(20), kBandRed);
  EXPECT_EQ(battery.SegmentColour(1), kBandRed);
  EXPECT_EQ(battery.SegmentColour(2), kBandLime);
  // The load bar carries two marks, 150% first and then 100%; the battery bar carries only 100%.
  ASSERT_EQ(load.Marks().size(), 2);
  EXPECT_EQ(load.Marks()[0].Text, QStringLiteral("150%"));
  EXPECT_EQ(load.Marks()[1].Text, QStringLiteral("100%"));
  ASSERT_EQ(battery.Marks().size(), 1);
  EXPECT_EQ(battery.Marks()[0].Text, QStringLiteral("100%"));
}

// A round lamp starts off and turns pure green when on. A square lamp's off colour is derived from
// its on colour, keeping the hue at under half the brightness. Setting an invalid QColor as the
// off colour brings back the derived shade.
TEST_F(InstrumentWidgets, LampColours) {
  RoundLed round;
  EXPECT_FALSE(round.IsOn());
  EXPECT_EQ(round.CurrentColour(), round.OffColour());
  round.SetOn(true);
  EXPECT_EQ(round.CurrentColour(), QColor(0x00, 0xFF, 0x00));

  SquareLed square;
  EXPECT_EQ(square.OnColour(), QColor(0xFF, 0x00, 0x00));
  // The off colour is a darker shade of the on colour and follows it until set on its own.
  EXPECT_LT(square.OffColour().value(), square.OnColour().value() / 2);
  EXPECT_EQ(square.OffColour().hsvHue(), square.OnColour().hsvHue());
  square.SetOnColour(QColor(0x1A, 0x73, 0xE8));
  EXPECT_EQ(square.OffColour().hsvHue(), QColor(0x1A, 0x73, 0xE8).hsvHue());
  square.SetOffColour(Qt::gray);
  EXPECT_EQ(square.OffColour(), QColor(Qt::gray));
  square.SetOffColour(QColor());
  EXPECT_EQ(square.OffColour().hsvHue(), QColor(0x1A, 0x73, 0xE8).hsvHue());
}

// Clicked is counted only for a left press and release that both land on the 25×25 lamp. A right
// click, or a release at x = 60 outside the lamp, adds nothing.
TEST_F(InstrumentWidgets, SquareLedReportsOnlyCompleteLeftClicks) {
  SquareLed led;
  led.resize(25, 25);
  led.show();
  QSignalSpy clicks(&led, &SquareLed::Clicked);
  QTest::mouseClick(&led, Qt::LeftButton, {}, QPoint(12, 12));
  EXPECT_EQ(clicks.count(), 1);
  QTest::mouseClick(&led, Qt::RightButton, {}, QPoint(12, 12));
  EXPECT_EQ(clicks.count(), 1);
  // Pressed on the lamp, released beside it: no click.
  QTest::mousePress(&led, Qt::LeftButton, {}, QPoint(12, 12));
  QTest::mouseRelease(&led, Qt::LeftButton, {}, QPoint(60, 12));
  EXPECT_EQ(clicks.count(), 1);
}

// Number of pixels close to a colour.
int CountNear(const QImage& image, QRgb colour, int tolerance = 40) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x)
      if (std::abs(qRed(line[x]) - qRed(colour)) + std::abs(qGreen(line[x]) - qGreen(colour)) +
              std::abs(qBlue(line[x]) - qBlue(colour)) <
          tolerance)
        ++count;
  }
  return count;
}

// The name labels the trace output, and Make builds a widget showing the given value scaled onto
// that widget's own range.
struct WidgetFactory {
  const char* Name;
  std::unique_ptr<QWidget> (*Make)(double value);
};

// Each factory maps the value onto its widget's scale. The dial multiplies by 3 for 0..300, so 20
// shows 60 and 80 shows 240, and the load bar multiplies by 1.5. The lamps are on only above 50,
// so 20 gives off and 80 gives on.
const WidgetFactory kFactories[] = {
    {"dial",
     [](double v) -> std::unique_ptr<QWidget> {
       auto w = std::make_unique<DialGauge>();
       ApplyDialPreset(*w, DialRole::InputVoltage);
       w->SetTitle(QStringLiteral("Input Voltage"));
       w->SetValue(v * 3.0);
       return w;
     }},
    {"led bar",
     [](double v) -> std::unique_ptr<QWidget> {
       auto w = std::make_unique<LedBar>();
       ApplyLedBarPreset(*w, LedBarRole::LoadPercent);
       w->SetValue(v * 1.5);
       return w;
     }},
    {"horizontal led bar",
     [](double v) -> std::unique_ptr<QWidget> {
       auto w = std::make_unique<LedBar>(Qt::Horizontal);
       ApplyLedBarPreset(*w, LedBarRole::BatteryCapacity);
       w->SetValue(v);
       return w;
     }},
    {"thermometer",
     [](double v) -> std::unique_ptr<QWidget> {
       auto w = std::make_unique<Thermometer>();
       ApplyThermometerPreset(*w);
       w->SetValue(v);
       return w;
     }},
    {"round led",
     [](double v) -> std::unique_ptr<QWidget> {
       auto w = std::make_unique<RoundLed>();
       w->SetOn(v > 50);
       return w;
     }},
    {"square led",
     [](double v) -> std::unique_ptr<QWidget> {
       auto w = std::make_unique<SquareLed>();
       w->SetOn(v > 50);
       return w;
     }},
};

TEST_F(InstrumentWidgets, PaintAtTwoSizesAndTwoScalesAndShowTheirValue) {
  for (const WidgetFactory& f : kFactories) {
    SCOPED_TRACE(f.Name);
    const auto low = f.Make(20);
    const auto lowAgain = f.Make(20);
    const auto high = f.Make(80);
    // Each widget is checked at its minimum size hint and at twice its preferred size, and each
    // size at ratios 1 and 2. The rendered image must equal the logical size times the ratio.
    for (QSize size : {low->minimumSizeHint(), low->sizeHint() * 2}) {
      ASSERT_TRUE(size.isValid());
      for (qreal ratio : {1.0, 2.0}) {
        const QImage a = Render(*low, size, ratio);
        ASSERT_EQ(a.size(), (QSizeF(size) * ratio).toSize());
        // Painting depends on the state only, so a different image means a different value shown.
        EXPECT_EQ(a, Render(*lowAgain, size, ratio))
            << size.width() << "x" << size.height() << " @" << ratio;
        EXPECT_NE(a, Render(*high, size, ratio))
            << size.width() << "x" << size.height() << " @" << ratio;
      }
    }
  }
}

// At both the minimum and the preferred size, each of the three InputVoltage band colours must
// cover more than 20 pixels within the default tolerance.
TEST_F(InstrumentWidgets, DialBandsAreVisibleEvenWhenSmall) {
  DialGauge dial;
  ApplyDialPreset(dial, DialRole::InputVoltage);
  for (QSize size : {dial.minimumSizeHint(), dial.sizeHint()}) {
    const QImage image = Render(dial, size);
    for (QRgb colour : {kBandYellow, kBandLime, kBandRed})
      EXPECT_GT(CountNear(image, colour), 20) << size.width() << " colour " << std::hex << colour;
  }
}

// The test treats 58 as inside the InputCurrent scale and 72 as beyond it. Past the scale, at
// least 11 more pixels must be near the red 0xFFC5221F, counted at tolerance 30.
TEST_F(InstrumentWidgets, OffScaleReadoutTurnsRed) {
  DialGauge dial;
  ApplyDialPreset(dial, DialRole::InputCurrent);
  dial.SetValue(58);
  const int inside = CountNear(Render(dial, dial.sizeHint()), 0xFFC5221F, 30);
  dial.SetValue(72);
  const int beyond = CountNear(Render(dial, dial.sizeHint()), 0xFFC5221F, 30);
  EXPECT_GT(beyond, inside + 10);
}

}  // namespace
}  // namespace tesmo
