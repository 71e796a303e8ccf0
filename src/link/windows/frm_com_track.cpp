#include "link/windows/frm_com_track.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include "link/communication_trace.h"

namespace tesmo {

namespace {
QString Zh(const char* utf8) { return QString::fromUtf8(utf8); }

QPlainTextEdit* Memo(QWidget* parent, const char* name) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(QString::fromLatin1(name));
  memo->setReadOnly(true);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setFont(QFont(QStringLiteral("Monospace")));
  return memo;
}

void SetLines(QPlainTextEdit* memo, const QStringList& lines) {
  const QString text = lines.join(QLatin1Char('\n'));
  if (memo->toPlainText() == text) return;
  memo->setPlainText(text);
  // The newest line in view, from its start: "~" and the address come first.
  memo->moveCursor(QTextCursor::End);
  memo->moveCursor(QTextCursor::StartOfLine);
  memo->horizontalScrollBar()->setValue(0);
}
}  // namespace

TFrmComTrack::TFrmComTrack(CommunicationTrace& trace, QWidget* parent)
    // A title bar without caption buttons; Escape closes the window.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      trace_(trace) {
  setObjectName(QStringLiteral("FrmComTrack"));
  setWindowTitle(Zh("通讯跟踪"));
  Memo1 = Memo(this, "Memo1");
  Memo2 = Memo(this, "Memo2");
  Memo3 = Memo(this, "Memo3");

  auto* counters = new QGroupBox(Zh("1号机"), this);
  auto* grid = new QGridLayout(counters);
  const char* captions[] = {"发送次数：", "收到次数：", "有效次数："};
  QLineEdit** edits[] = {&Edit1, &Edit2, &Edit3};
  for (int i = 0; i < 3; ++i) {
    *edits[i] = new QLineEdit(counters);
    (*edits[i])->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
    (*edits[i])->setReadOnly(true);
    grid->addWidget(new QLabel(Zh(captions[i]), counters), i, 0);
    grid->addWidget(*edits[i], i, 1);
  }
  BitBtn2 = new QPushButton(Zh("开始"), counters);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn3 = new QPushButton(Zh("清零"), counters);
  BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
  grid->addWidget(BitBtn2, 3, 0);
  grid->addWidget(BitBtn3, 3, 1);

  stComStatus = new QLabel(this);
  stComStatus->setObjectName(QStringLiteral("stComStatus"));
  stComStatus->setAutoFillBackground(true);
  stComStatus->setMinimumWidth(200);
  stps1 = new QLabel(this);
  stps1->setObjectName(QStringLiteral("stps1"));
  stps2 = new QLabel(this);
  stps2->setObjectName(QStringLiteral("stps2"));
  BitBtn1 = new QPushButton(Zh("停止跟踪"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));

  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(new QLabel(Zh("通讯情况:"), this));
  statusRow->addWidget(stComStatus, 1);
  statusRow->addWidget(new QLabel(QStringLiteral("7E:"), this));
  statusRow->addWidget(stps1);
  statusRow->addWidget(new QLabel(QStringLiteral("0D:"), this));
  statusRow->addWidget(stps2);
  statusRow->addWidget(BitBtn1);

  auto* lower = new QHBoxLayout;
  auto* positions = new QVBoxLayout;
  positions->addWidget(new QLabel(Zh("80H："), this));
  positions->addWidget(Memo3);
  lower->addLayout(positions, 1);
  lower->addWidget(counters);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1, 2);
  layout->addWidget(Memo2, 2);
  layout->addLayout(lower, 2);
  layout->addLayout(statusRow);
  resize(720, 560);

  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    const bool on = BitBtn1->text() != Zh("停止跟踪");
    trace_.SetEnabled(on);
    BitBtn1->setText(on ? Zh("停止跟踪") : Zh("开始跟踪"));
  });
  connect(BitBtn2, &QPushButton::clicked, this, [this] {
    const bool on = BitBtn2->text() == Zh("开始");
    trace_.SetCounting(on);
    BitBtn2->setText(on ? Zh("停止") : Zh("开始"));
  });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { trace_.ResetCounters(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  trace_.SetChangedHandler([this] {
    if (isVisible()) Render();
  });
}

void TFrmComTrack::Render() {
  SetLines(Memo1, trace_.Memo1());
  SetLines(Memo2, trace_.Memo2());
  SetLines(Memo3, trace_.Memo3());
  stComStatus->setText(trace_.Status());
  QPalette p = stComStatus->palette();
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
    BitBtn1->setText(Zh("停止跟踪"));
  }
  Render();
  QWidget::showEvent(event);
}

void TFrmComTrack::closeEvent(QCloseEvent* event) {
  trace_.SetEnabled(false);
  QWidget::closeEvent(event);
}

}  // namespace tesmo
