/*
 * Builds the main window's widgets once into the fields of MainWindowLayout, and gives each one an
 * object name that other code and the tests use to find it. Build makes the menus first. Then it
 * makes a horizontal splitter holding the left panel (selector, online LEDs, parallel-system
 * values, attention LEDs) and the right area (title, scrolling pages over the event list), and
 * finally the status bar. Most texts start empty: menu and caption words come from the language
 * pass, and values stay blank until data arrives. FitLeftPanel depends on the current font and
 * texts, so it runs after those are set.
 */
#include <algorithm>
#include <string>

#include <QAction>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include "ui/language_tables.h"
#include "ui/main_window.h"
#include "ui/protection_line.h"
#include "ui/widgets/dial_gauge.h"
#include "ui/widgets/instrument_presets.h"
#include "ui/widgets/led_bar.h"
#include "ui/widgets/module_diagram.h"
#include "ui/widgets/round_led.h"
#include "ui/widgets/square_led.h"
#include "ui/widgets/thermometer.h"

namespace tesmo {

namespace {

// Sets the object name from a Latin-1 literal and returns the same pointer, so a widget can be
// created, named and stored in one expression.
template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

// Returns a named, empty label whose default font is made bold and/or underlined as asked; the
// text comes later from the caller or the language pass.
QLabel* Caption(QWidget* parent, const char* name, bool bold = false, bool underline = false) {
  auto* label = Named(new QLabel(parent), name);
  QFont f = label->font();
  f.setBold(bold);
  f.setUnderline(underline);
  label->setFont(f);
  return label;
}

// A grid whose row 0 is the caption row, as the display addresses rows by number.
QTableWidget* MakeGrid(QWidget* parent, const char* name, int rows,
                       std::initializer_list<int> widths) {
  // The column count is the number of widths given. The list needs at least one entry, because the
  // stretch call below addresses column - 1.
  auto* grid = Named(new QTableWidget(rows, static_cast<int>(widths.size()), parent), name);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  // Display only: no editing, selection or focus, so the grid never shows a cursor or a
  // highlighted cell.
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::NoSelection);
  grid->setFocusPolicy(Qt::NoFocus);
  grid->setWordWrap(false);
  grid->setAlternatingRowColors(true);
  int column = 0;
  for (int w : widths) grid->setColumnWidth(column++, w);
  // The last column takes what the others leave, also when that is less than it had (a
  // stretched last section only ever grows); no sideways scrolling.
  grid->horizontalHeader()->setSectionResizeMode(column - 1, QHeaderView::Stretch);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setTextElideMode(Qt::ElideRight);
  // Rows default to 21 px. The zero minimum lets callers make thin spacer rows, such as the 7 and
  // 9 px rows of the analog grid.
  grid->verticalHeader()->setDefaultSectionSize(21);
  grid->verticalHeader()->setMinimumSectionSize(0);
  // Every cell gets an item up front, so the display can write through item(r, c) without null
  // checks. Row 0 is styled as the caption row: bold, centred, on the button colour.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < grid->columnCount(); ++c) {
      auto* item = new QTableWidgetItem;
      if (r == 0) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
        item->setBackground(grid->palette().button());
        item->setTextAlignment(Qt::AlignCenter);
      }
      grid->setItem(r, c, item);
    }
  return grid;
}

// Walks the layout tree depth first and invalidates each layout and item. It also descends into
// widgets that carry their own layout, so the next size query recomputes hints from the current
// fonts and texts instead of cached ones.
void ForgetLayoutSizes(QLayout* layout) {
  layout->invalidate();
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    item->invalidate();
    if (QLayout* inner = item->layout()) ForgetLayoutSizes(inner);
    if (QWidget* widget = item->widget(); widget && widget->layout()) {
      ForgetLayoutSizes(widget->layout());
      widget->updateGeometry();  // the item holding it keeps its sizes until told
    }
  }
}

// The narrowest width at which a word-wrapped label shows its text in two lines at most.
int TwoLineWidth(const QLabel& label) {
  // oneLine is the width that fits the text on one line (its advance, both margins and 1).
  // twoLines is the height at that width plus one more line spacing. The search assumes the
  // wrapped height never rises as the width grows.
  const QFontMetrics metrics(label.font());
  const int oneLine = metrics.horizontalAdvance(label.text()) + 2 * label.margin() + 1;
  const int twoLines = label.heightForWidth(oneLine) + metrics.lineSpacing();
  int low = 1, high = oneLine;
  while (low < high) {
    // mid rounds down. A passing width becomes high and a failing one moves low past it, so the
    // loop ends with low == high at the narrowest passing width. Example: margin 0 and a 150 px
    // text give oneLine 151, and the search over 1..151 takes about eight rounds.
    const int mid = (low + high) / 2;
    if (label.heightForWidth(mid) <= twoLines)
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}

// Holds the pages above the event list. It may be made lower than the pages need (they
// scroll then), so the user can drag the event list far taller; it is never narrower than
// the pages, which keep the window's minimum width as before, unless the screen has not that
// much room beside the left panel: then the pages scroll sideways rather than the window
// reaching beyond the screen.
class PageScroller final : public QScrollArea {
 public:
  // A resizable widget lets the pages fill the area. A horizontal bar appears only when the width
  // cap in minimumSizeHint leaves less room than the pages need.
  PageScroller(QWidget* parent, const QWidget& leftPanel)
      : QScrollArea(parent), leftPanel_(leftPanel) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
  // The filter on the pages routes their layout requests to eventFilter below, so their growing
  // minimum reaches the window.
  void SetPages(QWidget* pages) {
    setWidget(pages);
    pages->installEventFilter(this);
  }
  // The width is the pages' minimum plus room for the vertical bar, capped by the screen's free
  // width minus the left panel and kBesidePages. The height is always kLowest, which lets the
  // splitter squeeze the pages. Example: pages 700 + bar 16, left panel 220: on a 1366 px screen
  // min(716, 1106) = 716; on a 900 px screen min(716, 640) = 640 and the pages scroll sideways.
  // Before the scroller is on a screen the cap is skipped.
  QSize minimumSizeHint() const override {
    int width = (widget() ? widget()->minimumSizeHint().width() : 0) +
                verticalScrollBar()->sizeHint().width();
    if (const QScreen* shownOn = screen())
      width = std::min(
          width, shownOn->availableGeometry().width() - leftPanel_.minimumWidth() - kBesidePages);
    return {width, kLowest};
  }

 protected:
  // updateGeometry makes the splitter and window ask minimumSizeHint again. The event still goes
  // on to QScrollArea, which relies on it too.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The pages' minimum width changes with their contents; the window follows.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
  }

 private:
  // The lowest the pages may be made, so the user can drag the event list far taller.
  static constexpr int kLowest = 120;
  // The window's frame, margins and splitter handle beside the left panel and the pages.
  static constexpr int kBesidePages = 40;
  // Only the left panel's minimum width is read. It is held by reference, so that panel must exist
  // for as long as this scroller does.
  const QWidget& leftPanel_;
};

}  // namespace

// The left panel must be built before the right area, because the PageScroller made there keeps a
// reference to *LeftPanel.
void MainWindowLayout::Build(QMainWindow* window) {
  BuildMenus(window);

  auto* central = new QWidget(window);
  auto* layout = new QHBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  MainSplitter = Named(new QSplitter(Qt::Horizontal, central), "MainSplitter");
  MainSplitter->addWidget(BuildLeftPanel(MainSplitter));
  MainSplitter->addWidget(BuildRightArea(MainSplitter));
  MainSplitter->setStretchFactor(0, 0);
  MainSplitter->setStretchFactor(1, 1);
  // Starting widths: kLeftPanelWidth (220) for the left side and 665 for the right. The stretch
  // factors give all extra width to the right side, and neither side can be collapsed to nothing.
  MainSplitter->setSizes({kLeftPanelWidth, 665});
  MainSplitter->setChildrenCollapsible(false);
  layout->addWidget(MainSplitter);
  window->setCentralWidget(central);

  BuildStatusBar(window);
}

// Menus and actions get empty texts here; the language pass writes them. Each submenu's menuAction
// carries the menu's object name, so either one can be found by that name.
void MainWindowLayout::BuildMenus(QMainWindow* window) {
  QMenuBar* bar = window->menuBar();
  bar->setObjectName(QStringLiteral("MenuBar"));
  auto menu = [&](QMenu* parentMenu, const char* name) {
    QMenu* m = parentMenu ? parentMenu->addMenu(QString()) : bar->addMenu(QString());
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
  };
  // Entries made invisible stay in their menu, so other code can show them later without
  // rebuilding the menu.
  auto action = [&](QMenu* parentMenu, const char* name, bool visible = true) {
    QAction* a = parentMenu->addAction(QString());
    a->setObjectName(QString::fromLatin1(name));
    a->setVisible(visible);
    return a;
  };

  SystemMenu = menu(nullptr, "SystemMenu");
  QueryUpsSettingsAction = action(SystemMenu, "QueryUpsSettingsAction", false);
  QueryParallelAction = action(SystemMenu, "QueryParallelAction", false);
  ExitAction = action(SystemMenu, "ExitAction");
  SettingMenu = menu(nullptr, "SettingMenu");
  LanguageMenu = menu(SettingMenu, "LanguageMenu");
  ChineseAction = action(LanguageMenu, "ChineseAction");
  EnglishAction = action(LanguageMenu, "EnglishAction");
  SoftwareParametersAction = action(SettingMenu, "SoftwareParametersAction");
  NetworkServerAction = action(SettingMenu, "NetworkServerAction");
  actionSource = action(SettingMenu, "actionSource");
  UpsParameterMenu = menu(SettingMenu, "UpsParameterMenu");
  RatedParametersAction = action(UpsParameterMenu, "RatedParametersAction");
  MachineTypeAction = action(UpsParameterMenu, "MachineTypeAction", false);
  CalibrationAction = action(UpsParameterMenu, "CalibrationAction", false);
  ModuleClockAction = action(UpsParameterMenu, "ModuleClockAction", false);
  LogMenu = menu(nullptr, "LogMenu");
  EventLogAction = action(LogMenu, "EventLogAction");
  // A top-level entry placed directly on the menu bar with no menu of its own, so a click triggers
  // it directly.
  ControlAction = bar->addAction(QString());
  ControlAction->setObjectName(QStringLiteral("ControlAction"));
  HelpMenu = menu(nullptr, "HelpMenu");
  UserManualAction = action(HelpMenu, "UserManualAction", false);
  DemoAction = action(HelpMenu, "DemoAction");
  AboutAction = action(HelpMenu, "AboutAction");
  TraceAction = action(HelpMenu, "TraceAction", false);
  // The trace entry is hidden, and Qt switches off the shortcut of a hidden action: the
  // window carries the shortcut itself and triggers the entry.
  auto* traceShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), window);
  // ApplicationShortcut makes the key combination work from any window of the program, not only
  // while the main window has focus.
  traceShortcut->setObjectName(QStringLiteral("N14Shortcut"));
  traceShortcut->setContext(Qt::ApplicationShortcut);
  QObject::connect(traceShortcut, &QShortcut::activated, TraceAction, &QAction::trigger);
}

// Stacks two framed panels. The parallel panel gets stretch 1, so it takes all height the online
// panel leaves.
QWidget* MainWindowLayout::BuildLeftPanel(QWidget* parent) {
  LeftPanel = Named(new QFrame(parent), "LeftPanel");
  LeftPanel->setFrameShape(QFrame::StyledPanel);
  auto* outer = new QVBoxLayout(LeftPanel);
  outer->setContentsMargins(4, 4, 4, 4);

  // The main monitored UPS.
  OnlinePanel = Named(new QFrame(LeftPanel), "OnlinePanel");
  OnlinePanel->setFrameShape(QFrame::StyledPanel);
  auto* p2 = new QVBoxLayout(OnlinePanel);
  p2->setContentsMargins(6, 6, 6, 6);
  MainUpsCaption = Caption(OnlinePanel, "MainUpsCaption", true);
  p2->addWidget(MainUpsCaption);
  MainUpsBox = Named(new QComboBox(OnlinePanel), "MainUpsBox");
  MainUpsBox->setEditable(false);
  QFont comboFont = MainUpsBox->font();
  comboFont.setBold(true);
  comboFont.setPixelSize(16);
  MainUpsBox->setFont(comboFont);
  QPalette comboPalette = MainUpsBox->palette();
  // Both roles are set so the chosen entry reads dark red whether the style draws the closed box
  // as a button or as text.
  comboPalette.setColor(QPalette::ButtonText, QColor(0xC0, 0x00, 0x00));
  comboPalette.setColor(QPalette::Text, QColor(0xC0, 0x00, 0x00));
  MainUpsBox->setPalette(comboPalette);
  p2->addWidget(MainUpsBox);
  auto* leds = new QGridLayout;
  // LEDs use indices 1..4 and element 0 stays nullptr, so an LED's number equals its index. Grid
  // row 1 carries the digit under each LED.
  for (int i = 1; i <= 4; ++i) {
    OnlineLeds[i] = new RoundLed(OnlinePanel);
    OnlineLeds[i]->setObjectName(QStringLiteral("OnlineLed%1").arg(i));
    leds->addWidget(OnlineLeds[i], 0, i - 1, Qt::AlignCenter);
    auto* digit = new QLabel(QString::number(i), OnlinePanel);
    digit->setAlignment(Qt::AlignCenter);
    leds->addWidget(digit, 1, i - 1, Qt::AlignCenter);
  }
  p2->addLayout(leds);
  ScanResult = Named(new QLabel(OnlinePanel), "ScanResult");
  ScanResult->setAlignment(Qt::AlignCenter);
  QFont idFont = ScanResult->font();
  idFont.setBold(true);
  ScanResult->setFont(idFont);
  p2->addWidget(ScanResult);
  // Present but never shown: the communication indicator, the scan button, a caption.
  CommunicationLed = Named(new RoundLed(OnlinePanel), "CommunicationLed");
  CommunicationLed->hide();
  ScanButton = Named(new QPushButton(OnlinePanel), "ScanButton");
  ScanButton->hide();
  OnlineCaption = Caption(OnlinePanel, "OnlineCaption");
  OnlineCaption->hide();
  outer->addWidget(OnlinePanel);

  // The parallel system.
  ParallelPanel = Named(new QFrame(LeftPanel), "ParallelPanel");
  ParallelPanel->setFrameShape(QFrame::StyledPanel);
  auto* p3 = new QVBoxLayout(ParallelPanel);
  // The caption starts where the layout of the common 6/10 kVA unit, the one shown at
  // start, puts it; the machine-type layout moves it.
  p3->setContentsMargins(6, 55, 6, 6);
  ParallelTitle = Caption(ParallelPanel, "ParallelTitle", true, true);
  p3->addWidget(ParallelTitle);
  auto* pairs = new QGridLayout;
  pairs->setHorizontalSpacing(8);
  QLabel** values[] = {&BypassV,     &BypassFreq, &OutAllAppPower, &OutAllActPower,
                       &WorkUpsNums, &InvUpsNums, &MainUpsID};
  const char* valueNames[] = {"BypassV",     "BypassFreq", "OutAllAppPower", "OutAllActPower",
                              "WorkUpsNums", "InvUpsNums", "MainUpsID"};
  // Seven pairs: value i sits in grid row i beside ParallelCaptions[i + 2], so the order of values
  // fixes which caption names which value. Captions fill indices 2..8, e.g. i = 0 makes
  // "ParallelCaption2" beside BypassV; elements 0, 1 and 9 stay nullptr.
  for (int i = 0; i < 7; ++i) {
    const QByteArray captionName = "ParallelCaption" + QByteArray::number(i + 2);
    ParallelCaptions[i + 2] = Caption(ParallelPanel, captionName.constData());
    // Empty until the first answer: nothing is known of the parallel system before it. The
    // column keeps room for the widest value, so the panel does not change width with them.
    *values[i] = Caption(ParallelPanel, valueNames[i], true);
    // A fixed size also keeps each new value to the label itself: a label that may change
    // size makes the whole panel lay out its word-wrapped captions again with every answer.
    (*values[i])->setText(QStringLiteral("888.888  KVA"));
    (*values[i])->setFixedSize((*values[i])->sizeHint());
    (*values[i])->clear();
    (*values[i])->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Only the captions wrap. The value column keeps the fixed width measured above, so a larger
    // font makes captions taller, not values wider.
    ParallelCaptions[i + 2]->setWordWrap(true);
    pairs->addWidget(ParallelCaptions[i + 2], i, 0);
    pairs->addWidget(*values[i], i, 1);
  }
  // Bypass voltage and frequency are hidden until a layout shows them.
  for (QLabel* l : {ParallelCaptions[2], BypassV, ParallelCaptions[3], BypassFreq}) l->hide();
  // The captions take the room the values leave, so they wrap only when they must.
  pairs->setColumnStretch(0, 1);
  p3->addLayout(pairs);
  p3->addSpacing(10);
  AttentionCaption = Caption(ParallelPanel, "AttentionCaption", true, true);
  AttentionCaption->setWordWrap(true);
  p3->addWidget(AttentionCaption);
  auto* attention = new QGridLayout;
  // Ten LEDs with 1-based indices to match their numbers. LEDs 5..10 and their digits start
  // hidden, so four show at first.
  for (int i = 1; i <= 10; ++i) {
    AttentionLeds[i] = new SquareLed(ParallelPanel);
    AttentionLeds[i]->setObjectName(QStringLiteral("AttentionLed%1").arg(i));
    AttentionLedLabels[i] = new QLabel(QString::number(i), ParallelPanel);
    AttentionLedLabels[i]->setAlignment(Qt::AlignCenter);
    attention->addWidget(AttentionLeds[i], 0, i - 1, Qt::AlignCenter);
    attention->addWidget(AttentionLedLabels[i], 1, i - 1, Qt::AlignCenter);
    if (i > 4) {
      AttentionLeds[i]->hide();
      AttentionLedLabels[i]->hide();
    }
  }
  p3->addLayout(attention);
  p3->addStretch();
  outer->addWidget(ParallelPanel, 1);
  return LeftPanel;
}

// Puts the title row above a vertical splitter. The splitter holds the scrolling pages, with the
// unit tab wrapping the five page tabs, over the event list.
QWidget* MainWindowLayout::BuildRightArea(QWidget* parent) {
  RightPanel = Named(new QFrame(parent), "RightPanel");
  auto* layout = new QVBoxLayout(RightPanel);
  layout->setContentsMargins(4, 0, 0, 0);

  auto* top = new QHBoxLayout;
  // "UPS 1" stays until the window writes the real main-UPS title.
  MainUPS = Named(new QLabel(QStringLiteral("UPS 1"), RightPanel), "MainUPS");
  MainUPS->setFrameShape(QFrame::Panel);
  MainUPS->setFrameShadow(QFrame::Sunken);
  MainUPS->setAutoFillBackground(true);
  QPalette mainPalette = MainUPS->palette();
  mainPalette.setColor(QPalette::Window, QColor(0x9C, 0xE0, 0x9C));
  mainPalette.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
  MainUPS->setPalette(mainPalette);
  QFont mainFont = MainUPS->font();
  mainFont.setBold(true);
  mainFont.setPointSizeF(mainFont.pointSizeF() * 1.2);
  MainUPS->setFont(mainFont);
  MainUPS->setMargin(3);
  MainUPS->setMinimumWidth(80);
  MainUPS->setAlignment(Qt::AlignCenter);
  top->addWidget(MainUPS);
  top->addStretch();
  CancelDemoButton = Named(new QPushButton(RightPanel), "CancelDemoButton");
  CancelDemoButton->hide();
  top->addWidget(CancelDemoButton);
  layout->addLayout(top);

  PageSplitter = Named(new QSplitter(Qt::Vertical, RightPanel), "PageSplitter");
  // Its minimum width depends on the left panel's minimum, which is why LeftPanel must already
  // exist.
  auto* pages = Named(new PageScroller(PageSplitter, *LeftPanel), "PageScroller");
  UnitTabs = Named(new QTabWidget(pages), "UnitTabs");
  // Created without a parent; addTab puts it under UnitTabs.
  UnitPage = Named(new QWidget, "UnitPage");
  UnitTabs->addTab(UnitPage, QStringLiteral("UPS"));
  auto* sheet2 = new QVBoxLayout(UnitPage);
  sheet2->setContentsMargins(2, 2, 2, 2);
  ProtectionBar = new ProtectionLine(UnitPage);
  sheet2->addWidget(new ProtectionLineSlot(ProtectionBar, UnitPage));
  PageTabs = Named(new QTabWidget(UnitPage), "PageTabs");
  PageTabs->setDocumentMode(true);
  sheet2->addWidget(PageTabs);
  ModulePage = BuildModulePage();
  AlarmStatusPage = BuildAlarmStatusPage();
  DigitPage = BuildDigitPage();
  MeterPage = BuildMeterPage();
  ChartPage = BuildChartPage();
  // Tab indices 0..4 follow this order: module, alarm and status, digit, meter, chart. Their
  // titles stay empty until the language pass.
  for (QWidget* page : {ModulePage, AlarmStatusPage, DigitPage, MeterPage, ChartPage})
    PageTabs->addTab(page, QString());
  // Called after all pages are in UnitTabs, so the scroller's filter watches the finished tab
  // widget.
  pages->SetPages(UnitTabs);
  PageSplitter->addWidget(pages);

  EventPanel = Named(new QFrame(PageSplitter), "EventPanel");
  auto* memoLayout = new QVBoxLayout(EventPanel);
  memoLayout->setContentsMargins(0, 0, 0, 0);
  EventList = Named(new QPlainTextEdit(EventPanel), "EventList");
  EventList->setReadOnly(true);
  EventList->setLineWrapMode(QPlainTextEdit::NoWrap);
  // With no wrapping and both bars always on, long event lines scroll sideways, and the text width
  // does not jump when a bar would otherwise appear.
  EventList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  EventList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont memoFont = EventList->font();
  memoFont.setPixelSize(14);
  EventList->setFont(memoFont);
  memoLayout->addWidget(EventList);
  PageSplitter->addWidget(EventPanel);
  // Extra height goes to the pages. They start at 460 over 123 for the event list, and neither
  // side can be collapsed to nothing.
  PageSplitter->setStretchFactor(0, 1);
  PageSplitter->setStretchFactor(1, 0);
  PageSplitter->setSizes({460, 123});
  PageSplitter->setChildrenCollapsible(false);
  layout->addWidget(PageSplitter, 1);
  return RightPanel;
}

// The diagram and the EPO text share cell (0, 0) of the diagram panel, so at most one of them is
// meant to show there. They start hidden, as does OtherText below, until other code shows one.
QWidget* MainWindowLayout::BuildModulePage() {
  auto* page = Named(new QWidget, "ModulePage");
  auto* layout = new QVBoxLayout(page);
  DiagramPanel = Named(new QFrame(page), "DiagramPanel");
  DiagramPanel->setFrameShape(QFrame::StyledPanel);
  // Keeps the diagram area at least 426 by 226 px even while all its contents are hidden.
  DiagramPanel->setMinimumSize(426, 226);
  auto* frame = new QGridLayout(DiagramPanel);
  frame->setContentsMargins(1, 1, 1, 1);
  Diagram = Named(new ModuleDiagram(DiagramPanel), "ModuleDiagram");
  Diagram->hide();
  frame->addWidget(Diagram, 0, 0);
  EPOText = Caption(DiagramPanel, "EPOText", true);
  EPOText->setAlignment(Qt::AlignCenter);
  QFont big = EPOText->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  EPOText->setFont(big);
  EPOText->hide();
  frame->addWidget(EPOText, 0, 0, Qt::AlignCenter);
  layout->addWidget(DiagramPanel, 1);
  OtherText = Caption(page, "OtherText", true);
  OtherText->setAlignment(Qt::AlignCenter);
  // OtherText reuses the EPO text's font, enlarged to 1.6 times the default point size.
  OtherText->setFont(big);
  OtherText->hide();
  layout->addWidget(OtherText);

  RatingPanel = Named(new QFrame(page), "RatingPanel");
  RatingPanel->setFrameShape(QFrame::StyledPanel);
  auto* rating = new QHBoxLayout(RatingPanel);
  RatingPowerCaption = Caption(RatingPanel, "RatingPowerCaption", true);
  RatingPower = Caption(RatingPanel, "RatingPower", true);
  // Only the unit shows until a rated power is written.
  RatingPower->setText(QStringLiteral("KVA"));
  QFont ratingFont = RatingPower->font();
  ratingFont.setPixelSize(24);
  RatingPower->setFont(ratingFont);
  QPalette ratingPalette = RatingPower->palette();
  ratingPalette.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
  RatingPower->setPalette(ratingPalette);
  // Stretches on both sides keep caption and value centred as the panel widens.
  rating->addStretch();
  rating->addWidget(RatingPowerCaption);
  rating->addSpacing(12);
  rating->addWidget(RatingPower);
  rating->addStretch();
  layout->addWidget(RatingPanel);
  return page;
}

// Status grid: 23 rows in two columns of 135 and 160 px. Alarm grid: 25 rows of 70 and 246 px. In
// each grid row 0 is the caption row, and the last column takes the width that remains.
QWidget* MainWindowLayout::BuildAlarmStatusPage() {
  auto* page = Named(new QWidget, "AlarmStatusPage");
  auto* layout = new QGridLayout(page);
  layout->setContentsMargins(6, 6, 6, 6);
  StatusGridTitle = Caption(page, "StatusGridTitle", true);
  StatusGrid = MakeGrid(page, "StatusGrid", 23, {135, 160});
  AlarmGridTitle = Caption(page, "AlarmGridTitle", true);
  AlarmGrid = MakeGrid(page, "AlarmGrid", 25, {70, 246});
  layout->addWidget(StatusGridTitle, 0, 0);
  layout->addWidget(StatusGrid, 1, 0);
  layout->addWidget(AlarmGridTitle, 0, 1);
  layout->addWidget(AlarmGrid, 1, 1);
  // The status grid's fixed texts are always there to read; the alarm list is often empty.
  layout->setColumnStretch(0, 5);
  layout->setColumnStretch(1, 4);
  layout->setRowStretch(1, 1);
  StatusCodes = Caption(page, "StatusCodes");
  AlarmCodes = Caption(page, "AlarmCodes");
  // These show the codes of whichever unit answered last, so with two units their text changes
  // with nearly every answer. A label that may change size asks every layout up to the window to
  // be redone, and a page control repaints all it holds for each such request (measured: some
  // 200 wakeups a second on this page). A fixed size, wide enough for four codes of the widest
  // hex digit or the caption in either language, keeps a new text to the label itself.
  for (auto [l, caption] :
       {std::pair{StatusCodes, &kStatusCodeCaption}, std::pair{AlarmCodes, &kAlarmCodeCaption}}) {
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QFontMetrics metrics(l->font());
    // Picks the hex digit with the largest advance in this font, so the reserved width holds for
    // any mix of codes.
    QChar widest = QLatin1Char('0');
    for (QChar digit : QStringLiteral("0123456789ABCDEFabcdef"))
      if (metrics.horizontalAdvance(digit) > metrics.horizontalAdvance(widest)) widest = digit;
    // The three candidates are four such groups joined by spaces and the caption in each language.
    // room grows in each direction to cover the largest size hint among them.
    const QString group(4, widest);
    QSize room;
    for (const QString& text : {QStringList{group, group, group, group}.join(QLatin1Char(' ')),
                                caption->Pick(true), caption->Pick(false)}) {
      l->setText(text);
      room = room.expandedTo(l->sizeHint());
    }
    // Measuring used the label's own text, so it is cleared again. The label stays blank at the
    // size just fixed until codes arrive.
    l->clear();
    l->setFixedSize(room);
  }
  layout->addWidget(StatusCodes, 2, 0);
  layout->addWidget(AlarmCodes, 2, 1);
  return page;
}

// Analog grid: 21 rows in columns of 150, 110 and 40 px. Rows 5 and 16 become thin separators of 7
// and 9 px. Battery grid: 9 rows in columns of 170, 80 and 50 px.
QWidget* MainWindowLayout::BuildDigitPage() {
  auto* page = Named(new QWidget, "DigitPage");
  auto* layout = new QGridLayout(page);
  layout->setContentsMargins(6, 6, 6, 6);
  AnalogGridTitle = Caption(page, "AnalogGridTitle", true);
  AnalogGrid = MakeGrid(page, "AnalogGrid", 21, {150, 110, 40});
  AnalogGrid->setRowHeight(5, 7);
  AnalogGrid->setRowHeight(16, 9);
  BatteryGridTitle = Caption(page, "BatteryGridTitle", true);
  BatteryGrid = MakeGrid(page, "BatteryGrid", 9, {170, 80, 50});
  // Column 1 holds the values and is right-aligned from row 1 on. Row 0 keeps its centred caption
  // style.
  for (QTableWidget* g : {AnalogGrid, BatteryGrid})
    for (int r = 1; r < g->rowCount(); ++r)
      g->item(r, 1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(AnalogGridTitle, 0, 0);
  layout->addWidget(AnalogGrid, 1, 0);
  layout->addWidget(BatteryGridTitle, 0, 1);
  // Aligned to the top, the short battery grid keeps its natural height instead of stretching to
  // the analog grid's.
  layout->addWidget(BatteryGrid, 1, 1, Qt::AlignTop);
  layout->setColumnStretch(0, 1);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(1, 1);
  return page;
}

// The single-phase dials are added to MeterStack first (index 0) and the three-phase panel second
// (index 1).
QWidget* MainWindowLayout::BuildMeterPage() {
  auto* page = Named(new QWidget, "MeterPage");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  // The two inner pages are switched by the machine type, never by the user.
  MeterStack = Named(new QStackedWidget(page), "MeterStack");
  layout->addWidget(MeterStack);

  SinglePhaseMeters = Named(new QWidget, "SinglePhaseMeters");
  auto* dials = new QGridLayout(SinglePhaseMeters);
  dials->setSpacing(4);
  // Dial page: the nine dials in three rows, each with its caption below.
  const std::pair<DialGauge * MainWindowLayout::*, DialRole> dialRoles[] = {
      {&MainWindowLayout::InputVoltageDial, DialRole::InputVoltage},
      {&MainWindowLayout::InputCurrentDial, DialRole::InputCurrent},
      {&MainWindowLayout::InputFrequencyDial, DialRole::InputFrequency},
      {&MainWindowLayout::OutputVoltageDial, DialRole::OutputVoltage},
      {&MainWindowLayout::OutputCurrentDial, DialRole::OutputCurrent},
      {&MainWindowLayout::OutputFrequencyDial, DialRole::OutputFrequency},
      {&MainWindowLayout::InverterVoltageDial, DialRole::InverterVoltage},
      {&MainWindowLayout::InverterFrequencyDial, DialRole::InverterFrequency},
      {&MainWindowLayout::TemperatureDial, DialRole::Temperature},
  };
  const char* dialCaptions[] = {
      "InputVoltageCaption",    "InputCurrentCaption",      "InputFrequencyCaption",
      "OutputVoltageCaption",   "OutputCurrentCaption",     "OutputFrequencyCaption",
      "InverterVoltageCaption", "InverterFrequencyCaption", "TemperatureCaption"};
  int index = 0;
  // Each entry presets a dial and stores it through the member pointer, so this one table both
  // fills the nine fields and places the dials. Position is index / 3 for the row and index % 3
  // for the column; e.g. index 5, output frequency, lands in row 1, column 2.
  for (const auto& [member, role] : dialRoles) {
    auto* cell = new QVBoxLayout;
    cell->setSpacing(0);
    auto* dial = new DialGauge(SinglePhaseMeters);
    ApplyDialPreset(*dial, role);
    // Each dial starts at its preset's minimum, so no needle shows a value before data arrives.
    dial->SetValue(dial->Minimum());
    this->*member = dial;
    QLabel* caption = Caption(SinglePhaseMeters, dialCaptions[index], true);
    caption->setAlignment(Qt::AlignCenter);
    cell->addWidget(dial, 1);
    cell->addWidget(caption);
    dials->addLayout(cell, index / 3, index % 3);
    ++index;
  }
  auto makeBar = [&](QWidget* parent, const char* name, LedBarRole role) {
    auto* bar = Named(new LedBar(Qt::Vertical, parent), name);
    ApplyLedBarPreset(*bar, role);
    return bar;
  };
  LoadBar = makeBar(SinglePhaseMeters, "LoadBar", LedBarRole::LoadPercent);
  BatteryBar = makeBar(SinglePhaseMeters, "BatteryBar", LedBarRole::BatteryCapacity);
  auto* bars = new QHBoxLayout;
  for (auto [bar, caption] :
       {std::pair{LoadBar, "LoadCaption"}, std::pair{BatteryBar, "BatteryCaption"}}) {
    auto* column = new QVBoxLayout;
    column->addWidget(bar, 1, Qt::AlignHCenter);
    QLabel* label = Caption(SinglePhaseMeters, caption, true);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    bars->addLayout(column);
  }
  // The bar pair spans all three dial rows in column 3. Only columns 0..2 stretch, so the bars
  // keep their natural width.
  dials->addLayout(bars, 0, 3, 3, 1);
  for (int c = 0; c < 3; ++c) dials->setColumnStretch(c, 1);
  MeterStack->addWidget(SinglePhaseMeters);

  // Three-phase-input units: eight value panels, thermometer and two bars.
  ThreePhaseMeters = Named(new QWidget, "ThreePhaseMeters");
  auto* panel = new QHBoxLayout(ThreePhaseMeters);
  auto* values = new QGridLayout;
  struct PanelSpec {
    const char* Panel;
    QLabel* MainWindowLayout::*Value;
    const char* ValueName;
    const char* Unit;
    const char* UnitName;  // for a word, which the language tables translate
  };
  const PanelSpec panels[] = {
      {"ValuePanel1", &MainWindowLayout::stInputVA, "stInputVA", "V", nullptr},
      {"ValuePanel2", &MainWindowLayout::stInputVB, "stInputVB", "V", nullptr},
      {"ValuePanel3", &MainWindowLayout::stInputVC, "stInputVC", "V", nullptr},
      {"ValuePanel4", &MainWindowLayout::stInFreq, "stInFreq", "Hz", nullptr},
      {"ValuePanel5", &MainWindowLayout::stOutputV, "stOutputV", "V", nullptr},
      {"ValuePanel6", &MainWindowLayout::stOutputCul, "stOutputCul", "A", nullptr},
      {"ValuePanel7", &MainWindowLayout::stOutputFreq, "stOutputFreq", "Hz", nullptr},
      {"ValuePanel8", &MainWindowLayout::stBattLeaveTime, "stBattLeaveTime", "Minute",
       "stBattLeaveTimeUnit"},
  };
  index = 0;
  // Eight boxes, two to a row over four rows: e.g. ValuePanel5 (index 4) sits in row 2, column 0.
  // Each value is 1.5 times the default point size, with its unit right-aligned beside it.
  for (const PanelSpec& cell : panels) {
    auto* box = Named(new QGroupBox(ThreePhaseMeters), cell.Panel);
    box->setAlignment(Qt::AlignHCenter);
    auto* row = new QHBoxLayout(box);
    QLabel* value = Caption(box, cell.ValueName, true);
    QFont f = value->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    value->setFont(f);
    value->setAlignment(Qt::AlignCenter);
    auto* unit = new QLabel(QString::fromLatin1(cell.Unit), box);
    // Only a unit that is a word gets an object name, so the language pass can find and translate
    // it; symbol units keep no name.
    if (cell.UnitName) unit->setObjectName(QString::fromLatin1(cell.UnitName));
    unit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(value, 1);
    row->addWidget(unit);
    this->*cell.Value = value;
    values->addWidget(box, index / 2, index % 2);
    ++index;
  }
  // The value grid has stretch 3 and each of the three gauge columns has stretch 1, so the grid
  // gets half the extra width.
  panel->addLayout(values, 3);

  // Builds one column: caption on top, gauge centred and taking the spare height, value text
  // below. valueLabel is a reference, so the new label lands in the caller's field.
  auto addGauge = [&](QWidget* gauge, const char* captionName, QLabel*& valueLabel,
                      const char* valueName) {
    auto* column = new QVBoxLayout;
    QLabel* caption = Caption(ThreePhaseMeters, captionName, true);
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);  // "Battery Capability:" would widen the page past the window
    valueLabel = Caption(ThreePhaseMeters, valueName, true);
    valueLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    column->addWidget(gauge, 1, Qt::AlignHCenter);
    column->addWidget(valueLabel);
    panel->addLayout(column, 1);
  };
  Temp = new Thermometer(ThreePhaseMeters);
  ApplyThermometerPreset(*Temp);
  addGauge(Temp, "ThreePhaseTemperatureCaption", strTemp, "strTemp");
  ThreePhaseLoadBar = makeBar(ThreePhaseMeters, "ThreePhaseLoadBar", LedBarRole::LoadPercent);
  addGauge(ThreePhaseLoadBar, "ThreePhaseLoadCaption", strLoad, "strLoad");
  ThreePhaseBatteryBar =
      makeBar(ThreePhaseMeters, "ThreePhaseBatteryBar", LedBarRole::BatteryCapacity);
  addGauge(ThreePhaseBatteryBar, "ThreePhaseBatteryCaption", strBattCapability,
           "strBattCapability");
  MeterStack->addWidget(ThreePhaseMeters);
  return page;
}

// Stacks the input chart over the output chart with equal stretch. Each chart has a hidden upright
// title label to its left.
QWidget* MainWindowLayout::BuildChartPage() {
  auto* page = Named(new QWidget, "ChartPage");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto makeChart = [&](const char* name, QChart*& chart, QCategoryAxis*& x, QValueAxis*& y,
                       QLabel*& upright) {
    chart = new QChart;
    chart->setObjectName(QString::fromLatin1(name));
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->hide();
    // The legend is hidden, but if it is shown it sits beside the plot rather than taking height
    // from it.
    chart->legend()->setAlignment(Qt::AlignRight);  // beside the plot, which is low already
    x = new QCategoryAxis;
    y = new QValueAxis;
    // Starting ranges are 1..60 on the bottom axis and 100..300 on the left axis, with
    // whole-number labels.
    x->setRange(1, 60);
    // Each category label is drawn at its end value, not centred in its category.
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    y->setRange(100, 300);
    y->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    auto* view = new QChartView(chart, page);
    view->setObjectName(QString::fromLatin1(name) + QStringLiteral("View"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(150);
    // Named from the chart name plus "AxisTitle", giving "InputChartAxisTitle" and
    // "OutputChartAxisTitle".
    upright = Caption(page, (std::string(name) + "AxisTitle").c_str(), true);
    upright->setAlignment(Qt::AlignCenter);
    upright->setContentsMargins(4, 0, 4, 0);
    upright->hide();
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(upright);
    row->addWidget(view, 1);
    layout->addLayout(row, 1);
    return view;
  };
  InputChartView = makeChart("InputChart", InputChart, InputAxisX, InputAxisY, InputAxisTitle);
  OutputChartView =
      makeChart("OutputChart", OutputChart, OutputAxisX, OutputAxisY, OutputAxisTitle);
  // Red, green and yellow, drawn wide enough to tell apart where the phases run close.
  const QColor colours[3] = {Qt::red, QColor(0x00, 0xA0, 0x00), QColor(0xE0, 0xB0, 0x00)};
  const char* names[3] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    InputSeries[i] = new QLineSeries;
    InputSeries[i]->setName(QString::fromLatin1(names[i]));
    QPen pen(colours[i]);
    pen.setWidthF(2);
    InputSeries[i]->setPen(pen);
    InputChart->addSeries(InputSeries[i]);
    // The series is added to the chart before attachAxis, which needs the series and axes already
    // in the same chart.
    InputSeries[i]->attachAxis(InputAxisX);
    InputSeries[i]->attachAxis(InputAxisY);
  }
  // The output chart has one unnamed red series on the same kind of axes.
  OutputSeries = new QLineSeries;
  QPen outputPen(Qt::red);
  outputPen.setWidthF(2);
  OutputSeries->setPen(outputPen);
  OutputChart->addSeries(OutputSeries);
  OutputSeries->attachAxis(OutputAxisX);
  OutputSeries->attachAxis(OutputAxisY);
  return page;
}

// The order matters. Caption minima are set first; the panel's own minimum is then dropped so the
// old value cannot feed the new hint; cached layout sizes are cleared; and only then is the
// panel's hint read again. Captions 2..8 are the seven used in the parallel panel.
void MainWindowLayout::FitLeftPanel() {
  // A wrapped caption takes at most two lines; in a larger font that needs a wider panel.
  for (QLabel* caption :
       {ParallelCaptions[2], ParallelCaptions[3], ParallelCaptions[4], ParallelCaptions[5],
        ParallelCaptions[6], ParallelCaptions[7], ParallelCaptions[8], AttentionCaption})
    caption->setMinimumWidth(TwoLineWidth(*caption));
  // One width whatever unit is shown: the designed one, or what the texts need in a larger
  // font. A page that needs more room widens the window, never squeezes this panel.
  LeftPanel->setMinimumWidth(0);
  // The inner layouts keep their sizes until redone; the panel's minimum needs the new ones.
  ForgetLayoutSizes(LeftPanel->layout());
  // The designed width is the floor: a recomputed hint of 260 px sets 260, while one of 190 px
  // still sets 220.
  LeftPanel->setMinimumWidth(std::max(kLeftPanelWidth, LeftPanel->minimumSizeHint().width()));
}

// The product label sits on the left (at least 184 px), the message label takes the stretch, and
// the clock is a permanent, centred widget on the right (at least 120 px).
void MainWindowLayout::BuildStatusBar(QMainWindow* window) {
  QStatusBar* bar = window->statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  bar->setSizeGripEnabled(true);
  StatusProduct = Named(new QLabel(QStringLiteral("ZOV Izideve "), bar), "StatusProduct");
  StatusProduct->setMinimumWidth(184);
  StatusMessage = Named(new QLabel(bar), "StatusMessage");
  StatusClock = Named(new QLabel(bar), "StatusClock");
  StatusClock->setMinimumWidth(120);
  StatusClock->setAlignment(Qt::AlignCenter);
  bar->addWidget(StatusProduct);
  bar->addWidget(StatusMessage, 1);
  bar->addPermanentWidget(StatusClock);
}

}  // namespace tesmo
