#pragma once
// The module clock dialog: reads the clock of the monitoring module on demand and sets it
// from the date and time pickers, which open on the PC's date and time.

#include <QDialog>

#include "config/settings.h"
#include "protocol/command_set.h"
#include "state/clock.h"
#include "state/ups_state_store.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace tesmo {

class ModuleClockDialog : public QDialog {
  Q_OBJECT
 public:
  ModuleClockDialog(UpsStateStore& store, RequestAsker& asker, const Settings& settings,
                    const Clock& clock, QWidget* parent = nullptr);

  // The module clock from the store, while the dialog is open.
  void ShowModuleClock();
  // The UPS refused the set (true) or query (false) and the request was dropped.
  void ShowClockRefused(bool settingClock);
  bool IsOpen() const { return open_; }

  QLabel* dateLabel = nullptr;
  QDateEdit* dateEdit = nullptr;
  QLabel* timeLabel = nullptr;
  QTimeEdit* timeEdit = nullptr;
  QPushButton* saveButton = nullptr;
  QPushButton* queryButton = nullptr;
  QLineEdit* moduleClockText = nullptr;
  // Says that the UPS refused the last request; empty otherwise.
  QLabel* refusedLabel = nullptr;

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  UpsStateStore& store_;
  RequestAsker& asker_;
  const Settings& settings_;
  bool open_ = false;
};

}  // namespace tesmo
