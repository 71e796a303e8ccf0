// What a status answer makes the main window do when its texts change but nothing moves: with
// two units answering in turn and the main one's alarms coming and going, the raw codes under
// the status grid change with every round, and that must not relayout and repaint the whole
// page control.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTabWidget>

#include <memory>
#include <vector>

#include "ui/protection_line.h"

#include "main_window_support.h"
#include "monitor_fixture.h"

namespace tesmo {
namespace {

// Counts the layout requests that reach one widget.
class EventCount : public QObject {
 public:
  explicit EventCount(QWidget* watched) : Watched(watched) { watched->installEventFilter(this); }
  int LayoutRequests = 0;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == Watched && event->type() == QEvent::LayoutRequest) ++LayoutRequests;
    return false;
  }

 private:
  QWidget* Watched;
};

TEST(MainWindowRepaint, RawCodesOfTwoUnitsInTurnStayOnTheirLabels) {
  test::PtyPort pty;
  ASSERT_FALSE(pty.Path.isEmpty());
  test::MonitorFixture monitor(test::IniWithPort(pty.Path));
  monitor.Main().resize(885, 642);
  monitor.Main().show();
  ASSERT_TRUE(test::WaitFor([&] { return monitor.Main().PollStarted; }));
  monitor.SelectMain(1);
  MainWindowLayout& ui = monitor.Ui();
  ui.PageTabs->setCurrentWidget(ui.AlarmStatusPage);
  int round = 0;
  const auto answerInTurn = [&] {
    monitor.Clock.Advance(1000);
    const quint16 first = (++round % 2) ? 0x0040 : 0x0000;
    monitor.Status(1, 3, 0x005C, 0x6018, {first, 0x0140, 0x0000, 0x0000});
    QApplication::processEvents();
    monitor.Status(3, 3, 0x005C, 0x6018, {0x0000, 0x0000, 0x0010, 0x0000});
    QApplication::processEvents();
  };
  answerInTurn();  // the first answers fill the grids and the alarm list

  // Each layout request reaching the page control makes it repaint all it holds.
  EventCount pages(ui.PageTabs);
  for (int i = 0; i < 5; ++i) answerInTurn();
  // The labels show the main UPS's codes, never those of the unit that answered last.
  EXPECT_EQ(ui.AlarmCodes->text(), QStringLiteral("0000 0140 0000 0000"));
  EXPECT_EQ(pages.LayoutRequests, 0);

  // The fixed size still holds the longest text the labels show.
  for (QLabel* label : {ui.StatusCodes, ui.AlarmCodes})
    EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
}

// For a minute the protection line says "for N s" anew every second. A new text of the same
// height must stay on the line: a layout request reaching the pages lays them out again and
// repaints the whole page control. A text that needs another line must still reach them.
TEST(MainWindowRepaint, ProtectionLineSecondsStayOnTheLineAndANewHeightReachesThePages) {
  test::PtyPort pty;
  ASSERT_FALSE(pty.Path.isEmpty());
  test::MonitorFixture monitor(test::IniWithPort(pty.Path));
  monitor.Main().resize(885, 642);
  monitor.Main().show();
  ASSERT_TRUE(test::WaitFor([&] { return monitor.Main().PollStarted; }));
  monitor.SelectMain(1);
  MainWindowLayout& ui = monitor.Ui();
  monitor.Status(1, 3, 0x005C, 0x6018, {0x0000, 0x0000, 0x0000, 0x0000});
  monitor.Clock.Advance(1000);
  monitor.Main().HousekeepingTick();
  // A layout request climbs one level per pass of the event loop: the state's first text
  // (a new longest word) is laid out up to the window before counting starts.
  for (int pass = 0; pass < 10; ++pass) QApplication::processEvents();
  ASSERT_TRUE(ui.ProtectionBar->text().contains(QStringLiteral("s)")))
      << ui.ProtectionBar->text().toStdString();

  // Every widget between the line and the page scroller.
  std::vector<std::unique_ptr<EventCount>> pages;
  for (QWidget* w = ui.ProtectionBar->parentWidget()->parentWidget();
       w && w->objectName() != QStringLiteral("PageScroller"); w = w->parentWidget())
    pages.push_back(std::make_unique<EventCount>(w));
  ASSERT_GE(pages.size(), 3u);  // the tab sheet, the stack and the page control at least
  const auto requests = [&] {
    int n = 0;
    for (const auto& p : pages) n += p->LayoutRequests;
    return n;
  };

  const int height = ui.ProtectionBar->height();
  QString before = ui.ProtectionBar->text();
  for (int second = 0; second < 5; ++second) {
    monitor.Clock.Advance(1000);
    monitor.Main().HousekeepingTick();
    for (int pass = 0; pass < 10; ++pass) QApplication::processEvents();
    EXPECT_NE(ui.ProtectionBar->text(), before);
    before = ui.ProtectionBar->text();
  }
  EXPECT_EQ(requests(), 0);
  EXPECT_EQ(ui.ProtectionBar->height(), height);

  // A text three lines long: the pages make room for it.
  ui.ProtectionBar->setText(QStringLiteral("word ").repeated(60));
  for (int pass = 0; pass < 10; ++pass) QApplication::processEvents();
  EXPECT_GT(requests(), 0);
  EXPECT_GT(ui.ProtectionBar->height(), height);
  EXPECT_GE(ui.ProtectionBar->height(),
            ui.ProtectionBar->heightForWidth(ui.ProtectionBar->width()));
}

}  // namespace
}  // namespace tesmo
