// Screenshots of the instruments and of every picture of the module diagram, written only when
// TESMO_SHOTS_DIR names a directory; they are for looking at, not for comparing.

#include <gtest/gtest.h>

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/widgets/dial_gauge.h"
#include "ui/widgets/instrument_presets.h"
#include "ui/widgets/led_bar.h"
#include "ui/widgets/module_diagram.h"
#include "ui/widgets/round_led.h"
#include "ui/widgets/square_led.h"
#include "ui/widgets/thermometer.h"
#include "widgets_test_support.h"

namespace tesmo {
namespace {

using widget_test::DarkPalette;
using widget_test::EnsureApplication;
using widget_test::Render;

// Every test in this fixture is skipped unless TESMO_SHOTS_DIR is set and not empty. SetUp creates
// that directory along with any missing parents, so Save can write straight into it. If mkpath
// fails, the test stops before anything is drawn.
class WidgetsGallery : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    const QByteArray dir = qgetenv("TESMO_SHOTS_DIR");
    // GTEST_SKIP returns from SetUp, so when the variable is unset or empty the test body never
    // runs and Dir stays empty.
    if (dir.isEmpty()) GTEST_SKIP() << "set TESMO_SHOTS_DIR to write the screenshots";
    Dir = QString::fromLocal8Bit(dir);
    ASSERT_TRUE(QDir().mkpath(Dir));
  }

  // Renders the widget at a logical size and device pixel ratio and writes the result to
  // Dir/name.png. A failed write is reported with its path as a non-fatal failure, so the
  // remaining shots are still written.
  void Save(QWidget& widget, QSize size, qreal ratio, const QString& name) {
    const QImage image = Render(widget, size, ratio);
    const QString path = Dir + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(image.save(path)) << path.toStdString();
  }

  // Set only in SetUp and stored as given, with no trailing slash, because Save adds the separator
  // itself.
  QString Dir;
};

// One dial on the page: the preset applied by role, its caption in both languages, and the value
// it displays.
struct DialShot {
  DialRole Role;
  const char* TitleZh;
  const char* TitleEn;
  double Value;
};

// Values as a running single-phase unit would show them, one of them out of its green band.
constexpr DialShot kDialShots[] = {
    {DialRole::InputVoltage, "输入电压", "Input Voltage", 229.4},
    {DialRole::InputCurrent, "输入电流", "Input Current", 12.6},
    {DialRole::InputFrequency, "输入频率", "Input Frequency", 50.02},
    {DialRole::OutputVoltage, "输出电压", "Output Voltage", 220.1},
    {DialRole::OutputCurrent, "输出电流", "Output Current", 41.8},
    {DialRole::OutputFrequency, "输出频率", "Output Frequency", 49.98},
    {DialRole::InverterVoltage, "逆变电压", "Invert Voltage", 219.8},
    {DialRole::InverterFrequency, "逆变频率", "Invert Frequency", 50.0},
    {DialRole::Temperature, "温度", "Temperature", 36.5},
};

// Chooses the caption language for the dial page. With None the dials get no title, but the bar
// captions fall back to English because zh is false.
enum class Titles { None, Chinese, English };

// The dial page: nine dials in three rows and the two bars beside them.
QWidget* BuildDialPage(Titles titles) {
  // The caller owns the returned page. Every dial, bar and label becomes a child of the page
  // through its layouts, so deleting the page deletes them all.
  auto* page = new QWidget;
  auto* row = new QHBoxLayout(page);
  auto* grid = new QGridLayout;
  int i = 0;
  for (const DialShot& shot : kDialShots) {
    auto* dial = new DialGauge;
    ApplyDialPreset(*dial, shot.Role);
    if (titles != Titles::None)
      dial->SetTitle(QString::fromUtf8(titles == Titles::Chinese ? shot.TitleZh : shot.TitleEn));
    // Only the two frequency dials show two decimals, so 50.02 and 49.98 stay distinct. Every
    // other dial shows one decimal.
    dial->SetDecimals(
        shot.Role == DialRole::InputFrequency || shot.Role == DialRole::OutputFrequency ? 2 : 1);
    dial->SetValue(shot.Value);
    // Integer division and remainder place the nine dials in three rows of three; for example, i =
    // 7 goes to row 2, column 1.
    grid->addWidget(dial, i / 3, i % 3);
    ++i;
  }
  // Stretch factor 1 gives spare width to the dial grid, while the bar columns keep their
  // preferred width.
  row->addLayout(grid, 1);
  const bool zh = titles == Titles::Chinese;
  for (auto [role, value, caption] :
       {std::tuple{LedBarRole::LoadPercent, 72.0, zh ? "UPS负载" : "UPS Load"},
        std::tuple{LedBarRole::BatteryCapacity, 8.0, zh ? "电池容量" : "Battery Capability"}}) {
    auto* column = new QVBoxLayout;
    auto* bar = new LedBar;
    ApplyLedBarPreset(*bar, role);
    bar->SetValue(value);
    column->addWidget(bar, 1, Qt::AlignHCenter);
    column->addWidget(new QLabel(QString::fromUtf8(caption)), 0, Qt::AlignHCenter);
    row->addLayout(column);
  }
  return page;
}

TEST_F(WidgetsGallery, DialPage) {
  for (bool dark : {false, true}) {
    std::unique_ptr<QWidget> page(BuildDialPage(Titles::English));
    if (dark) page->setPalette(DarkPalette());
    page->setAutoFillBackground(true);
    const QString tag = dark ? QStringLiteral("dark") : QStringLiteral("light");
    // Each palette is saved at ratio 1.0 and again at 2.0. The _200 suffix marks the
    // double-density image.
    Save(*page, {660, 430}, 1.0, QStringLiteral("dial_page_") + tag);
    Save(*page, {660, 430}, 2.0, QStringLiteral("dial_page_") + tag + QStringLiteral("_200"));
  }
  std::unique_ptr<QWidget> chinese(BuildDialPage(Titles::Chinese));
  Save(*chinese, {660, 430}, 1.0, QStringLiteral("dial_page_zh"));
  std::unique_ptr<QWidget> small(BuildDialPage(Titles::None));
  // Sizing to the untitled page's minimumSizeHint shows how tightly the layout can shrink.
  Save(*small, small->minimumSizeHint(), 1.0, QStringLiteral("dial_page_minimum"));
}

TEST_F(WidgetsGallery, SingleDialStates) {
  DialGauge dial;
  ApplyDialPreset(dial, DialRole::InputVoltage);
  // These values run across the InputVoltage scale: the bottom, just below the 120 boundary,
  // inside the lime band, inside the red band, and 345, past the 300 maximum. arg(v) names the
  // files with values such as 0, 118 and 345.
  for (double v : {0.0, 118.0, 230.0, 290.0, 345.0}) {
    dial.SetValue(v);
    Save(dial, {200, 150}, 1.0, QStringLiteral("dial_input_voltage_%1").arg(v));
  }
  Save(dial, dial.minimumSizeHint(), 1.0, QStringLiteral("dial_input_voltage_minimum"));
  Save(dial, {320, 240}, 2.0, QStringLiteral("dial_input_voltage_large_200"));
}

TEST_F(WidgetsGallery, BarsThermometerAndLeds) {
  for (bool dark : {false, true}) {
    // The panel lives on the stack for one palette. Everything added through its layout is deleted
    // with it at the end of each iteration.
    QWidget panel;
    if (dark) panel.setPalette(DarkPalette());
    panel.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&panel);
    // Load values run from empty, through the 100 % boundary, to the 150 top of the load bar.
    for (double v : {0.0, 35.0, 100.0, 120.0, 150.0}) {
      auto* bar = new LedBar;
      ApplyLedBarPreset(*bar, LedBarRole::LoadPercent);
      bar->SetValue(v);
      row->addWidget(bar);
    }
    for (double v : {5.0, 55.0, 100.0}) {
      auto* bar = new LedBar;
      ApplyLedBarPreset(*bar, LedBarRole::BatteryCapacity);
      bar->SetValue(v);
      row->addWidget(bar);
    }
    for (double v : {-5.0, 23.5, 71.0}) {
      auto* t = new Thermometer;
      ApplyThermometerPreset(*t);
      t->SetValue(v);
      row->addWidget(t);
    }
    auto* leds = new QVBoxLayout;
    for (bool on : {true, false}) {
      auto* line = new QHBoxLayout;
      for (int i = 0; i < 4; ++i) {
        auto* round = new RoundLed;
        // In the first line every round lamp is lit except the third; the second line (on false)
        // is entirely off.
        round->SetOn(on && i != 2);
        line->addWidget(round);
      }
      for (int i = 0; i < 4; ++i) {
        auto* square = new SquareLed;
        // In the first line only the second square lamp is lit, so each row shows both square
        // states side by side.
        square->SetOn(on && i == 1);
        line->addWidget(square);
      }
      leds->addLayout(line);
    }
    // The horizontal bar sits at 110 %, past the 100 % load boundary, so its red lamps appear in
    // the shot.
    auto* horizontal = new LedBar(Qt::Horizontal);
    ApplyLedBarPreset(*horizontal, LedBarRole::LoadPercent);
    horizontal->SetValue(110);
    leds->addWidget(horizontal);
    row->addLayout(leds);
    const QString tag = dark ? QStringLiteral("dark") : QStringLiteral("light");
    Save(panel, {1180, 220}, 1.0, QStringLiteral("bars_leds_") + tag);
    Save(panel, {1180, 220}, 2.0, QStringLiteral("bars_leds_") + tag + QStringLiteral("_200"));
  }
}

TEST_F(WidgetsGallery, DiagramModes) {
  struct Shot {
    DiagramMode Mode;
    const char* Name;
    const char* Caption;
  };
  const Shot shots[] = {
      {DiagramMode::Bypass, "bypass", ""},
      {DiagramMode::Online, "online", ""},
      {DiagramMode::Battery, "battery", ""},
      {DiagramMode::Eco, "eco", ""},
      {DiagramMode::SelfTest, "selftest", ""},
      {DiagramMode::Standby, "standby", ""},
      {DiagramMode::Fault, "fault", ""},
      {DiagramMode::MaintenanceBypass, "maintenance", ""},
      {DiagramMode::NotConnected, "notconnected", "Communication Is Lost"},
      {DiagramMode::None, "epo", "EPO Activated "},
      {DiagramMode::NotConnected, "notconnected_zh", "通讯已中断"},
  };
  // One diagram is reused for every shot in a palette, so each shot resets both mode and caption.
  // The empty captions clear the text left by the previous shot.
  for (bool dark : {false, true}) {
    ModuleDiagram diagram;
    if (dark) diagram.setPalette(DarkPalette());
    for (const Shot& shot : shots) {
      diagram.SetMode(shot.Mode);
      diagram.SetCaption(QString::fromUtf8(shot.Caption));
      // The arrows a frame on.
      diagram.AdvanceFrame();
      const QString name = QStringLiteral("diagram_") + QLatin1String(shot.Name) +
                           (dark ? QStringLiteral("_dark") : QString());
      Save(diagram, {ModuleDiagram::kNativeWidth, ModuleDiagram::kNativeHeight}, 1.0, name);
      // Only the light palette gets the extra ratio-2.0 image.
      if (!dark)
        Save(diagram, {ModuleDiagram::kNativeWidth, ModuleDiagram::kNativeHeight}, 2.0,
             name + QStringLiteral("_200"));
    }
  }
  // A fresh Online diagram rendered at a fixed 600×200, with no caption set and no frame advanced.
  ModuleDiagram wide;
  wide.SetMode(DiagramMode::Online);
  Save(wide, {600, 200}, 1.0, QStringLiteral("diagram_online_wide"));
}

}  // namespace
}  // namespace tesmo
