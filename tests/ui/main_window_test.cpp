#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>

#include "monitor_fixture.h"
#include "ui/live_display.h"
#include "ui/widgets/module_diagram.h"
#include "ui/widgets/round_led.h"

namespace tesmo {
namespace {

TEST(MainWindow, FirstStartWritesDefaultsAndSpeaksEnglish) {
  test::MonitorFixture monitor(QString{});
  QSettings ini(monitor.Dir().filePath(QStringLiteral("UpsIni.ini")), QSettings::IniFormat);
  EXPECT_EQ(ini.value(QStringLiteral("Language/SelectLan")).toString(), QStringLiteral("0"));
  EXPECT_EQ(ini.value(QStringLiteral("COM/ComName")).toString(), QStringLiteral("COM1"));
  EXPECT_EQ(monitor.Ui().MainUpsCaption->text(), QStringLiteral("Main Monitor Object:"));
  EXPECT_EQ(monitor.Ui().UnitTabs->tabText(0), QStringLiteral("UPS"));
}

TEST(MainWindow, StatusAnswerOfTheMainUpsReachesTheScreen) {
  test::MonitorFixture monitor;
  monitor.SelectMain(1);
  std::array<int, 24> m{};
  m[0] = 23100;  // input voltage 231.00 V
  monitor.Status(1, 3, 0x0048, 0x6028, {0, 0x0140, 0, 0}, m);
  EXPECT_TRUE(monitor.Ui().OnlineLeds[1]->IsOn());
  EXPECT_EQ(monitor.Ui().AnalogGrid->item(1, 1)->text(), QStringLiteral("231.00"));
  EXPECT_TRUE(monitor.Ui().EventList->toPlainText().contains(QStringLiteral("Mains Status")));
  EXPECT_EQ(monitor.Ui().AlarmGrid->item(1, 1)->text(),
            QStringLiteral("Battery under voltage pre-warning"));
}

// Nothing is known of a parallel system before its first answer: the panel shows nothing,
// not a placeholder word.
TEST(MainWindow, ParallelPanelIsEmptyUntilItsFirstAnswer) {
  test::MonitorFixture monitor;
  auto& ui = monitor.Ui();
  QLabel* values[] = {ui.BypassV,     ui.BypassFreq, ui.OutAllAppPower, ui.OutAllActPower,
                      ui.WorkUpsNums, ui.InvUpsNums, ui.MainUpsID};
  monitor.Status(1, 3);
  for (QLabel* value : values)
    EXPECT_EQ(value->text(), QString()) << value->objectName().toStdString();
  // 231.00 V, 50.00 Hz, 2.251 kVA, 2.027 kW, one unit working, one on its inverter, main 1.
  monitor.Answer(RequestKind::ParallelInfo, 1, "5A3C138808CB07EB010101");
  EXPECT_EQ(ui.OutAllAppPower->text(), QStringLiteral("2.251  KVA"));
  EXPECT_EQ(ui.MainUpsID->text(), QStringLiteral("1"));
}

// The battery in the module diagram shows the main UPS's charge and its low alarm.
TEST(MainWindow, DiagramBatteryShowsTheChargeOfTheMainUps) {
  test::MonitorFixture monitor;
  auto& ui = monitor.Ui();
  std::array<int, 24> m{};
  m[17] = 20;                                                  // battery capacity, %
  monitor.Status(1, 4, 0x0040, 0x6028, {0, 0x0440, 0, 0}, m);  // on battery, battery low
  EXPECT_EQ(ui.Diagram->Battery(), (ModuleDiagram::BatteryGauge{20, true}));
  EXPECT_EQ(ModuleDiagram::BarsOf(ui.Diagram->Battery()), 1);
  m[17] = 90;
  monitor.Status(1, 3, 0x0048, 0x6028, {}, m);  // back on mains, charging
  EXPECT_EQ(ui.Diagram->Battery(), (ModuleDiagram::BatteryGauge{90, false}));
  // A unit without data shows nothing it does not know.
  monitor.SelectMain(2);
  monitor.Main().ApplyMainUpsLayout();
  EXPECT_EQ(ui.Diagram->Battery(), ModuleDiagram::BatteryGauge{});
}

// Docks and task bars match a window to its launcher by the desktop entry's name, and show
// the window's own icon.
TEST(MainWindow, NamesItsDesktopEntryAndCarriesTheProgramIcon) {
  test::MonitorFixture monitor;
  QFile entry(QStringLiteral(TESMO_SOURCE_DIR "/packaging/") + QGuiApplication::desktopFileName() +
              QStringLiteral(".desktop"));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << entry.fileName().toStdString();
  QMap<QString, QString> keys;
  for (const QByteArray& line : entry.readAll().split('\n')) {
    const int equals = line.indexOf('=');
    if (equals > 0)
      keys.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
  }
  EXPECT_EQ(keys.value(QStringLiteral("Icon")), QGuiApplication::desktopFileName());
  // On X11 the window's class is "tesmo" (the program's file name) with the class name
  // "Tesmo 1000": the entry names the first, which every dock compares.
  EXPECT_EQ(keys.value(QStringLiteral("StartupWMClass")), keys.value(QStringLiteral("Exec")));
  const QIcon icon = monitor.Main().windowIcon();
  ASSERT_FALSE(icon.isNull());
  for (int size : {16, 32, 48, 256}) {
    SCOPED_TRACE(size);
    const QImage drawn = icon.pixmap(size, size).toImage();
    EXPECT_EQ(drawn.size(), QSize(size, size));
    QImage installed(
        QStringLiteral(TESMO_SOURCE_DIR "/packaging/icons/%1/io.github.tesmo.Tesmo.png").arg(size));
    // (compared as drawn: premultiplied)
    EXPECT_TRUE(drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
                installed.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
}

}  // namespace
}  // namespace tesmo
