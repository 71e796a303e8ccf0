#include "events/windows/event_log_model.h"

#include <algorithm>

#include <QBrush>
#include <QColor>

namespace tesmo {

EventLogModel::EventLogModel(QObject* parent) : QAbstractTableModel(parent) {}

void EventLogModel::ClearRows() {
  Rebuild(chinese_, [](EventLogList& list) { list.Clear(); });
}

void EventLogModel::SetHeaders(const QStringList& headers) {
  headers_ = headers;
  emit headerDataChanged(Qt::Horizontal, 0, kLogColumnCount - 1);
}

void EventLogModel::AnnounceGrowth(int filledBefore) {
  const int known = shownRows_;
  const int gridRows = list_.GridRowCount() - 1;
  if (gridRows > known) {
    beginInsertRows({}, known, gridRows - 1);
    shownRows_ = gridRows;
    endInsertRows();
  }
  // Empty rows the views already had that now carry events.
  const int filledKnown = std::min(list_.Count(), known);
  if (filledKnown > filledBefore)
    emit dataChanged(index(filledBefore, 0), index(filledKnown - 1, kLogColumnCount - 1));
}

int EventLogModel::rowCount(const QModelIndex& parent) const {
  // The header is the grid's row 0.
  return parent.isValid() ? 0 : shownRows_;
}

int EventLogModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kLogColumnCount;
}

QVariant EventLogModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // The event column is narrower than its longest texts: the whole text as a tooltip.
  if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && index.column() == kLogEvent))
    return list_.CellText(index.row(), index.column(), chinese_);
  // A damaged record stands out from the events.
  if (role == Qt::ForegroundRole && list_.Damaged(index.row())) return QBrush(QColor(0xC0, 0, 0));
  return {};
}

QVariant EventLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  return section >= 0 && section < headers_.size() ? headers_[section] : QString();
}

}  // namespace tesmo
