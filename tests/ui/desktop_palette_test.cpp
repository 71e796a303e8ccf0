// The program on a light and on a dark desktop: the instruments and the main window take
// their faces and inks from the palette and keep only their signal colours (bands, lamps,
// the state plates), and every coloured text stays readable on what it is drawn on.

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QStyleFactory>
#include <QTableWidget>

#include "monitor_fixture.h"
#include "ui/protection_line.h"
#include "ui/widgets/dial_gauge.h"
#include "ui/widgets/instrument_presets.h"
#include "ui/widgets/led_bar.h"
#include "ui/widgets/paint_helpers.h"
#include "ui/widgets/round_led.h"
#include "ui/widgets/thermometer.h"
#include "widgets_test_support.h"

namespace tesmo {
namespace {

using widget_test::Render;

// Relative luminance contrast, 1 (none) to 21 (black on white).
double Contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int CountNear(const QImage& image, QRgb colour, int tolerance) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb p = rgb.pixel(x, y);
      if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
              std::abs(qBlue(p) - qBlue(colour)) <
          tolerance)
        ++count;
    }
  return count;
}

QPalette Dark() {
  QPalette p = widget_test::DarkPalette();
  p.setColor(QPalette::Shadow, QColor(0x10, 0x18, 0x30));  // told apart from a fixed black
  p.setColor(QPalette::ButtonText, QColor(0xE8, 0xEA, 0xED));
  return p;
}

struct Desktop {
  const char* Name;
  QPalette (*Palette)();
};
void PrintTo(const Desktop& desktop, std::ostream* os) { *os << desktop.Name; }

const Desktop kDesktops[] = {
    {"light", [] { return QApplication::style()->standardPalette(); }},
    {"dark", Dark},
};

// The whole application on the Fusion style with the desktop's palette, as the program
// runs; the test's own look comes back afterwards.
class DesktopPalette : public ::testing::TestWithParam<Desktop> {
 protected:
  void SetUp() override {
    widget_test::EnsureApplication();
    savedStyle_ = QApplication::style()->name();
    savedPalette_ = QApplication::palette();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    palette_ = GetParam().Palette();
    QApplication::setPalette(palette_);
  }
  void TearDown() override {
    QApplication::setPalette(savedPalette_);
    QApplication::setStyle(QStyleFactory::create(savedStyle_));
  }
  QColor Role(QPalette::ColorRole role) const { return palette_.color(role); }

  QPalette palette_;

 private:
  QString savedStyle_;
  QPalette savedPalette_;
};

TEST_P(DesktopPalette, InstrumentFacesAndInksComeFromThePalette) {
  const QColor base = Role(QPalette::Base);
  const QColor text = Role(QPalette::Text);

  DialGauge dial;
  ApplyDialPreset(dial, DialRole::InputVoltage);
  dial.SetValue(231.4);
  const QImage face = Render(dial, dial.sizeHint());
  // Above the scale: the face itself, the palette's text field.
  const QColor faceAt(face.pixel(face.width() / 2, 2));
  EXPECT_LT(std::abs(faceAt.lightness() - base.lightness()), 6)
      << faceAt.name().toStdString() << " vs " << base.name().toStdString();
  EXPECT_GT(CountNear(face, text.rgb(), 30), 40);  // scale, labels and readout
  // The signal bands are the same on every desktop.
  for (QRgb band : {kBandYellow, kBandLime, kBandRed}) EXPECT_GT(CountNear(face, band, 40), 20);
  if (base.lightness() < 128) {
    EXPECT_LT(CountNear(face, 0xFFFFFFFF, 30), 20);  // no white face on a dark desktop
    // A value beyond the scale still reads as red, light enough on the dark face.
    dial.SetValue(320);
    EXPECT_GT(CountNear(Render(dial, dial.sizeHint()),
                        SignalInk(QColor(0xC5, 0x22, 0x1F), base).rgb(), 30),
              10);
  }

  Thermometer thermometer;
  ApplyThermometerPreset(thermometer);
  thermometer.SetValue(5);
  const QImage glass = Render(thermometer, thermometer.sizeHint());
  EXPECT_GT(CountNear(glass, base.rgb(), 8), 150);  // the empty tube

  LedBar bar;
  ApplyLedBarPreset(bar, LedBarRole::LoadPercent);
  bar.SetValue(40);
  const QImage lamps = Render(bar, bar.sizeHint());
  EXPECT_GT(CountNear(lamps, Role(QPalette::Shadow).rgb(), 8), 100);  // the housing
  EXPECT_GT(CountNear(lamps, kBandLime, 40), 50);                     // the lit lamps

  // A lamp's rim stands out from the window around it.
  RoundLed lamp;
  EXPECT_GT(Contrast(lamp.Bezel(), Role(QPalette::Window)), 3.0);
}

TEST_P(DesktopPalette, MainWindowTitlesChartsAndColouredTextsFollowIt) {
  test::MonitorFixture monitor;
  MainWindowLayout& ui = monitor.Ui();
  EXPECT_EQ(ui.StatusGrid->item(0, 0)->background().color(), Role(QPalette::Button));
  EXPECT_EQ(ui.AnalogGrid->item(0, 1)->foreground().color(), Role(QPalette::ButtonText));
  for (QChart* chart : {ui.InputChart, ui.OutputChart}) {
    EXPECT_EQ(chart->backgroundBrush().color(), Role(QPalette::Base));
    for (QAbstractAxis* axis : chart->axes()) EXPECT_EQ(axis->labelsColor(), Role(QPalette::Text));
  }

  // Coloured texts stay readable on their own background.
  EXPECT_GE(Contrast(ui.RatingPower->palette().color(QPalette::WindowText),
                     ui.RatingPower->palette().color(QPalette::Window)),
            4.5);
  EXPECT_GE(Contrast(ui.MainUpsBox->palette().color(QPalette::ButtonText),
                     ui.MainUpsBox->palette().color(QPalette::Button)),
            4.5);
  for (LabelColour colour : {LabelColour::Red, LabelColour::Blue}) {
    monitor.Main().ShowScanResult(QStringLiteral("1"), colour);
    EXPECT_GE(Contrast(ui.ScanResult->palette().color(QPalette::WindowText),
                       ui.OnlinePanel->palette().color(QPalette::Window)),
              4.5);
  }
  for (ProtectionColour colour : {ProtectionColour::Green, ProtectionColour::Amber,
                                  ProtectionColour::Red, ProtectionColour::Grey}) {
    const ProtectionLook look = LookOf(colour);
    EXPECT_GE(Contrast(look.Text, look.Fill), 4.5) << look.Fill.name().toStdString();
  }

  // The dials on the meter page, as the window draws them.
  const QImage dial = Render(*ui.OutputVoltageDial, QSize(200, 150));
  const QColor faceAt(dial.pixel(100, 2));
  EXPECT_LT(std::abs(faceAt.lightness() - Role(QPalette::Base).lightness()), 6);
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopPalette, ::testing::ValuesIn(kDesktops),
                         [](const auto& info) { return std::string(info.param.Name); });

// The desktop turns dark while the program runs.
TEST(DesktopPaletteChange, TheMainWindowFollowsAtOnce) {
  widget_test::EnsureApplication();
  const QString savedStyle = QApplication::style()->name();
  const QPalette saved = QApplication::palette();
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(QApplication::style()->standardPalette());
  {
    test::MonitorFixture monitor;
    MainWindowLayout& ui = monitor.Ui();
    const QPalette dark = Dark();
    ASSERT_NE(ui.InputChart->backgroundBrush().color(), dark.color(QPalette::Base));
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.InputChart->backgroundBrush().color(), dark.color(QPalette::Base));
    EXPECT_EQ(ui.AlarmGrid->item(0, 1)->background().color(), dark.color(QPalette::Button));
    EXPECT_GE(Contrast(ui.RatingPower->palette().color(QPalette::WindowText),
                       dark.color(QPalette::Window)),
              4.5);
  }
  QApplication::setPalette(saved);
  QApplication::setStyle(QStyleFactory::create(savedStyle));
}

}  // namespace
}  // namespace tesmo
