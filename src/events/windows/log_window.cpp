/*
 * Builds the log window and drives everything it does: rows of Record.dat are loaded by an
 * EventLogLoader into an EventLogModel shown in recordList, and a clicked row's stored
 * measurements fill the detail grid. Listing and export both run in turns of the event loop,
 * driven by the zero-interval single-shot timer nextTurn_ and gated by the listing_ and exporting_
 * flags, so a long log never blocks the program. The detail grid is addressed by design rows 1..30
 * (row 0 being the horizontal header), which SetDetail, SetDetailRowHidden, DetailText and
 * DetailRowHidden map to widget row r - 1. Clearing stops any listing, re-creates Record.dat
 * through recordFile_, and only then empties the rows.
 */
#include "events/windows/log_window.h"

#include <algorithm>
#include <array>

#include <QCoreApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "events/windows/event_log_model.h"
#include "events/windows/message_boxes.h"
#include "state/bi_text.h"

namespace tesmo {

namespace {

constexpr BiText kCaption{"日志", "Log"};
constexpr BiText kSearch{"按日期查询", "Search"};
constexpr BiText kExportLocation{"日志导出位置", "Location Of Log Export"};
constexpr BiText kExport{"日志导出", "Log Export"};
constexpr BiText kClear{"清空数据库", "Clear Log"};
constexpr BiText kSaveTitle{"导出数据到...", "Export Data To..."};
constexpr BiText kEmptyLog{"日志为空!", "Logfile is Null!"};
constexpr BiText kChoosePath{"请先选择导出路径", "Please choose path before to Export"};
constexpr BiText kOverwrite{"是否覆盖同名文件？", "Do You Want To Cover The Homonymic File？"};
constexpr BiText kClearQuestion{"您确定要清空日志?", "Clear the log?"};
constexpr BiText kExportFailed{"无法写入文件 %1：%2", "Cannot write the file %1: %2"};
constexpr BiText kClearFailed{"无法清空日志 %1", "Cannot clear the log %1"};
constexpr BiText kReadFailed{"无法读取日志 %1", "Cannot read the log %1"};
constexpr BiText kListingProgress{"正在读取日志 %p%", "Reading the log %p%"};
constexpr BiText kExportProgress{"正在导出日志 %p%", "Exporting the log %p%"};

constexpr std::array<BiText, kLogColumnCount> kListHeaders = {
    {{"索引", "Index"}, {"时间", "Time"}, {"设备号", "Device"}, {"事件", "Event"}, {"", ""}}};
constexpr std::array<int, kLogColumnCount> kListWidths = {45, 120, 51, 294, 2};
constexpr BiText kDetailHeaders[3] = {{"对应模拟量", ""}, {"数值", "Value"}, {"单位", "Unit"}};
constexpr std::array<int, 3> kDetailWidths = {156, 172, 35};
constexpr int kDetailRows = 30;  // rows 1..30 under the header
constexpr int kListRowHeight = 21;
constexpr int kClientWidth = 925;
constexpr int kClientHeight = 555;
constexpr int kDetailPanelWidth = 389;

// Titles of rows 22 and 23 for a single battery string (machine type 0) and for two.
constexpr BiText kSingleBatteryTitles[2] = {{"电池电压", "Battery Voltage"},
                                            {"电池电流", "Battery Current"}};
constexpr BiText kTwoBatteryTitles[2] = {{"正电池组电压", "Positive Battery Voltage"},
                                         {"正电池组电流", "Positive Battery Current"}};

constexpr int kSeparatorRows[] = {5, 16, 19};

// Room for a text in a grid cell, its margins included.
int TextWidth(const QFontMetrics& font, const char* text) {
  // Twelve pixels are added to the font's measured advance for the cell margins; a text measuring
  // 100 px needs 112.
  return font.horizontalAdvance(QString::fromUtf8(text)) + 12;
}

}  // namespace

LogWindow::LogWindow(const Settings& settings, const Clock& clock, MessageBoxes& boxes,
                     QWidget* parent)
    : QDialog(parent), settings_(settings), clock_(clock), boxes_(boxes), recordFile_(settings) {
  setObjectName(QStringLiteral("LogWindow"));
  resize(kClientWidth, kClientHeight);

  // Bottom panel: day filter, export and clearing.
  controlPanel = new QWidget(this);
  controlPanel->setObjectName(QStringLiteral("controlPanel"));
  controlPanel->setFixedHeight(107);
  searchLabel = new QLabel(controlPanel);
  searchLabel->setObjectName(QStringLiteral("searchLabel"));
  dayEdit = new QDateEdit(controlPanel);
  dayEdit->setObjectName(QStringLiteral("dayEdit"));
  dayEdit->setCalendarPopup(true);
  dayEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  dayEdit->setMinimumWidth(130);
  exportFileButton = new QPushButton(controlPanel);
  exportFileButton->setObjectName(QStringLiteral("exportFileButton"));
  exportFileEdit = new QLineEdit(controlPanel);
  exportFileEdit->setObjectName(QStringLiteral("exportFileEdit"));
  exportButton = new QPushButton(controlPanel);
  exportButton->setObjectName(QStringLiteral("exportButton"));
  clearButton = new QPushButton(controlPanel);
  clearButton->setObjectName(QStringLiteral("clearButton"));
  listingProgress = new QProgressBar(controlPanel);
  listingProgress->setObjectName(QStringLiteral("listingProgress"));
  listingProgress->setRange(0, 1000);
  listingProgress->setAlignment(Qt::AlignCenter);
  // Room for the longer text with a full percentage beside the chunk the style draws.
  int progressWidth = 0;
  // The four progress formats are measured with their "%p%" placeholder as written, and the widest
  // one sets the bar's width, so the bar never changes size when its text switches between listing
  // and export.
  for (const char* t :
       {kListingProgress.Zh, kListingProgress.En, kExportProgress.Zh, kExportProgress.En})
    progressWidth = std::max(progressWidth, TextWidth(listingProgress->fontMetrics(), t));
  // The extra 80 px leaves room for the percentage that replaces the placeholder and for the chunk
  // the style draws.
  listingProgress->setFixedWidth(progressWidth + 80);
  listingProgress->hide();
  auto* bottom = new QGridLayout(controlPanel);
  bottom->addWidget(searchLabel, 0, 0);
  bottom->addWidget(dayEdit, 0, 1);
  bottom->addWidget(listingProgress, 0, 2, Qt::AlignLeft);
  bottom->addWidget(exportFileButton, 1, 0);
  bottom->addWidget(exportFileEdit, 1, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(exportButton);
  buttons->addWidget(clearButton);
  bottom->addLayout(buttons, 2, 0, 1, 3);
  bottom->setColumnStretch(2, 1);

  // The log list.
  model_ = new EventLogModel(this);
  recordList = new QTableView(this);
  recordList->setObjectName(QStringLiteral("recordList"));
  recordList->setModel(model_);
  recordList->setSelectionBehavior(QAbstractItemView::SelectRows);
  recordList->setSelectionMode(QAbstractItemView::SingleSelection);
  recordList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  recordList->setWordWrap(false);
  recordList->viewport()->setCursor(Qt::PointingHandCursor);
  recordList->verticalHeader()->hide();
  // Fixed heights keep a list of millions of rows as cheap as a short one.
  recordList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  recordList->verticalHeader()->setDefaultSectionSize(kListRowHeight);
  recordList->horizontalHeader()->setStretchLastSection(false);
  // The design's widths, widened where this system's font needs more room for a full
  // time stamp or a seven-digit running number.
  const QFontMetrics listFont = recordList->fontMetrics();
  std::array<int, kLogColumnCount> listWidths = kListWidths;
  // Each column keeps the larger of the design width and the font's need; if seven zeros measure
  // 60 px, the index column becomes 72 px instead of 45.
  listWidths[kLogIndex] = std::max(listWidths[kLogIndex], TextWidth(listFont, "0000000"));
  listWidths[kLogTime] = std::max(listWidths[kLogTime], TextWidth(listFont, "0000-00-00 00:00:00"));
  for (int c = 0; c < kLogColumnCount; ++c)
    recordList->setColumnWidth(c, listWidths[static_cast<std::size_t>(c)]);
  // The clicked index's row is the model row, where 0 is the first event, matching what
  // RecordClicked expects.
  connect(recordList, &QTableView::clicked, this,
          [this](const QModelIndex& index) { RecordClicked(index.row()); });

  // Right panel: the measurements of the selected event.
  detailPanel = new QWidget(this);
  detailPanel->setObjectName(QStringLiteral("detailPanel"));
  // The grid has exactly kDetailRows widget rows and design row r lives in widget row r - 1,
  // because the header is the widget's horizontal header, not a row.
  detailGrid = new QTableWidget(kDetailRows, 3, detailPanel);
  detailGrid->setObjectName(QStringLiteral("detailGrid"));
  detailGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  detailGrid->setSelectionMode(QAbstractItemView::NoSelection);
  detailGrid->verticalHeader()->hide();
  detailGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Widened where the font needs it: the longest title, three phase values, "minute".
  const QFontMetrics detailFont = detailGrid->fontMetrics();
  std::array<int, 3> detailWidths = kDetailWidths;
  // Column 0 is widened to the longest title in either language, so switching languages never
  // clips a title.
  for (const LogDetailRow& d : LogDetailRows())
    for (const char* t : {d.Title.Zh, d.Title.En})
      detailWidths[0] = std::max(detailWidths[0], TextWidth(detailFont, t));
  detailWidths[1] =
      std::max(detailWidths[1], TextWidth(detailFont, "A: 000.0  B: 000.0  C: 000.0"));
  // Rows without a unit carry a null pointer for it, which is skipped rather than measured.
  for (const LogDetailRow& d : LogDetailRows())
    for (const char* t : {d.Unit.Zh, d.Unit.En})
      if (t != nullptr) detailWidths[2] = std::max(detailWidths[2], TextWidth(detailFont, t));
  // The panel holds the grid frame on both sides, a vertical scroll bar and the three columns, and
  // is never narrower than the design's 389 px.
  int panelWidth =
      2 * detailGrid->frameWidth() + detailGrid->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  for (int c = 0; c < 3; ++c) {
    detailGrid->setColumnWidth(c, detailWidths[static_cast<std::size_t>(c)]);
    panelWidth += detailWidths[static_cast<std::size_t>(c)];
  }
  panelWidth = std::max(panelWidth, kDetailPanelWidth);
  detailPanel->setFixedWidth(panelWidth);
  // A wider panel takes its room from outside the list, not from it.
  resize(kClientWidth + panelWidth - kDetailPanelWidth, kClientHeight);
  // Every cell gets an item up front because SetDetail silently does nothing for a cell without
  // one.
  for (int r = 1; r <= kDetailRows; ++r) {
    for (int c = 0; c < 3; ++c) detailGrid->setItem(r - 1, c, new QTableWidgetItem);
    detailGrid->item(r - 1, 1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The separator rows are set to 7 px after this loop, so their height here is overridden.
    detailGrid->setRowHeight(r - 1, r == 21 ? 22 : 21);
  }
  for (int r : kSeparatorRows) detailGrid->setRowHeight(r - 1, 7);
  auto* right = new QVBoxLayout(detailPanel);
  right->setContentsMargins(0, 0, 0, 0);
  right->addWidget(detailGrid);

  auto* top = new QHBoxLayout;
  top->addWidget(recordList, 1);
  top->addWidget(detailPanel);
  auto* whole = new QVBoxLayout(this);
  whole->setContentsMargins(4, 4, 4, 0);
  whole->addLayout(top, 1);
  whole->addWidget(controlPanel);

  // Each unfinished turn restarts this timer, so listing and export continue after queued events
  // are handled; EndListing stops it to cancel a pending turn.
  nextTurn_ = new QTimer(this);
  nextTurn_->setSingleShot(true);
  nextTurn_->setInterval(0);
  connect(nextTurn_, &QTimer::timeout, this, [this] { NextTurn(); });

  connect(dayEdit, &QDateEdit::dateChanged, this, [this] { DayChosen(); });
  connect(exportFileButton, &QPushButton::clicked, this, [this] { ChooseExportFile(); });
  connect(exportButton, &QPushButton::clicked, this, [this] { ExportClicked(); });
  connect(clearButton, &QPushButton::clicked, this, [this] { ClearClicked(); });

  // The first turn runs inside this call, so a short log is already listed when the constructor
  // returns.
  ListWholeLog();
}

// The trim is posted to the application object rather than to this window, so it runs after the
// window is gone; it is skipped when no application object exists.
LogWindow::~LogWindow() {
#ifdef __GLIBC__
  // The rows go back to the system by themselves; what the views took for them (a section
  // of the list's header per row) is freed into the C library's heap, which keeps it until
  // trimmed. Trimmed once the whole window is gone.
  if (QCoreApplication::instance() != nullptr)
    QTimer::singleShot(0, QCoreApplication::instance(), [] { malloc_trim(0); });
#endif
}

void LogWindow::ListWholeLog() {
  {
    // Setting today must not list the day: the window opens on the whole log.
    const QSignalBlocker block(dayEdit);
    // Without the blocker, dateChanged would reach DayChosen and list only today instead of the
    // whole log.
    dayEdit->setDate(clock_.Now().date());
  }
  ListRecords(false);
}

void LogWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only shows requested by the program re-apply texts and layout; spontaneous show events, which
  // come from the window system, such as restoring a minimized window, leave them as they are.
  if (!event->spontaneous()) PrepareToShow();
}

void LogWindow::PrepareToShow() {
  const bool zh = settings_.Language;
  // These rows stay hidden until a record's machine type picks a layout in ApplyDetailLayout.
  for (int r : {3, 28, 29, 30}) SetDetailRowHidden(r, true);
  setWindowTitle(kCaption.Pick(zh));
  searchLabel->setText(kSearch.Pick(zh));
  exportFileButton->setText(kExportLocation.Pick(zh));
  exportButton->setText(kExport.Pick(zh));
  clearButton->setText(kClear.Pick(zh));
  ApplyLogTexts();
  recordList->setFocus();
}

void LogWindow::ListRecords(bool byDay) {
  const bool zh = settings_.Language;
  const std::optional<QDate> day = byDay ? std::optional<QDate>(dayEdit->date()) : std::nullopt;
  // A listing still running is stopped first, so no pending turn keeps feeding the old loader into
  // the new list.
  EndListing();
  // The rows are emptied inside a model reset, so the views drop the old rows before the loader
  // starts over.
  model_->Rebuild(zh, [](EventLogList& list) { list.Clear(); });
  switch (loader_.Start(recordFile_.FilePath(), day)) {
    case EventLogLoader::Opened::Empty:
      ShowEmptyLog();
      return;
    case EventLogLoader::Opened::Failed:
      boxes_.ShowMessage(this, kReadFailed.Pick(zh).arg(loader_.Error(zh)));
      return;
    case EventLogLoader::Opened::Records:
      break;
  }
  // Export stays off until the listing ends, so a half-read list is never exported.
  listing_ = true;
  exportButton->setEnabled(false);
  listingProgress->setFormat(kListingProgress.Pick(zh));
  ListNextRecords();
}

void LogWindow::NextTurn() {
  // Both may be checked, but ExportClicked refuses while listing and DayChosen refuses while
  // exporting, so one turn advances at most one of them.
  if (listing_) ListNextRecords();
  if (exporting_) ExportNextRows();
}

void LogWindow::ListNextRecords() {
  if (!listing_) return;
  QElapsedTimer turn;
  turn.start();
  bool done = false;
  model_->Grow([&](EventLogList& list) {
    // A turn reads steps of kRecordsPerStep records until the loader reports the end,
    // kRecordsPerTurn records are read, or kMillisecondsPerTurn has passed; the clock is checked
    // only between steps, so a turn can overrun by one step.
    for (int n = 0; !done && n < kRecordsPerTurn && !turn.hasExpired(kMillisecondsPerTurn);
         n += kRecordsPerStep)
      done = loader_.Step(list, kRecordsPerStep);
  });
  // When the loader is done, EndListing hides the bar and enables export; otherwise progress is
  // shown and another turn is queued.
  if (done) {
    EndListing();
    return;
  }
  ShowProgress(loader_.RecordsRead(), loader_.RecordCount());
  nextTurn_->start();
}

void LogWindow::EndListing() {
  nextTurn_->stop();
  listing_ = false;
  listingProgress->hide();
  exportButton->setEnabled(true);
}

void LogWindow::ShowProgress(std::int64_t done, std::int64_t total) {
  // Progress is in thousandths: 5000 of 20000 records gives 250, shown as 25%; the max with 1
  // keeps a total of 0 from dividing by zero.
  listingProgress->setValue(static_cast<int>(done * 1000 / std::max<std::int64_t>(total, 1)));
  listingProgress->show();
}

void LogWindow::EnableExportControls(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{dayEdit, exportFileButton, exportFileEdit,
                                                    exportButton, clearButton})
    w->setEnabled(enabled);
}

void LogWindow::ExportNextRows() {
  if (!exporting_) return;
  QElapsedTimer turn;
  turn.start();
  QString error;
  EventLogExport::Progress progress = EventLogExport::Progress::More;
  // Same budget as listing, in steps of kExportRowsPerStep rows, stopping early on Done or Failed.
  for (int n = 0; progress == EventLogExport::Progress::More && n < kExportRowsPerTurn &&
                  !turn.hasExpired(kMillisecondsPerTurn);
       n += kExportRowsPerStep)
    progress = export_.Step(model_->List(), kExportRowsPerStep, error);
  if (progress == EventLogExport::Progress::More) {
    ShowProgress(export_.RowsWritten(), model_->List().Count());
    nextTurn_->start();
    return;
  }
  exporting_ = false;
  listingProgress->hide();
  EnableExportControls(true);
  // A failure keeps the window open with the path and the reason; a finished export closes it
  // through accept.
  if (progress == EventLogExport::Progress::Failed) {
    boxes_.ShowMessage(this,
                       kExportFailed.Pick(settings_.Language).arg(exportFileEdit->text(), error));
    return;
  }
  accept();
}

void LogWindow::ShowEmptyLog() { boxes_.ShowMessage(this, kEmptyLog.Pick(settings_.Language)); }

void LogWindow::DayChosen() {
  // The date edit is disabled during an export; this check also covers a date change that still
  // arrives then.
  if (!exporting_) ListRecords(true);
}

void LogWindow::RecordClicked(int row) { ShowRecordDetails(row); }

void LogWindow::ChooseExportFile() {
  QFileDialog dialog(this, kSaveTitle.Pick(settings_.Language));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The overwrite question comes with the export itself.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilter(QStringLiteral("all files (*)"));
  dialog.selectFile(QStringLiteral("Eventlog.txt"));
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    exportFileEdit->setText(dialog.selectedFiles().constFirst());
}

void LogWindow::ExportClicked() {
  // The button is off meanwhile: a listing is exported whole or not at all.
  if (listing_ || exporting_) return;
  const bool zh = settings_.Language;
  const QString path = exportFileEdit->text();
  if (path.isEmpty()) {
    boxes_.ShowMessage(this, kChoosePath.Pick(zh));
    return;
  }
  bool append = false;
  // For an existing file, Yes overwrites it and No appends to it; a new file is never appended to.
  if (QFileInfo::exists(path)) append = !boxes_.AskYesNo(this, kOverwrite.Pick(zh));
  QString error;
  // The bytes follow the language the rows were listed in (GBK for Chinese).
  if (!export_.Start(path, model_->Chinese(), append, error)) {
    boxes_.ShowMessage(this, kExportFailed.Pick(zh).arg(path, error));
    return;
  }
  // Written in turns of the event loop like the listing; a short log before this returns.
  exporting_ = true;
  EnableExportControls(false);
  listingProgress->setFormat(kExportProgress.Pick(zh));
  ExportNextRows();
}

void LogWindow::ClearClicked() {
  const bool zh = settings_.Language;
  // The question comes first; a clear is refused outright during an export, while a listing is
  // stopped before the file is re-created.
  if (exporting_ || !boxes_.AskYesNo(this, kClearQuestion.Pick(zh))) return;
  EndListing();
  if (!recordFile_.Clear()) {
    boxes_.ShowMessage(this, kClearFailed.Pick(zh).arg(recordFile_.LastError()));
    return;
  }
  // Rows are emptied only after the file was cleared; their count stays as it was.
  model_->ClearRows();
}

void LogWindow::ShowRecordDetails(int row) {
  bool ok = false;
  // The running number is read from the list's text, so empty rows fail to parse and change
  // nothing.
  const std::int32_t number = model_->CellText(row, kLogRecordNumber).toInt(&ok);
  if (!ok) return;  // header or empty row
  EventRecord r;
  // The record is looked up in the file itself; a number no record carries leaves the details as
  // they were.
  switch (FindEventRecord(recordFile_.FilePath(), number, r)) {
    case RecordSearch::EmptyLog:
      ShowEmptyLog();
      return;
    case RecordSearch::NotFound:
      return;
    case RecordSearch::Found:
      break;
  }
  ApplyDetailLayout(r.MachineType);
  // Each pair gives a design row and its value text, written into the value column.
  for (const auto& [detailRow, text] : LogDetailValues(r)) SetDetail(detailRow, 1, text);
}

void LogWindow::ApplyDetailLayout(int machineType) {
  // Machine types outside 0..2 keep the current layout while the values are still filled in.
  if (machineType < 0 || machineType > 2) return;
  const bool zh = settings_.Language;
  const bool single = machineType == 0;
  // Type 0 hides rows 26 and 27 and shows row 3; types 1 and 2 do the reverse, and only type 2
  // shows rows 28 to 30.
  SetDetailRowHidden(26, single);
  SetDetailRowHidden(27, single);
  SetDetailRowHidden(3, !single);
  for (int r : {28, 29, 30}) SetDetailRowHidden(r, machineType != 2);
  const BiText* titles = single ? kSingleBatteryTitles : kTwoBatteryTitles;
  SetDetail(22, 0, titles[0].Pick(zh));
  SetDetail(23, 0, titles[1].Pick(zh));
}

void LogWindow::ApplyLogTexts() {
  const bool zh = settings_.Language;
  QStringList headers;
  for (const BiText& h : kListHeaders) headers << h.Pick(zh);
  model_->SetHeaders(headers);
  QStringList detailHeaders;
  for (const BiText& h : kDetailHeaders) detailHeaders << h.Pick(zh);
  detailGrid->setHorizontalHeaderLabels(detailHeaders);
  // Titles and units are rewritten for every design row in the current language.
  for (const LogDetailRow& d : LogDetailRows()) {
    SetDetail(d.Row, 0, d.Title.Pick(zh));
    SetDetail(d.Row, 2, d.Unit.Pick(zh));
  }
  // The Chinese layout leaves out the output power factor and the bypass transfers.
  SetDetailRowHidden(9, zh);
  SetDetailRowHidden(18, zh);
}

QString LogWindow::DetailText(int row, int column) const {
  // Design row 0 is read from the horizontal header, whose items the header labels set.
  if (row == 0) {
    const QTableWidgetItem* h = detailGrid->horizontalHeaderItem(column);
    return h ? h->text() : QString();
  }
  const QTableWidgetItem* item = detailGrid->item(row - 1, column);
  return item ? item->text() : QString();
}

// Design row r is widget row r - 1, the same mapping SetDetail and SetDetailRowHidden use.
bool LogWindow::DetailRowHidden(int row) const { return detailGrid->isRowHidden(row - 1); }

void LogWindow::SetDetail(int row, int column, const QString& text) {
  if (QTableWidgetItem* item = detailGrid->item(row - 1, column)) item->setText(text);
}

void LogWindow::SetDetailRowHidden(int row, bool hidden) {
  detailGrid->setRowHidden(row - 1, hidden);
}

}  // namespace tesmo
