/*
 * Builds the About box once in the constructor and fills in its texts each time it is shown, so
 * the language setting in force at that moment applies on every opening.
 */
#include "ui/about_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "state/bi_text.h"

namespace tesmo {

// Returns the build's TESMO_VERSION macro as text, or an empty string when the build defines none;
// the version line then shows only the word Version.
QString ProgramVersion() {
#ifdef TESMO_VERSION
  return QStringLiteral(TESMO_VERSION);
#else
  return {};
#endif
}

AboutDialog::AboutDialog(const Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("AboutDialog"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::StyledPanel);
  ProgramName = new QLabel(frame);
  ProgramName->setObjectName(QStringLiteral("ProgramName"));
  VersionLine = new QLabel(frame);
  VersionLine->setObjectName(QStringLiteral("VersionLine"));
  QFont big = ProgramName->font();
  big.setBold(true);
  // The program name is drawn bold at 1.4 times the label's default point size.
  big.setPointSizeF(big.pointSizeF() * 1.4);
  ProgramName->setFont(big);
  for (QLabel* l : {ProgramName, VersionLine}) l->setAlignment(Qt::AlignCenter);
  auto* inner = new QVBoxLayout(frame);
  inner->addStretch();
  inner->addWidget(ProgramName);
  inner->addSpacing(12);
  inner->addWidget(VersionLine);
  inner->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  setMinimumSize(339, 147);
}

void AboutDialog::showEvent(QShowEvent* event) {
  // The language is read at every show through the stored Settings reference, so the texts follow
  // the current setting.
  const bool zh = settings_.Language;
  setWindowTitle(BiText{"关于", "About"}.Pick(zh));
  ProgramName->setText(BiText{"UPS PC 监控软件", "UPS PC Monitor Software"}.Pick(zh));
  VersionLine->setText(QStringLiteral("Version ") + ProgramVersion());
  QDialog::showEvent(event);
}

}  // namespace tesmo
