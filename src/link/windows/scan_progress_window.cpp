/*
 * Shows how far a device scan has come, in a dialog that only the scan itself can close. The title
 * follows the language setting, and each showing starts the bar at zero with an empty label. The
 * user cannot close it: there are no caption buttons, Escape is ignored, and closeEvent rejects
 * every close that CloseScan did not start. After an accepted close the registered handler runs.
 */
#include "link/windows/scan_progress_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "state/bi_text.h"

namespace tesmo {

ScanProgressWindow::ScanProgressWindow(const Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("ScanProgressWindow"));
  // No caption buttons: the scan ends it, not the user.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  progressBar = new QProgressBar(this);
  progressBar->setObjectName(QStringLiteral("progressBar"));
  progressLabel = new QLabel(this);
  progressLabel->setObjectName(QStringLiteral("progressLabel"));
  progressLabel->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(progressBar);
  layout->addWidget(progressLabel);
  setMinimumWidth(260);
}

void ScanProgressWindow::showEvent(QShowEvent* event) {
  setWindowTitle(BiText{"设备查询", "UPS Search"}.Pick(settings_.Language));
  progressBar->setMaximum(4);
  progressBar->setValue(0);
  progressLabel->clear();
  QDialog::showEvent(event);
}

// The label reads found over probed, for example "1 / 3", while the bar sits at the probed count.
void ScanProgressWindow::SetProgress(int found, int probed) {
  progressBar->setValue(probed);
  progressLabel->setText(QStringLiteral("%1 / %2").arg(found).arg(probed));
}

void ScanProgressWindow::CloseScan() {
  closingByScan_ = true;
  // close() runs closeEvent before it returns, so the raised flag covers exactly this close and no
  // later one.
  close();
  closingByScan_ = false;
}

// Only a close started by CloseScan reaches the base handler and the close handler; any other
// close is dropped here and the window stays up.
void ScanProgressWindow::closeEvent(QCloseEvent* event) {
  if (!closingByScan_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
  if (onClose_) onClose_();
}

void ScanProgressWindow::keyPressEvent(QKeyEvent* event) {
  // Returning without calling the base class keeps QDialog's Escape handling, a reject() that
  // hides the window, from bypassing the closeEvent guard.
  if (event->key() == Qt::Key_Escape) return;  // Esc would close a dialog
  QDialog::keyPressEvent(event);
}

}  // namespace tesmo
