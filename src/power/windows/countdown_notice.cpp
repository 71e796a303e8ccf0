#include "power/windows/countdown_notice.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "power/notice_texts.h"

namespace tesmo {

struct CountdownNotice::Look {
  NoticeWindow Window;
  const char* ObjectName;
  bool Buttons;
  const BiText* Warnings;  // by PowerAction; "%1" in them stands for the UPS address
  QSize ClientSize;
  // Its own place; without one (the alarm notices without buttons), the top-left corner or
  // beside its neighbour.
  bool HasPlace;
  QPoint Place;
};

namespace {

// clang-format off
const CountdownNotice::Look kLooks[] = {
    {NoticeWindow::PreAlarm,  "PreAlarmNotice",  true,  kPreAlarmWarning,      {288, 153}, true,  {256, 264}},
    {NoticeWindow::BatteryLow, "BatteryLowNotice", true,  kBatteryLowWarning,    {295, 153}, true,  {546, 264}},
    {NoticeWindow::PreAlarmPlain,        "PreAlarmPlainNotice",        false, kPreAlarmWarning,      {283, 114}, false, {}},
    {NoticeWindow::BatteryLowPlain,        "BatteryLowPlainNotice",        false, kBatteryLowWarning,    {290, 114}, false, {}},
    // Centred below the two alarm notices, which may be up at the same time.
    {NoticeWindow::LostOnBattery, "LostOnBatteryNotice", true,  kLostOnBatteryWarning, {310, 153}, true,  {393, 460}},
    // Below the two alarm notices at the top-left corner, so it never covers them.
    {NoticeWindow::LostOnBatteryPlain,        "LostOnBatteryPlainNotice",        false, kLostOnBatteryWarning, {310, 114}, true,  {0, 150}},
};
// clang-format on

const CountdownNotice::Look& LookOf(NoticeWindow window) {
  for (const CountdownNotice::Look& look : kLooks)
    if (look.Window == window) return look;
  return kLooks[0];
}

constexpr BiText kMinute{"分钟", "Minute"};
constexpr BiText kClose{"关闭", "Close"};

QLabel* MakeLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  return label;
}

void MakeRedBold(QLabel* label, int pixelSize) {
  QFont f = label->font();
  f.setBold(true);
  f.setPixelSize(pixelSize);
  label->setFont(f);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, Qt::red);
  label->setPalette(p);
}

}  // namespace

CountdownNotice::CountdownNotice(const Settings& settings, NoticeWindow window, bool* cancelled,
                                 CountdownNotice* plain, QWidget* owner)
    : QWidget(owner),
      settings_(settings),
      look_(LookOf(window)),
      cancelled_(cancelled),
      plain_(plain) {
  const Look& look = look_;
  setObjectName(QLatin1String(look.ObjectName));
  // Tool windows that stay on top. The plain notices get a close box; the buttoned ones
  // only a minimise button and are left through their buttons.
  Qt::WindowFlags flags =
      Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  flags |= look.Buttons ? Qt::WindowMinimizeButtonHint
                        : (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowFlags(flags);
  setFixedSize(look.ClientSize);

  UnitLabel = MakeLabel(this, "UnitLabel");
  MakeRedBold(UnitLabel, 13);
  WarningLabel = MakeLabel(this, "WarningLabel");
  WarningLabel->setWordWrap(true);
  TimeLeftLabel = MakeLabel(this, "TimeLeftLabel");
  MinutesLeft = MakeLabel(this, "MinutesLeft");
  MakeRedBold(MinutesLeft, 19);
  MinutesLeft->setAlignment(Qt::AlignCenter);
  MinutesLeft->setMinimumWidth(64);
  MinuteLabel = MakeLabel(this, "MinuteLabel");

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 6, 10, 8);
  column->setSpacing(4);
  column->addWidget(UnitLabel);
  column->addWidget(WarningLabel);
  column->addStretch(1);
  auto* timeRow = new QHBoxLayout;
  timeRow->addWidget(TimeLeftLabel);
  timeRow->addWidget(MinutesLeft);
  timeRow->addWidget(MinuteLabel);
  timeRow->addStretch(1);
  column->addLayout(timeRow);
  column->addStretch(1);

  if (look.Buttons) {
    CloseButton = new QPushButton(this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(CloseButton);
    buttonRow->addWidget(CancelButton);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(CancelButton, &QPushButton::clicked, this, &CountdownNotice::CancelAction);
  }
}

void CountdownNotice::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The system showing us again with a restored owner is not a new showing: texts and
  // place stay as they were.
  if (event->spontaneous()) return;
  isShowing_ = true;
  SetTexts();
  move(Placement());
}

void CountdownNotice::closeEvent(QCloseEvent* event) {
  isShowing_ = false;
  event->accept();  // hidden, not destroyed: the notice is shown again at the next prompt
}

void CountdownNotice::SetUpsAddress(int address) {
  if (address == address_) return;
  address_ = address;
  if (isShowing_) WarningLabel->setText(WarningText());
}

void CountdownNotice::SetNotHibernatingText(const QString& text) {
  if (text == notHibernating_) return;
  notHibernating_ = text;
  // Also while hidden: a label read before the next showing must not keep the promise.
  WarningLabel->setText(WarningText());
}

QString CountdownNotice::WarningText() const {
  if (!notHibernating_.isEmpty()) return notHibernating_;
  const QString warning = look_.Warnings[shownAction_].Pick(shownChinese_);
  return warning.contains(QLatin1String("%1")) ? warning.arg(address_) : warning;
}

void CountdownNotice::SetTexts() {
  const bool zh = settings_.Language;
  shownChinese_ = zh;
  shownAction_ = ActionRow(settings_.ShutdownAction);
  setWindowTitle((look_.Buttons ? kButtonedCaption : kPlainCaption).Pick(zh));
  WarningLabel->setText(WarningText());
  TimeLeftLabel->setText(kTimeLeft[shownAction_].Pick(zh));
  MinuteLabel->setText(kMinute.Pick(zh));
  if (CloseButton != nullptr) {
    CloseButton->setText(kClose.Pick(zh));
    CancelButton->setText(kCancelAction[shownAction_].Pick(zh));
  }
}

void CountdownNotice::SetRemoteCancel(std::function<void(int address)> cancel,
                                      const QString& whyNot) {
  remoteCancel_ = std::move(cancel);
  cannotCancel_ = whyNot;
  if (CancelButton != nullptr) {
    CancelButton->setEnabled(whyNot.isEmpty());
    CancelButton->setToolTip(whyNot);
  }
}

void CountdownNotice::CancelAction() {
  if (remoteCancel_) {
    if (cannotCancel_.isEmpty()) remoteCancel_(address_);
  } else if (cancelled_ != nullptr) {
    *cancelled_ = true;
  }
  if (plain_ != nullptr && plain_->IsShowing()) plain_->close();
  close();
}

QPoint CountdownNotice::Placement() const {
  if (look_.HasPlace) return look_.Place;
  constexpr int kBesideLeft = 285;
  return {neighbour_ != nullptr && neighbour_->IsShowing() ? kBesideLeft : 0, 0};
}

}  // namespace tesmo
