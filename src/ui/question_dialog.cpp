#include "ui/question_dialog.h"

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

QuestionDialog::QuestionDialog(const Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("QuestionDialog"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);

  WarningIcon = new QLabel(this);
  WarningIcon->setObjectName(QStringLiteral("WarningIcon"));
  WarningIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  WarningIcon->setAlignment(Qt::AlignTop);

  MessageLabel = new QLabel(this);
  MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
  MessageLabel->setAlignment(Qt::AlignCenter);
  MessageLabel->setWordWrap(true);
  QFont bold = MessageLabel->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.25);
  MessageLabel->setFont(bold);

  // No is created first: it leads the tab chain (setTabOrder alone does not reorder two
  // neighbours at the end of the chain).
  RejectButton = new QPushButton(this);
  RejectButton->setObjectName(QStringLiteral("RejectButton"));
  AcceptButton = new QPushButton(this);
  AcceptButton->setObjectName(QStringLiteral("AcceptButton"));
  // An auto-default button becomes the default while it has the focus, so Return answers
  // with the focused button (Tab moves between them), never with a fixed one.
  for (QPushButton* b : {AcceptButton, RejectButton}) {
    b->setMinimumWidth(75);
    b->setAutoDefault(true);
  }
  connect(AcceptButton, &QPushButton::clicked, this, [this] {
    MsgAnswerYes = true;
    accept();
  });
  connect(RejectButton, &QPushButton::clicked, this, [this] {
    MsgAnswerYes = false;
    reject();
  });

  auto* top = new QHBoxLayout;
  top->addWidget(WarningIcon);
  top->addWidget(MessageLabel, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(AcceptButton);
  buttons->addStretch();
  buttons->addWidget(RejectButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);
  setMinimumSize(222, 82);
  setTabOrder(RejectButton, AcceptButton);
}

void QuestionDialog::showEvent(QShowEvent* event) {
  const bool zh = settings_.Language;
  MsgAnswerYes = false;
  setTabOrder(RejectButton, AcceptButton);
  setWindowTitle(BiText{"警告", "Warning"}.Pick(zh));
  AcceptButton->setText(BiText{"是", "Yes"}.Pick(zh));
  RejectButton->setText(BiText{"否", "No"}.Pick(zh));
  RejectButton->setFocus();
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

bool QuestionDialog::Ask(const QString& question) {
  MessageLabel->setText(question);
  FitBoxToText(*this, *MessageLabel, kNarrowestText);
  exec();
  return MsgAnswerYes;
}

}  // namespace tesmo
