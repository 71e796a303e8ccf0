/*
 * Builds a modal box with one bold, word-wrapped message and an OK button that accepts it.
 * ShowMessage sets the text, resizes the box and runs exec, so the caller waits until the box
 * closes. Each showing takes its caption language from the settings and centres the frame on the
 * primary screen.
 */
#include "admin/windows/control_message_box.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "state/bi_text.h"

namespace tesmo {

namespace {
constexpr BiText kCaption = {"提示", "Information"};
}

ControlMessageBox::ControlMessageBox(const Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("ControlMessageBox"));
  // A caption without buttons: the box closes only through OK (or Escape).
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);

  messageLabel = new QLabel(this);
  messageLabel->setObjectName(QStringLiteral("messageLabel"));
  messageLabel->setAlignment(Qt::AlignCenter);
  messageLabel->setWordWrap(true);
  QFont bold = messageLabel->font();
  bold.setBold(true);
  messageLabel->setFont(bold);
  messageLabel->setMinimumWidth(260);

  okButton = new QPushButton(QStringLiteral("OK"), this);
  okButton->setObjectName(QStringLiteral("okButton"));
  okButton->setDefault(true);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(messageLabel, 1);
  layout->addWidget(okButton, 0, Qt::AlignHCenter);
}

void ControlMessageBox::ShowMessage(const QString& text) {
  messageLabel->setText(text);
  // The box is resized to the new text before exec, so showEvent centres the size that will
  // actually be shown, not the size left over from the last message.
  adjustSize();
  exec();
}

void ControlMessageBox::showEvent(QShowEvent* event) {
  setWindowTitle(kCaption.Pick(settings_.Language));
  // With no primary screen the box keeps the position Qt gives it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}

}  // namespace tesmo
