/*
 * Builds the main window, creates the live display and the message and question dialogs, and
 * routes every menu action, button, attention LED and timer to the monitor app. The core, link and
 * demo then draw through it: selector, tab title, scan result, event list and status line. On its
 * first show the window sizes itself to the screen and the pages, then starts monitoring on the
 * next pass of the event loop. A one-second housekeeping tick refreshes the clock, picks a main
 * UPS when none is chosen, and greys old values. Closing may hide to the tray, may ask first, and
 * otherwise shuts the app down.
 */
#include "ui/main_window.h"

#include <algorithm>
#include <tuple>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLegend>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QValueAxis>

#include "admin/windows/admin_dialogs.h"
#include "client/network_source.h"
#include "config/settings_file.h"
#include "events/event_line_registry.h"
#include "link/link_controller.h"
#include "state/bi_text.h"
#include "ui/demo_player.h"
#include "ui/event_line_tones.h"
#include "ui/language_tables.h"
#include "ui/live_display.h"
#include "ui/message_dialog.h"
#include "ui/monitor_app.h"
#include "ui/palette_follow.h"
#include "ui/question_dialog.h"
#include "ui/widgets/paint_helpers.h"
#include "ui/widgets/round_led.h"
#include "ui/widgets/square_led.h"

namespace tesmo {

namespace {
constexpr BiText kExitQuestion{"你确认要退出系统?", "Exit Program ?"};
constexpr BiText kAcknowledgeQuestion{
    "如果您已查看该UPS相关信息,请选择是,否认选否!",
    "If you have examined this UPS,please select yes ,or else select No"};
constexpr BiText kWindowCaption{"ZOV Izideve", "ZOV Izideve"};
// Floor of the opening size, and the size set in the constructor before any screen is known.
constexpr QSize kDesignedSize(885, 642);
}  // namespace

MainWindow::MainWindow(MonitorApp& app)
    : QMainWindow(nullptr),
      ScanTimer(app.Core().ScanTimer),
      LinkTimer(app.Core().LinkTimer),
      app_(app) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(kWindowCaption.Pick(false));
  // The layout must exist before the live display is made, because the display keeps a reference
  // to it.
  ui.Build(this);
  new EventLineHighlighter(ui.EventList);
  display_ = std::make_unique<LiveDisplay>(ui, app.Core(), app.Source());
  MessageWindow = new MessageDialog(app.settings, this);
  QuestionWindow = new QuestionDialog(app.settings, this);
  for (QTimer* t : {&HousekeepingTimer, &DemoTimer}) t->setParent(this);
  // Housekeeping runs once a second; the demo advances one step every two seconds.
  HousekeepingTimer.setInterval(1000);
  DemoTimer.setInterval(2000);
  resize(kDesignedSize);
  FollowPalette(ui, palette());
  ConnectCommands();
}

MainWindow::~MainWindow() = default;

void MainWindow::ConnectCommands() {
  connect(ui.ExitAction, &QAction::triggered, this, &MainWindow::CloseMainWindow);
  connect(ui.ChineseAction, &QAction::triggered, this, [this] { app_.SwitchLanguage(true); });
  connect(ui.EnglishAction, &QAction::triggered, this, [this] { app_.SwitchLanguage(false); });
  connect(ui.SoftwareParametersAction, &QAction::triggered, this,
          [this] { app_.OpenSoftwareParameters(); });
  connect(ui.NetworkServerAction, &QAction::triggered, this, [this] { app_.OpenNetworkServer(); });
  connect(ui.actionSource, &QAction::triggered, this, [this] { app_.Choice().OpenDialog(); });
  connect(ui.EventLogAction, &QAction::triggered, this, [this] { app_.OpenLog(); });
  connect(ui.AboutAction, &QAction::triggered, this, [this] { app_.OpenAbout(); });
  connect(ui.TraceAction, &QAction::triggered, this, [this] { app_.ShowTrace(); });
  connect(ui.UserManualAction, &QAction::triggered, this, [this] { app_.OpenHelp(); });
  connect(ui.RatedParametersAction, &QAction::triggered, this,
          [this] { app_.Admin().OpenRatedParameters(); });
  connect(ui.CalibrationAction, &QAction::triggered, this,
          [this] { app_.Admin().OpenCalibration(); });
  connect(ui.ModuleClockAction, &QAction::triggered, this,
          [this] { app_.Admin().OpenModuleClock(); });
  connect(ui.MachineTypeAction, &QAction::triggered, this,
          [this] { app_.Admin().OpenMachineType(); });
  connect(ui.ControlAction, &QAction::triggered, this, [this] { app_.Admin().OpenControl(); });
  connect(ui.DemoAction, &QAction::triggered, this, [this] { app_.Demo().StartDemo(); });
  connect(ui.CancelDemoButton, &QPushButton::clicked, this, [this] { app_.Demo().CancelDemo(); });
  connect(ui.ScanButton, &QPushButton::clicked, this, [this] { app_.Link().StartScan(); });
  // SelectorPicked ignores the signals that DrawSelector causes while it refills the box, so only
  // a pick by the user reaches the link or the demo.
  connect(ui.MainUpsBox, &QComboBox::activated, this, &MainWindow::SelectorPicked);
  // Attention LEDs are used from index 1 to 10; each lambda keeps its own n.
  for (int n = 1; n <= 10; ++n)
    connect(ui.AttentionLeds[n], &SquareLed::Clicked, this, [this, n] { AttentionLedClicked(n); });
  connect(&HousekeepingTimer, &QTimer::timeout, this, &MainWindow::HousekeepingTick);
  connect(&DemoTimer, &QTimer::timeout, this, [this] { app_.Demo().DemoTick(); });
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Every show passes here, also after hiding to the tray, but sizing and starting the monitoring
  // happen only the first time.
  if (shown_) return;
  shown_ = true;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    resize(OpeningSize(screen->availableGeometry()));
    move(screen->availableGeometry().center() - rect().center());
    GivePagesTheirHeight();
  }
  // Opening may ask the user for another port; polling starts either way.
  QTimer::singleShot(0, this, [this] {
    app_.StartMonitoring();
    PollStarted = true;
  });
}

// Takes the designed size, widened to the layout's minimum and heightened by what the pages lack,
// then bounds it by the screen less the frame. Example: window 885x642, pages needing 100 more
// pixels, so 885x742 is wanted; on a 700-pixel-high screen with a 30-pixel frame this is bounded
// to 885x670, and expandedTo keeps it at least 885x642.
QSize MainWindow::OpeningSize(const QRect& room) const {
  const auto* pages = findChild<const QScrollArea*>(QStringLiteral("PageScroller"));
  const int lacking = pages && pages->widget() ? pages->widget()->minimumSizeHint().height() -
                                                     pages->viewport()->height()
                                               : 0;
  const QSize wanted =
      kDesignedSize.expandedTo(minimumSizeHint()).expandedTo(QSize(width(), height() + lacking));
  // The title bar and the frame come on top of the window's own size; before the window
  // manager has framed the window, a title bar's height is the guess.
  QSize frame = frameGeometry().size() - geometry().size();
  if (frame.height() <= 0) frame.setHeight(style()->pixelMetric(QStyle::PM_TitleBarHeight));
  // Never smaller than it is: a screen smaller than the designed size is left to the window
  // manager, as before.
  return wanted.boundedTo(room.size() - frame).expandedTo(size());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // A page that needs more room widens the window (another unit, a larger font); the window
  // stays on its screen all the same.
  if (!isVisible() || isMaximized() || isFullScreen() || !event->oldSize().isValid()) return;
  if (event->size().width() <= event->oldSize().width() &&
      event->size().height() <= event->oldSize().height())
    return;
  const QScreen* shownOn = screen();
  if (!shownOn) return;
  const QRect room = shownOn->availableGeometry();
  const QRect frame = frameGeometry();
  QPoint shift;
  if (frame.right() > room.right())
    shift.setX(std::max(room.left() - frame.left(), room.right() - frame.right()));
  if (frame.bottom() > room.bottom())
    shift.setY(std::max(room.top() - frame.top(), room.bottom() - frame.bottom()));
  if (!shift.isNull()) move(pos() + shift);
}

void MainWindow::GivePagesTheirHeight() {
  // Where the screen stops the window short of what the pages need, the event list gives up
  // height down to a few lines; it can be dragged taller again.
  layout()->activate();
  const auto* pages = findChild<const QScrollArea*>(QStringLiteral("PageScroller"));
  if (!pages || !pages->widget()) return;
  const int lacking = pages->widget()->minimumSizeHint().height() - pages->viewport()->height();
  if (lacking <= 0) return;
  const QList<int> sizes = ui.PageSplitter->sizes();
  // The splitter is expected to hold the pages first and the event list second.
  if (sizes.size() != 2) return;
  const int fewestLines = ui.EventList->fontMetrics().lineSpacing() * 3 +
                          ui.EventList->horizontalScrollBar()->sizeHint().height() +
                          2 * ui.EventList->frameWidth();
  // Example: a line spacing of 16, a 17-pixel scroll bar and a 1-pixel frame make 67; with sizes
  // [400, 200] and 150 lacking, 133 is given, so [533, 67].
  const int given = std::clamp(sizes[1] - fewestLines, 0, lacking);
  ui.PageSplitter->setSizes({sizes[0] + given, sizes[1] - given});
}

// quitting_ makes closeEvent skip the tray while close() runs; the result tells whether the close
// was accepted.
bool MainWindow::Quit() {
  quitting_ = true;
  const bool closed = close();
  quitting_ = false;
  return closed;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The tray check comes first, so a window that hides asks nothing and shuts nothing down.
  if (!quitting_ && hideToTray_ && hideToTray_()) {
    event->ignore();
    hide();
    emit HiddenToTray();
    return;
  }
  if (askOnClose_ && !QuestionWindow->Ask(kExitQuestion.Pick(app_.settings.Language))) {
    event->ignore();
    return;
  }
  // Shutdown runs before the event is accepted and before Closed is emitted.
  app_.Shutdown();
  event->accept();
  emit Closed();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A change of the system or application palette redraws the window's own colours to match.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
    FollowPalette(ui, palette());
}

void MainWindow::HousekeepingTick() {
  ui.StatusClock->setText(app_.TimeSource().Now().toString(QStringLiteral("hh:mm")));
  const QString shown = ShownSelector().Text;
  ui.MainUPS->setText(shown.isEmpty() ? QStringLiteral("UPS") : QStringLiteral("UPS ") + shown);
  // With no main UPS, the lowest address whose online LED is lit is taken; the store's LEDs are
  // indexed from 1 to kMaxUps.
  if (app_.store.Selector.Text.isEmpty()) {
    for (int a = 1; a <= kMaxUps; ++a) {
      if (!app_.store.OnlineLedLit[a]) continue;
      // Selected without the change handler: no question, no layout change. Its values are
      // shown at once, so that the pages never speak of another unit than the line.
      app_.store.Selector.Text = QString::number(a);
      ShowSelector(app_.store.Selector);
      // During the demo the pages show the demo unit, so the real unit is selected but not drawn.
      if (!app_.store.DemoActive) app_.Display().ShowMainUnit();
      break;
    }
  }
  app_.Display().ShowValueAge();
  app_.RefreshProtection();
}

void MainWindow::BringToFront() {
  // Clears only the minimized flag, so a maximized window comes back maximized.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

void MainWindow::SelectorPicked(int index) {
  if (updatingSelector_) return;
  // During the demo the selector picks the demo unit to show; no real unit is asked for.
  if (app_.store.DemoActive) {
    app_.Demo().ShowUnit(ui.MainUpsBox->itemText(index));
    return;
  }
  app_.Link().MainUpsBoxChanged(ui.MainUpsBox->itemText(index));
}

// Draws the shown selector even during the demo, unlike ShowSelector, because here the demo's own
// selector is meant.
void MainWindow::ShowMainUpsChoice() {
  const MainUpsSelector& shown = ShownSelector();
  DrawSelector(shown);
  ui.UnitTabs->setTabText(0, MainUpsTitle(shown.Text, app_.settings.Language));
  ui.MainUPS->setText(shown.Text.isEmpty() ? QStringLiteral("UPS")
                                           : QStringLiteral("UPS ") + shown.Text);
}

const MainUpsSelector& MainWindow::ShownSelector() const {
  return app_.store.DemoActive ? app_.Demo().Selector() : app_.store.Selector;
}

void MainWindow::AttentionLedClicked(int n) {
  // A dark LED has nothing to acknowledge; a lit one goes dark only when the user answers yes.
  if (!app_.Display().AttentionLedLit(n)) return;
  if (QuestionWindow->Ask(kAcknowledgeQuestion.Pick(app_.settings.Language)))
    app_.Display().SetAttentionLed(false, n);
}

void MainWindow::ApplyLanguage(bool chinese) {
  // The link timer is stopped while every text is rewritten, so no answer is drawn in a mix of
  // languages; it is restarted only if it was running or polling has started, and never in client
  // mode.
  const bool pollRunning = LinkTimer.isActive();
  LinkTimer.stop();
  ui.StatusGrid->setColumnWidth(0, chinese ? 135 : 170);
  ApplyTexts(this, MenuTexts(), chinese);
  ApplyTexts(this, LeftPanelTexts(), chinese);
  RetranslateStateTexts(chinese);
  ApplyTexts(this, RightAreaTexts(), chinese);
  ui.FitLeftPanel();
  ui.InputChart->setTitle(kChartTitle.Pick(chinese));
  // Vertical-axis titles: upright beside the chart in Chinese, turned along the axis in English.
  for (auto [axis, upright, text] :
       {std::tuple{ui.InputAxisY, ui.InputAxisTitle, &kChart1AxisTitle},
        std::tuple{ui.OutputAxisY, ui.OutputAxisTitle, &kChart2AxisTitle}}) {
    axis->setTitleText(chinese ? QString() : text->Pick(false));
    upright->setText(text->Pick(true));
    upright->setVisible(chinese);
  }
  app_.Display().SetGridTitles();
  // The value cells too: the status grid must not mix languages until the next answer.
  app_.Display().RetranslateValues();
  if (NetworkSource* net = app_.Network()) {
    // The list holds the server's lines, not this computer's (which has none).
    QStringList lines;
    const QList<SourceEventLine>& kept = net->EventLines();
    // Only the last kEventLineCapacity lines are shown; with 250 kept and a capacity of 200, the
    // list starts at index 50.
    for (qsizetype i = std::max<qsizetype>(0, kept.size() - kEventLineCapacity); i < kept.size();
         ++i)
      lines << kept[i].Line;
    ReplaceEventLines(lines);
  } else {
    app_.Events().RerenderEventLines();
  }
  app_.RefreshProtection();
  if ((PollStarted || pollRunning) && !app_.ClientMode()) LinkTimer.start();
}

void MainWindow::RetranslateStateTexts(bool chinese) {
  // Each of these changes only while it shows the other language's text.
  if (!ui.ScanResult->text().isEmpty() && ui.MainUpsBox->count() == 0)
    ui.ScanResult->setText(kNoUpsOnlineSwitched.Pick(chinese));
  const QString tab = ui.UnitTabs->tabText(0);
  const QString selector = ShownSelector().Text;
  // The language of the tab title is told from the text it holds, and the title is rebuilt from
  // the shown selector.
  if (chinese && tab.contains(QStringLiteral("Num")))
    ui.UnitTabs->setTabText(0, selector + QString::fromUtf8("号UPS"));
  else if (!chinese && tab.contains(QString::fromUtf8("号")))
    ui.UnitTabs->setTabText(0, QStringLiteral("Num ") + selector + QStringLiteral(" UPS"));
  for (auto [label, pair] : {std::pair{ui.StatusCodes, &kStatusCodeCaption},
                             std::pair{ui.AlarmCodes, &kAlarmCodeCaption}}) {
    // A caption is replaced only while it is empty or holds the other language's caption; any
    // other text is left as it stands.
    if (label->text() == pair->Pick(!chinese) || label->text().isEmpty())
      label->setText(pair->Pick(chinese));
  }
  app_.Display().RetranslateModeTexts(chinese);
}

void MainWindow::AppendEventLine(const QString& line) { ui.EventList->appendPlainText(line); }

void MainWindow::RemoveFirstEventLine() {
  QTextCursor cursor(ui.EventList->document()->firstBlock());
  cursor.select(QTextCursor::BlockUnderCursor);
  // The extra character takes the line break with the first line, so the next line moves up
  // instead of leaving an empty first line.
  cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

void MainWindow::ReplaceEventLines(const QStringList& lines) {
  ui.EventList->setPlainText(lines.join(QLatin1Char('\n')));
  // After a full replace the list is scrolled to its last line, where new lines are appended.
  ui.EventList->verticalScrollBar()->setValue(ui.EventList->verticalScrollBar()->maximum());
}

void MainWindow::SetAttentionLed(bool on, int n) { app_.Display().SetAttentionLed(on, n); }

void MainWindow::ShowStatusMessage(const QString& text) { ui.StatusMessage->setText(text); }

void MainWindow::ShowSelector(const MainUpsSelector& selector) {
  // During the demo the box belongs to the demo; the real selector is stored but not drawn.
  if (app_.store.DemoActive) return;
  DrawSelector(selector);
}

void MainWindow::DrawSelector(const MainUpsSelector& selector) {
  // Guards SelectorPicked while clear, addItems and setCurrentIndex change the box.
  updatingSelector_ = true;
  ui.MainUpsBox->clear();
  ui.MainUpsBox->addItems(selector.Items);
  // A text missing from the items gives index -1, so the box shows no current unit.
  ui.MainUpsBox->setCurrentIndex(selector.Items.indexOf(selector.Text));
  updatingSelector_ = false;
}

void MainWindow::ShowScanResult(const QString& text, LabelColour colour) {
  ui.ScanResult->setText(text);
  QPalette p = ui.ScanResult->palette();
  const QColor back = ui.OnlinePanel->palette().color(QPalette::Window);
  // Blue and red are adjusted against the online panel's background by SignalInk; Default takes
  // the panel's palette whole.
  switch (colour) {
    case LabelColour::Blue:
      p.setColor(QPalette::WindowText, SignalInk(QColor(0x00, 0x00, 0xC0), back));
      break;
    case LabelColour::Red:
      p.setColor(QPalette::WindowText, SignalInk(QColor(0xC0, 0x00, 0x00), back));
      break;
    case LabelColour::Default:
      p = ui.OnlinePanel->palette();
      break;
  }
  ui.ScanResult->setPalette(p);
}

void MainWindow::SetMainUpsTitle(const QString& text) {
  if (app_.store.DemoActive) return;
  ui.UnitTabs->setTabText(0, text);
}

void MainWindow::ApplyMainUpsLayout() {
  if (app_.store.DemoActive) {
    // The real main UPS has changed, but the demo keeps the pages; only the protection line
    // follows.
    app_.RefreshProtection();  // the line names the real main UPS all the same
    return;
  }
  // Another main UPS: its own values at once, never the previous unit's under its title.
  const QString text = app_.store.Selector.Text;
  ui.MainUPS->setText(text.isEmpty() ? QStringLiteral("UPS") : QStringLiteral("UPS ") + text);
  // The layout for the new unit's machine type comes before its values are drawn into it.
  app_.Display().ApplyMachineTypeLayout();
  // No unit chosen: nothing of the unit refused, or of the one before, stays on the pages.
  if (text.isEmpty())
    app_.Display().ShowBlank();
  else
    app_.Display().ShowMainUnit();
  app_.RefreshProtection();
}

void MainWindow::ShowOkMessage(const QString& text) { MessageWindow->ShowMessage(text); }

void MainWindow::ShowSoftwareParameters() { app_.OpenSoftwareParameters(); }

void MainWindow::SetModuleClockMenuVisible(bool visible) {
  ui.ModuleClockAction->setVisible(visible);
}

void MainWindow::SetRatedDialogWritable(bool writable) {
  app_.Admin().SetRatedDialogWritable(writable);
}

void MainWindow::ShowMessage(QWidget*, const QString& text) { MessageWindow->ShowMessage(text); }

bool MainWindow::AskYesNo(QWidget*, const QString& text) { return QuestionWindow->Ask(text); }

}  // namespace tesmo
