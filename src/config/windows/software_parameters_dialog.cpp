/*
 * Builds a modal dialog that edits the port, baud rate, interface, autostart, hibernation
 * countdowns and action, event command and battery-test schedule, working directly on a shared
 * Settings record. The constructor lays out widgets with empty captions. ApplyTexts writes every
 * caption in the chosen language, and Fill copies the record into the widgets; both run again on
 * every show. Save checks the inputs and reopens the port through the actions interface before
 * writing the remaining fields back. It then asks the actions to write the file and refresh
 * autostart.
 */
#include "config/windows/software_parameters_dialog.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "events/event_command.h"
#include "link/serial_link.h"
#include "state/bi_text.h"

namespace tesmo {

namespace {

// Fill selects a rate by its text, so a stored rate that is not in this list leaves the box on its
// previous item, which is the first one when the dialog opens.
constexpr const char* kBaudRates[] = {"300",   "600",   "1200",  "2400",  "4800",  "9600",
                                      "19200", "38400", "43000", "56000", "57600", "115200"};

// The position in this table is the InterfaceBox index, and that index is the value kept in
// InterfaceSelect.
constexpr BiText kInterfaceTexts[] = {
    {"与LCD通讯", "LCD"},
    {"与监控卡通讯", "Monitor Card"},
};

}  // namespace

SoftwareParametersDialog::SoftwareParametersDialog(Settings& settings,
                                                   SoftwareParametersActions& actions,
                                                   const QStringList& availablePorts,
                                                   QWidget* parent)
    : QDialog(parent), settings_(settings), actions_(actions) {
  setObjectName(QStringLiteral("SoftwareParametersDialog"));
  // Only a title bar and a close button are shown, so there are no minimize, maximize or help
  // buttons.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);

  ParametersGroup = new QGroupBox(this);
  ParametersGroup->setObjectName(QStringLiteral("GroupBox1"));
  // Labels go in column 0 and fields in column 1; the check boxes and the delay panel span both
  // columns.
  auto* form = new QGridLayout(ParametersGroup);

  portLabel_ = new QLabel(ParametersGroup);
  PortBox = new QComboBox(ParametersGroup);
  PortBox->setObjectName(QStringLiteral("PortBox"));
  PortBox->setEditable(true);  // a USB adapter or the simulator's device may be typed
  QStringList ports = {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                       QStringLiteral("COM4")};
  // A device is offered once: /dev/ttyS0 is COM1 under another name.
  QStringList devices;
  // Each fixed COM name is mapped to its device first, so a reported port that is the same device
  // is skipped. For example, with /dev/ttyS0 and /dev/ttyUSB0 reported, the box lists COM1 to COM4
  // and then /dev/ttyUSB0.
  for (const QString& p : std::as_const(ports)) devices << DevicePathOf(p);
  for (const QString& p : availablePorts) {
    const QString device = DevicePathOf(p);
    if (devices.contains(device)) continue;
    ports << p;
    // Recording each added device also drops a port that the system reports twice under the same
    // device.
    devices << device;
  }
  PortBox->addItems(ports);
  // Typed text is never added to the list; it only stays as the current text, which Save reads.
  PortBox->setInsertPolicy(QComboBox::NoInsert);

  baudLabel_ = new QLabel(ParametersGroup);
  BaudBox = new QComboBox(ParametersGroup);
  BaudBox->setObjectName(QStringLiteral("BaudBox"));
  for (const char* rate : kBaudRates) BaudBox->addItem(QString::fromLatin1(rate));

  interfaceLabel_ = new QLabel(ParametersGroup);
  InterfaceBox = new QComboBox(ParametersGroup);
  InterfaceBox->setObjectName(QStringLiteral("InterfaceBox"));
  // Two blank items are added so that ApplyTexts can set their texts by index; its loop over two
  // entries depends on this count.
  InterfaceBox->addItems({QString(), QString()});

  form->addWidget(portLabel_, 0, 0);
  form->addWidget(PortBox, 0, 1);
  form->addWidget(baudLabel_, 1, 0);
  form->addWidget(BaudBox, 1, 1);
  form->addWidget(interfaceLabel_, 2, 0);
  form->addWidget(InterfaceBox, 2, 1);

  AutostartCheck = new QCheckBox(ParametersGroup);
  AutostartCheck->setObjectName(QStringLiteral("AutostartCheck"));
  form->addWidget(AutostartCheck, 3, 0, 1, 2);
  ProtectionCheck = new QCheckBox(ParametersGroup);
  ProtectionCheck->setObjectName(QStringLiteral("ProtectionCheck"));
  form->addWidget(ProtectionCheck, 4, 0, 1, 2);

  DelayPanel = new QWidget(ParametersGroup);
  DelayPanel->setObjectName(QStringLiteral("DelayPanel"));
  auto* delays = new QGridLayout(DelayPanel);
  delays->setContentsMargins(20, 0, 0, 0);
  delays->setVerticalSpacing(10);
  delay1Label_ = new QLabel(DelayPanel);
  delay1Label_->setWordWrap(true);
  OnBatteryMinutesSpin = new QSpinBox(DelayPanel);
  OnBatteryMinutesSpin->setObjectName(QStringLiteral("OnBatteryMinutesSpin"));
  // Whole minutes, from 0 to 100.
  OnBatteryMinutesSpin->setRange(0, 100);
  OnBatteryMinutesSpin->setSingleStep(1);
  unit1Label_ = new QLabel(DelayPanel);
  delay2Label_ = new QLabel(DelayPanel);
  delay2Label_->setWordWrap(true);
  BatteryLowMinutesSpin = new QDoubleSpinBox(DelayPanel);
  BatteryLowMinutesSpin->setObjectName(QStringLiteral("BatteryLowMinutesSpin"));
  // From 0 to 30 minutes in half-minute steps, shown with one decimal.
  BatteryLowMinutesSpin->setRange(0, 30);
  BatteryLowMinutesSpin->setSingleStep(0.5);
  BatteryLowMinutesSpin->setDecimals(1);
  // Only the arrows change it, so a value is always a whole number of half minutes.
  BatteryLowMinutesSpin->findChild<QLineEdit*>()->setReadOnly(true);
  unit2Label_ = new QLabel(DelayPanel);
  delays->addWidget(delay1Label_, 0, 0);
  delays->addWidget(OnBatteryMinutesSpin, 0, 1);
  delays->addWidget(unit1Label_, 0, 2);
  delays->addWidget(delay2Label_, 1, 0);
  delays->addWidget(BatteryLowMinutesSpin, 1, 1);
  delays->addWidget(unit2Label_, 1, 2);
  // With the delay rows, so it is usable only while hibernation is on, as it only acts then.
  LostOnBatteryCheck = new QCheckBox(DelayPanel);
  LostOnBatteryCheck->setObjectName(QStringLiteral("LostOnBatteryCheck"));
  delays->addWidget(LostOnBatteryCheck, 2, 0, 1, 3);
  actionLabel_ = new QLabel(DelayPanel);
  actionLabel_->setWordWrap(true);
  actionCombo = new QComboBox(DelayPanel);
  actionCombo->setObjectName(QStringLiteral("actionCombo"));
  // The item data is the language-independent word that Save stores. The visible texts come from
  // ApplyTexts, whose three entries must stay in this order.
  for (const char* word : {"hibernate", "poweroff", "suspend-then-hibernate"})
    actionCombo->addItem(QString(), QString::fromLatin1(word));
  fallbackCheck = new QCheckBox(DelayPanel);
  fallbackCheck->setObjectName(QStringLiteral("fallbackCheck"));
  delays->addWidget(actionLabel_, 3, 0);
  delays->addWidget(actionCombo, 3, 1, 1, 2);
  delays->addWidget(fallbackCheck, 4, 0, 1, 3);
  beforeCommandLabel_ = new QLabel(DelayPanel);
  beforeCommandLabel_->setWordWrap(true);
  beforeCommandEdit = new QLineEdit(DelayPanel);
  beforeCommandEdit->setObjectName(QStringLiteral("beforeCommandEdit"));
  beforeCommandEdit->setPlaceholderText(QStringLiteral("/usr/local/bin/guests-down"));
  beforeCommandLabel_->setBuddy(beforeCommandEdit);
  beforeSecondsLabel_ = new QLabel(DelayPanel);
  beforeSecondsLabel_->setWordWrap(true);
  beforeSecondsSpin = new QSpinBox(DelayPanel);
  beforeSecondsSpin->setObjectName(QStringLiteral("beforeSecondsSpin"));
  // At 0 the box shows the special "no command" text instead of a number of seconds.
  beforeSecondsSpin->setRange(0, 600);
  beforeSecondsLabel_->setBuddy(beforeSecondsSpin);
  delays->addWidget(beforeCommandLabel_, 5, 0, 1, 3);
  delays->addWidget(beforeCommandEdit, 6, 0, 1, 3);
  delays->addWidget(beforeSecondsLabel_, 7, 0);
  delays->addWidget(beforeSecondsSpin, 7, 1, 1, 2);
  delays->setColumnStretch(0, 1);
  form->addWidget(DelayPanel, 5, 0, 1, 2);
  form->setColumnStretch(1, 1);

  eventsGroup = new QGroupBox(this);
  eventsGroup->setObjectName(QStringLiteral("eventsGroup"));
  auto* events = new QGridLayout(eventsGroup);
  eventCommandLabel_ = new QLabel(eventsGroup);
  eventCommandEdit = new QLineEdit(eventsGroup);
  eventCommandEdit->setObjectName(QStringLiteral("eventCommandEdit"));
  eventCommandEdit->setPlaceholderText(QStringLiteral("/usr/local/bin/tesmo-mail root"));
  eventCommandLabel_->setBuddy(eventCommandEdit);
  eventTimeoutLabel_ = new QLabel(eventsGroup);
  eventTimeoutSpin = new QSpinBox(eventsGroup);
  eventTimeoutSpin->setObjectName(QStringLiteral("eventTimeoutSpin"));
  // The timeout cannot go below 1 second.
  eventTimeoutSpin->setRange(1, 3600);
  eventTimeoutLabel_->setBuddy(eventTimeoutSpin);
  selfTestDaysLabel_ = new QLabel(eventsGroup);
  selfTestDaysSpin = new QSpinBox(eventsGroup);
  selfTestDaysSpin->setObjectName(QStringLiteral("selfTestDaysSpin"));
  // At 0 the box shows the special "never" text, and the hour box is disabled.
  selfTestDaysSpin->setRange(0, 365);
  selfTestDaysLabel_->setBuddy(selfTestDaysSpin);
  selfTestHourLabel_ = new QLabel(eventsGroup);
  selfTestHourSpin = new QSpinBox(eventsGroup);
  selfTestHourSpin->setObjectName(QStringLiteral("selfTestHourSpin"));
  selfTestHourSpin->setRange(0, 23);
  selfTestHourLabel_->setBuddy(selfTestHourSpin);
  events->addWidget(eventCommandLabel_, 0, 0);
  events->addWidget(eventCommandEdit, 0, 1, 1, 3);
  events->addWidget(eventTimeoutLabel_, 1, 0);
  events->addWidget(eventTimeoutSpin, 1, 1);
  events->addWidget(selfTestDaysLabel_, 2, 0);
  events->addWidget(selfTestDaysSpin, 2, 1);
  events->addWidget(selfTestHourLabel_, 2, 2);
  events->addWidget(selfTestHourSpin, 2, 3);
  events->setColumnStretch(1, 1);
  events->setColumnStretch(3, 1);
  // A valueChanged signal fires only when the value actually changes, so Fill also sets the
  // enabled state itself.
  connect(selfTestDaysSpin, &QSpinBox::valueChanged, selfTestHourSpin,
          [this](int days) { selfTestHourSpin->setEnabled(days > 0); });

  // The log location cannot be chosen: its panel is never shown, its label only carries the
  // directory and its button stays disabled. The battery-low alarm box is kept hidden too.
  auto* logPanel = new QWidget(this);
  logPanel->setObjectName(QStringLiteral("LogPanel"));
  auto* logRow = new QHBoxLayout(logPanel);
  logDirectoryLabel_ = new QLabel(logPanel);
  logDirectoryLabel_->setObjectName(QStringLiteral("lblLogDirectory"));
  logLocationButton_ = new QPushButton(QStringLiteral("..."), logPanel);
  logLocationButton_->setObjectName(QStringLiteral("btnLogDirectory"));
  // The button stays disabled, so the directory shown here is never changed from this dialog.
  logLocationButton_->setEnabled(false);
  logRow->addWidget(logDirectoryLabel_, 1);
  logRow->addWidget(logLocationButton_);
  logPanel->hide();
  battLowAlarm_ = new QCheckBox(this);
  battLowAlarm_->setObjectName(QStringLiteral("CkbBattVoltLow"));
  battLowAlarm_->hide();

  btnSave = new QPushButton(this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  // Being the default button, Save runs when Enter is pressed.
  btnSave->setDefault(true);
  btnCancel = new QPushButton(this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnSave);
  buttons->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ParametersGroup);
  layout->addWidget(eventsGroup);
  layout->addLayout(buttons);

  // Every widget on the delay panel, including the action, fallback and command rows, follows the
  // hibernation box.
  connect(ProtectionCheck, &QCheckBox::toggled, DelayPanel, &QWidget::setEnabled);
  connect(btnSave, &QPushButton::clicked, this, [this] {
    // When Save returns false, the dialog stays open with the message Save has already shown.
    if (Save()) accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  setMinimumWidth(520);
  // The texts decide the dialog's size, which is fixed before the first show event; the
  // wrapped delay captions need the height for the width the dialog really gets.
  ApplyTexts();
  Fill();
  // The width is 520 or the size hint's width, whichever is larger. The height is the height the
  // wrapped captions need at that width, but never less than the minimum size hint. For example, a
  // 600-pixel hint gives a 600-pixel-wide dialog exactly as tall as its wrapped rows need at 600.
  const int width = std::max(minimumWidth(), sizeHint().width());
  resize(width, std::max(heightForWidth(width), minimumSizeHint().height()));
}

void SoftwareParametersDialog::ApplyTexts() {
  // A nonzero Language value picks the first text of each pair; otherwise the second is used.
  const bool zh = settings_.Language;
  setWindowTitle(BiText{"软件参数设定", "Software Parameter Setting"}.Pick(zh));
  ParametersGroup->setTitle(BiText{"公共参数选择", "Software Parameter"}.Pick(zh));
  portLabel_->setText(BiText{"通讯串口", "COM"}.Pick(zh));
  baudLabel_->setText(BiText{"波特率", "Baud Rate"}.Pick(zh));
  interfaceLabel_->setText(BiText{"接口类型", "Interface"}.Pick(zh));
  AutostartCheck->setText(
      BiText{"电脑开机时软件自启动", "Automatic Run Program At Windows Startup"}.Pick(zh));
  ProtectionCheck->setText(
      BiText{"在以下条件下使计算机休眠", "Under following conditions,computer enter dormancy"}.Pick(
          zh));
  delay1Label_->setText(
      BiText{"当电池电压预告警时,在此时间后使计算机休眠:",
             "When the battery voltage PreAlarm,the computer will be entered dormancy after "
             "this time : "}
          .Pick(zh));
  delay2Label_->setText(BiText{"当电池欠压时,在此时间后使计算机休眠:",
                               "When the battery voltage is low,the computer will be entered "
                               "dormancy after this time :"}
                            .Pick(zh));
  LostOnBatteryCheck->setText(
      BiText{"电池供电时通讯中断, 在电池欠压的时间后使计算机休眠",
             "Contact lost while on battery: dormancy after the battery low time"}
          .Pick(zh));
  actionLabel_->setText(BiText{"倒计时结束时:", "When the countdown ends:"}.Pick(zh));
  constexpr BiText kActionItems[] = {
      {"休眠", "Hibernate"},
      {"关机", "Power off"},
      {"先睡眠, 稍后休眠", "Suspend, then hibernate"},
  };
  // The indexes match the order in which the constructor added the action items with their data
  // words.
  for (int i = 0; i < 3; ++i) actionCombo->setItemText(i, kActionItems[i].Pick(zh));
  fallbackCheck->setText(BiText{"系统拒绝或失败时改为正常关机 (保护磁盘)",
                                "If the system refuses or fails, power off cleanly instead "
                                "(saves the disks)"}
                             .Pick(zh));
  beforeCommandLabel_->setText(BiText{"倒计时结束后、执行之前运行的命令 (如关闭虚拟机):",
                                      "Command run before it (to shut virtual machines down, say):"}
                                   .Pick(zh));
  beforeCommandEdit->setToolTip(
      BiText{"程序及其参数, 不经 shell 运行; 在网络客户端关机之后运行",
             "A program and its arguments, run without a shell, after the network clients "
             "have shut down"}
          .Pick(zh));
  beforeSecondsLabel_->setText(
      BiText{"最多等待它 (到时终止命令):", "Wait for it at most (then it is killed):"}.Pick(zh));
  beforeSecondsSpin->setSuffix(BiText{" 秒", " s"}.Pick(zh));
  beforeSecondsSpin->setSpecialValueText(BiText{"不运行命令", "no command"}.Pick(zh));
  unit1Label_->setText(BiText{"分钟", "Minute"}.Pick(zh));
  unit2Label_->setText(BiText{"分钟", "Minute"}.Pick(zh));
  btnSave->setText(BiText{"保存设置", "Save Setting"}.Pick(zh));
  btnCancel->setText(BiText{"取消", "Cancel"}.Pick(zh));
  logLocationButton_->setToolTip(BiText{"保存到", "Save TO.."}.Pick(zh));
  battLowAlarm_->setText(BiText{"电池欠压报警", "Battery Volt Low Alarm"}.Pick(zh));
  eventsGroup->setTitle(BiText{"事件与电池自检", "Events and battery test"}.Pick(zh));
  eventCommandLabel_->setText(BiText{"每个事件运行的命令", "Command for every event"}.Pick(zh));
  eventCommandEdit->setToolTip(
      BiText{"程序及其参数, 不经 shell 运行; 事件见环境变量 TESMO_EVENT, TESMO_UPS, "
             "TESMO_TEXT ... 留空则不运行",
             "A program and its arguments, run without a shell; it learns the event from "
             "TESMO_EVENT, TESMO_UPS, TESMO_TEXT ... Empty: none"}
          .Pick(zh));
  eventTimeoutLabel_->setText(BiText{"最长运行时间", "It may run for"}.Pick(zh));
  eventTimeoutSpin->setSuffix(BiText{" 秒", " s"}.Pick(zh));
  selfTestDaysLabel_->setText(BiText{"电池自检间隔", "Battery test every"}.Pick(zh));
  selfTestDaysSpin->setSuffix(BiText{" 天", " days"}.Pick(zh));
  selfTestDaysSpin->setSpecialValueText(BiText{"从不", "never"}.Pick(zh));
  selfTestHourLabel_->setText(BiText{"开始于", "from"}.Pick(zh));
  selfTestHourSpin->setSuffix(BiText{" 点", ":00"}.Pick(zh));
  // Fills the two blank items the constructor added, in table order.
  for (int i = 0; i < 2; ++i) InterfaceBox->setItemText(i, kInterfaceTexts[i].Pick(zh));
}

void SoftwareParametersDialog::Fill() {
  PortBox->setCurrentText(settings_.ComName);
  BaudBox->setCurrentText(QString::number(settings_.BaudRate));
  // A stored value above 1 selects no item (index -1). Save then stores 0 unless the user picks
  // one; for example, a stored 5 shows a blank box and is saved as 0.
  InterfaceBox->setCurrentIndex(settings_.InterfaceSelect <= 1 ? settings_.InterfaceSelect : -1);
  AutostartCheck->setChecked(settings_.SelfStartUp);
  ProtectionCheck->setChecked(settings_.bNeedDormancy);
  // Setting an unchanged checked state emits no toggled signal, so the panel's enabled state is
  // set here as well.
  DelayPanel->setEnabled(settings_.bNeedDormancy);
  OnBatteryMinutesSpin->setValue(settings_.TimeAfterBattMode);
  BatteryLowMinutesSpin->setValue(settings_.TimeAfterBattVLow);
  LostOnBatteryCheck->setChecked(settings_.bLostOnBattery);
  // findData returns -1 for a word that is not offered, and the max turns that into the first
  // item, hibernate.
  actionCombo->setCurrentIndex(std::max(0, actionCombo->findData(settings_.ShutdownAction)));
  // Any stored fallback other than none checks the box, and saving a checked box writes poweroff.
  fallbackCheck->setChecked(settings_.ShutdownFallback != QLatin1String("none"));
  beforeCommandEdit->setText(settings_.BeforeCommand);
  beforeSecondsSpin->setValue(settings_.BeforeSeconds);
  logDirectoryLabel_->setText(settings_.LogDirectory);
  eventCommandEdit->setText(settings_.EventCommand);
  eventTimeoutSpin->setValue(settings_.EventCommandTimeout);
  selfTestDaysSpin->setValue(settings_.SelfTestEveryDays);
  selfTestHourSpin->setValue(settings_.SelfTestHour);
  // Set here because setValue emits no valueChanged when the value is unchanged.
  selfTestHourSpin->setEnabled(settings_.SelfTestEveryDays > 0);
}

// Texts and values are reloaded on every show. A language change made in between takes effect, and
// edits left by a cancelled visit are dropped.
void SoftwareParametersDialog::showEvent(QShowEvent* event) {
  ApplyTexts();
  Fill();
  QDialog::showEvent(event);
}

bool SoftwareParametersDialog::Save() {
  const bool zh = settings_.Language;
  settings_.ComName = PortBox->currentText().trimmed();
  bool ok = false;
  // toInt fails on text that is not a number, and a zero or negative rate is refused too; for
  // example, "9600" gives 9600.
  const int baud = BaudBox->currentText().toInt(&ok);
  if (!ok || baud <= 0) {
    actions_.ShowMessage(BiText{"波特率无效: ", "Invalid baud rate: "}.Pick(zh) +
                         BaudBox->currentText());
    return false;
  }
  settings_.BaudRate = baud;
  const QString command = eventCommandEdit->text().trimmed();
  // An empty command is not checked; a non-empty one must split into a command line, or the
  // unclosed quote is reported.
  if (!command.isEmpty() && !SplitCommandLine(command)) {
    actions_.ShowMessage(
        BiText{"事件命令中的引号没有闭合: ", "A quote of the event command is not closed: "}.Pick(
            zh) +
        command);
    eventCommandEdit->setFocus();
    return false;
  }
  const QString before = beforeCommandEdit->text().trimmed();
  if (!before.isEmpty() && !SplitCommandLine(before)) {
    actions_.ShowMessage(BiText{"执行前命令中的引号没有闭合: ",
                                "A quote of the command before the action is not closed: "}
                             .Pick(zh) +
                         before);
    beforeCommandEdit->setFocus();
    return false;
  }
  // The port is reopened before the remaining fields are written, so a port that will not open
  // leaves those fields as they were and keeps the dialog open.
  if (const auto failure = actions_.ReopenPort(settings_.ComName, settings_.BaudRate)) {
    actions_.ShowMessage(*failure);
    return false;
  }
  // An empty selection (-1) is stored as 0.
  settings_.InterfaceSelect = static_cast<std::uint8_t>(std::max(0, InterfaceBox->currentIndex()));
  actions_.ApplyInterfaceSetting(settings_.InterfaceSelect);
  // The label holds the directory Fill put there, and nothing in the dialog changes it, so this
  // writes back the value it read.
  settings_.LogDirectory = logDirectoryLabel_->text();
  settings_.SelfStartUp = AutostartCheck->isChecked();
  settings_.bNeedDormancy = ProtectionCheck->isChecked();
  settings_.TimeAfterBattMode =
      static_cast<std::int32_t>(std::lround(OnBatteryMinutesSpin->value()));
  // The value is stored as the double itself, a multiple of half a minute.
  settings_.TimeAfterBattVLow = BatteryLowMinutesSpin->value();
  settings_.bLostOnBattery = LostOnBatteryCheck->isChecked();
  settings_.ShutdownAction = actionCombo->currentData().toString();
  settings_.ShutdownFallback =
      fallbackCheck->isChecked() ? QStringLiteral("poweroff") : QStringLiteral("none");
  settings_.BeforeCommand = before;
  settings_.BeforeSeconds = beforeSecondsSpin->value();
  settings_.EventCommand = command;
  settings_.EventCommandTimeout = eventTimeoutSpin->value();
  settings_.SelfTestEveryDays = selfTestDaysSpin->value();
  settings_.SelfTestHour = selfTestHourSpin->value();
  // A failure to write the file is only reported: the dialog still closes and autostart is still
  // updated.
  if (const auto failure = actions_.WriteSoftParameters()) actions_.ShowMessage(*failure);
  actions_.UpdateAutostart();
  return true;
}

}  // namespace tesmo
