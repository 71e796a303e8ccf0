#pragma once
// The log window: the events of Record.dat as a list (all, or those of one day), the
// measurements stored with a selected event, export of the list as text, and clearing of
// the whole log. Created anew for every showing; never changes Record.dat except by
// clearing it. A long log is listed a part at a time from the event loop, with a progress
// bar, so the program stays responsive; its rows go back to the system when the window
// closes.

#include <QDialog>

#include "config/settings.h"
#include "events/event_log.h"
#include "events/record_file.h"
#include "state/clock.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;
class QTimer;
class QWidget;

namespace tesmo {

class EventLogModel;
class MessageBoxes;

class LogWindow final : public QDialog {
  Q_OBJECT

 public:
  // Records listed in one turn of the event loop at most; a longer log goes on in the
  // next turns.
  static constexpr int kRecordsPerTurn = 16384;
  // Time for one turn, checked every kRecordsPerStep records.
  static constexpr int kMillisecondsPerTurn = 25;
  static constexpr int kRecordsPerStep = 1024;
  // The same for the rows of an export.
  static constexpr int kExportRowsPerTurn = 16384;
  static constexpr int kExportRowsPerStep = 4096;

  // Starts listing every record of the file (ListWholeLog); a log of up to kRecordsPerTurn
  // records is listed before the constructor returns. clock gives today's date.
  LogWindow(const Settings& settings, const Clock& clock, MessageBoxes& boxes,
            QWidget* parent = nullptr);
  ~LogWindow() override;

  // Event handlers.
  void ListWholeLog();
  void PrepareToShow();
  void DayChosen();
  // row: data row of the list, 0 = the first event (the grid's row 1).
  void RecordClicked(int row);
  void ChooseExportFile();
  void ExportClicked();
  void ClearClicked();

  // Operations of the window.
  void ShowRecordDetails(int row);
  void ApplyDetailLayout(int machineType);
  void ApplyLogTexts();

  const EventLogModel& LogModel() const { return *model_; }
  // Whether a listing or an export is still going on.
  bool Listing() const { return listing_; }
  bool Exporting() const { return exporting_; }
  // Details grid as the design numbers it: row 0 header, rows 1..30.
  QString DetailText(int row, int column) const;
  bool DetailRowHidden(int row) const;

  // Controls, named as in the design.
  QWidget* controlPanel = nullptr;
  QLabel* searchLabel = nullptr;
  QDateEdit* dayEdit = nullptr;
  QPushButton* exportFileButton = nullptr;
  QLineEdit* exportFileEdit = nullptr;
  QPushButton* exportButton = nullptr;
  QPushButton* clearButton = nullptr;
  QWidget* detailPanel = nullptr;
  QTableWidget* detailGrid = nullptr;
  QTableView* recordList = nullptr;
  // How much of a long log has been listed; shown only while listing goes on.
  QProgressBar* listingProgress = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ListRecords(bool byDay);
  void NextTurn();
  void ListNextRecords();
  void EndListing();
  void ExportNextRows();
  // Controls that would change the list or start an export are off while one runs.
  void EnableExportControls(bool enabled);
  void ShowProgress(std::int64_t done, std::int64_t total);
  void SetDetail(int row, int column, const QString& text);
  void SetDetailRowHidden(int row, bool hidden);
  void ShowEmptyLog();

  const Settings& settings_;
  const Clock& clock_;
  MessageBoxes& boxes_;
  RecordFile recordFile_;
  EventLogModel* model_ = nullptr;
  EventLogLoader loader_;
  EventLogExport export_;
  QTimer* nextTurn_ = nullptr;
  bool listing_ = false;
  bool exporting_ = false;
};

}  // namespace tesmo
