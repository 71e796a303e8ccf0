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
    {NoticeWindow::FrmDormancy,  "FrmDormancy",  true,  kPreAlarmWarning,      {288, 153}, true,  {256, 264}},
    {NoticeWindow::FrmDormancy2, "FrmDormancy2", true,  kBatteryLowWarning,    {295, 153}, true,  {546, 264}},
    {NoticeWindow::Form1,        "Form1",        false, kPreAlarmWarning,      {283, 114}, false, {}},
    {NoticeWindow::Form2,        "Form2",        false, kBatteryLowWarning,    {290, 114}, false, {}},
    // Centred below the two alarm notices, which may be up at the same time.
    {NoticeWindow::FrmDormancy3, "FrmDormancy3", true,  kLostOnBatteryWarning, {310, 153}, true,  {393, 460}},
    // Below the two alarm notices at the top-left corner, so it never covers them.
    {NoticeWindow::Form3,        "Form3",        false, kLostOnBatteryWarning, {310, 114}, true,  {0, 150}},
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

  stUPSID = MakeLabel(this, "stUPSID");
  MakeRedBold(stUPSID, 13);
  StaticText2 = MakeLabel(this, "StaticText2");
  StaticText2->setWordWrap(true);
  StaticText3 = MakeLabel(this, "StaticText3");
  stLivingTime = MakeLabel(this, "stLivingTime");
  MakeRedBold(stLivingTime, 19);
  stLivingTime->setAlignment(Qt::AlignCenter);
  stLivingTime->setMinimumWidth(64);
  StaticText5 = MakeLabel(this, "StaticText5");

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 6, 10, 8);
  column->setSpacing(4);
  column->addWidget(stUPSID);
  column->addWidget(StaticText2);
  column->addStretch(1);
  auto* timeRow = new QHBoxLayout;
  timeRow->addWidget(StaticText3);
  timeRow->addWidget(stLivingTime);
  timeRow->addWidget(StaticText5);
  timeRow->addStretch(1);
  column->addLayout(timeRow);
  column->addStretch(1);

  if (look.Buttons) {
    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(BitBtn1);
    buttonRow->addWidget(BitBtn2);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn2, &QPushButton::clicked, this, &CountdownNotice::CancelAction);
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
  if (isShowing_) StaticText2->setText(WarningText());
}

void CountdownNotice::SetNotHibernatingText(const QString& text) {
  if (text == notHibernating_) return;
  notHibernating_ = text;
  // Also while hidden: a label read before the next showing must not keep the promise.
  StaticText2->setText(WarningText());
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
  StaticText2->setText(WarningText());
  StaticText3->setText(kTimeLeft[shownAction_].Pick(zh));
  StaticText5->setText(kMinute.Pick(zh));
  if (BitBtn1 != nullptr) {
    BitBtn1->setText(kClose.Pick(zh));
    BitBtn2->setText(kCancelAction[shownAction_].Pick(zh));
  }
}

void CountdownNotice::SetRemoteCancel(std::function<void(int address)> cancel,
                                      const QString& whyNot) {
  remoteCancel_ = std::move(cancel);
  cannotCancel_ = whyNot;
  if (BitBtn2 != nullptr) {
    BitBtn2->setEnabled(whyNot.isEmpty());
    BitBtn2->setToolTip(whyNot);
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
