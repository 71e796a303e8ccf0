// The module diagram: pictures of the run states, its animation and its painting.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>

#include "ui/widgets/module_diagram.h"
#include "widgets_test_support.h"

namespace tesmo {
namespace {

using widget_test::DarkPalette;
using widget_test::EnsureApplication;
using widget_test::Render;

constexpr DiagramMode kAllModes[] = {
    DiagramMode::None,    DiagramMode::Bypass, DiagramMode::Online,
    DiagramMode::Battery, DiagramMode::Eco,    DiagramMode::SelfTest,
    DiagramMode::Standby, DiagramMode::Fault,  DiagramMode::NotConnected,
};

TEST(ModuleDiagramPictures, RunStates) {
  struct Case {
    int RunState;
    DiagramMode Mode;
  };
  const Case cases[] = {
      {1, DiagramMode::Standby}, {2, DiagramMode::Bypass},        {3, DiagramMode::Online},
      {4, DiagramMode::Battery}, {5, DiagramMode::SelfTest},      {6, DiagramMode::Standby},
      {7, DiagramMode::Eco},     {8, DiagramMode::None},          {9, DiagramMode::Standby},
      {10, DiagramMode::Fault},  {11, DiagramMode::NotConnected}, {0, DiagramMode::None},
      {12, DiagramMode::None},   {255, DiagramMode::None},        {-1, DiagramMode::None},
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
          EXPECT_EQ(picture, whole) << "mode " << static_cast<int>(mode) << " frame " << frame
                                    << " at " << size.width() << "x" << size.height() << " @"
                                    << ratio;
          if (frame == 1) {
            EXPECT_NE(whole, first);  // the region is where things move
          }
        }
      }
    }
  }
}

// The still parts are painted once and kept; whatever changes their look must repaint them.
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
    // A widget in the same state that never painted before.
    ModuleDiagram reference;
    reference.setPalette(Diagram.palette());
    reference.setFont(Diagram.font());
    reference.setEnabled(Diagram.isEnabled());
    reference.SetMode(Diagram.Mode());
    reference.SetCaption(Diagram.Caption());
    const QSize size = Diagram.size();
    EXPECT_EQ(Render(Diagram, size, step.Ratio), Render(reference, size, step.Ratio)) << step.What;
  }
}

}  // namespace
}  // namespace tesmo
