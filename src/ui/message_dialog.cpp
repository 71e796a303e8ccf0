/*
 * A modal OK box for messages. The constructor builds a bold, word-wrapped, selectable label above
 * a centred OK button. ShowMessage sets the text, sizes the box with FitBoxToText and blocks in
 * exec until the box is closed. showEvent sets the window title in the current language each time
 * the box appears.
 */
#include "ui/message_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "state/bi_text.h"
#include "ui/question_dialog.h"

namespace tesmo {

namespace {
// Passed to FitBoxToText as its third argument whenever a message is shown.
constexpr int kNarrowestText = 175;
}  // namespace

MessageDialog::MessageDialog(const Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("MessageDialog"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);

  MessageLabel = new QLabel(this);
  MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
  MessageLabel->setAlignment(Qt::AlignCenter);
  MessageLabel->setWordWrap(true);
  QFont bold = MessageLabel->font();
  bold.setBold(true);
  // The message is drawn bold at one and a quarter times the label's normal point size.
  bold.setPointSizeF(bold.pointSizeF() * 1.25);
  MessageLabel->setFont(bold);
  MessageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  AcceptButton = new QPushButton(QStringLiteral("OK"), this);
  AcceptButton->setObjectName(QStringLiteral("AcceptButton"));
  AcceptButton->setDefault(true);
  AcceptButton->setMinimumWidth(76);
  // Being the default button, it also answers Enter; either way accept ends the exec call in
  // ShowMessage.
  connect(AcceptButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(AcceptButton);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  // Stretch factor 1 gives any extra height to the label rather than to the button row.
  layout->addWidget(MessageLabel, 1);
  layout->addLayout(buttons);
  setMinimumSize(195, 78);
}

void MessageDialog::showEvent(QShowEvent* event) {
  // The title is picked on every show rather than once in the constructor, so a language change
  // made after construction reaches the next box; settings_ is a reference to the live settings.
  setWindowTitle(BiText{"提示", "Information"}.Pick(settings_.Language));
  QDialog::showEvent(event);
}

void MessageDialog::ShowMessage(const QString& text) {
  MessageLabel->setText(text);
  // Fitting runs before exec, so the box opens sized to the new text rather than to the previous
  // message.
  FitBoxToText(*this, *MessageLabel, kNarrowestText);
  exec();
}

}  // namespace tesmo
