// The module diagram: pictures of the run states, its animation and its painting.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <string_view>
#include <utility>

#include "ui/widgets/module_diagram.h"
#include "widgets_test_support.h"

namespace tesmo {
namespace {

using widget_test::DarkPalette;
using widget_test::EnsureApplication;
using widget_test::Render;

constexpr DiagramMode kAllModes[] = {
    DiagramMode::None,         DiagramMode::Bypass, DiagramMode::Online,
    DiagramMode::Battery,      DiagramMode::Eco,    DiagramMode::SelfTest,
    DiagramMode::Standby,      DiagramMode::Fault,  DiagramMode::MaintenanceBypass,
    DiagramMode::NotConnected,
};

TEST(ModuleDiagramPictures, RunStates) {
  struct Case {
    int RunState;
    DiagramMode Mode;
  };
  const Case cases[] = {
      {1, DiagramMode::Standby},
      {2, DiagramMode::Bypass},
      {3, DiagramMode::Online},
      {4, DiagramMode::Battery},
      {5, DiagramMode::SelfTest},
      {6, DiagramMode::Standby},
      {7, DiagramMode::Eco},
      {8, DiagramMode::None},
      {9, DiagramMode::MaintenanceBypass},
      {10, DiagramMode::Fault},
      {11, DiagramMode::NotConnected},
      {0, DiagramMode::None},
      {12, DiagramMode::None},
      {255, DiagramMode::None},
      {-1, DiagramMode::None},
  };
  for (const Case& c : cases) EXPECT_EQ(DiagramModeForRunState(c.RunState), c.Mode) << c.RunState;
}

class ModuleDiagramWidget : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }
  void SetUp() override {
    Diagram.resize(ModuleDiagram::kNativeWidth, ModuleDiagram::kNativeHeight);
  }

  ModuleDiagram Diagram;
};

TEST_F(ModuleDiagramWidget, SameModeDoesNotRestartTheAnimation) {
  Diagram.show();
  Diagram.SetMode(DiagramMode::Online);
  ASSERT_TRUE(Diagram.IsAnimating());
  for (int i = 0; i < 3; ++i) Diagram.AdvanceFrame();

  Diagram.SetMode(DiagramMode::Online);
  EXPECT_EQ(Diagram.AnimationFrame(), 3);
  EXPECT_TRUE(Diagram.IsAnimating());

  Diagram.SetMode(DiagramMode::Battery);
  EXPECT_EQ(Diagram.AnimationFrame(), 0);
  EXPECT_TRUE(Diagram.IsAnimating());
}

TEST_F(ModuleDiagramWidget, AnimatesOnlyWhileVisibleAndOnlyWhenSomethingFlows) {
  Diagram.SetMode(DiagramMode::Eco);
  EXPECT_FALSE(Diagram.IsAnimating());  // never shown
  Diagram.show();
  EXPECT_TRUE(Diagram.IsAnimating());
  Diagram.AdvanceFrame();
  Diagram.hide();
  EXPECT_FALSE(Diagram.IsAnimating());
  Diagram.show();
  EXPECT_TRUE(Diagram.IsAnimating());
  EXPECT_EQ(Diagram.AnimationFrame(), 1);  // hiding pauses, it does not rewind

  for (DiagramMode still : {DiagramMode::None, DiagramMode::NotConnected}) {
    Diagram.SetMode(still);
    EXPECT_FALSE(Diagram.IsAnimating()) << static_cast<int>(still);
  }
  for (DiagramMode mode : kAllModes) {
    Diagram.SetMode(mode);
    EXPECT_EQ(Diagram.IsAnimating(), ModuleDiagram::IsAnimatedMode(mode)) << static_cast<int>(mode);
  }
}

TEST_F(ModuleDiagramWidget, EveryModeHasItsOwnPictureAtEverySize) {
  for (QSize size : {Diagram.minimumSizeHint(), Diagram.sizeHint()}) {
    for (qreal ratio : {1.0, 2.0}) {
      QList<QImage> pictures;
      for (DiagramMode mode : kAllModes) {
        Diagram.SetMode(mode);
        const QImage image = Render(Diagram, size, ratio);
        for (qsizetype i = 0; i < pictures.size(); ++i)
          EXPECT_NE(image, pictures[i])
              << "mode " << static_cast<int>(mode) << " looks like mode "
              << static_cast<int>(kAllModes[i]) << " at " << size.width() << " @" << ratio;
        pictures.append(image);
      }
    }
  }
}

TEST_F(ModuleDiagramWidget, FramesMoveTheFlowButNotAStillPicture) {
  const QSize size = Diagram.sizeHint();
  Diagram.SetMode(DiagramMode::Battery);
  const QImage first = Render(Diagram, size);
  Diagram.AdvanceFrame();
  Diagram.AdvanceFrame();
  EXPECT_NE(Render(Diagram, size), first);

  Diagram.SetMode(DiagramMode::NotConnected);
  const QImage still = Render(Diagram, size);
  Diagram.AdvanceFrame();
  EXPECT_EQ(Render(Diagram, size), still);

  Diagram.SetCaption(QStringLiteral("Communication Is Lost"));
  EXPECT_NE(Render(Diagram, size), still);
}

TEST_F(ModuleDiagramWidget, AnimationStopsOnAnotherPageAndWithItsWindow) {
  QWidget window;
  auto* pages = new QTabWidget(&window);
  auto* diagram = new ModuleDiagram;
  pages->addTab(diagram, QStringLiteral("Module"));
  pages->addTab(new QLabel(QStringLiteral("Alarm And Status")), QStringLiteral("Alarm"));
  (new QVBoxLayout(&window))->addWidget(pages);
  diagram->SetMode(DiagramMode::Online);
  window.show();
  ASSERT_TRUE(diagram->IsAnimating());

  pages->setCurrentIndex(1);
  EXPECT_FALSE(diagram->IsAnimating());
  pages->setCurrentIndex(0);
  EXPECT_TRUE(diagram->IsAnimating());

  window.hide();
  EXPECT_FALSE(diagram->IsAnimating());
  window.show();
  EXPECT_TRUE(diagram->IsAnimating());

  // A still picture shown on a page that comes back does not start the timer.
  diagram->SetMode(DiagramMode::NotConnected);
  pages->setCurrentIndex(1);
  pages->setCurrentIndex(0);
  EXPECT_FALSE(diagram->IsAnimating());
}

// A frame repaints only AnimatedRegion(); what it paints there must make the same picture as
// painting the whole widget at that frame.
TEST_F(ModuleDiagramWidget, AFrameRepaintsItsRegionIntoTheWholePicture) {
  const QSize sizes[] = {Diagram.sizeHint(), Diagram.minimumSizeHint(), {594, 290}, {437, 301}};
  for (DiagramMode mode : kAllModes) {
    Diagram.SetMode(mode);
    if (!ModuleDiagram::IsAnimatedMode(mode)) {
      Diagram.resize(Diagram.sizeHint());
      EXPECT_TRUE(Diagram.AnimatedRegion().isEmpty()) << static_cast<int>(mode);
      continue;
    }
    for (QSize size : sizes) {
      for (qreal ratio : {1.0, 2.0}) {
        Diagram.SetMode(DiagramMode::None);
        Diagram.SetMode(mode);
        QImage picture = Render(Diagram, size, ratio);
        const QImage first = picture;
        const QRegion region = Diagram.AnimatedRegion();
        ASSERT_FALSE(region.isEmpty());
        EXPECT_TRUE(QRegion(Diagram.rect()).contains(region.boundingRect()));
        // One round of the arrows and a frame more.
        for (int frame = 1; frame <= 6; ++frame) {
          Diagram.AdvanceFrame();
          // (render places the region's top left corner at the offset given)
          Diagram.render(&picture, region.boundingRect().topLeft(), region);
          const QImage whole = Render(Diagram, size, ratio);
          EXPECT_EQ(picture, whole)
              << "mode " << static_cast<int>(mode) << " frame " << frame << " at " << size.width()
              << "x" << size.height() << " @" << ratio;
          if (frame == 1) {
            EXPECT_NE(whole, first);  // the region is where things move
          }
        }
      }
    }
  }
}

// What the eye takes a pixel for: the strong colours of the picture by their hue; tints,
// greys, text and background are none of them.
enum class Ink { None, Green, Amber, Orange, Red };

Ink InkOf(QRgb pixel) {
  float hue = 0, saturation = 0, value = 0;
  QColor::fromRgb(pixel).getHsvF(&hue, &saturation, &value);
  if (saturation < 0.6f || value < 0.45f) return Ink::None;
  const float degrees = hue * 360.0f;
  if (degrees < 15.0f || degrees >= 345.0f) return Ink::Red;
  if (degrees < 40.0f) return Ink::Orange;
  if (degrees < 60.0f) return Ink::Amber;
  if (degrees >= 100.0f && degrees < 170.0f) return Ink::Green;
  return Ink::None;
}

const char* NameOf(Ink ink) {
  constexpr const char* kNames[] = {"none", "green", "amber", "orange", "red"};
  return kNames[static_cast<int>(ink)];
}

// The strong colours inside some rectangles of the picture, pixels of each.
std::map<Ink, int> InksIn(const QImage& image, std::initializer_list<QRect> areas) {
  std::map<Ink, int> found;
  for (const QRect& area : areas)
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (const Ink ink = InkOf(image.pixel(x, y)); ink != Ink::None) ++found[ink];
  return found;
}

// A load on the bypass is protected only in ECO: in bypass and maintenance bypass the path that
// feeds it, and the load it reaches, are amber, red after a fault, and never the green of a
// protected load; the other states keep their colours.
TEST_F(ModuleDiagramWidget, TheColourOfThePowerThatReachesTheLoad) {
  // At the native size a pixel is a unit of the drawing: the bypass line runs at y 36 from
  // x 96 to 334 with its switch at x 184..240, the output line at y 128 from the joint at x 334
  // into the load at x 354..410.
  const std::initializer_list<QRect> bypassLine = {
      QRect(QPoint(100, 32), QPoint(180, 40)), QRect(QPoint(244, 32), QPoint(330, 40)),
      QRect(QPoint(92, 44), QPoint(100, 118)), QRect(QPoint(330, 44), QPoint(338, 118))};
  const std::initializer_list<QRect> intoLoad = {QRect(QPoint(340, 123), QPoint(352, 133)),
                                                 QRect(QPoint(352, 102), QPoint(412, 154))};
  struct Case {
    int RunState;
    Ink Load;    // the power reaching the load, and its block
    Ink Bypass;  // the bypass line
  };
  const Case cases[] = {
      {1, Ink::None, Ink::None},   {2, Ink::Amber, Ink::Amber}, {3, Ink::Green, Ink::None},
      {4, Ink::Orange, Ink::None}, {5, Ink::Orange, Ink::None}, {6, Ink::None, Ink::None},
      {7, Ink::Green, Ink::Green}, {8, Ink::None, Ink::None},   {9, Ink::Amber, Ink::Amber},
      {10, Ink::Red, Ink::Red},    {11, Ink::None, Ink::None},
  };
  for (bool dark : {false, true}) {
    if (dark) Diagram.setPalette(DarkPalette());
    for (const Case& c : cases) {
      Diagram.SetMode(DiagramModeForRunState(c.RunState));
      if (dark) Diagram.AdvanceFrame();  // the arrows elsewhere
      const QImage image =
          Render(Diagram, Diagram.sizeHint()).convertToFormat(QImage::Format_RGB32);
      const std::pair<const char*, std::map<Ink, int>> places[] = {
          {"into the load", InksIn(image, intoLoad)}, {"bypass line", InksIn(image, bypassLine)}};
      for (const auto& [place, found] : places) {
        const Ink expected = std::string_view(place) == "bypass line" ? c.Bypass : c.Load;
        for (const auto& [ink, pixels] : found)
          EXPECT_EQ(ink, expected) << "run state " << c.RunState << (dark ? " dark" : " light")
                                   << ": " << pixels << " " << NameOf(ink) << " pixels " << place;
        if (expected != Ink::None) {
          EXPECT_GE(found.contains(expected) ? found.at(expected) : 0, 40)
              << "run state " << c.RunState << (dark ? " dark" : " light") << ": "
              << NameOf(expected) << " " << place;
        }
      }
    }
  }
}

// The battery symbol shows the charge: one bar per started third, red while the unit reports
// the battery low, three bars while nothing is known. At the native size its bars lie at
// x 200, 207.5 and 215 (5.5 wide), y 184 to 194.
TEST_F(ModuleDiagramWidget, BatteryBarsFollowTheChargeAndTheLowAlarm) {
  const auto bar = [](int i) {
    const int left = 200 + (i * 15 + 1) / 2;
    return QRect(QPoint(left + 1, 186), QPoint(left + 4, 192));
  };
  struct Case {
    int Percent;  // < 0: not known
    bool Low;
    int Bars;
    Ink Colour;
  };
  const Case cases[] = {
      {-1, false, 3, Ink::Orange}, {100, false, 3, Ink::Orange}, {67, false, 3, Ink::Orange},
      {66, false, 2, Ink::Orange}, {34, false, 2, Ink::Orange},  {33, false, 1, Ink::Orange},
      {20, true, 1, Ink::Red},     {1, false, 1, Ink::Orange},   {0, true, 0, Ink::None},
      {100, true, 3, Ink::Red},
  };
  Diagram.SetMode(DiagramMode::Battery);  // the battery carries the load: its bars are orange
  for (bool dark : {false, true}) {
    if (dark) Diagram.setPalette(DarkPalette());
    for (const Case& c : cases) {
      Diagram.SetBattery({c.Percent, c.Low});
      EXPECT_EQ(ModuleDiagram::BarsOf({c.Percent, c.Low}), c.Bars) << c.Percent;
      const QImage image =
          Render(Diagram, Diagram.sizeHint()).convertToFormat(QImage::Format_RGB32);
      for (int i = 0; i < 3; ++i) {
        const std::map<Ink, int> found = InksIn(image, {bar(i)});
        const Ink expected = i < c.Bars ? c.Colour : Ink::None;
        int strong = 0;
        for (const auto& [ink, pixels] : found) {
          EXPECT_EQ(ink, expected)
              << c.Percent << "% low " << c.Low << " bar " << i << (dark ? " dark" : " light")
              << ": " << pixels << " " << NameOf(ink) << " pixels";
          strong += pixels;
        }
        if (expected != Ink::None) {
          EXPECT_GE(strong, 12) << c.Percent << "% bar " << i;
        }
      }
    }
  }
}

// The picture at each place of the arrows' cycle is painted once and kept; whatever changes its
// look must repaint every place.
TEST_F(ModuleDiagramWidget, KeptPictureFollowsEveryChangeOfLook) {
  struct Step {
    const char* What;
    std::function<void(ModuleDiagram&)> Apply;
    qreal Ratio;
  };
  QFont bigger = Diagram.font();
  bigger.setPointSizeF(bigger.pointSizeF() * 1.5);
  const Step steps[] = {
      {"first picture", [](ModuleDiagram&) {}, 1.0},
      {"palette", [](ModuleDiagram& d) { d.setPalette(DarkPalette()); }, 1.0},
      {"size", [](ModuleDiagram& d) { d.resize(600, 300); }, 1.0},
      {"mode", [](ModuleDiagram& d) { d.SetMode(DiagramMode::Battery); }, 1.0},
      {"caption", [](ModuleDiagram& d) { d.SetCaption(QStringLiteral("Non-Output")); }, 1.0},
      {"font", [bigger](ModuleDiagram& d) { d.setFont(bigger); }, 1.0},
      {"pixel ratio", [](ModuleDiagram&) {}, 2.0},
      {"disabled colours", [](ModuleDiagram& d) { d.setEnabled(false); }, 2.0},
      {"mode again", [](ModuleDiagram& d) { d.SetMode(DiagramMode::Fault); }, 2.0},
  };
  Diagram.SetMode(DiagramMode::Online);
  for (const Step& step : steps) {
    step.Apply(Diagram);
    // Round the cycle, back to a place kept from this round.
    for (int i = 0; i <= ModuleDiagram::kFramesPerCycle; ++i) {
      // A widget in the same state that never painted before.
      ModuleDiagram reference;
      reference.setPalette(Diagram.palette());
      reference.setFont(Diagram.font());
      reference.setEnabled(Diagram.isEnabled());
      reference.SetMode(Diagram.Mode());
      reference.SetCaption(Diagram.Caption());
      while (reference.AnimationFrame() < Diagram.AnimationFrame()) reference.AdvanceFrame();
      const QSize size = Diagram.size();
      EXPECT_EQ(Render(Diagram, size, step.Ratio), Render(reference, size, step.Ratio))
          << step.What << " at frame " << Diagram.AnimationFrame();
      Diagram.AdvanceFrame();
    }
  }
}

}  // namespace
}  // namespace tesmo
