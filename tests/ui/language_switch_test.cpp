#include <functional>
#include <map>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QChart>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QValueAxis>

#include "main_window_support.h"
#include "monitor_fixture.h"
#include "ui/language_tables.h"

namespace tesmo {
namespace {

// The text a table entry puts on the screen, read back from the widget it names; nullopt
// when no such control exists in the window.
std::optional<QString> ShownText(QWidget* root, const ControlText& entry) {
  const QString name = QString::fromLatin1(entry.ObjectName);
  if (entry.Slot == TextSlot::Caption)
    if (auto* action = root->findChild<QAction*>(name)) return action->text();
  QWidget* w = root->findChild<QWidget*>(name);
  if (!w) return std::nullopt;
  switch (entry.Slot) {
    case TextSlot::Hint:
      return w->toolTip();
    case TextSlot::Tab:
      for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(p)) return tabs->tabText(tabs->indexOf(w));
      return std::nullopt;
    case TextSlot::Caption:
      if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
      if (auto* box = qobject_cast<QGroupBox*>(w)) return box->title();
      return std::nullopt;
  }
  return std::nullopt;
}

QString IniLanguage(const test::MonitorFixture& monitor) {
  QSettings ini(monitor.Dir().filePath(QStringLiteral("UpsIni.ini")), QSettings::IniFormat);
  return ini.value(QStringLiteral("Language/SelectLan")).toString();
}

// Every fixed text of the menus, the left panel and the right area reaches its control in
// both directions, and each one whose two texts differ changes with the switch.
TEST(LanguageSwitch, EveryFixedTextFollowsTheMenuCommands) {
  test::MonitorFixture monitor;
  MainWindow& main = monitor.Main();
  const std::pair<const char*, std::span<const ControlText>> tables[] = {
      {"menu", MenuTexts()}, {"left panel", LeftPanelTexts()}, {"right area", RightAreaTexts()}};

  for (QAction* command :
       {monitor.Ui().ChineseAction, monitor.Ui().EnglishAction, monitor.Ui().ChineseAction}) {
    const bool chinese = command == monitor.Ui().ChineseAction;
    std::map<std::string, QString> before;
    for (const auto& [table, entries] : tables)
      for (const ControlText& e : entries)
        before[e.ObjectName] = ShownText(&main, e).value_or(QString());
    command->trigger();
    EXPECT_EQ(monitor.App->settings.Language, chinese);
    EXPECT_EQ(IniLanguage(monitor), chinese ? QStringLiteral("1") : QStringLiteral("0"));
    for (const auto& [table, entries] : tables) {
      for (const ControlText& e : entries) {
        SCOPED_TRACE(std::string(table) + " " + e.ObjectName + (chinese ? " zh" : " en"));
        const std::optional<QString> shown = ShownText(&main, e);
        ASSERT_TRUE(shown.has_value()) << "no such control";
        EXPECT_EQ(*shown, e.Text.Pick(chinese));
        if (e.Text.Pick(true) != e.Text.Pick(false)) {
          EXPECT_NE(*shown, before[e.ObjectName]);
        }
      }
    }
  }
  // The language already in use: the file is written again all the same.
  ASSERT_TRUE(QFile::remove(monitor.Dir().filePath(QStringLiteral("UpsIni.ini"))));
  monitor.Ui().ChineseAction->trigger();
  EXPECT_EQ(IniLanguage(monitor), QStringLiteral("1"));
  EXPECT_EQ(monitor.Ui().MainUpsCaption->text(), QString::fromUtf8("主监控对象:"));
}

// A few texts as the user reads them, and the parts of the window that are not plain labels.
TEST(LanguageSwitch, MenusChartsAndStatusBarReadAsWritten) {
  test::MonitorFixture monitor;
  MainWindowLayout& ui = monitor.Ui();
  const struct {
    bool Chinese;
    const char* Menu;
    const char* Page;
    const char* Chart;
    const char* Axis;
    const char* Welcome;
    int StatusTitleWidth;
  } cases[] = {
      {true, "设置(&T)", "曲线图", "电压(V)", "输出", "欢迎您使用本产品，我们将为您提供最好的服务",
       135},
      {false, "Se&tting", "Chart", "Voltage", "Output", "Welcome To Use This Product!", 170},
  };
  for (const auto& c : cases) {
    monitor.App->SwitchLanguage(c.Chinese);
    EXPECT_EQ(ui.SettingMenu->title(), QString::fromUtf8(c.Menu));
    EXPECT_EQ(ui.PageTabs->tabText(ui.PageTabs->indexOf(ui.ChartPage)), QString::fromUtf8(c.Page));
    EXPECT_EQ(ui.InputChart->title(), QString::fromUtf8(c.Chart));
    // The vertical-axis title reads upright in Chinese, along the axis in English.
    const QString axisTitle = c.Chinese ? ui.OutputAxisTitle->text() : ui.OutputAxisY->titleText();
    EXPECT_EQ(axisTitle, QString::fromUtf8(c.Axis));
    EXPECT_EQ(ui.OutputAxisTitle->isVisibleTo(ui.ChartPage), c.Chinese);
    EXPECT_EQ(ui.InputAxisY->titleText().isEmpty(), c.Chinese);
    EXPECT_EQ(ui.StatusMessage->text(), QString::fromUtf8(c.Welcome));
    EXPECT_EQ(ui.StatusGrid->columnWidth(0), c.StatusTitleWidth);
    // Texts that never change with the language.
    EXPECT_EQ(monitor.Main().windowTitle(), QStringLiteral("ZOV Izideve"));
    EXPECT_EQ(ui.StatusProduct->text(), QStringLiteral("ZOV Izideve "));
    EXPECT_EQ(ui.EnglishAction->text(),
              c.Chinese ? QStringLiteral("English(&E)") : QStringLiteral("&English"));
  }
}

// The texts that depend on the state change only while they show the other language.
TEST(LanguageSwitch, StateTextsChangeOnlyUnderTheirConditions) {
  test::MonitorFixture monitor;
  MainWindowLayout& ui = monitor.Ui();
  MonitorApp& app = *monitor.App;
  const QString zhCode = QString::fromUtf8("开关状态码");
  const QString zhAlarm = QString::fromUtf8("告警状态码");

  // Scan result: switched only while the selector has no items.
  app.store.Selector.Items.clear();
  monitor.Main().ShowSelector(app.store.Selector);
  ui.ScanResult->setText(QStringLiteral("Not UPS is online !"));
  app.SwitchLanguage(true);
  EXPECT_EQ(ui.ScanResult->text(), QString::fromUtf8("没有UPS被联机!"));
  app.SwitchLanguage(false);
  EXPECT_EQ(ui.ScanResult->text(), QStringLiteral("No UPS is Online!"));
  app.store.Selector.Items = {QStringLiteral("1"), QStringLiteral("3")};
  monitor.Main().ShowSelector(app.store.Selector);
  ui.ScanResult->setText(QStringLiteral("1  3"));
  app.SwitchLanguage(true);
  EXPECT_EQ(ui.ScanResult->text(), QStringLiteral("1  3"));
  ui.ScanResult->clear();
  app.SwitchLanguage(false);
  EXPECT_EQ(ui.ScanResult->text(), QString());

  // Main page tab: the numbered forms swap; the bare "UPS" stays.
  monitor.SelectMain(3);
  ui.UnitTabs->setTabText(0, QStringLiteral("Num 3 UPS"));
  app.SwitchLanguage(true);
  EXPECT_EQ(ui.UnitTabs->tabText(0), QString::fromUtf8("3号UPS"));
  app.SwitchLanguage(true);
  EXPECT_EQ(ui.UnitTabs->tabText(0), QString::fromUtf8("3号UPS"));
  app.SwitchLanguage(false);
  EXPECT_EQ(ui.UnitTabs->tabText(0), QStringLiteral("Num 3 UPS"));
  ui.UnitTabs->setTabText(0, QStringLiteral("UPS"));
  app.SwitchLanguage(true);
  EXPECT_EQ(ui.UnitTabs->tabText(0), QStringLiteral("UPS"));

  // Code captions: swapped while they show a caption, kept while they show codes.
  ui.StatusCodes->setText(QStringLiteral("Status Code"));
  ui.AlarmCodes->setText(QStringLiteral("0048 6028"));
  app.SwitchLanguage(true);
  EXPECT_EQ(ui.StatusCodes->text(), zhCode);
  EXPECT_EQ(ui.AlarmCodes->text(), QStringLiteral("0048 6028"));
  ui.AlarmCodes->setText(zhAlarm);
  app.SwitchLanguage(false);
  EXPECT_EQ(ui.StatusCodes->text(), QStringLiteral("Status Code"));
  EXPECT_EQ(ui.AlarmCodes->text(), QStringLiteral("Alarm Code"));

  // Mode labels on the module page: visible ones showing a known text swap pairwise.
  ui.OtherText->setText(QStringLiteral("Maintain Bypass Mode"));
  ui.OtherText->show();
  ui.EPOText->setText(QStringLiteral("Communication Is Lost"));
  ui.EPOText->show();
  app.SwitchLanguage(true);
  EXPECT_EQ(ui.OtherText->text(), QString::fromUtf8("维修旁路模式"));
  EXPECT_EQ(ui.EPOText->text(), QString::fromUtf8("通讯已中断"));
  ui.EPOText->setText(QString::fromUtf8("EPO状态"));
  app.SwitchLanguage(false);
  EXPECT_EQ(ui.EPOText->text(), QStringLiteral("EPO Activated "));
  ui.EPOText->setText(QStringLiteral("0B"));  // a raw code, as demo mode writes it
  ui.OtherText->setText(QStringLiteral("Non-Output"));
  ui.OtherText->hide();
  app.SwitchLanguage(true);
  EXPECT_EQ(ui.EPOText->text(), QStringLiteral("0B"));
  EXPECT_EQ(ui.OtherText->text(), QStringLiteral("Non-Output"));
}

TEST(LanguageSwitch, EventListIsRewrittenInTheNewLanguage) {
  test::MonitorFixture monitor;
  monitor.SelectMain(1);
  monitor.Status(1, 3);  // a unit found on mains: lines for communication and mode
  const QString english = monitor.Ui().EventList->toPlainText();
  ASSERT_TRUE(english.contains(QStringLiteral("Mains Status")));
  const qsizetype lines = english.count(QLatin1Char('\n'));

  monitor.Ui().ChineseAction->trigger();
  const QString chinese = monitor.Ui().EventList->toPlainText();
  EXPECT_TRUE(chinese.contains(QString::fromUtf8("市电状态")));
  EXPECT_FALSE(chinese.contains(QStringLiteral("Mains Status")));
  EXPECT_EQ(chinese.count(QLatin1Char('\n')), lines);
  // The time stamps stay as they were written.
  EXPECT_EQ(chinese.left(19), english.left(19));

  monitor.Ui().EnglishAction->trigger();
  EXPECT_EQ(monitor.Ui().EventList->toPlainText(), english);
}

// In Chinese the meter pages show Chinese words; only unit symbols stay Latin.
TEST(LanguageSwitch, ChineseMeterPagesShowNoEnglishWord) {
  test::MonitorFixture monitor;
  MainWindowLayout& ui = monitor.Ui();
  monitor.App->SwitchLanguage(true);
  const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
  // Units, phase letters and the product's own name read the same in both languages.
  const QStringList symbols = {QStringLiteral("V"), QStringLiteral("A"), QStringLiteral("Hz"),
                               QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("UPS")};
  for (QWidget* page : {ui.SinglePhaseMeters, ui.ThreePhaseMeters}) {
    QStringList texts;
    for (QLabel* label : page->findChildren<QLabel*>()) texts << label->text();
    for (QGroupBox* box : page->findChildren<QGroupBox*>()) texts << box->title();
    for (const QString& text : texts)
      for (const QRegularExpressionMatch& m : word.globalMatch(text))
        EXPECT_TRUE(symbols.contains(m.captured()))
            << page->objectName().toStdString() << ": " << text.toStdString();
  }
  monitor.App->SwitchLanguage(false);
  EXPECT_EQ(ui.ThreePhaseMeters->findChild<QLabel*>(QStringLiteral("stBattLeaveTimeUnit"))->text(),
            QStringLiteral("Minute"));
}

// Every menu opens from the keyboard (Alt and its key), and every entry a user can see has a
// key of its own within its menu, in both languages.
TEST(LanguageSwitch, MenusOpenByTheirKeys) {
  test::PtyPort pty;
  ASSERT_FALSE(pty.Path.isEmpty());
  test::MonitorFixture monitor(test::IniWithPort(pty.Path));
  MainWindow& main = monitor.Main();
  MainWindowLayout& ui = monitor.Ui();
  main.show();
  ASSERT_TRUE(test::WaitFor([&] { return main.PollStarted; }));
  for (bool chinese : {false, true}) {
    SCOPED_TRACE(chinese ? "Chinese" : "English");
    monitor.App->SwitchLanguage(chinese);
    const std::function<void(QWidget*)> uniqueKeys = [&](QWidget* menu) {
      std::map<QString, QString> taken;
      for (QAction* action : menu->actions()) {
        if (!action->isVisible() || action->isSeparator()) continue;
        const QString key = QKeySequence::mnemonic(action->text()).toString();
        EXPECT_FALSE(key.isEmpty()) << action->text().toStdString();
        if (!key.isEmpty()) {
          EXPECT_FALSE(taken.contains(key))
              << action->text().toStdString() << " and " << taken[key].toStdString();
          taken[key] = action->text();
        }
        if (action->menu()) uniqueKeys(action->menu());
      }
    };
    uniqueKeys(main.menuBar());

    for (QMenu* menu : {ui.SystemMenu, ui.SettingMenu, ui.LogMenu, ui.HelpMenu}) {
      SCOPED_TRACE(menu->title().toStdString());
      main.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
      const QKeySequence key = QKeySequence::mnemonic(menu->title());
      ASSERT_FALSE(key.isEmpty());
      QTest::keyClick(&main, static_cast<Qt::Key>(key[0].key()), Qt::AltModifier);
      EXPECT_TRUE(test::WaitFor([&] { return QApplication::activePopupWidget() == menu; }, 2000));
      if (QWidget* open = QApplication::activePopupWidget()) open->close();
    }
  }
}

}  // namespace
}  // namespace tesmo
