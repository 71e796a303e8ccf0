/*
 * Reads and sets the monitoring module's clock through the RequestAsker. The date and time pickers
 * start at the clock's Now when the dialog is built. Query asks for a clock query, and Save hands
 * the picked date and time to SaveModuleClock. Replies come back from outside through
 * ShowModuleClock, which reads the store's ModuleClock, and through ShowClockRefused. Both act
 * only while open_ is set, which runs from the program's own show until done.
 */
#include "admin/windows/module_clock_dialog.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeEdit>

#include "admin/admin_ports.h"
#include "admin/module_clock.h"
#include "state/bi_text.h"

namespace tesmo {

namespace {
constexpr BiText kCaption = {"监测模块时间", "Time Of Monitoring Module"};
constexpr BiText kDate = {"日期: ", "Date:"};
constexpr BiText kTime = {"时间:", "Time:"};
constexpr BiText kSave = {"保存", "Save"};
constexpr BiText kQuery = {"查询", "Search"};
constexpr BiText kSetRefused = {"UPS拒绝了设置时间的请求!", "The UPS refused to set the clock!"};
constexpr BiText kQueryRefused = {"UPS拒绝了查询时间的请求!", "The UPS refused the clock query!"};
}  // namespace

ModuleClockDialog::ModuleClockDialog(UpsStateStore& store, RequestAsker& asker,
                                     const Settings& settings, const Clock& clock, QWidget* parent)
    : QDialog(parent), store_(store), asker_(asker), settings_(settings) {
  setObjectName(QStringLiteral("ModuleClockDialog"));
  // Read once, so reopening the same dialog object keeps the pickers where they were left, not at
  // a new now.
  const QDateTime now = clock.Now();

  dateLabel = new QLabel(this);
  dateLabel->setObjectName(QStringLiteral("dateLabel"));
  dateEdit = new QDateEdit(now.date(), this);
  dateEdit->setObjectName(QStringLiteral("dateEdit"));
  dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  dateEdit->setCalendarPopup(true);
  timeLabel = new QLabel(this);
  timeLabel->setObjectName(QStringLiteral("timeLabel"));
  timeEdit = new QTimeEdit(now.time(), this);
  timeEdit->setObjectName(QStringLiteral("timeEdit"));
  timeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  saveButton = new QPushButton(this);
  saveButton->setObjectName(QStringLiteral("saveButton"));
  // Auto-default is off on both buttons, so Enter in a picker presses neither Save nor Query.
  saveButton->setAutoDefault(false);
  queryButton = new QPushButton(this);
  queryButton->setObjectName(QStringLiteral("queryButton"));
  queryButton->setAutoDefault(false);
  moduleClockText = new QLineEdit(this);
  moduleClockText->setObjectName(QStringLiteral("moduleClockText"));
  moduleClockText->setReadOnly(true);
  moduleClockText->setMinimumWidth(170);
  refusedLabel = new QLabel(this);
  refusedLabel->setObjectName(QStringLiteral("refusedLabel"));
  refusedLabel->setStyleSheet(QStringLiteral("color: red"));

  auto* grid = new QGridLayout(this);
  grid->addWidget(dateLabel, 0, 0);
  grid->addWidget(dateEdit, 0, 1);
  grid->addWidget(saveButton, 0, 2);
  grid->addWidget(timeLabel, 1, 0);
  grid->addWidget(timeEdit, 1, 1);
  grid->addWidget(queryButton, 1, 2);
  grid->addWidget(moduleClockText, 2, 0, 1, 3);
  grid->addWidget(refusedLabel, 3, 0, 1, 3);

  connect(queryButton, &QPushButton::clicked, this, [this] {
    // The old refusal is cleared before each new request, so the label only ever speaks of the
    // latest one.
    refusedLabel->clear();
    asker_.Ask(RequestKind::QueryClock, {});
  });
  connect(saveButton, &QPushButton::clicked, this, [this] {
    refusedLabel->clear();
    SaveModuleClock(dateEdit->date(), timeEdit->time(), asker_);
  });
}

void ModuleClockDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring a minimized dialog.
  // Texts and open_ are set only when the program itself shows the dialog, which reads the
  // Language setting afresh each time.
  if (event->spontaneous()) return;
  const bool zh = settings_.Language;
  setWindowTitle(kCaption.Pick(zh));
  dateLabel->setText(kDate.Pick(zh));
  timeLabel->setText(kTime.Pick(zh));
  saveButton->setText(kSave.Pick(zh));
  queryButton->setText(kQuery.Pick(zh));
  open_ = true;
}

void ModuleClockDialog::done(int result) {
  // Cleared before the base done, so replies arriving after accept, reject or Escape leave the
  // hidden widgets untouched.
  open_ = false;
  QDialog::done(result);
}

void ModuleClockDialog::ShowModuleClock() {
  if (open_) moduleClockText->setText(ModuleClockText(store_.ModuleClock));
}

void ModuleClockDialog::ShowClockRefused(bool settingClock) {
  if (!open_) return;
  refusedLabel->setText((settingClock ? kSetRefused : kQueryRefused).Pick(settings_.Language));
}

}  // namespace tesmo
