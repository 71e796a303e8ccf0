/*
 * Shows the communication trace in a top-level window: three read-only text panes, the outcome of
 * the last exchange on a coloured label, the positions of 7E and 0D, and three counters. The
 * buttons toggle tracing or counting in CommunicationTrace, or reset its counters, and
 * ApplyLanguage then relabels them from the trace's state. The trace's changed handler redraws
 * only while the window is visible. Showing the window turns tracing on and places it over the
 * main window within the screen; closing it turns tracing off.
 */
#include "link/windows/frm_com_track.h"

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

// The English outcome is found by matching the Chinese text the line writes. A not-connected
// message carries the unit number ahead of its Chinese tail, so the tail is cut off and the rest
// fills %1: "2" followed by that tail becomes "UPS 2 reports: not connected!".
QString OutcomeText(const QString& outcome, bool chinese) {
  if (chinese) return outcome;
  for (const BiText& pair : kOutcomes)
    if (outcome == pair.Pick(true)) return pair.Pick(false);
  const QString tail = kNotConnected.Pick(true);
  if (outcome.endsWith(tail)) return kNotConnected.Pick(false).arg(outcome.chopped(tail.size()));
  return outcome;
}

// Builds one read-only, unwrapped, monospaced trace pane parented to the window.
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
  // Unchanged text is left alone, so a redraw with nothing new does not pull a pane the user has
  // scrolled back to its last line.
  if (memo->toPlainText() == text) return;
  memo->setPlainText(text);
  // The newest line in view, from its start: "~" and the address come first.
  memo->moveCursor(QTextCursor::End);
  memo->moveCursor(QTextCursor::StartOfLine);
  memo->horizontalScrollBar()->setValue(0);
}

}  // namespace

// Centres a rectangle of the frame size on over, then shifts it back inside room. The size is
// first bounded by room, which keeps each clamp's upper limit at or above its lower one. For
// example, with room 0..1919 wide, a width of 720 and over centred at x 1800, left starts at 1440
// and is clamped to 1919 + 1 - 720 = 1200.
QRect PlaceWithin(const QRect& over, const QSize& frame, const QRect& room) {
  QRect placed(QPoint(0, 0), frame.boundedTo(room.size()));
  placed.moveCenter(over.center());
  placed.moveLeft(std::clamp(placed.left(), room.left(), room.right() + 1 - placed.width()));
  placed.moveTop(std::clamp(placed.top(), room.top(), room.bottom() + 1 - placed.height()));
  return placed;
}

TFrmComTrack::TFrmComTrack(CommunicationTrace& trace, const Settings& settings, QWidget* parent)
    // A title bar without caption buttons; Escape closes the window.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      trace_(trace),
      settings_(settings) {
  setObjectName(QStringLiteral("FrmComTrack"));
  Memo1 = Memo(this, "Memo1");
  Memo2 = Memo(this, "Memo2");
  Memo3 = Memo(this, "Memo3");

  counters_ = new QGroupBox(this);
  auto* grid = new QGridLayout(counters_);
  // Pointers to the member pointers let one loop create Edit1 to Edit3 with their captions in grid
  // rows 0 to 2; the two buttons take row 3.
  QLineEdit** edits[] = {&Edit1, &Edit2, &Edit3};
  for (int i = 0; i < 3; ++i) {
    *edits[i] = new QLineEdit(counters_);
    (*edits[i])->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
    (*edits[i])->setReadOnly(true);
    counterCaptions_[i] = new QLabel(counters_);
    grid->addWidget(counterCaptions_[i], i, 0);
    grid->addWidget(*edits[i], i, 1);
  }
  // BitBtn2 toggles counting and BitBtn3 resets the counters; BitBtn1, created below, toggles
  // tracing.
  BitBtn2 = new QPushButton(counters_);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn3 = new QPushButton(counters_);
  BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
  grid->addWidget(BitBtn2, 3, 0);
  grid->addWidget(BitBtn3, 3, 1);

  stComStatus = new QLabel(this);
  stComStatus->setObjectName(QStringLiteral("stComStatus"));
  // The label fills its own background, so the window colour set in Render shows.
  stComStatus->setAutoFillBackground(true);
  stComStatus->setMinimumWidth(200);
  stps1 = new QLabel(this);
  stps1->setObjectName(QStringLiteral("stps1"));
  stps2 = new QLabel(this);
  stps2->setObjectName(QStringLiteral("stps2"));
  BitBtn1 = new QPushButton(this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));

  statusCaption_ = new QLabel(this);
  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(statusCaption_);
  statusRow->addWidget(stComStatus, 1);
  statusRow->addWidget(new QLabel(QStringLiteral("7E:"), this));
  statusRow->addWidget(stps1);
  statusRow->addWidget(new QLabel(QStringLiteral("0D:"), this));
  statusRow->addWidget(stps2);
  statusRow->addWidget(BitBtn1);

  positionsCaption_ = new QLabel(this);
  auto* lower = new QHBoxLayout;
  auto* positions = new QVBoxLayout;
  positions->addWidget(positionsCaption_);
  positions->addWidget(Memo3);
  lower->addLayout(positions, 1);
  lower->addWidget(counters_);

  auto* layout = new QVBoxLayout(this);
  // The two trace panes and the lower row share the height equally; the status row keeps its
  // natural height.
  layout->addWidget(Memo1, 2);
  layout->addWidget(Memo2, 2);
  layout->addLayout(lower, 2);
  layout->addLayout(statusRow);
  resize(720, 560);
  ApplyLanguage();

  // After each toggle, ApplyLanguage relabels the button with the opposite action, read back from
  // the trace.
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    trace_.SetEnabled(!trace_.Enabled());
    ApplyLanguage();
  });
  connect(BitBtn2, &QPushButton::clicked, this, [this] {
    trace_.SetCounting(!trace_.Counting());
    ApplyLanguage();
  });
  // A reset changes no caption, so the labels are left as they are.
  connect(BitBtn3, &QPushButton::clicked, this, [this] { trace_.ResetCounters(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  // The trace calls this on each change. While the window is hidden nothing is drawn; showEvent
  // draws the current state on the next showing.
  trace_.SetChangedHandler([this] {
    if (isVisible()) Render();
  });
}

void TFrmComTrack::ApplyLanguage() {
  // The language is read on each call, so calling this again after a language change relabels
  // everything.
  const bool zh = settings_.Language;
  setWindowTitle(kTitle.Pick(zh));
  counters_->setTitle(kUnitOne.Pick(zh));
  for (int i = 0; i < 3; ++i) counterCaptions_[i]->setText(kCounterCaptions[i].Pick(zh));
  BitBtn2->setText((trace_.Counting() ? kCountStop : kCountStart).Pick(zh));
  BitBtn3->setText(kReset.Pick(zh));
  BitBtn1->setText((trace_.Enabled() ? kTraceStop : kTraceStart).Pick(zh));
  statusCaption_->setText(kLineStatus.Pick(zh));
  positionsCaption_->setText(kPositions.Pick(zh));
  if (isVisible()) Render();
}

void TFrmComTrack::Render() {
  SetLines(Memo1, trace_.Memo1());
  SetLines(Memo2, trace_.Memo2());
  SetLines(Memo3, trace_.Memo3());
  stComStatus->setText(OutcomeText(trace_.Status(), settings_.Language));
  QPalette p = stComStatus->palette();
  // The label is white while there is no outcome yet or the last one was good, and red otherwise.
  p.setColor(QPalette::Window, trace_.Status().isEmpty() || trace_.StatusIsOk()
                                   ? QColor(Qt::white)
                                   : QColor(0xFF, 0x50, 0x50));
  stComStatus->setPalette(p);
  stps1->setText(QString::number(trace_.Position7E()));
  stps2->setText(QString::number(trace_.Position0D()));
  // The store holds the counters; the edits are empty right after a reset.
  const int values[] = {trace_.SentCountValue(), trace_.ReceivedCountValue(),
                        trace_.ValidCountValue()};
  QLineEdit* edits[] = {Edit1, Edit2, Edit3};
  for (int i = 0; i < 3; ++i)
    edits[i]->setText(trace_.CounterShown(i) ? QString::number(values[i]) : QString());
}

void TFrmComTrack::showEvent(QShowEvent* event) {
  // Restoring a minimised window is no new showing: a stopped trace stays stopped.
  if (!event->spontaneous()) {
    trace_.SetEnabled(true);
    // Over the main window, and never reaching beyond the screen it opens on.
    const QScreen* shownOn = parentWidget() ? parentWidget()->screen() : screen();
    if (!shownOn) shownOn = QGuiApplication::primaryScreen();
    if (shownOn) {
      // The frame is the difference between the outer and inner size. It can be zero before the
      // window manager has decorated the window, so the style's title bar height is used instead.
      QSize frame = frameGeometry().size() - size();
      if (frame.height() <= 0) frame.setHeight(style()->pixelMetric(QStyle::PM_TitleBarHeight));
      const QRect over =
          parentWidget() ? parentWidget()->window()->frameGeometry() : shownOn->availableGeometry();
      // Placing and bounding work on the outer size. The resize then takes the frame back out,
      // since it sets the inner size, while move sets the position of the outer frame.
      const QRect placed = PlaceWithin(over, size() + frame, shownOn->availableGeometry());
      resize(placed.size() - frame);
      move(placed.topLeft());
    }
  }
  // Labels and contents are refreshed on every showing, including the restore of a minimised
  // window.
  ApplyLanguage();
  Render();
  QWidget::showEvent(event);
}

void TFrmComTrack::closeEvent(QCloseEvent* event) {
  // Every close, the Escape shortcut included, stops tracing; showing the window again restarts
  // it.
  trace_.SetEnabled(false);
  QWidget::closeEvent(event);
}

}  // namespace tesmo
