/*
 * Reads and sets the monitoring module's clock without sending anything itself. Query raises the
 * store's QueryClockRequested trigger, and Save hands the picked date and time to SaveModuleClock
 * together with the store. The pickers open on the clock's Now at construction. Results are shown
 * through ShowModuleClock, from the store's ModuleClock, and through ShowClockRefused. Both are
 * ignored unless open_ is set, which holds from the program's own show until done.
 */
#include "admin/windows/monitor_time_set.h"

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

TMonitorTimeSet::TMonitorTimeSet(UpsStateStore& store, const Settings& settings,
                                 const Clock& clock, QWidget* parent)
    : QDialog(parent), store_(store), settings_(settings) {
  setObjectName(QStringLiteral("MonitorTimeSet"));
  // Taken once in the constructor, so a reused dialog keeps whatever date and time were last
  // picked.
  const QDateTime now = clock.Now();

  bsSkinStdLabel1 = new QLabel(this);
  bsSkinStdLabel1->setObjectName(QStringLiteral("bsSkinStdLabel1"));
  DateTimePicker1 = new QDateEdit(now.date(), this);
  DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
  DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  DateTimePicker1->setCalendarPopup(true);
  bsSkinStdLabel2 = new QLabel(this);
  bsSkinStdLabel2->setObjectName(QStringLiteral("bsSkinStdLabel2"));
  DateTimePicker2 = new QTimeEdit(now.time(), this);
  DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
  DateTimePicker2->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  btnSave = new QPushButton(this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnSave->setAutoDefault(false);
  btnQuery = new QPushButton(this);
  btnQuery->setObjectName(QStringLiteral("btnQuery"));
  // Neither button is auto-default, so Enter in a picker triggers no request.
  btnQuery->setAutoDefault(false);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setReadOnly(true);
  Edit1->setMinimumWidth(170);
  lblRefused = new QLabel(this);
  lblRefused->setObjectName(QStringLiteral("lblRefused"));
  lblRefused->setStyleSheet(QStringLiteral("color: red"));

  auto* grid = new QGridLayout(this);
  grid->addWidget(bsSkinStdLabel1, 0, 0);
  grid->addWidget(DateTimePicker1, 0, 1);
  grid->addWidget(btnSave, 0, 2);
  grid->addWidget(bsSkinStdLabel2, 1, 0);
  grid->addWidget(DateTimePicker2, 1, 1);
  grid->addWidget(btnQuery, 1, 2);
  grid->addWidget(Edit1, 2, 0, 1, 3);
  grid->addWidget(lblRefused, 3, 0, 1, 3);

  connect(btnQuery, &QPushButton::clicked, this, [this] {
    // Each request clears the last refusal first, so any refusal shown afterwards belongs to this
    // request.
    lblRefused->clear();
    // Raising the trigger only marks the query as wanted; the dialog then waits for
    // ShowModuleClock or ShowClockRefused to be called with the outcome.
    store_.QueryClockRequested = kTriggerRaised;
  });
  connect(btnSave, &QPushButton::clicked, this, [this] {
    lblRefused->clear();
    SaveModuleClock(DateTimePicker1->date(), DateTimePicker2->time(), store_);
  });
}

void TMonitorTimeSet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, such as restoring from minimized. Only the
  // program's own show relabels the dialog in the current language and marks it open.
  if (event->spontaneous()) return;
  const bool zh = settings_.Language;
  setWindowTitle(kCaption.Pick(zh));
  bsSkinStdLabel1->setText(kDate.Pick(zh));
  bsSkinStdLabel2->setText(kTime.Pick(zh));
  btnSave->setText(kSave.Pick(zh));
  btnQuery->setText(kQuery.Pick(zh));
  open_ = true;
}

void TMonitorTimeSet::done(int result) {
  // open_ drops before the base done, so late replies no longer reach the closed dialog.
  open_ = false;
  QDialog::done(result);
}

void TMonitorTimeSet::ShowModuleClock() {
  if (open_) Edit1->setText(ModuleClockText(store_.ModuleClock));
}

void TMonitorTimeSet::ShowClockRefused(bool settingClock) {
  if (!open_) return;
  lblRefused->setText((settingClock ? kSetRefused : kQueryRefused).Pick(settings_.Language));
}

}  // namespace tesmo
