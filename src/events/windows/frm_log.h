#pragma once
// The log window: the events of Record.dat as a list (all, or those of one day), the
// measurements stored with a selected event, export of the list as text, and clearing of
// the whole log. Created anew for every showing; never changes Record.dat except by
// clearing it.

#include <QDialog>

#include "config/settings.h"
#include "events/record_file.h"
#include "state/clock.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QWidget;

namespace tesmo {

class EventLogModel;
class MessageBoxes;

class TFrmLog final : public QDialog {
  Q_OBJECT

 public:
  // Lists every record of the file at once (FormCreate). clock gives today's date.
  TFrmLog(const Settings& settings, const Clock& clock, MessageBoxes& boxes,
          QWidget* parent = nullptr);
  ~TFrmLog() override;

  // Event handlers.
  void FormCreate();
  void FormShow();
  void DateTimePicker1Change();
  // row: data row of the list, 0 = the first event (the grid's row 1).
  void AdvStringGrid1ClickCell(int row);
  void SpeedButton1Click();
  void Button2Click();
  void Button1Click();

  // Operations of the window.
  void ShowRecordDetails(int row);
  void ApplyDetailLayout(int machineType);
  void ApplyLogTexts();

  const EventLogModel& LogModel() const { return *model_; }
  // Details grid as the design numbers it: row 0 header, rows 1..30.
  QString DetailText(int row, int column) const;
  bool DetailRowHidden(int row) const;

  // Controls, named as in the design.
  QWidget* bsSkinPanel1 = nullptr;
  QLabel* bsSkinLabel1 = nullptr;
  QDateEdit* DateTimePicker1 = nullptr;
  QPushButton* SpeedButton1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button1 = nullptr;
  QWidget* bsSkinPanel2 = nullptr;
  QTableWidget* AdvStringGrid2 = nullptr;
  QTableView* AdvStringGrid1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ListRecords(bool byDay);
  void SetDetail(int row, int column, const QString& text);
  void SetDetailRowHidden(int row, bool hidden);
  void ShowEmptyLog();

  const Settings& settings_;
  const Clock& clock_;
  MessageBoxes& boxes_;
  RecordFile recordFile_;
  EventLogModel* model_ = nullptr;
};

}  // namespace tesmo
