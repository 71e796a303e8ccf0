/*
 * Runs the control dialog: a UPS list copied from the main window, ON/OFF and Self-Testing/Cancel
 * choices each with an OK button, and a self-test duration field. A button press collects the form
 * and lets CheckOnOffCommand or CheckSelfTestCommand decide. A refusal goes to the control message
 * box; otherwise the user is asked to confirm, the request is sent through ApplyControlRequest and
 * the dialog is accepted. Choosing a UPS whose online LED is dark is refused at once and the
 * choice is cleared. An accepted self-test also stores its duration in the settings and writes it
 * through writeSelfTestTime_.
 */
#include "admin/windows/control_dialog.h"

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

ControlDialog::ControlDialog(UpsStateStore& store, RequestAsker& asker, const DisplayState& display,
                             Settings& settings, OkMessageBox& msgControl, QuestionBox& question,
                             SelfTestTimeWriter writeSelfTestTime, QWidget* parent)
    : QDialog(parent),
      store_(store),
      asker_(asker),
      display_(display),
      settings_(settings),
      msgControl_(msgControl),
      question_(question),
      writeSelfTestTime_(std::move(writeSelfTestTime)) {
  setObjectName(QStringLiteral("ControlDialog"));

  unitLabel = new QLabel(QStringLiteral("UPS ID:"), this);
  unitLabel->setObjectName(QStringLiteral("unitLabel"));
  unitBox = new QComboBox(this);
  unitBox->setObjectName(QStringLiteral("unitBox"));
  unitBox->setMinimumWidth(90);
  // A copy of the main window's UPS list, on the main window's choice.
  unitBox->addItems(store_.Selector.Items);
  // With no main choice, or a main choice not in the list, indexOf gives -1, which means nothing
  // is chosen.
  unitBox->setCurrentIndex(
      store_.Selector.Text.isEmpty() ? -1 : store_.Selector.Items.indexOf(store_.Selector.Text));

  onOffGroup = new RadioGroup(2, true, this);
  onOffGroup->setObjectName(QStringLiteral("onOffGroup"));
  // ON and Self-Testing are preselected.
  onOffGroup->SetItemIndex(0);
  onOffButton = new QPushButton(this);
  onOffButton->setObjectName(QStringLiteral("onOffButton"));
  onOffButton->setAutoDefault(false);

  selfTestGroup = new RadioGroup(2, true, this);
  selfTestGroup->setObjectName(QStringLiteral("selfTestGroup"));
  selfTestGroup->SetItemIndex(0);
  selfTestButton = new QPushButton(this);
  selfTestButton->setObjectName(QStringLiteral("selfTestButton"));
  selfTestButton->setAutoDefault(false);
  durationLabel = new QLabel(this);
  durationLabel->setObjectName(QStringLiteral("durationLabel"));
  durationEdit = new QLineEdit(this);
  durationEdit->setObjectName(QStringLiteral("durationEdit"));
  durationEdit->setMaximumWidth(70);
  secondsLabel = new QLabel(this);
  secondsLabel->setObjectName(QStringLiteral("secondsLabel"));

  auto* top = new QHBoxLayout;
  top->addWidget(unitLabel);
  top->addWidget(unitBox);
  top->addStretch();

  auto* onOff = new QHBoxLayout;
  onOff->addWidget(onOffGroup, 1);
  onOff->addWidget(onOffButton, 0, Qt::AlignBottom);

  auto* duration = new QHBoxLayout;
  duration->addWidget(durationLabel);
  duration->addWidget(durationEdit);
  duration->addWidget(secondsLabel);
  duration->addStretch();
  auto* selfTest = new QGridLayout;
  selfTest->addWidget(selfTestGroup, 0, 0);
  selfTest->addWidget(selfTestButton, 0, 1, Qt::AlignBottom);
  selfTest->addLayout(duration, 1, 0, 1, 2);
  selfTest->setColumnStretch(0, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(onOff);
  layout->addLayout(selfTest);

  // Connected after the initial selection, so opening the dialog does not run the connection
  // check.
  connect(unitBox, &QComboBox::currentIndexChanged, this, &ControlDialog::CheckConnection);
  connect(onOffButton, &QPushButton::clicked, this, &ControlDialog::OnOffClick);
  connect(selfTestButton, &QPushButton::clicked, this, &ControlDialog::SelfTestClick);
}

void ControlDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  // Each non-spontaneous show refills the duration from the settings, which a confirmed self-test
  // updates.
  durationEdit->setText(QString::number(settings_.SelfTestTime));
  const bool zh = settings_.Language;
  setWindowTitle(kCaption.Pick(zh));
  onOffGroup->SetTexts(kOnOffTitle.Pick(zh), {kOn.Pick(zh), kOff.Pick(zh)});
  selfTestGroup->SetTexts(kSelfTestTitle.Pick(zh), {kSelfTest.Pick(zh), kCancel.Pick(zh)});
  onOffButton->setText(kOk.Pick(zh));
  selfTestButton->setText(kOk.Pick(zh));
  durationLabel->setText(kDuration.Pick(zh));
  secondsLabel->setText(kSecond.Pick(zh));
}

ControlForm ControlDialog::Form() const {
  ControlForm form;
  form.UpsText = unitBox->currentText();
  form.UpsIndex = unitBox->currentIndex();
  form.OnOffItem = onOffGroup->ItemIndex();
  form.SelfTestItem = selfTestGroup->ItemIndex();
  form.Duration = durationEdit->text();
  return form;
}

void ControlDialog::Refuse(const BiText& message) {
  msgControl_.ShowMessage(message.Pick(settings_.Language));
}

bool ControlDialog::Confirmed(const ControlInputs& inputs) {
  return question_.Ask(ControlQuestion(inputs, settings_.Language));
}

void ControlDialog::CheckConnection() {
  // An unchosen entry (index -1) passes, and so does the clearing below, which fires this slot
  // again with -1.
  if (!UpsNotConnected(unitBox->currentText(), unitBox->currentIndex() >= 0, store_.OnlineLedLit))
    return;
  Refuse(kUpsNotConnectedMessage);
  // Clears the choice so that a UPS with a dark online LED cannot stay selected.
  unitBox->setCurrentIndex(-1);
}

void ControlDialog::OnOffClick() {
  const ControlDecision decision = CheckOnOffCommand(Form(), display_);
  if (!decision.Accepted) {
    Refuse(decision.Refusal);
    return;
  }
  // A No leaves the dialog open with the form unchanged.
  if (!Confirmed(*decision.Accepted)) return;
  ApplyControlRequest(*decision.Accepted, asker_);
  // accept makes exec return Accepted, which AdminDialogs treats as a sent control write to await.
  accept();
}

void ControlDialog::SelfTestClick() {
  const ControlDecision decision = CheckSelfTestCommand(Form(), display_);
  // The field is cleared and focused before the refusal message appears.
  if (decision.DurationInvalid) {
    durationEdit->clear();
    durationEdit->setFocus();
  }
  if (!decision.Accepted) {
    Refuse(decision.Refusal);
    return;
  }
  if (!Confirmed(*decision.Accepted)) return;
  ApplyControlRequest(*decision.Accepted, asker_);
  // Parameter is the validated duration, so the stored setting stays within 0..999.
  settings_.SelfTestTime = decision.Accepted->Parameter;
  // An empty writer skips the file write. When the write fails, the failure is reported, but the
  // request has already gone out and the dialog still closes.
  if (writeSelfTestTime_ && !writeSelfTestTime_(settings_.SelfTestTime))
    Refuse(kSelfTestTimeNotSavedMessage);
  accept();
}

}  // namespace tesmo
