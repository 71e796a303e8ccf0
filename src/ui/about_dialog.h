#pragma once
// The About box: program name and version.

#include <QDialog>

#include "config/settings.h"

class QLabel;

namespace tesmo {

// The version the build carries (2.3.0.0).
QString ProgramVersion();

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(const Settings& settings, QWidget* parent = nullptr);

  QLabel* ProgramName = nullptr;  // program name
  QLabel* VersionLine = nullptr;  // version line

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  const Settings& settings_;
};

}  // namespace tesmo
