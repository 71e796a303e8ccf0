// Pictures of the administration dialogs in both languages, for a look by eye. Written only
// when TESMO_SHOT_DIR names a directory; otherwise the test is skipped.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "admin/windows/calibration_dialog.h"
#include "admin/windows/control_dialog.h"
#include "admin/windows/control_message_box.h"
#include "admin/windows/machine_type_dialog.h"
#include "admin/windows/module_clock_dialog.h"
#include "admin/windows/radio_group.h"
#include "admin/windows/rated_parameters_dialog.h"
#include "dialog_support.h"
#include "state/answer_decoders.h"

namespace tesmo {
namespace {

// Shows the widget and returns false if it never appears on screen. Otherwise it grabs the window
// into name.png inside dir and returns whether that file was written.
bool Save(QWidget& w, const QDir& dir, const QString& name) {
  w.show();
  if (!QTest::qWaitForWindowExposed(&w)) return false;
  QTest::qWait(150);  // let the rated dialog's first query pass and the layout settle
  return w.grab().save(dir.filePath(name + QStringLiteral(".png")));
}

TEST(Screenshots, AdministrationDialogsInBothLanguages) {
  const QByteArray target = qgetenv("TESMO_SHOT_DIR");
  if (target.isEmpty()) GTEST_SKIP() << "set TESMO_SHOT_DIR to write the pictures";
  test::EnsureApplication();
  QDir dir(QString::fromLocal8Bit(target));
  // mkpath(".") creates the target directory itself when it does not exist yet.
  ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));

  // Each language gets a fresh store, settings and fakes, so the two passes share no state.
  for (bool chinese : {true, false}) {
    const QString lang = chinese ? QStringLiteral("zh") : QStringLiteral("en");
    UpsStateStore store;
    // Unit 1 is both the selector text and the index used by MachineType[1] below.
    store.Selector.Text = QStringLiteral("1");
    store.OnlineLedLit[1] = true;
    DisplayState display;
    Settings settings;
    settings.Language = chinese;
    AdminDialogState state;
    test::RecordingMessages messages;
    test::RecordingQuestions questions;
    test::FakeClock clock;
    test::RecordingAsker asker;

    RatedParametersDialog rated(store, asker, settings, messages, questions, state);
    // The rating is stored before ShowRatedParameters, so the first picture shows the same answer
    // string the rated-parameter tests use.
    store.Rating = DecodeRatingInfo("1011105322041013537006420051");
    rated.show();
    rated.ShowRatedParameters();
    EXPECT_TRUE(Save(rated, dir, QStringLiteral("rated_") + lang));
    // The second picture is taken after clicking the group's second radio button.
    rated.queryOrModifyGroup->Item(1)->click();
    EXPECT_TRUE(Save(rated, dir, QStringLiteral("rated_modify_") + lang));

    display.MachineType[1] = kMachineTypeThreePhase;
    CalibrationDialog adjust(store, asker, display, settings, messages, questions, state);
    // Coefficients 4000, 4001, and so on are all different, so each field's value can be told
    // apart in the picture.
    for (std::size_t i = 0; i < store.CalibrationCoefficients.size(); ++i)
      store.CalibrationCoefficients[i] = 4000 + static_cast<int>(i);
    adjust.show();
    adjust.ShowCalibrationCoefficients();
    EXPECT_TRUE(Save(adjust, dir, QStringLiteral("calibration_") + lang));
    // Changing the machine type has its effect only after LayoutCalibrationFields, so the second
    // picture shows the other layout.
    display.MachineType[1] = kMachineTypeSingle75;
    adjust.LayoutCalibrationFields();
    adjust.queryOrSetGroup->Item(1)->click();
    EXPECT_TRUE(Save(adjust, dir, QStringLiteral("calibration_set_") + lang));

    ModuleClockDialog clockDialog(store, asker, settings, clock);
    store.ModuleClock = {2009, 3, 7, 14, 5, 30};
    clockDialog.show();
    clockDialog.ShowModuleClock();
    EXPECT_TRUE(Save(clockDialog, dir, QStringLiteral("module_clock_") + lang));

    MachineTypeDialog machine(store, asker, settings, messages, questions);
    EXPECT_TRUE(Save(machine, dir, QStringLiteral("machine_type_") + lang));
    machine.machineTypeBox->setCurrentIndex(0);
    EXPECT_TRUE(Save(machine, dir, QStringLiteral("machine_type_chosen_") + lang));

    // The lambda accepts every value it is given.
    ControlDialog control(store, asker, display, settings, messages, questions,
                          [](std::int32_t) { return true; });
    EXPECT_TRUE(Save(control, dir, QStringLiteral("control_") + lang));

    ControlMessageBox box(settings);
    box.messageLabel->setText(
        chinese ? QString::fromUtf8("你要操作的UPS正在自检!")
                : QStringLiteral("The UPS that you want to operate is self-testting!"));
    // Resizing after setting the text makes the box fit the message before the grab.
    box.adjustSize();
    EXPECT_TRUE(Save(box, dir, QStringLiteral("control_message_box_") + lang));
  }
}

}  // namespace
}  // namespace tesmo
