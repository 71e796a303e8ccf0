/*
 * Tests TraceWindow, the communication trace window, inside a full MonitorFixture, so chunks go
 * through the link's receive path and the real answer dispatch. The tests check that nothing is
 * traced while the window is closed or tracing is off, and that the counters count only unit 1 and
 * only after the count button is pressed. They also check that the received text empties after 101
 * chunks, how the outcome label's text and colour are chosen, and how the window is closed and
 * opened by key. The fixture switches to Chinese, so expected texts go through Zh unless a test
 * changes the language. A separate table test checks PlaceWithin, which centres the window over
 * the main window and keeps it on the screen.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "link/windows/trace_window.h"
#include "ui/monitor_fixture.h"

namespace tesmo {
namespace {

// Builds a QString from a UTF-8 literal, so Chinese source text compares as the same characters
// the window shows.
QString Zh(const char* utf8) { return QString::fromUtf8(utf8); }

// The whole monitor with its trace window; frames go through the real link and dispatch.
// The window speaks Chinese unless a test switches the language.
class TraceWindowTest : public ::testing::Test {
 protected:
  TraceWindowTest() { monitor.App->SwitchLanguage(true); }
  TraceWindow& Window() { return monitor.App->ComTrack(); }
  CommunicationTrace& Trace() { return monitor.App->Trace(); }
  // Triggers the menu action, the same path a user takes, so TraceEnabled is set as it would be in
  // use.
  void Open() { monitor.Ui().TraceAction->trigger(); }
  // A chunk as the serial line delivers it.
  void Receive(const std::string& bytes) {
    // Hands the bytes to the port's receive handler as one chunk, without any serial device.
    monitor.App->Link().Port().Comm1ReceiveData(QByteArray::fromStdString(bytes));
  }
  // A well-formed answer frame from the given address carrying status info 3.
  static std::string StatusAnswer(int address) {
    return test::AnswerFrame(address, test::MonitorFixture::StatusInfo(3));
  }
  // Sent, received and valid counts joined by '/'. A field whose edit is blank shows as nothing,
  // as in "//".
  QString Counters() {
    return Window().sentCount->text() + QLatin1Char('/') + Window().receivedCount->text() +
           QLatin1Char('/') + Window().validCount->text();
  }
  QColor StatusBackground() { return Window().outcomeLabel->palette().color(QPalette::Window); }

  test::MonitorFixture monitor;
};

// With the window closed, twenty rounds of answers, garbage, supervision timeouts and a
// not-connected status leave no trace text, positions or outcome. The counters stay at 0/0/0.
TEST_F(TraceWindowTest, NothingChangesWhileTheWindowIsClosed) {
  monitor.App->store.Raise(RequestKind::Status);
  for (int i = 0; i < 20; ++i) {
    Receive(StatusAnswer(1 + i % 4));
    Receive("garbage");
    monitor.Clock.Advance(2000);
    monitor.App->Link().SuperviseLink();  // "no answer" and a resent request
  }
  monitor.Status(1, 11);  // the not-connected trace line

  Open();
  ASSERT_TRUE(Window().isVisible());
  EXPECT_TRUE(Window().receivedText->toPlainText().isEmpty());
  EXPECT_TRUE(Window().sentText->toPlainText().isEmpty());
  EXPECT_TRUE(Window().positionsText->toPlainText().isEmpty());
  EXPECT_TRUE(Window().outcomeLabel->text().isEmpty());
  EXPECT_EQ(Window().startPositionLabel->text(), QStringLiteral("0"));
  EXPECT_EQ(Counters(), QStringLiteral("0/0/0"));

  // Once open, the same traffic shows.
  monitor.App->store.Raise(RequestKind::Status);
  monitor.App->store.TargetAddress = 2;
  // With "xx" in front, '~' is byte 3 counted from 1, so the start label shows 3. The closing CR
  // is the last byte, so the end label and bufferLength both equal 2 plus the frame length.
  Receive("xx" + StatusAnswer(2));
  EXPECT_EQ(Window().receivedText->blockCount(), 1);
  EXPECT_TRUE(Window().receivedText->toPlainText().endsWith(QStringLiteral("<CR>")));
  EXPECT_EQ(Window().startPositionLabel->text(), QStringLiteral("3"));
  EXPECT_EQ(Window().endPositionLabel->text(), QString::number(2 + StatusAnswer(2).size()));
  EXPECT_TRUE(Window().positionsText->toPlainText().startsWith(
      QStringLiteral("bufferLength: %1   7E: 3   0D: %1   (xx~2102")
          .arg(2 + StatusAnswer(2).size())));
  EXPECT_EQ(Window().outcomeLabel->text(), Zh("数据接收正常!"));

  // Closed again: nothing more arrives.
  Window().close();
  // Closing the window turns tracing off. Reopening it keeps the old line and outcome and adds
  // nothing from the traffic in between.
  EXPECT_FALSE(monitor.App->store.TraceEnabled);
  Receive(StatusAnswer(1));
  Receive("garbage");
  Open();
  EXPECT_EQ(Window().receivedText->blockCount(), 1);
  EXPECT_EQ(Window().outcomeLabel->text(), Zh("数据接收正常!"));
}

TEST_F(TraceWindowTest, CountsOnlyUnitOneAndOnlyAfterTheSwitch) {
  Open();
  // Each call makes one sent request, one valid answer and one received chunk for the given
  // address.
  const auto traffic = [this](int address) {
    monitor.App->store.TargetAddress = static_cast<std::uint8_t>(address);
    monitor.App->Link().Requests().BuildRequest(RequestKind::Status);                   // sent
    monitor.Answer(RequestKind::Status, address, test::MonitorFixture::StatusInfo(3));  // valid
    Trace().TraceReceivedChunk(QByteArray::fromStdString(StatusAnswer(address)));       // received
  };
  traffic(1);
  EXPECT_EQ(Counters(), QStringLiteral("0/0/0"));
  EXPECT_EQ(Window().countButton->text(), Zh("开始"));

  QTest::mouseClick(Window().countButton, Qt::LeftButton);
  EXPECT_EQ(Window().countButton->text(), Zh("停止"));
  traffic(1);
  for (int address = 2; address <= 4; ++address) traffic(address);
  // Of the four addresses, only unit 1 counted, giving 1/1/1.
  EXPECT_EQ(Counters(), QStringLiteral("1/1/1"));
  traffic(1);
  EXPECT_EQ(Counters(), QStringLiteral("2/2/2"));
  // A rejected answer from unit 1 is received but not valid.
  Receive(StatusAnswer(1).substr(0, 20) + "\r");
  EXPECT_EQ(Window().receivedCount->text(), QStringLiteral("3"));
  EXPECT_EQ(Window().validCount->text(), QStringLiteral("2"));

  QTest::mouseClick(Window().countButton, Qt::LeftButton);  // counting off again
  EXPECT_EQ(Window().countButton->text(), Zh("开始"));
  traffic(1);
  EXPECT_EQ(Window().validCount->text(), QStringLiteral("2"));

  // Reset: counters 0, edits empty until each counts again.
  QTest::mouseClick(Window().resetButton, Qt::LeftButton);
  EXPECT_EQ(Counters(), QStringLiteral("//"));
  EXPECT_EQ(monitor.App->store.SentCount + monitor.App->store.ReceivedCount +
                monitor.App->store.ValidCount,
            0);
  QTest::mouseClick(Window().countButton, Qt::LeftButton);
  Trace().TraceReceivedChunk(QByteArray::fromStdString(StatusAnswer(1)));
  EXPECT_EQ(Counters(), QStringLiteral("/1/"));
}

// Each chunk takes one block. The 102nd chunk empties the edit before it is added, so it stands
// alone.
TEST_F(TraceWindowTest, ReceivedTextIsEmptiedAfterAHundredAndOneChunks) {
  Open();
  for (int i = 1; i <= 101; ++i) Receive("chunk " + std::to_string(i));
  EXPECT_EQ(Window().receivedText->blockCount(), 101);
  EXPECT_TRUE(Window().receivedText->toPlainText().startsWith(QStringLiteral("chunk 1\n")));
  Receive("chunk 102");
  EXPECT_EQ(Window().receivedText->toPlainText(), QStringLiteral("chunk 102"));
}

TEST_F(TraceWindowTest, StatusLineIsWhiteOnlyForAGoodAnswer) {
  Open();
  struct Case {
    std::string Chunk;
    const char* Text;
    bool White;
    int Asked = 1;  // the unit the request went to
  };
  // Swaps the character just before the CR between '0' and '1', which spoils the checksum and
  // nothing else.
  std::string badChecksum = StatusAnswer(1);
  badChecksum[badChecksum.size() - 2] = badChecksum[badChecksum.size() - 2] == '0' ? '1' : '0';
  // Asked defaults to unit 1. The same answer from unit 2 is an address error when unit 1 was
  // asked, and good when unit 2 was asked. The third AnswerFrame argument gives a wrong return
  // code.
  const Case cases[] = {
      {StatusAnswer(1), "数据接收正常!", true},
      {badChecksum, "校验不正确!", false},
      {"\r~", "接收的协议无7E或0D!", false},
      {test::AnswerFrame(2, test::MonitorFixture::StatusInfo(11)), "2号UPS运行状态为不联机!", false,
       2},
      {test::AnswerFrame(1, test::MonitorFixture::StatusInfo(3), 1), "返回码不正确!", false},
      {StatusAnswer(2), "地址不正确!", false},
      {StatusAnswer(2), "数据接收正常!", true, 2},
  };
  for (const Case& c : cases) {
    // Clearing every pending flag, then raising Status for the asked unit, makes each chunk be
    // judged as the answer to a fresh status request.
    monitor.App->store.PendingFlags.fill(0);
    monitor.App->store.TargetAddress = static_cast<std::uint8_t>(c.Asked);
    monitor.App->store.Raise(RequestKind::Status);
    Receive(c.Chunk);
    EXPECT_EQ(Window().outcomeLabel->text(), Zh(c.Text)) << c.Chunk;
    // Only a good answer leaves the label white; every failure turns it to the red 0xFF5050.
    EXPECT_EQ(StatusBackground(), c.White ? QColor(Qt::white) : QColor(0xFF, 0x50, 0x50))
        << c.Chunk;
  }
}

// The button switches TraceEnabled and its own caption. While it is off, received chunks add no
// block.
TEST_F(TraceWindowTest, TraceButtonStopsAndRestartsTracing) {
  Open();
  EXPECT_EQ(Window().traceButton->text(), Zh("停止跟踪"));
  Receive(StatusAnswer(1));
  ASSERT_EQ(Window().receivedText->blockCount(), 1);

  QTest::mouseClick(Window().traceButton, Qt::LeftButton);
  EXPECT_EQ(Window().traceButton->text(), Zh("开始跟踪"));
  EXPECT_FALSE(monitor.App->store.TraceEnabled);
  Receive("dropped");
  EXPECT_EQ(Window().receivedText->blockCount(), 1);

  QTest::mouseClick(Window().traceButton, Qt::LeftButton);
  EXPECT_EQ(Window().traceButton->text(), Zh("停止跟踪"));
  Receive("kept");
  EXPECT_EQ(Window().receivedText->blockCount(), 2);

  // Reopening the window always traces, whatever the button showed when it closed.
  QTest::mouseClick(Window().traceButton, Qt::LeftButton);
  Window().close();
  Open();
  EXPECT_TRUE(monitor.App->store.TraceEnabled);
  EXPECT_EQ(Window().traceButton->text(), Zh("停止跟踪"));
}

// Without caption buttons, Escape is how the window closes. The window must be active to receive
// the key, and closing it this way also turns tracing off.
TEST_F(TraceWindowTest, EscapeClosesTheWindowWithoutCaptionButtons) {
  Open();
  const Qt::WindowFlags flags = Window().windowFlags();
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                        Qt::WindowMaximizeButtonHint));
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  QTest::keyClick(&Window(), Qt::Key_Escape);
  EXPECT_FALSE(Window().isVisible());
  EXPECT_FALSE(monitor.App->store.TraceEnabled);
}

TEST_F(TraceWindowTest, CtrlShiftTOpensItWhileTheEntryIsHidden) {
  // Showing the main window opens the (missing) port: its message and the settings dialog
  // are closed as they come.
  QTimer dismiss;
  // A zero-interval timer rejects any visible modal dialog on every pass of the event loop.
  QObject::connect(&dismiss, &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
      if (dialog->isVisible()) dialog->reject();
  });
  dismiss.start(0);
  MainWindow& main = monitor.Main();
  main.show();
  ASSERT_TRUE(
      QTest::qWaitFor([&main] { return main.PollStarted && !QApplication::activeModalWidget(); }));
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  // The menu entry is hidden, yet the Ctrl+Shift+T shortcut on the main window must still open the
  // trace window.
  ASSERT_FALSE(monitor.Ui().TraceAction->isVisible());
  ASSERT_FALSE(Window().isVisible());

  QTest::keyClick(&main, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(Window().isVisible());
  EXPECT_TRUE(monitor.App->store.TraceEnabled);
}

// Every text of the window, the outcomes of the line included, follows the language, also
// while the window is open.
TEST_F(TraceWindowTest, SpeaksTheLanguageOfTheProgram) {
  // Gathers the title, the button texts, the outcome and every QLabel in the window, joined by
  // '|'.
  const auto texts = [this] {
    QStringList shown{Window().windowTitle(), Window().traceButton->text(),
                      Window().countButton->text(), Window().resetButton->text(),
                      Window().outcomeLabel->text()};
    for (QLabel* label : Window().findChildren<QLabel*>()) shown << label->text();
    return shown.join(QLatin1Char('|'));
  };
  // \p{Han} matches any Han ideograph, so in English no shown text may contain one.
  const QRegularExpression han(QStringLiteral("\\p{Han}"));
  monitor.App->SwitchLanguage(false);
  Open();
  monitor.App->store.Raise(RequestKind::Status);
  // A chunk that fails gives an outcome text to check in English.
  Receive("\r~");
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("Communication Trace"));
  EXPECT_EQ(Window().traceButton->text(), QStringLiteral("Stop Trace"));
  EXPECT_EQ(Window().outcomeLabel->text(), QStringLiteral("No 7E or 0D in what was received!"));
  EXPECT_FALSE(texts().contains(han)) << texts().toStdString();
  monitor.App->store.Raise(RequestKind::Status);
  monitor.App->store.TargetAddress = 2;
  Receive(test::AnswerFrame(2, test::MonitorFixture::StatusInfo(11)));
  EXPECT_EQ(Window().outcomeLabel->text(), QStringLiteral("UPS 2 reports: not connected!"));

  // Switched while open: the window follows at once.
  monitor.App->SwitchLanguage(true);
  EXPECT_EQ(Window().windowTitle(), Zh("通讯跟踪"));
  EXPECT_EQ(Window().traceButton->text(), Zh("停止跟踪"));
  EXPECT_EQ(Window().outcomeLabel->text(), Zh("2号UPS运行状态为不联机!"));
  // Switching back to English while the window is open changes the count button at once.
  monitor.App->SwitchLanguage(false);
  EXPECT_EQ(Window().countButton->text(), QStringLiteral("Start"));
  EXPECT_FALSE(texts().contains(han)) << texts().toStdString();
}

// The window opens over the main window and within the screen, shrunk where the screen is
// smaller than the window.
TEST(TraceWindowPlace, CentredOverTheMainWindowAndWithinTheScreen) {
  // PlaceWithin centres the frame over the main window, then moves it inside the screen area. For
  // example, y = 100 + (660 − 590) / 2 = 135. Placed low, 535 + 590 would pass 800, so y becomes
  // 800 − 590 = 210. Off the left edge, x becomes 0. A screen only 572 high shrinks the height to
  // 572, and y becomes the area's top, 28.
  const struct {
    const char* Name;
    QRect Over;
    QSize Frame;
    QRect Room;
    QRect Placed;
  } cases[] = {
      {"room to spare", {200, 100, 885, 660}, {720, 590}, {0, 0, 1280, 800}, {283, 135, 720, 590}},
      {"main window low on the screen",
       {300, 500, 885, 660},
       {720, 590},
       {0, 0, 1280, 800},
       {383, 210, 720, 590}},
      {"main window off the left edge",
       {-600, 0, 885, 660},
       {720, 590},
       {0, 0, 1280, 800},
       {0, 35, 720, 590}},
      {"screen lower than the window",
       {0, 0, 1024, 600},
       {720, 590},
       {0, 28, 1024, 572},
       {152, 28, 720, 572}},
      {"second screen",
       {1500, 200, 885, 660},
       {720, 590},
       {1280, 0, 1920, 1080},
       {1583, 235, 720, 590}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(PlaceWithin(c.Over, c.Frame, c.Room), c.Placed);
  }
}

}  // namespace
}  // namespace tesmo
