/*
 * Runs the control dialog: a UPS list copied from the main window's selector, an On/Off group with
 * its OK button, and a Self-Test/Cancel group with a duration edit and its own OK. Each OK builds
 * a ControlForm from the widgets, and CheckOnOffCommand or CheckSelfTestCommand judges it against
 * the display state. A refused command is reported in the control message box; an accepted one is
 * asked about, and on Yes ApplyControlRequest writes it into the store and the dialog closes.
 * Picking a UPS that is not connected is refused at once and the choice is cleared.
 */
#include "admin/windows/frm_control.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "admin/windows/radio_group.h"
#include "admin/write_feedback.h"

namespace tesmo {

namespace {
constexpr BiText kCaption = {"用户控制", "Control"};
constexpr BiText kOnOffTitle = {"开关机", "Turn on/off  UPS"};
constexpr BiText kOn = {"开机", "ON"};
constexpr BiText kOff = {"关机", "OFF"};
constexpr BiText kSelfTestTitle = {"电池自检", "Battery Self-Testing "};
constexpr BiText kSelfTest = {"自检", "Self-Testing"};
constexpr BiText kCancel = {"取消", "Cancel"};
constexpr BiText kOk = {"确定", "OK"};
constexpr BiText kDuration = {"自检时间(0~999)", "Self-Test Times(0~999)"};
constexpr BiText kSecond = {"秒", "second"};
}  // namespace

TFrmControl::TFrmControl(UpsStateStore& store, const DisplayState& display, Settings& settings,
                         OkMessageBox& msgControl, QuestionBox& question,
                         SelfTestTimeWriter writeSelfTestTime, QWidget* parent)
    : QDialog(parent),
      store_(store),
      display_(display),
      settings_(settings),
      msgControl_(msgControl),
      question_(question),
      writeSelfTestTime_(std::move(writeSelfTestTime)) {
  setObjectName(QStringLiteral("FrmControl"));

  bsSkinLabel1 = new QLabel(QStringLiteral("UPS ID:"), this);
  bsSkinLabel1->setObjectName(QStringLiteral("bsSkinLabel1"));
  bsSkinCBxControl = new QComboBox(this);
  bsSkinCBxControl->setObjectName(QStringLiteral("bsSkinCBxControl"));
  bsSkinCBxControl->setMinimumWidth(90);
  // A copy of the main window's UPS list, on the main window's choice.
  bsSkinCBxControl->addItems(store_.Selector.Items);
  // Empty selector text gives no selection, and so does text that is not in the list, since
  // indexOf then returns -1.
  bsSkinCBxControl->setCurrentIndex(
      store_.Selector.Text.isEmpty() ? -1 : store_.Selector.Items.indexOf(store_.Selector.Text));

  bsSkinRadioGroup1 = new RadioGroup(2, true, this);
  bsSkinRadioGroup1->setObjectName(QStringLiteral("bsSkinRadioGroup1"));
  // ON and Self-Testing (item 0 of each group) are preselected.
  bsSkinRadioGroup1->SetItemIndex(0);
  bsSkinButton1 = new QPushButton(this);
  bsSkinButton1->setObjectName(QStringLiteral("bsSkinButton1"));
  bsSkinButton1->setAutoDefault(false);

  bsSkinRadioGroup2 = new RadioGroup(2, true, this);
  bsSkinRadioGroup2->setObjectName(QStringLiteral("bsSkinRadioGroup2"));
  bsSkinRadioGroup2->SetItemIndex(0);
  bsSkinButton2 = new QPushButton(this);
  bsSkinButton2->setObjectName(QStringLiteral("bsSkinButton2"));
  bsSkinButton2->setAutoDefault(false);
  bsSkinLabel2 = new QLabel(this);
  bsSkinLabel2->setObjectName(QStringLiteral("bsSkinLabel2"));
  bsSkinEdit1 = new QLineEdit(this);
  bsSkinEdit1->setObjectName(QStringLiteral("bsSkinEdit1"));
  bsSkinEdit1->setMaximumWidth(70);
  bsSkinStdLabel1 = new QLabel(this);
  bsSkinStdLabel1->setObjectName(QStringLiteral("bsSkinStdLabel1"));

  auto* top = new QHBoxLayout;
  top->addWidget(bsSkinLabel1);
  top->addWidget(bsSkinCBxControl);
  top->addStretch();

  auto* onOff = new QHBoxLayout;
  onOff->addWidget(bsSkinRadioGroup1, 1);
  onOff->addWidget(bsSkinButton1, 0, Qt::AlignBottom);

  auto* duration = new QHBoxLayout;
  duration->addWidget(bsSkinLabel2);
  duration->addWidget(bsSkinEdit1);
  duration->addWidget(bsSkinStdLabel1);
  duration->addStretch();
  auto* selfTest = new QGridLayout;
  selfTest->addWidget(bsSkinRadioGroup2, 0, 0);
  selfTest->addWidget(bsSkinButton2, 0, 1, Qt::AlignBottom);
  selfTest->addLayout(duration, 1, 0, 1, 2);
  selfTest->setColumnStretch(0, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(onOff);
  layout->addLayout(selfTest);

  // Connected after the initial selection, so building the dialog never runs the connection check.
  connect(bsSkinCBxControl, &QComboBox::currentIndexChanged, this, &TFrmControl::CheckConnection);
  connect(bsSkinButton1, &QPushButton::clicked, this, &TFrmControl::OnOffClick);
  connect(bsSkinButton2, &QPushButton::clicked, this, &TFrmControl::SelfTestClick);
}

void TFrmControl::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  // Each program-issued show reloads the duration from the settings, discarding any typed value
  // that was not saved.
  bsSkinEdit1->setText(QString::number(settings_.SelfTestTime));
  const bool zh = settings_.Language;
  setWindowTitle(kCaption.Pick(zh));
  bsSkinRadioGroup1->SetTexts(kOnOffTitle.Pick(zh), {kOn.Pick(zh), kOff.Pick(zh)});
  bsSkinRadioGroup2->SetTexts(kSelfTestTitle.Pick(zh), {kSelfTest.Pick(zh), kCancel.Pick(zh)});
  bsSkinButton1->setText(kOk.Pick(zh));
  bsSkinButton2->setText(kOk.Pick(zh));
  bsSkinLabel2->setText(kDuration.Pick(zh));
  bsSkinStdLabel1->setText(kSecond.Pick(zh));
}

// Carries the raw widget values: index -1 means no UPS chosen, and the duration stays unparsed
// text for the check to judge.
ControlForm TFrmControl::Form() const {
  ControlForm form;
  form.UpsText = bsSkinCBxControl->currentText();
  form.UpsIndex = bsSkinCBxControl->currentIndex();
  form.OnOffItem = bsSkinRadioGroup1->ItemIndex();
  form.SelfTestItem = bsSkinRadioGroup2->ItemIndex();
  form.Duration = bsSkinEdit1->text();
  return form;
}

void TFrmControl::Refuse(const BiText& message) {
  msgControl_.ShowMessage(message.Pick(settings_.Language));
}

bool TFrmControl::Confirmed(const ControlInputs& inputs) {
  return question_.Ask(ControlQuestion(inputs, settings_.Language));
}

void TFrmControl::CheckConnection() {
  // The check gets the list text, whether anything is selected and the online LED state.
  if (!UpsNotConnected(bsSkinCBxControl->currentText(), bsSkinCBxControl->currentIndex() >= 0,
                       store_.OnlineLedLit))
    return;
  Refuse(kUpsNotConnectedMessage);
  // Clearing the choice leaves the list with no selection, so a later OK has no UPS in its form.
  bsSkinCBxControl->setCurrentIndex(-1);
}

// The question is asked only for a command that the check accepted; a No leaves the dialog open
// with its inputs as they were.
void TFrmControl::OnOffClick() {
  const ControlDecision decision = CheckOnOffCommand(Form(), display_);
  if (!decision.Accepted) {
    Refuse(decision.Refusal);
    return;
  }
  if (!Confirmed(*decision.Accepted)) return;
  ApplyControlRequest(*decision.Accepted, store_);
  accept();
}

void TFrmControl::SelfTestClick() {
  const ControlDecision decision = CheckSelfTestCommand(Form(), display_);
  // An invalid duration is cleared and focused whatever the decision, before any refusal is shown.
  if (decision.DurationInvalid) {
    bsSkinEdit1->clear();
    bsSkinEdit1->setFocus();
  }
  if (!decision.Accepted) {
    Refuse(decision.Refusal);
    return;
  }
  if (!Confirmed(*decision.Accepted)) return;
  ApplyControlRequest(*decision.Accepted, store_);
  // The duration held in memory follows the accepted parameter before it is saved.
  settings_.SelfTestTime = decision.Accepted->Parameter;
  // An empty writer skips saving. A failed save only adds a message: the request stays applied and
  // the dialog still closes.
  if (writeSelfTestTime_ && !writeSelfTestTime_(settings_.SelfTestTime))
    Refuse(kSelfTestTimeNotSavedMessage);
  accept();
}

}  // namespace tesmo
