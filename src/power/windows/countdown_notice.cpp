#include "power/windows/countdown_notice.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tesmo {
namespace {

constexpr BiText kTimeLeft{"离休眠剩余时间:", "Time left :"};
constexpr BiText kMinute{"分钟", "Minute"};
constexpr BiText kClose{"关闭", "Close"};
constexpr BiText kCancelDormancy{"取消休眠", "Cancel dormancy"};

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

CountdownNotice::CountdownNotice(const Settings& settings, const Look& look, QWidget* owner)
    : QWidget(owner), settings_(settings), look_(look) {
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
  const QString warning = look_.Warning.Pick(shownChinese_);
  return warning.contains(QLatin1String("%1")) ? warning.arg(address_) : warning;
}

void CountdownNotice::SetTexts() {
  const bool zh = settings_.Language;
  shownChinese_ = zh;
  setWindowTitle(look_.Caption.Pick(zh));
  StaticText2->setText(WarningText());
  StaticText3->setText(kTimeLeft.Pick(zh));
  StaticText5->setText(kMinute.Pick(zh));
  if (BitBtn1 != nullptr) {
    BitBtn1->setText(kClose.Pick(zh));
    BitBtn2->setText(kCancelDormancy.Pick(zh));
  }
}

ButtonedNotice::ButtonedNotice(const Settings& settings, const Look& look, QPoint place,
                               bool& cancelled, CountdownNotice& plain, QWidget* owner)
    : CountdownNotice(settings, look, owner), place_(place), cancelled_(cancelled), plain_(plain) {
  connect(BitBtn2, &QPushButton::clicked, this, &ButtonedNotice::CancelDormancy);
}

void ButtonedNotice::CancelDormancy() {
  cancelled_ = true;
  if (plain_.IsShowing()) plain_.close();
  close();
}

PlainNotice::PlainNotice(const Settings& settings, const Look& look)
    : CountdownNotice(settings, look, nullptr) {}

PlainNotice::PlainNotice(const Settings& settings, const Look& look, QPoint place)
    : CountdownNotice(settings, look, nullptr), place_(place) {}

QPoint PlainNotice::Placement() const {
  if (place_) return *place_;
  constexpr int kBesideLeft = 285;
  return {neighbour_ != nullptr && neighbour_->IsShowing() ? kBesideLeft : 0, 0};
}

}  // namespace tesmo
