/*
 * A modal information box with a single OK button. ShowMessage puts the text into a bold,
 * word-wrapped label that can be selected with the mouse, sizes the box to it through FitBoxToText
 * and blocks in exec until OK or the close button ends it. The title is set on each show from the
 * language in the settings, so a language change made between messages shows on the next one.
 */
#include "ui/frm_show_msg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "state/bi_text.h"
#include "ui/frm_msg.h"

namespace tesmo {

namespace {
// The narrowest label width, in pixels, handed to FitBoxToText: a short message still gets a label
// this wide, and a long one may widen it to about 45 average characters before it wraps.
constexpr int kNarrowestText = 175;
}  // namespace

TFrmShowMsg::TFrmShowMsg(const Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("FrmShowMsg"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);

  StdLabel2 = new QLabel(this);
  StdLabel2->setObjectName(QStringLiteral("StdLabel2"));
  StdLabel2->setAlignment(Qt::AlignCenter);
  StdLabel2->setWordWrap(true);
  QFont bold = StdLabel2->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.25);
  StdLabel2->setFont(bold);
  StdLabel2->setTextInteractionFlags(Qt::TextSelectableByMouse);

  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setDefault(true);
  Button1->setMinimumWidth(76);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(StdLabel2, 1);
  layout->addLayout(buttons);
  setMinimumSize(195, 78);
}

void TFrmShowMsg::showEvent(QShowEvent* event) {
  setWindowTitle(BiText{"提示", "Information"}.Pick(settings_.Language));
  QDialog::showEvent(event);
}

void TFrmShowMsg::ShowMessage(const QString& text) {
  StdLabel2->setText(text);
  FitBoxToText(*this, *StdLabel2, kNarrowestText);
  exec();
}

}  // namespace tesmo
