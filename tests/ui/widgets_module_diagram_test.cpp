// The module diagram: pictures of the run states, its animation and its painting.

#include <gtest/gtest.h>

#include "ui/widgets/module_diagram.h"
#include "widgets_test_support.h"

namespace tesmo {
namespace {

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

}  // namespace
}  // namespace tesmo
