// The main window in a larger desktop font, as a user with qt6ct's bigger font sees it: no
// caption of the left panel is cut, the pages need no scroll bar at the size the window opens
// with, and the left panel keeps one width whichever unit is shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

#include "main_window_support.h"
#include "monitor_fixture.h"

namespace tesmo {
namespace {

// A machine INFO: rated power in tenths of kVA and the model code.
std::string MachineInfo(int ratedPowerCode, const char* model) {
  return FormatHex4(ratedPowerCode) + model;
}

// The whole application in a font this many points larger than the test's own.
class LargerFont {
 public:
  explicit LargerFont(double points) : saved_(QApplication::font()) {
    QFont larger = saved_;
    larger.setPointSizeF(saved_.pointSizeF() + points);
    QApplication::setFont(larger);
  }
  ~LargerFont() { QApplication::setFont(saved_); }

 private:
  QFont saved_;
};

// Every visible label of the panel lies inside it and has the width its text needs.
void ExpectWholeTexts(QWidget* panel) {
  const QRect inside = panel->contentsRect();
  for (QLabel* label : panel->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(panel) || label->text().isEmpty()) continue;
    SCOPED_TRACE(label->objectName().toStdString() + " \"" + label->text().toStdString() + "\"");
    const QRect at(label->mapTo(panel, QPoint(0, 0)), label->size());
    EXPECT_TRUE(inside.contains(at))
        << "at " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
    if (label->wordWrap())
      EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    else
      EXPECT_GE(label->width(), label->minimumSizeHint().width());
  }
}

TEST(MainWindowRoom, LargerFontCutsNoCaptionAndNeedsNoScrollBar) {
  for (double points : {0.0, 3.0}) {
    SCOPED_TRACE(std::to_string(points) + " points larger");
    LargerFont font(points);
    test::PtyPort pty;
    ASSERT_FALSE(pty.Path.isEmpty());
    test::MonitorFixture monitor(test::IniWithPort(pty.Path));
    MainWindow& main = monitor.Main();
    MainWindowLayout& ui = monitor.Ui();
    main.show();
    ASSERT_TRUE(test::WaitFor([&] { return main.PollStarted; }));
    // Unit 1 a small unit (bypass lines shown), unit 3 a three-phase one, both with the
    // totals of a parallel system.
    monitor.Answer(RequestKind::MachineInfo, 1, MachineInfo(75, "1100"));
    monitor.Answer(RequestKind::MachineInfo, 3, MachineInfo(200, "3100"));
    for (int address : {1, 3}) {
      monitor.Status(address, 3);
      monitor.Answer(RequestKind::ParallelInfo, address, "5A3C138808CB07EB010101");
    }
    // The size the window takes on a screen with room to spare.
    main.resize(main.OpeningSize(QRect(0, 0, 1920, 1200)));
    QApplication::processEvents();

    int leftWidth = -1;
    for (int address : {1, 3, 1}) {
      SCOPED_TRACE("main UPS " + std::to_string(address));
      main.SelectorPicked(ui.MainUpsBox->findText(QString::number(address)));
      QApplication::processEvents();
      ExpectWholeTexts(ui.LeftPanel);
      if (leftWidth >= 0) {
        EXPECT_EQ(ui.LeftPanel->width(), leftWidth);
      }
      leftWidth = ui.LeftPanel->width();
      for (QWidget* page :
           {ui.ModulePage, ui.AlarmStatusPage, ui.DigitPage, ui.MeterPage, ui.ChartPage}) {
        ui.PageTabs->setCurrentWidget(page);
        QApplication::processEvents();
        const auto* pages = main.findChild<QScrollArea*>(QStringLiteral("PageScroller"));
        EXPECT_FALSE(pages->verticalScrollBar()->isVisible()) << page->objectName().toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace tesmo
