#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>

#include "monitor_fixture.h"
#include "ui/live_display.h"
#include "ui/widgets/round_led.h"

namespace tesmo {
namespace {

TEST(MainWindow, FirstStartWritesDefaultsAndSpeaksEnglish) {
  test::MonitorFixture monitor(QString{});
  QSettings ini(monitor.Dir().filePath(QStringLiteral("UpsIni.ini")), QSettings::IniFormat);
  EXPECT_EQ(ini.value(QStringLiteral("Language/SelectLan")).toString(), QStringLiteral("0"));
  EXPECT_EQ(ini.value(QStringLiteral("COM/ComName")).toString(), QStringLiteral("COM1"));
  EXPECT_EQ(monitor.Ui().StaticText10->text(), QStringLiteral("Main Monitor Object:"));
  EXPECT_EQ(monitor.Ui().bsSkinPageControl1->tabText(0), QStringLiteral("UPS"));
}

TEST(MainWindow, StatusAnswerOfTheMainUpsReachesTheScreen) {
  test::MonitorFixture monitor;
  monitor.SelectMain(1);
  std::array<int, 24> m{};
  m[0] = 23100;  // input voltage 231.00 V
  monitor.Status(1, 3, 0x0048, 0x6028, {0, 0x0140, 0, 0}, m);
  EXPECT_TRUE(monitor.Ui().iLed[1]->IsOn());
  EXPECT_EQ(monitor.Ui().AdvStringGrid1->item(1, 1)->text(), QStringLiteral("231.00"));
  EXPECT_TRUE(monitor.Ui().bsSkinMemo21->toPlainText().contains(QStringLiteral("Mains Status")));
  EXPECT_EQ(monitor.Ui().AdvStringGrid4->item(1, 1)->text(),
            QStringLiteral("Battery under voltage pre-warning"));
}

}  // namespace
}  // namespace tesmo
