/*
 * A progress dialog for a device scan that the user cannot close: it has no caption buttons,
 * Escape is swallowed, and closeEvent refuses every close that CloseScan did not ask for. Each
 * showing resets the title, bar and label. SetProgress moves them, and CloseScan closes the window
 * and then runs the stored close handler.
 */
#include "link/windows/frm_seek_ups.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "state/bi_text.h"

namespace tesmo {

TFrmSeekUps::TFrmSeekUps(const Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("FrmSeekUps"));
  // No caption buttons: the scan ends it, not the user.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  StdLabel1 = new QLabel(this);
  StdLabel1->setObjectName(QStringLiteral("StdLabel1"));
  StdLabel1->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ProgressBar1);
  layout->addWidget(StdLabel1);
  setMinimumWidth(260);
}

// The bar runs from 0 to 4 and restarts empty, with a blank label, each time the window is shown.
void TFrmSeekUps::showEvent(QShowEvent* event) {
  setWindowTitle(BiText{"设备查询", "UPS Search"}.Pick(settings_.Language));
  ProgressBar1->setMaximum(4);
  ProgressBar1->setValue(0);
  StdLabel1->clear();
  QDialog::showEvent(event);
}

void TFrmSeekUps::SetProgress(int found, int probed) {
  ProgressBar1->setValue(probed);
  StdLabel1->setText(QStringLiteral("%1 / %2").arg(found).arg(probed));
}

void TFrmSeekUps::CloseScan() {
  // The flag is up only for this close() call, which delivers closeEvent synchronously; once it is
  // lowered again, closes from the window manager are refused.
  closingByScan_ = true;
  close();
  closingByScan_ = false;
}

void TFrmSeekUps::closeEvent(QCloseEvent* event) {
  if (!closingByScan_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
  if (onClose_) onClose_();
}

void TFrmSeekUps::keyPressEvent(QKeyEvent* event) {
  // Skipping QDialog's own handling matters because its Escape calls reject(), which hides the
  // window without passing the check in closeEvent.
  if (event->key() == Qt::Key_Escape) return;  // Esc would close a dialog
  QDialog::keyPressEvent(event);
}

}  // namespace tesmo
