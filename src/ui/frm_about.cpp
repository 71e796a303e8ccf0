/*
 * An About dialog with a bold title label and a version label in a framed panel. Both texts are
 * set each time the dialog is shown, in the language the settings hold at that moment, so a
 * language change made after construction appears.
 */
#include "ui/frm_about.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "state/bi_text.h"

namespace tesmo {

// The version comes from the TESMO_VERSION build definition. Without it the label reads just
// "Version ".
QString ProgramVersion() {
#ifdef TESMO_VERSION
  return QStringLiteral(TESMO_VERSION);
#else
  return {};
#endif
}

// settings_ is held by reference, so the Settings must outlive the dialog.
TFrmAbout::TFrmAbout(const Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("FrmAbout"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::StyledPanel);
  bsSkinStdLabel2 = new QLabel(frame);
  bsSkinStdLabel2->setObjectName(QStringLiteral("bsSkinStdLabel2"));
  bsSkinStdLabel4 = new QLabel(frame);
  bsSkinStdLabel4->setObjectName(QStringLiteral("bsSkinStdLabel4"));
  QFont big = bsSkinStdLabel2->font();
  big.setBold(true);
  // The title is the label's own font, bold and 1.4 times its size.
  big.setPointSizeF(big.pointSizeF() * 1.4);
  bsSkinStdLabel2->setFont(big);
  for (QLabel* l : {bsSkinStdLabel2, bsSkinStdLabel4}) l->setAlignment(Qt::AlignCenter);
  auto* inner = new QVBoxLayout(frame);
  inner->addStretch();
  inner->addWidget(bsSkinStdLabel2);
  inner->addSpacing(12);
  inner->addWidget(bsSkinStdLabel4);
  inner->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  setMinimumSize(339, 147);
}

void TFrmAbout::showEvent(QShowEvent* event) {
  const bool zh = settings_.Language;
  setWindowTitle(BiText{"关于", "About"}.Pick(zh));
  bsSkinStdLabel2->setText(BiText{"UPS PC 监控软件", "UPS PC Monitor Software"}.Pick(zh));
  bsSkinStdLabel4->setText(QStringLiteral("Version ") + ProgramVersion());
  QDialog::showEvent(event);
}

}  // namespace tesmo
