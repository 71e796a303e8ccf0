/*
 * Builds and drives the communication trace window over a shared CommunicationTrace: panes for
 * received chunks, sent frames and positions, counter edits with count and reset buttons, and a
 * status row with the line outcome and the 7E and 0D positions. The buttons change state in the
 * trace, then refresh the captions. The trace's changed handler renders only while the window is
 * visible, and each showing renders once to catch up. A show that the program requests turns
 * tracing on and places the window over its parent within the screen, and closing turns tracing
 * off.
 */
#include "link/windows/trace_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include "link/communication_trace.h"
#include "state/bi_text.h"

namespace tesmo {

namespace {

constexpr BiText kTitle{"通讯跟踪", "Communication Trace"};
constexpr BiText kUnitOne{"1号机", "UPS 1"};
constexpr BiText kCounterCaptions[] = {
    {"发送次数：", "Sent:"}, {"收到次数：", "Received:"}, {"有效次数：", "Valid:"}};
constexpr BiText kCountStart{"开始", "Start"};
constexpr BiText kCountStop{"停止", "Stop"};
constexpr BiText kReset{"清零", "Reset"};
constexpr BiText kTraceStop{"停止跟踪", "Stop Trace"};
constexpr BiText kTraceStart{"开始跟踪", "Start Trace"};
constexpr BiText kLineStatus{"通讯情况:", "Line:"};
constexpr BiText kPositions{"80H：", "80H:"};

// The outcomes the line reports, in the words of each language. The line writes them in
// Chinese; an outcome not listed here is shown as it came.
constexpr BiText kOutcomes[] = {
    {"数据接收正常!", "Answer received correctly!"},
    {"无数据回应!", "No answer!"},
    {"长度校验不正确!", "Wrong length!"},
    {"CID1不正确!", "Wrong CID1!"},
    {"校验不正确!", "Wrong checksum!"},
    {"地址不正确!", "Wrong address!"},
    {"返回码不正确!", "Wrong return code!"},
    {"状态数据长度不正确!", "Wrong length of the status data!"},
    {"接收的协议无7E或0D!", "No 7E or 0D in what was received!"},
};
constexpr BiText kNotConnected{"号UPS运行状态为不联机!", "UPS %1 reports: not connected!"};

// Chinese text is returned as it came. Otherwise an exact match in kOutcomes gives the English
// text. Failing that, an outcome ending in the not-connected tail loses the tail and its rest
// fills %1, so "3号UPS运行状态为不联机!" becomes "UPS 3 reports: not connected!".
QString OutcomeText(const QString& outcome, bool chinese) {
  if (chinese) return outcome;
  for (const BiText& pair : kOutcomes)
    if (outcome == pair.Pick(true)) return pair.Pick(false);
  const QString tail = kNotConnected.Pick(true);
  if (outcome.endsWith(tail)) return kNotConnected.Pick(false).arg(outcome.chopped(tail.size()));
  return outcome;
}

QPlainTextEdit* Memo(QWidget* parent, const char* name) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(QString::fromLatin1(name));
  memo->setReadOnly(true);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setFont(QFont(QStringLiteral("Monospace")));
  // A few lines each at the least, so that the window fits a small screen.
  memo->setMinimumHeight(QFontMetrics(memo->font()).lineSpacing() * 3 + 2 * memo->frameWidth());
  return memo;
}

void SetLines(QPlainTextEdit* memo, const QStringList& lines) {
  const QString text = lines.join(QLatin1Char('\n'));
  // Render runs on every change to the trace, so leaving an unchanged pane alone keeps its view
  // wherever the user scrolled it instead of jumping to the newest line.
  if (memo->toPlainText() == text) return;
  memo->setPlainText(text);
  // The newest line in view, from its start: "~" and the address come first.
  memo->moveCursor(QTextCursor::End);
  memo->moveCursor(QTextCursor::StartOfLine);
  memo->horizontalScrollBar()->setValue(0);
}

}  // namespace

// Capping the frame at the room's size also keeps each clamp's lower bound at or below its upper
// one. Example: room 0,0 1024×768 and frame 800×600 centred at 100,100 start at -299,-199; the
// clamps, with upper limits 224 and 168, move it to 0,0.
QRect PlaceWithin(const QRect& over, const QSize& frame, const QRect& room) {
  QRect placed(QPoint(0, 0), frame.boundedTo(room.size()));
  placed.moveCenter(over.center());
  placed.moveLeft(std::clamp(placed.left(), room.left(), room.right() + 1 - placed.width()));
  placed.moveTop(std::clamp(placed.top(), room.top(), room.bottom() + 1 - placed.height()));
  return placed;
}

TraceWindow::TraceWindow(CommunicationTrace& trace, const Settings& settings, QWidget* parent)
    // A title bar without caption buttons; Escape closes the window.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      trace_(trace),
      settings_(settings) {
  setObjectName(QStringLiteral("TraceWindow"));
  receivedText = Memo(this, "receivedText");
  sentText = Memo(this, "sentText");
  positionsText = Memo(this, "positionsText");

  counters_ = new QGroupBox(this);
  auto* grid = new QGridLayout(counters_);
  // Pointers to the three public edit members let one loop create them, with captions in column 0
  // and edits in column 1 of rows 0 to 2; the two buttons share row 3.
  QLineEdit** edits[] = {&sentCount, &receivedCount, &validCount};
  const char* editNames[] = {"sentCount", "receivedCount", "validCount"};
  for (int i = 0; i < 3; ++i) {
    *edits[i] = new QLineEdit(counters_);
    (*edits[i])->setObjectName(QLatin1String(editNames[i]));
    (*edits[i])->setReadOnly(true);
    counterCaptions_[i] = new QLabel(counters_);
    grid->addWidget(counterCaptions_[i], i, 0);
    grid->addWidget(*edits[i], i, 1);
  }
  countButton = new QPushButton(counters_);
  countButton->setObjectName(QStringLiteral("countButton"));
  resetButton = new QPushButton(counters_);
  resetButton->setObjectName(QStringLiteral("resetButton"));
  grid->addWidget(countButton, 3, 0);
  grid->addWidget(resetButton, 3, 1);

  outcomeLabel = new QLabel(this);
  outcomeLabel->setObjectName(QStringLiteral("outcomeLabel"));
  // Without auto-fill a QLabel paints no background, and the white or red colour that Render sets
  // would not show.
  outcomeLabel->setAutoFillBackground(true);
  outcomeLabel->setMinimumWidth(200);
  startPositionLabel = new QLabel(this);
  startPositionLabel->setObjectName(QStringLiteral("startPositionLabel"));
  endPositionLabel = new QLabel(this);
  endPositionLabel->setObjectName(QStringLiteral("endPositionLabel"));
  traceButton = new QPushButton(this);
  traceButton->setObjectName(QStringLiteral("traceButton"));

  statusCaption_ = new QLabel(this);
  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(statusCaption_);
  statusRow->addWidget(outcomeLabel, 1);
  statusRow->addWidget(new QLabel(QStringLiteral("7E:"), this));
  statusRow->addWidget(startPositionLabel);
  statusRow->addWidget(new QLabel(QStringLiteral("0D:"), this));
  statusRow->addWidget(endPositionLabel);
  statusRow->addWidget(traceButton);

  positionsCaption_ = new QLabel(this);
  auto* lower = new QHBoxLayout;
  auto* positions = new QVBoxLayout;
  positions->addWidget(positionsCaption_);
  positions->addWidget(positionsText);
  lower->addLayout(positions, 1);
  lower->addWidget(counters_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(receivedText, 2);
  layout->addWidget(sentText, 2);
  layout->addLayout(lower, 2);
  layout->addLayout(statusRow);
  resize(720, 560);
  // The window is not yet visible here, so this only writes captions; the trace is first copied in
  // by showEvent.
  ApplyLanguage();

  // Each toggle flips the trace's own flag, then rewrites the captions, which read that flag to
  // choose Start or Stop.
  connect(traceButton, &QPushButton::clicked, this, [this] {
    trace_.SetEnabled(!trace_.Enabled());
    ApplyLanguage();
  });
  connect(countButton, &QPushButton::clicked, this, [this] {
    trace_.SetCounting(!trace_.Counting());
    ApplyLanguage();
  });
  connect(resetButton, &QPushButton::clicked, this, [this] { trace_.ResetCounters(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  // The trace calls this on each change. While the window is hidden nothing is drawn, and
  // showEvent catches up.
  trace_.SetChangedHandler([this] {
    if (isVisible()) Render();
  });
}

void TraceWindow::ApplyLanguage() {
  const bool zh = settings_.Language;
  setWindowTitle(kTitle.Pick(zh));
  counters_->setTitle(kUnitOne.Pick(zh));
  for (int i = 0; i < 3; ++i) counterCaptions_[i]->setText(kCounterCaptions[i].Pick(zh));
  countButton->setText((trace_.Counting() ? kCountStop : kCountStart).Pick(zh));
  resetButton->setText(kReset.Pick(zh));
  traceButton->setText((trace_.Enabled() ? kTraceStop : kTraceStart).Pick(zh));
  statusCaption_->setText(kLineStatus.Pick(zh));
  positionsCaption_->setText(kPositions.Pick(zh));
  if (isVisible()) Render();
}

void TraceWindow::Render() {
  SetLines(receivedText, trace_.ReceivedLines());
  SetLines(sentText, trace_.SentLines());
  SetLines(positionsText, trace_.PositionLines());
  outcomeLabel->setText(OutcomeText(trace_.Status(), settings_.Language));
  QPalette p = outcomeLabel->palette();
  // White while there is no outcome or the outcome is OK, red for any other outcome.
  p.setColor(QPalette::Window, trace_.Status().isEmpty() || trace_.StatusIsOk()
                                   ? QColor(Qt::white)
                                   : QColor(0xFF, 0x50, 0x50));
  outcomeLabel->setPalette(p);
  startPositionLabel->setText(QString::number(trace_.Position7E()));
  endPositionLabel->setText(QString::number(trace_.Position0D()));
  // The store holds the counters; the edits are empty right after a reset.
  const int values[] = {trace_.SentCountValue(), trace_.ReceivedCountValue(),
                        trace_.ValidCountValue()};
  QLineEdit* edits[] = {sentCount, receivedCount, validCount};
  for (int i = 0; i < 3; ++i)
    edits[i]->setText(trace_.CounterShown(i) ? QString::number(values[i]) : QString());
}

void TraceWindow::showEvent(QShowEvent* event) {
  // Restoring a minimised window is no new showing: a stopped trace stays stopped.
  if (!event->spontaneous()) {
    // Each requested showing turns tracing on again, just as closeEvent turns it off.
    trace_.SetEnabled(true);
    // Over the main window, and never reaching beyond the screen it opens on.
    const QScreen* shownOn = parentWidget() ? parentWidget()->screen() : screen();
    if (!shownOn) shownOn = QGuiApplication::primaryScreen();
    if (shownOn) {
      // The decoration is the frame geometry less the client size. Before the window manager has
      // framed the window this height can be zero, so the style's title bar height is used
      // instead.
      QSize frame = frameGeometry().size() - size();
      if (frame.height() <= 0) frame.setHeight(style()->pixelMetric(QStyle::PM_TitleBarHeight));
      // With a parent, the window centres over the parent's whole top-level window, frame
      // included; without one, over the screen's available area.
      const QRect over =
          parentWidget() ? parentWidget()->window()->frameGeometry() : shownOn->availableGeometry();
      const QRect placed = PlaceWithin(over, size() + frame, shownOn->availableGeometry());
      // PlaceWithin works in frame sizes, so the decoration is taken off again here because resize
      // sets the client size.
      resize(placed.size() - frame);
      move(placed.topLeft());
    }
  }
  // Captions come first, in case the language changed while the window was hidden, then the trace
  // the changed handler skipped.
  ApplyLanguage();
  Render();
  QWidget::showEvent(event);
}

void TraceWindow::closeEvent(QCloseEvent* event) {
  // Closing, by Escape or otherwise, stops the trace.
  trace_.SetEnabled(false);
  QWidget::closeEvent(event);
}

}  // namespace tesmo
