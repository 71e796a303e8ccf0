#pragma once
// The log list of the log window as a table model over EventLogList: five columns, texts
// made when a cell is painted, so a list of millions of rows costs 12 bytes a row. A list
// can be rebuilt at once or grown a part at a time while it is shown.

#include <QAbstractTableModel>
#include <QStringList>

#include "events/event_log.h"

namespace tesmo {

class EventLogModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit EventLogModel(QObject* parent = nullptr);

  const EventLogList& List() const { return list_; }
  bool Chinese() const { return chinese_; }
  // Rebuilds the rows: fill(list) runs between the model's reset signals. chinese is the
  // language of the event texts for as long as the list stands.
  template <typename Fill>
  void Rebuild(bool chinese, Fill fill) {
    beginResetModel();
    chinese_ = chinese;
    fill(list_);
    shownRows_ = list_.GridRowCount() - 1;
    endResetModel();
  }
  // Adds rows at the end: fill(list) may only add rows; the views learn of the new grid
  // rows and of the empty rows that were filled.
  template <typename Fill>
  void Grow(Fill fill) {
    const int filledBefore = list_.Count();
    fill(list_);
    AnnounceGrowth(filledBefore);
  }
  // Empties every row (the row count stays).
  void ClearRows();
  void SetHeaders(const QStringList& headers);
  // Text of a cell as the list shows it; empty for empty rows.
  QString CellText(int row, int column) const { return list_.CellText(row, column, chinese_); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  void AnnounceGrowth(int filledBefore);

  EventLogList list_;
  // Rows the views know of: the grid rows below the header.
  int shownRows_ = EventLogList::kInitialGridRows - 1;
  bool chinese_ = false;
  QStringList headers_;
};

}  // namespace tesmo
