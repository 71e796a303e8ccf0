// Trouble with UpsIni.ini reaches the main window: a replaced value as a line of the event
// list at start, a file that cannot be written as a line and a status bar notice, once.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>

#include "monitor_fixture.h"

namespace tesmo {
namespace {

TEST(SettingsNotices, AReplacedValueIsALineOfTheEventListAtStart) {
  test::MonitorFixture monitor(QStringLiteral("[AboutDormancy]\nTimeAfterBattMode=500\n"));
  EXPECT_EQ(monitor.App->settings.TimeAfterBattMode, 5);
  EXPECT_EQ(monitor.App->events.EventLines,
            QStringList({QStringLiteral("2024-03-05 12:00:00   Settings file: [AboutDormancy] "
                                        "TimeAfterBattMode=500 is outside 0 to 100; the default 5 "
                                        "is used")}));
}

TEST(SettingsNotices, AFileThatCannotBeWrittenIsToldOnce) {
  test::MonitorFixture monitor;
  ASSERT_TRUE(monitor.App->events.EventLines.isEmpty());
  const QString ini = monitor.Dir().filePath(QStringLiteral("UpsIni.ini"));
  ASSERT_TRUE(QFile::remove(ini));
  ASSERT_TRUE(QDir().mkdir(ini));

  const QString notice = QString::fromUtf8("无法写入设置文件 ") + ini;
  monitor.Ui().ChineseAction->trigger();  // Chinese
  EXPECT_TRUE(monitor.Ui().StatusMessage->text().startsWith(notice))
      << monitor.Ui().StatusMessage->text().toStdString();
  monitor.Ui().EnglishAction->trigger();  // English
  monitor.Ui().ChineseAction->trigger();

  ASSERT_EQ(monitor.App->events.EventLines.size(), 1);
  EXPECT_TRUE(monitor.App->events.EventLines[0].startsWith(
      QStringLiteral("2024-03-05 12:00:00   ") + notice))
      << monitor.App->events.EventLines[0].toStdString();
  EXPECT_TRUE(monitor.App->settings.Language);  // the switch itself still happened
}

}  // namespace
}  // namespace tesmo
