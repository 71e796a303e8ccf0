#include "ui/frm_msg.h"

#include <algorithm>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "state/bi_text.h"

namespace tesmo {

namespace {
constexpr int kNarrowestText = 178;
}  // namespace

TFrmMsg::TFrmMsg(const Settings& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("FrmMsg"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);

  bsSkinLinkImage1 = new QLabel(this);
  bsSkinLinkImage1->setObjectName(QStringLiteral("bsSkinLinkImage1"));
  bsSkinLinkImage1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  bsSkinLinkImage1->setAlignment(Qt::AlignTop);

  StdLabel2 = new QLabel(this);
  StdLabel2->setObjectName(QStringLiteral("StdLabel2"));
  StdLabel2->setAlignment(Qt::AlignCenter);
  StdLabel2->setWordWrap(true);
  QFont bold = StdLabel2->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.25);
  StdLabel2->setFont(bold);

  // No is created first: it leads the tab chain (setTabOrder alone does not reorder two
  // neighbours at the end of the chain).
  Button2 = new QPushButton(this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button1 = new QPushButton(this);
  Button1->setObjectName(QStringLiteral("Button1"));
  // An auto-default button becomes the default while it has the focus, so Return answers
  // with the focused button (Tab moves between them), never with a fixed one.
  for (QPushButton* b : {Button1, Button2}) {
    b->setMinimumWidth(75);
    b->setAutoDefault(true);
  }
  connect(Button1, &QPushButton::clicked, this, [this] {
    MsgAnswerYes = true;
    accept();
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    MsgAnswerYes = false;
    reject();
  });

  auto* top = new QHBoxLayout;
  top->addWidget(bsSkinLinkImage1);
  top->addWidget(StdLabel2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addStretch();
  buttons->addWidget(Button2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);
  setMinimumSize(222, 82);
  setTabOrder(Button2, Button1);
}

void TFrmMsg::showEvent(QShowEvent* event) {
  const bool zh = settings_.Language;
  MsgAnswerYes = false;
  setTabOrder(Button2, Button1);
  setWindowTitle(BiText{"警告", "Warning"}.Pick(zh));
  Button1->setText(BiText{"是", "Yes"}.Pick(zh));
  Button2->setText(BiText{"否", "No"}.Pick(zh));
  Button2->setFocus();
  QDialog::showEvent(event);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void FitBoxToText(QDialog& box, QLabel& text, int narrowest) {
  // A long text reads better a few lines deep in a wider box than down a narrow column.
  const QFontMetrics metrics(text.font());
  text.setMinimumWidth(std::clamp(metrics.horizontalAdvance(text.text()), narrowest,
                                  std::max(narrowest, metrics.averageCharWidth() * 45)));
  // The layout keeps the sizes it worked out for the previous text until it is redone;
  // sizing the box before that would keep the previous box's size and cut a longer text.
  box.layout()->invalidate();
  box.layout()->activate();
  box.adjustSize();
}

bool TFrmMsg::Ask(const QString& question) {
  StdLabel2->setText(question);
  FitBoxToText(*this, *StdLabel2, kNarrowestText);
  exec();
  return MsgAnswerYes;
}

}  // namespace tesmo
