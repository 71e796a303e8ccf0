/*
 * Shows a modal information box with one bold, wrapped message and an OK button, centred on
 * screen. ShowMessage fills the label, resizes the box to fit and blocks in exec until the box is
 * closed. Each show sets the caption in the current language and centres the frame on the primary
 * screen.
 */
#include "admin/windows/msg_control.h"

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

TMsgControl::TMsgControl(const Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("MsgControl"));
  // A caption without buttons: the box closes only through OK (or Escape).
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);

  StdLabel2 = new QLabel(this);
  StdLabel2->setObjectName(QStringLiteral("StdLabel2"));
  StdLabel2->setAlignment(Qt::AlignCenter);
  StdLabel2->setWordWrap(true);
  QFont bold = StdLabel2->font();
  bold.setBold(true);
  StdLabel2->setFont(bold);
  StdLabel2->setMinimumWidth(260);

  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(StdLabel2, 1);
  layout->addWidget(Button1, 0, Qt::AlignHCenter);
}

void TMsgControl::ShowMessage(const QString& text) {
  StdLabel2->setText(text);
  // Resizing before exec lets a short message shrink a box that a longer earlier message had
  // widened, down to the label's 260-pixel minimum.
  adjustSize();
  exec();
}

void TMsgControl::showEvent(QShowEvent* event) {
  setWindowTitle(kCaption.Pick(settings_.Language));
  // Centring happens before the base showEvent. With no primary screen, the box stays where the
  // window system puts it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}

}  // namespace tesmo
