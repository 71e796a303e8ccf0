/*
 * Tests the software parameters dialog in two ways: alone, and inside the running monitor. Alone,
 * the fixture owns one Settings that the dialog edits, and a RecordingActions double holds a
 * reference to it. Each action the dialog asks for is logged together with a copy of the settings
 * at that moment, so a test can see which fields had been taken before each step. Open() builds
 * and shows the dialog, and a test that changes settings hides and shows it again. The monitor
 * tests go through the menu action, drive the modal boxes with ModalDriver, and read back the real
 * UpsIni.ini.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

#include "config/windows/software_parameters_dialog.h"
#include "main_window_support.h"
#include "monitor_fixture.h"

namespace tesmo {
namespace {

using test::ModalDriver;

// Records what saving asks for, in order, with the settings as they were at each step.
class RecordingActions final : public SoftwareParametersActions {
 public:
  // Holds a reference rather than a copy, so Note sees the dialog's writes to the fixture's
  // Settings as they happen. That Settings must outlive this object.
  explicit RecordingActions(const Settings& settings) : settings_(settings) {}

  // One requested action: its label and a copy of the whole Settings taken when it was asked for.
  struct Step {
    QString What;
    Settings At;
  };
  std::vector<Step> Steps;
  // When set, ReopenPort returns this text as the failure. The tests expect the dialog to show it
  // and then stop saving.
  std::optional<QString> PortFailure;
  // Texts the dialog asked to show. They are kept apart from Steps, so a message never counts as
  // an action.
  QStringList Messages;

  // Logged as "port <name> <baud>", e.g. "port /dev/ttyUSB0 115200". Returns nullopt, meaning
  // success, unless PortFailure is set.
  std::optional<QString> ReopenPort(const QString& name, int baudRate) override {
    Note(QStringLiteral("port %1 %2").arg(name).arg(baudRate));
    return PortFailure;
  }
  void ApplyInterfaceSetting(int value) override {
    Note(QStringLiteral("interface %1").arg(value));
  }
  // Always succeeds, so a save goes on to the autostart step after it.
  std::optional<QString> WriteSoftParameters() override {
    Note(QStringLiteral("write"));
    return std::nullopt;
  }
  void UpdateAutostart() override { Note(QStringLiteral("autostart")); }
  void ShowMessage(const QString& text) override { Messages << text; }

  // Only the labels, in order, so a whole sequence can be compared with one QStringList.
  QStringList Names() const {
    QStringList names;
    for (const Step& s : Steps) names << s.What;
    return names;
  }

 private:
  // Step::At is a value, so the Settings is copied here and later edits by the dialog do not
  // change this record.
  void Note(const QString& what) { Steps.push_back({what, settings_}); }
  const Settings& settings_;
};

// Fixture for the stand-alone dialog tests. It holds the Settings the dialog edits and the
// recorder that watches it.
class SoftParaDialog : public ::testing::Test {
 protected:
  // Baseline shared by the tests: COM2 at 9600, interface 0, delays of 7 and 2.5 minutes.
  // Hibernation stays at its default, which the tests expect to be off.
  SoftParaDialog() {
    widget_test::EnsureApplication();
    settings.ComName = QStringLiteral("COM2");
    settings.BaudRate = 9600;
    settings.InterfaceSelect = 0;
    settings.TimeAfterBattMode = 7;
    settings.TimeAfterBattVLow = 2.5;
    settings.LogDirectory = QStringLiteral("/var/lib/tesmo/Record/");
  }

  // A dialog as the user sees it: shown, so it has filled its controls.
  std::unique_ptr<SoftwareParametersDialog> Open() {
    // The system list names /dev/ttyS0, which the dialog folds into COM1, and COM2, which it
    // already lists. This lets the test check that each device appears only once.
    auto dialog = std::make_unique<SoftwareParametersDialog>(
        settings, actions,
        // As the system lists them: the first serial ports under their device names too.
        QStringList{QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0"),
                    QStringLiteral("COM2"), QStringLiteral("/dev/ttyS3")});
    dialog->show();
    return dialog;
  }

  // Declared before actions, so the reference in RecordingActions binds to an object that is
  // already constructed.
  Settings settings;
  RecordingActions actions{settings};
};

TEST_F(SoftParaDialog, ShowsTheSettingsAndTheChoices) {
  settings.bNeedDormancy = true;
  settings.SelfStartUp = true;
  settings.InterfaceSelect = 1;
  auto dialog = Open();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Software Parameter Setting"));
  EXPECT_EQ(dialog->ParametersGroup->title(), QStringLiteral("Software Parameter"));
  // COM2 is both the stored value and a fixed entry, so it is selected rather than added.
  EXPECT_EQ(dialog->PortBox->currentText(), QStringLiteral("COM2"));
  // COM1..COM4 first, then the system's own ports, each device once: /dev/ttyS0 is COM1.
  QStringList ports;
  // Collects every entry so the whole order can be compared, not only the count.
  for (int i = 0; i < dialog->PortBox->count(); ++i) ports << dialog->PortBox->itemText(i);
  EXPECT_EQ(ports,
            (QStringList{QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                         QStringLiteral("COM4"), QStringLiteral("/dev/ttyUSB0")}));
  EXPECT_TRUE(dialog->PortBox->isEditable());
  EXPECT_EQ(dialog->BaudBox->currentText(), QStringLiteral("9600"));
  // The baud box has twelve fixed speeds, and 9600 is among them.
  EXPECT_EQ(dialog->BaudBox->count(), 12);
  EXPECT_EQ(dialog->InterfaceBox->currentText(), QStringLiteral("Monitor Card"));
  EXPECT_TRUE(dialog->AutostartCheck->isChecked());
  EXPECT_TRUE(dialog->ProtectionCheck->isChecked());
  EXPECT_EQ(dialog->OnBatteryMinutesSpin->value(), 7);
  EXPECT_DOUBLE_EQ(dialog->BatteryLowMinutesSpin->value(), 2.5);
  EXPECT_EQ(dialog->btnSave->text(), QStringLiteral("Save Setting"));
  EXPECT_TRUE(dialog->LostOnBatteryCheck->isChecked());  // on by default
  EXPECT_EQ(dialog->LostOnBatteryCheck->text(),
            QStringLiteral("Contact lost while on battery: dormancy after the battery low time"));
  // Hidden so that the next show() reads the settings again.
  dialog->hide();

  // Each showing takes the language of that moment.
  settings.Language = true;
  dialog->show();
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("软件参数设定"));
  EXPECT_EQ(dialog->InterfaceBox->currentText(), QString::fromUtf8("与监控卡通讯"));
  EXPECT_EQ(dialog->btnCancel->text(), QString::fromUtf8("取消"));
  EXPECT_EQ(dialog->LostOnBatteryCheck->text(),
            QString::fromUtf8("电池供电时通讯中断, 在电池欠压的时间后使计算机休眠"));
  dialog->hide();

  // Only this field changes, to show that a re-show also re-reads the check box.
  settings.bLostOnBattery = false;
  dialog->show();
  EXPECT_FALSE(dialog->LostOnBatteryCheck->isChecked());
}

// The baseline has hibernation off, so every dependent control starts disabled. Each click on
// ProtectionCheck toggles all of them together.
TEST_F(SoftParaDialog, DelayRowsAreUsableOnlyWhileHibernationIsChecked) {
  auto dialog = Open();
  ASSERT_FALSE(dialog->ProtectionCheck->isChecked());
  EXPECT_FALSE(dialog->OnBatteryMinutesSpin->isEnabled());
  EXPECT_FALSE(dialog->BatteryLowMinutesSpin->isEnabled());
  // The contact-lost rule only acts with hibernation on, so it is usable only then.
  EXPECT_FALSE(dialog->LostOnBatteryCheck->isEnabled());
  // The first click turns hibernation on and enables the rows. The second click turns it off
  // again.
  QTest::mouseClick(dialog->ProtectionCheck, Qt::LeftButton);
  EXPECT_TRUE(dialog->OnBatteryMinutesSpin->isEnabled());
  EXPECT_TRUE(dialog->BatteryLowMinutesSpin->isEnabled());
  EXPECT_TRUE(dialog->LostOnBatteryCheck->isEnabled());
  QTest::mouseClick(dialog->ProtectionCheck, Qt::LeftButton);
  EXPECT_FALSE(dialog->OnBatteryMinutesSpin->isEnabled());
  EXPECT_FALSE(dialog->BatteryLowMinutesSpin->isEnabled());
  EXPECT_FALSE(dialog->LostOnBatteryCheck->isEnabled());
  dialog->hide();

  // Reopened with hibernation on, the rows are usable at once.
  settings.bNeedDormancy = true;
  dialog->show();
  EXPECT_TRUE(dialog->OnBatteryMinutesSpin->isEnabled());
  // The second delay moves in half minutes by its arrows only.
  EXPECT_TRUE(dialog->BatteryLowMinutesSpin->findChild<QLineEdit*>()->isReadOnly());
  // One step up from 2.5 moves half a minute, giving 3.0.
  dialog->BatteryLowMinutesSpin->stepUp();
  EXPECT_DOUBLE_EQ(dialog->BatteryLowMinutesSpin->value(), 3.0);
}

// The port is reopened with the new name and speed before anything else is applied, and
// the file is written after every field has been taken.
TEST_F(SoftParaDialog, SaveRunsInItsOrder) {
  auto dialog = Open();
  // The port is typed into the editable box rather than picked from the list.
  dialog->PortBox->setCurrentText(QStringLiteral("/dev/ttyUSB0"));
  dialog->BaudBox->setCurrentText(QStringLiteral("115200"));
  dialog->InterfaceBox->setCurrentIndex(1);
  dialog->AutostartCheck->setChecked(true);
  // Hibernation was off, so this click turns it on and enables the rows edited below.
  QTest::mouseClick(dialog->ProtectionCheck, Qt::LeftButton);
  dialog->OnBatteryMinutesSpin->setValue(12);
  // bLostOnBattery starts on by default, so this click turns it off.
  QTest::mouseClick(dialog->LostOnBatteryCheck, Qt::LeftButton);
  QTest::mouseClick(dialog->btnSave, Qt::LeftButton);

  // Expected order: port first, then interface, the file write, and autostart last.
  EXPECT_EQ(actions.Names(),
            (QStringList{QStringLiteral("port /dev/ttyUSB0 115200"), QStringLiteral("interface 1"),
                         QStringLiteral("write"), QStringLiteral("autostart")}));
  ASSERT_EQ(actions.Steps.size(), 4u);
  // The port step happens right after name and speed are taken. Interface, hibernation and
  // bLostOnBattery still hold their old values here.
  const Settings& atPort = actions.Steps[0].At;
  EXPECT_EQ(atPort.ComName, QStringLiteral("/dev/ttyUSB0"));
  EXPECT_EQ(atPort.BaudRate, 115200);
  EXPECT_EQ(atPort.InterfaceSelect, 0);  // not yet taken
  EXPECT_FALSE(atPort.bNeedDormancy);
  EXPECT_TRUE(atPort.bLostOnBattery);
  // Step 2 is the write. By then every field from the dialog has been stored.
  const Settings& atWrite = actions.Steps[2].At;
  EXPECT_EQ(atWrite.InterfaceSelect, 1);
  EXPECT_TRUE(atWrite.SelfStartUp);
  EXPECT_TRUE(atWrite.bNeedDormancy);
  EXPECT_EQ(atWrite.TimeAfterBattMode, 12);
  EXPECT_FALSE(atWrite.bLostOnBattery);
  // LogDirectory passes through the save unchanged.
  EXPECT_EQ(atWrite.LogDirectory, QStringLiteral("/var/lib/tesmo/Record/"));
  EXPECT_TRUE(actions.Messages.isEmpty());
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// The reopen fails, so only the port step should be logged.
TEST_F(SoftParaDialog, PortThatFailsKeepsTheDialogOpenAndWritesNothing) {
  actions.PortFailure = QStringLiteral("There is no serial device /dev/ttyUSB7.");
  auto dialog = Open();
  dialog->PortBox->setCurrentText(QStringLiteral("/dev/ttyUSB7"));
  dialog->InterfaceBox->setCurrentIndex(1);
  QTest::mouseClick(dialog->btnSave, Qt::LeftButton);
  // The interface, write and autostart steps never happen once the port reopen fails.
  EXPECT_EQ(actions.Names(), QStringList{QStringLiteral("port /dev/ttyUSB7 9600")});
  EXPECT_EQ(actions.Messages, QStringList{*actions.PortFailure});
  EXPECT_TRUE(dialog->isVisible());
  // The new port is remembered, the rest is untouched until a save succeeds.
  EXPECT_EQ(settings.ComName, QStringLiteral("/dev/ttyUSB7"));
  // The interface picked in the dialog is not stored, because the save stopped after the port.
  EXPECT_EQ(settings.InterfaceSelect, 0);
}

TEST_F(SoftParaDialog, BaudRateThatIsNoNumberStopsTheSave) {
  auto dialog = Open();
  // Made editable so that text which is no speed can be entered at all.
  dialog->BaudBox->setEditable(true);
  dialog->BaudBox->setCurrentText(QStringLiteral("fast"));
  QTest::mouseClick(dialog->btnSave, Qt::LeftButton);
  // The save is refused before the port step, and BaudRate keeps 9600.
  EXPECT_TRUE(actions.Steps.empty());
  ASSERT_EQ(actions.Messages.size(), 1);
  // The message names the bad text.
  EXPECT_TRUE(actions.Messages[0].contains(QStringLiteral("fast")));
  EXPECT_EQ(settings.BaudRate, 9600);
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(SoftParaDialog, EventCommandAndBatteryTestAreSavedAnOpenQuoteIsNot) {
  settings.EventCommand = QStringLiteral("/usr/bin/true");
  settings.SelfTestEveryDays = 0;
  // With no self-test schedule, the hour is expected to be disabled.
  auto dialog = Open();
  EXPECT_EQ(dialog->eventCommandEdit->text(), QStringLiteral("/usr/bin/true"));
  EXPECT_FALSE(dialog->selfTestHourSpin->isEnabled());  // no schedule, no hour

  // An unclosed single quote is rejected. No action runs, and the old command is kept.
  dialog->eventCommandEdit->setText(QStringLiteral("mail -s 'UPS root"));
  QTest::mouseClick(dialog->btnSave, Qt::LeftButton);
  EXPECT_TRUE(actions.Steps.empty());
  ASSERT_EQ(actions.Messages.size(), 1);
  EXPECT_TRUE(actions.Messages[0].contains(QStringLiteral("quote")));
  EXPECT_EQ(settings.EventCommand, QStringLiteral("/usr/bin/true"));
  EXPECT_TRUE(dialog->isVisible());

  // Balanced quotes pass. The outer spaces are trimmed, as the saved value shows.
  dialog->eventCommandEdit->setText(QStringLiteral("  mail -s 'UPS' root "));
  dialog->eventTimeoutSpin->setValue(90);
  dialog->selfTestDaysSpin->setValue(14);
  // A schedule of 14 days enables the hour spin box.
  EXPECT_TRUE(dialog->selfTestHourSpin->isEnabled());
  dialog->selfTestHourSpin->setValue(4);
  QTest::mouseClick(dialog->btnSave, Qt::LeftButton);
  ASSERT_TRUE(actions.Names().contains(QStringLiteral("write")));
  // Finds the write step by its label and reads the settings as they were written.
  const Settings& written =
      actions.Steps[static_cast<std::size_t>(actions.Names().indexOf(QStringLiteral("write")))].At;
  EXPECT_EQ(written.EventCommand, QStringLiteral("mail -s 'UPS' root"));
  EXPECT_EQ(written.EventCommandTimeout, 90);
  EXPECT_EQ(written.SelfTestEveryDays, 14);
  EXPECT_EQ(written.SelfTestHour, 4);
}

// Table of stored action and fallback, the combo row expected for them, the user's new pick, and
// the fallback check box after one click.
TEST_F(SoftParaDialog, ShutdownActionAndFallbackAreShownAndSaved) {
  struct Case {
    const char* action;
    const char* fallback;
    int index;                 // the combo's row for the action
    const char* pickedAction;  // what the user then picks
    bool fallbackOn;           // the box after the user clicked it
  };
  // The fallback box is checked only when the fallback is "poweroff". One click flips it:
  // "poweroff" gives false, and "none" gives true.
  const Case cases[] = {
      {"hibernate", "poweroff", 0, "poweroff", false},
      {"poweroff", "none", 1, "suspend-then-hibernate", true},
      {"suspend-then-hibernate", "poweroff", 2, "hibernate", false},
  };
  settings.bNeedDormancy = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // The recorder is shared across the rows, so earlier steps are cleared before each one.
    actions.Steps.clear();
    settings.ShutdownAction = QString::fromLatin1(c.action);
    settings.ShutdownFallback = QString::fromLatin1(c.fallback);
    auto dialog = Open();
    EXPECT_EQ(dialog->actionCombo->currentIndex(), c.index);
    EXPECT_EQ(dialog->fallbackCheck->isChecked(),
              QLatin1String(c.fallback) == QLatin1String("poweroff"));
    EXPECT_EQ(dialog->actionCombo->count(), 3);
    // The row is chosen by its item data, the action word, so the pick does not depend on the
    // language of the texts.
    dialog->actionCombo->setCurrentIndex(
        dialog->actionCombo->findData(QString::fromLatin1(c.pickedAction)));
    QTest::mouseClick(dialog->fallbackCheck, Qt::LeftButton);
    QTest::mouseClick(dialog->btnSave, Qt::LeftButton);
    ASSERT_TRUE(actions.Names().contains(QStringLiteral("write")));
    const Settings& written =
        actions.Steps[static_cast<std::size_t>(actions.Names().indexOf(QStringLiteral("write")))]
            .At;
    EXPECT_EQ(written.ShutdownAction, QString::fromLatin1(c.pickedAction));
    EXPECT_EQ(written.ShutdownFallback,
              c.fallbackOn ? QStringLiteral("poweroff") : QStringLiteral("none"));
  }
  // The choices follow the language; off with the delay rows.
  settings.Language = true;
  auto dialog = Open();
  // Row 1 is the power off action, shown in Chinese.
  EXPECT_EQ(dialog->actionCombo->itemText(1), QString::fromUtf8("关机"));
  settings.Language = false;
  dialog->hide();
  // Re-shown in English, the texts are rebuilt.
  dialog->show();
  EXPECT_EQ(dialog->actionCombo->itemText(1), QStringLiteral("Power off"));
  // bNeedDormancy is true here, so this click turns hibernation off, and the action choices go
  // with it.
  QTest::mouseClick(dialog->ProtectionCheck, Qt::LeftButton);
  EXPECT_FALSE(dialog->actionCombo->isEnabled());
  EXPECT_FALSE(dialog->fallbackCheck->isEnabled());
}

TEST_F(SoftParaDialog, CommandBeforeTheActionIsShownAndSavedAnOpenQuoteIsNot) {
  settings.bNeedDormancy = true;
  settings.BeforeCommand = QStringLiteral("/usr/local/bin/guests-down");
  settings.BeforeSeconds = 120;
  auto dialog = Open();
  EXPECT_EQ(dialog->beforeCommandEdit->text(), QStringLiteral("/usr/local/bin/guests-down"));
  EXPECT_EQ(dialog->beforeSecondsSpin->value(), 120);
  // The wait is limited to 600 seconds, which is also saved below.
  EXPECT_EQ(dialog->beforeSecondsSpin->maximum(), 600);

  // An unclosed double quote is rejected, and the stored command stays as it was.
  dialog->beforeCommandEdit->setText(QStringLiteral("virsh shutdown \"web"));
  QTest::mouseClick(dialog->btnSave, Qt::LeftButton);
  EXPECT_TRUE(actions.Steps.empty());
  ASSERT_EQ(actions.Messages.size(), 1);
  EXPECT_TRUE(actions.Messages[0].contains(QStringLiteral("quote")));
  EXPECT_EQ(settings.BeforeCommand, QStringLiteral("/usr/local/bin/guests-down"));

  // Quotes around an argument with a space are kept. Only the outer spaces are trimmed.
  dialog->beforeCommandEdit->setText(QStringLiteral(" virsh shutdown \"web 1\" "));
  dialog->beforeSecondsSpin->setValue(0);
  // 0 says in words that no command is run.
  EXPECT_EQ(dialog->beforeSecondsSpin->text(), QStringLiteral("no command"));
  // The maximum is accepted and saved.
  dialog->beforeSecondsSpin->setValue(600);
  QTest::mouseClick(dialog->btnSave, Qt::LeftButton);
  ASSERT_TRUE(actions.Names().contains(QStringLiteral("write")));
  const Settings& written =
      actions.Steps[static_cast<std::size_t>(actions.Names().indexOf(QStringLiteral("write")))].At;
  EXPECT_EQ(written.BeforeCommand, QStringLiteral("virsh shutdown \"web 1\""));
  EXPECT_EQ(written.BeforeSeconds, 600);
  // Off with the delay rows, as it only acts with them.
  QTest::mouseClick(dialog->ProtectionCheck, Qt::LeftButton);
  EXPECT_FALSE(dialog->beforeCommandEdit->isEnabled());
  EXPECT_FALSE(dialog->beforeSecondsSpin->isEnabled());
}

// Edits in several fields, then Cancel. Neither settings nor actions may show any of them.
TEST_F(SoftParaDialog, CancelChangesNothing) {
  const Settings before = settings;
  auto dialog = Open();
  dialog->PortBox->setCurrentText(QStringLiteral("COM4"));
  dialog->BaudBox->setCurrentIndex(0);
  QTest::mouseClick(dialog->ProtectionCheck, Qt::LeftButton);
  // Allowed only because the click above enabled the delay rows.
  dialog->OnBatteryMinutesSpin->setValue(99);
  QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(actions.Steps.empty());
  EXPECT_EQ(settings.ComName, before.ComName);
  EXPECT_EQ(settings.BaudRate, before.BaudRate);
  EXPECT_EQ(settings.bNeedDormancy, before.bNeedDormancy);
  EXPECT_EQ(settings.TimeAfterBattMode, before.TimeAfterBattMode);
}

// Pictures of the dialog with hibernation on, in both languages, for looking at. Written only
// when TESMO_SHOTS_DIR names a directory.
TEST_F(SoftParaDialog, Shots) {
  // Runs only by request, so normal test runs write no files.
  const QByteArray dir = qgetenv("TESMO_SHOTS_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "set TESMO_SHOTS_DIR to write the screenshots";
  ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(dir)));
  settings.bNeedDormancy = true;
  // Builds a fresh dialog for each language, so each picture shows that language from the first
  // show.
  for (bool chinese : {true, false}) {
    settings.Language = chinese;
    auto dialog = Open();
    QCoreApplication::processEvents();  // the layout takes the new texts
    const QString path =
        QString::fromLocal8Bit(dir) + (chinese ? QStringLiteral("/FrmSoftParaSet_zh.png")
                                               : QStringLiteral("/FrmSoftParaSet_en.png"));
    // grab() renders the shown dialog into an image, which is saved as PNG.
    EXPECT_TRUE(dialog->grab().save(path)) << path.toStdString();
  }
}

// Through the monitor: the real port, the real file.
QString IniValue(const test::MonitorFixture& monitor, const char* key) {
  // Opens the file again on every call and reads a "Group/Key" value as text.
  QSettings ini(monitor.Dir().filePath(QStringLiteral("UpsIni.ini")), QSettings::IniFormat);
  return ini.value(QString::fromLatin1(key)).toString();
}

TEST(SoftParaDialogInMonitor, SavedPortIsOpenedAndTheFileKeepsTheDelays) {
  test::PtyPort pty;
  ASSERT_FALSE(pty.Path.isEmpty());
  // Starts with a port that cannot be opened, hibernation off, and delays of 9 and 1.5.
  test::MonitorFixture monitor(QStringLiteral(
      "[COM]\nComName=/nonexistent/p\n[AboutDormancy]\nbNeedDormancy=0\nTimeAfterBattMode=9\n"
      "TimeAfterBattVLow=1.5\n"));
  ModalDriver boxes;
  // Handles the settings dialog: points it at the pseudo-terminal, picks interface 1, and saves.
  boxes.Then([&](QDialog* box) {
    auto* dialog = static_cast<SoftwareParametersDialog*>(box);
    dialog->PortBox->setCurrentText(pty.Path);
    dialog->InterfaceBox->setCurrentIndex(1);
    ModalDriver::Click(box, "btnSave");
  });
  // Opens the dialog from the menu. This returns after the modal dialog closes.
  monitor.Ui().SoftwareParametersAction->trigger();
  EXPECT_EQ(boxes.Boxes.size(), 1u);
  // Only the settings dialog appeared. No error box was shown.
  EXPECT_EQ(boxes.Unexpected, 0);
  // The save reopened the line on the pseudo-terminal.
  EXPECT_TRUE(monitor.App->Line().IsOpen());
  EXPECT_TRUE(monitor.Ui().ModuleClockAction->isVisible());
  EXPECT_EQ(IniValue(monitor, "COM/ComName"), pty.Path);
  EXPECT_EQ(IniValue(monitor, "COM/InterfaceSelect"), QStringLiteral("1"));
  // Hibernation stays off and the delays are written as they were.
  EXPECT_EQ(IniValue(monitor, "AboutDormancy/bNeedDormancy"), QStringLiteral("0"));
  EXPECT_EQ(IniValue(monitor, "AboutDormancy/TimeAfterBattMode"), QStringLiteral("9"));
  EXPECT_EQ(IniValue(monitor, "AboutDormancy/TimeAfterBattVLow"), QStringLiteral("1.5"));
  // bLostOnBattery was absent from the file and is written with its default of on.
  EXPECT_EQ(IniValue(monitor, "AboutDormancy/bLostOnBattery"), QStringLiteral("1"));
  // Closed before the pseudo-terminal goes out of scope.
  monitor.App->Line().Close();
}

TEST(SoftParaDialogInMonitor, PortThatFailsIsNamedAndTheFileIsLeftAlone) {
  test::MonitorFixture monitor;
  QFile iniFile(monitor.Dir().filePath(QStringLiteral("UpsIni.ini")));
  ASSERT_TRUE(iniFile.open(QIODevice::ReadOnly));
  // Keeps the file's bytes, to prove after the failed save that none of them changed.
  const QByteArray before = iniFile.readAll();
  iniFile.close();

  ModalDriver boxes;
  // QPointer turns null if the dialog is destroyed, so the later checks never touch a deleted
  // dialog.
  QPointer<QDialog> dialogSeen;
  boxes.Then([&](QDialog* box) {
    dialogSeen = box;
    static_cast<SoftwareParametersDialog*>(box)->PortBox->setCurrentText(
        QStringLiteral("/nonexistent/tesmo-other"));
    ModalDriver::Click(box, "btnSave");
  });
  bool dialogOpenBehindMessage = false;
  // The second box is the error message. It records whether the dialog is still shown behind it,
  // then dismisses the message.
  boxes.Then([&](QDialog* box) {
    dialogOpenBehindMessage = dialogSeen && dialogSeen->isVisible();
    ModalDriver::Click(box, "AcceptButton");
  });
  // After the message the dialog is still open; the user cancels it.
  QTimer cancelWhenBack;
  // trigger() blocks in the dialog's modal loop, so a timer polls from inside it. It cancels once
  // the message has been handled and the dialog is the active modal widget again. It stops first,
  // so the click happens once.
  QObject::connect(&cancelWhenBack, &QTimer::timeout, [&] {
    if (boxes.Boxes.size() == 2 && dialogSeen && QApplication::activeModalWidget() == dialogSeen) {
      cancelWhenBack.stop();
      ModalDriver::Click(dialogSeen, "btnCancel");
    }
  });
  cancelWhenBack.start(5);
  monitor.Ui().SoftwareParametersAction->trigger();

  ASSERT_EQ(boxes.Boxes.size(), 2u);
  EXPECT_EQ(boxes.Boxes[1].Name, QStringLiteral("MessageDialog"));
  // The message names the port the user typed and the reason the double gave.
  EXPECT_TRUE(boxes.Boxes[1].Text.contains(QStringLiteral("/nonexistent/tesmo-other")));
  EXPECT_TRUE(boxes.Boxes[1].Text.contains(QStringLiteral("There is no serial device")));
  EXPECT_TRUE(dialogOpenBehindMessage);
  ASSERT_TRUE(iniFile.open(QIODevice::ReadOnly));
  // The failed save left the file byte for byte as it was.
  EXPECT_EQ(iniFile.readAll(), before);
}

}  // namespace
}  // namespace tesmo
