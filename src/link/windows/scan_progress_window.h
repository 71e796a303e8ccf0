#pragma once
// The scan progress window: it cannot be closed by the user; the scan closes it.

#include <functional>

#include <QDialog>

#include "config/settings.h"

class QLabel;
class QProgressBar;

namespace tesmo {

class ScanProgressWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ScanProgressWindow(const Settings& settings, QWidget* parent = nullptr);

  // "found / probed", the bar at the probed address.
  void SetProgress(int found, int probed);
  // Closes the window; the close handler (EndScan) runs once per showing.
  void CloseScan();
  void SetCloseHandler(std::function<void()> handler) { onClose_ = std::move(handler); }

  QProgressBar* progressBar = nullptr;
  QLabel* progressLabel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  const Settings& settings_;
  std::function<void()> onClose_;
  bool closingByScan_ = false;
};

}  // namespace tesmo
