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

#include "ui/frm_main.h"
#include "ui/language_tables.h"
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

template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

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
  auto* grid = Named(new QTableWidget(rows, static_cast<int>(widths.size()), parent), name);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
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
  grid->verticalHeader()->setDefaultSectionSize(21);
  grid->verticalHeader()->setMinimumSectionSize(0);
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
  const QFontMetrics metrics(label.font());
  const int oneLine = metrics.horizontalAdvance(label.text()) + 2 * label.margin() + 1;
  const int twoLines = label.heightForWidth(oneLine) + metrics.lineSpacing();
  int low = 1, high = oneLine;
  while (low < high) {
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
  PageScroller(QWidget* parent, const QWidget& leftPanel)
      : QScrollArea(parent), leftPanel_(leftPanel) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
  void SetPages(QWidget* pages) {
    setWidget(pages);
    pages->installEventFilter(this);
  }
  QSize minimumSizeHint() const override {
    int width = (widget() ? widget()->minimumSizeHint().width() : 0) +
                verticalScrollBar()->sizeHint().width();
    if (const QScreen* shownOn = screen())
      width = std::min(
          width, shownOn->availableGeometry().width() - leftPanel_.minimumWidth() - kBesidePages);
    return {width, kLowest};
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The pages' minimum width changes with their contents; the window follows.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
  }

 private:
  static constexpr int kLowest = 120;
  // The window's frame, margins and splitter handle beside the left panel and the pages.
  static constexpr int kBesidePages = 40;
  const QWidget& leftPanel_;
};

}  // namespace

void MainWindowLayout::Build(QMainWindow* window) {
  BuildMenus(window);

  auto* central = new QWidget(window);
  auto* layout = new QHBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  Splitter1 = Named(new QSplitter(Qt::Horizontal, central), "Splitter1");
  Splitter1->addWidget(BuildLeftPanel(Splitter1));
  Splitter1->addWidget(BuildRightArea(Splitter1));
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({kLeftPanelWidth, 665});
  Splitter1->setChildrenCollapsible(false);
  layout->addWidget(Splitter1);
  window->setCentralWidget(central);

  BuildStatusBar(window);
}

void MainWindowLayout::BuildMenus(QMainWindow* window) {
  QMenuBar* bar = window->menuBar();
  bar->setObjectName(QStringLiteral("bsSkinMainMenu1"));
  auto menu = [&](QMenu* parentMenu, const char* name) {
    QMenu* m = parentMenu ? parentMenu->addMenu(QString()) : bar->addMenu(QString());
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
  };
  auto action = [&](QMenu* parentMenu, const char* name, bool visible = true) {
    QAction* a = parentMenu->addAction(QString());
    a->setObjectName(QString::fromLatin1(name));
    a->setVisible(visible);
    return a;
  };

  N6 = menu(nullptr, "N6");
  UPS1 = action(N6, "UPS1", false);
  N10 = action(N6, "N10", false);
  N11 = action(N6, "N11");
  N1 = menu(nullptr, "N1");
  Language1 = menu(N1, "Language1");
  N2 = action(Language1, "N2");
  N9 = action(Language1, "N9");
  N5 = action(N1, "N5");
  N15 = action(N1, "N15");
  actionSource = action(N1, "actionSource");
  UPS2 = menu(N1, "UPS2");
  UPS3 = action(UPS2, "UPS3");
  UPS4 = action(UPS2, "UPS4", false);
  N12 = action(UPS2, "N12", false);
  UPS6 = action(UPS2, "UPS6", false);
  N3 = menu(nullptr, "N3");
  N4 = action(N3, "N4");
  N13 = bar->addAction(QString());
  N13->setObjectName(QStringLiteral("N13"));
  N7 = menu(nullptr, "N7");
  btnSoftUse = action(N7, "btnSoftUse", false);
  D1 = action(N7, "D1");
  N8 = action(N7, "N8");
  N14 = action(N7, "N14", false);
  // The trace entry is hidden, and Qt switches off the shortcut of a hidden action: the
  // window carries the shortcut itself and triggers the entry.
  auto* traceShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), window);
  traceShortcut->setObjectName(QStringLiteral("N14Shortcut"));
  traceShortcut->setContext(Qt::ApplicationShortcut);
  QObject::connect(traceShortcut, &QShortcut::activated, N14, &QAction::trigger);
}

QWidget* MainWindowLayout::BuildLeftPanel(QWidget* parent) {
  Panel1 = Named(new QFrame(parent), "Panel1");
  Panel1->setFrameShape(QFrame::StyledPanel);
  auto* outer = new QVBoxLayout(Panel1);
  outer->setContentsMargins(4, 4, 4, 4);

  // The main monitored UPS.
  Panel2 = Named(new QFrame(Panel1), "Panel2");
  Panel2->setFrameShape(QFrame::StyledPanel);
  auto* p2 = new QVBoxLayout(Panel2);
  p2->setContentsMargins(6, 6, 6, 6);
  StaticText10 = Caption(Panel2, "StaticText10", true);
  p2->addWidget(StaticText10);
  bsSkinCbxID = Named(new QComboBox(Panel2), "bsSkinCbxID");
  bsSkinCbxID->setEditable(false);
  QFont comboFont = bsSkinCbxID->font();
  comboFont.setBold(true);
  comboFont.setPixelSize(16);
  bsSkinCbxID->setFont(comboFont);
  QPalette comboPalette = bsSkinCbxID->palette();
  comboPalette.setColor(QPalette::ButtonText, QColor(0xC0, 0x00, 0x00));
  comboPalette.setColor(QPalette::Text, QColor(0xC0, 0x00, 0x00));
  bsSkinCbxID->setPalette(comboPalette);
  p2->addWidget(bsSkinCbxID);
  auto* leds = new QGridLayout;
  for (int i = 1; i <= 4; ++i) {
    iLed[i] = new RoundLed(Panel2);
    iLed[i]->setObjectName(QStringLiteral("iLed%1").arg(i));
    leds->addWidget(iLed[i], 0, i - 1, Qt::AlignCenter);
    auto* digit = new QLabel(QString::number(i), Panel2);
    digit->setAlignment(Qt::AlignCenter);
    leds->addWidget(digit, 1, i - 1, Qt::AlignCenter);
  }
  p2->addLayout(leds);
  lblUPSID = Named(new QLabel(Panel2), "lblUPSID");
  lblUPSID->setAlignment(Qt::AlignCenter);
  QFont idFont = lblUPSID->font();
  idFont.setBold(true);
  lblUPSID->setFont(idFont);
  p2->addWidget(lblUPSID);
  // Present but never shown: the communication indicator, the scan button, a caption.
  iLedRound1 = Named(new RoundLed(Panel2), "iLedRound1");
  iLedRound1->hide();
  bsSkinBtnID = Named(new QPushButton(Panel2), "bsSkinBtnID");
  bsSkinBtnID->hide();
  Label7 = Caption(Panel2, "Label7");
  Label7->hide();
  outer->addWidget(Panel2);

  // The parallel system.
  Panel3 = Named(new QFrame(Panel1), "Panel3");
  Panel3->setFrameShape(QFrame::StyledPanel);
  auto* p3 = new QVBoxLayout(Panel3);
  // The caption starts where the layout of the common 6/10 kVA unit, the one shown at
  // start, puts it; the machine-type layout moves it.
  p3->setContentsMargins(6, 55, 6, 6);
  StaticText1 = Caption(Panel3, "StaticText1", true, true);
  p3->addWidget(StaticText1);
  auto* pairs = new QGridLayout;
  pairs->setHorizontalSpacing(8);
  QLabel** values[] = {&BypassV,     &BypassFreq, &OutAllAppPower, &OutAllActPower,
                       &WorkUpsNums, &InvUpsNums, &MainUpsID};
  const char* valueNames[] = {"BypassV",     "BypassFreq", "OutAllAppPower", "OutAllActPower",
                              "WorkUpsNums", "InvUpsNums", "MainUpsID"};
  for (int i = 0; i < 7; ++i) {
    const QByteArray captionName = "StaticText" + QByteArray::number(i + 2);
    StaticText[i + 2] = Caption(Panel3, captionName.constData());
    // Empty until the first answer: nothing is known of the parallel system before it. The
    // column keeps room for the widest value, so the panel does not change width with them.
    *values[i] = Caption(Panel3, valueNames[i], true);
    // A fixed size also keeps each new value to the label itself: a label that may change
    // size makes the whole panel lay out its word-wrapped captions again with every answer.
    (*values[i])->setText(QStringLiteral("888.888  KVA"));
    (*values[i])->setFixedSize((*values[i])->sizeHint());
    (*values[i])->clear();
    (*values[i])->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StaticText[i + 2]->setWordWrap(true);
    pairs->addWidget(StaticText[i + 2], i, 0);
    pairs->addWidget(*values[i], i, 1);
  }
  // Bypass voltage and frequency are hidden until a layout shows them.
  for (QLabel* l : {StaticText[2], BypassV, StaticText[3], BypassFreq}) l->hide();
  // The captions take the room the values leave, so they wrap only when they must.
  pairs->setColumnStretch(0, 1);
  p3->addLayout(pairs);
  p3->addSpacing(10);
  StaticText9 = Caption(Panel3, "StaticText9", true, true);
  StaticText9->setWordWrap(true);
  p3->addWidget(StaticText9);
  auto* attention = new QGridLayout;
  for (int i = 1; i <= 10; ++i) {
    iLedRectangle[i] = new SquareLed(Panel3);
    iLedRectangle[i]->setObjectName(QStringLiteral("iLedRectangle%1").arg(i));
    iLedRectangleLabel[i] = new QLabel(QString::number(i), Panel3);
    iLedRectangleLabel[i]->setAlignment(Qt::AlignCenter);
    attention->addWidget(iLedRectangle[i], 0, i - 1, Qt::AlignCenter);
    attention->addWidget(iLedRectangleLabel[i], 1, i - 1, Qt::AlignCenter);
    if (i > 4) {
      iLedRectangle[i]->hide();
      iLedRectangleLabel[i]->hide();
    }
  }
  p3->addLayout(attention);
  p3->addStretch();
  outer->addWidget(Panel3, 1);
  return Panel1;
}

QWidget* MainWindowLayout::BuildRightArea(QWidget* parent) {
  bsSkinPanel1 = Named(new QFrame(parent), "bsSkinPanel1");
  auto* layout = new QVBoxLayout(bsSkinPanel1);
  layout->setContentsMargins(4, 0, 0, 0);

  auto* top = new QHBoxLayout;
  MainUPS = Named(new QLabel(QStringLiteral("UPS 1"), bsSkinPanel1), "MainUPS");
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
  bsSkinCancelDemo = Named(new QPushButton(bsSkinPanel1), "bsSkinCancelDemo");
  bsSkinCancelDemo->hide();
  top->addWidget(bsSkinCancelDemo);
  layout->addLayout(top);

  Splitter2 = Named(new QSplitter(Qt::Vertical, bsSkinPanel1), "Splitter2");
  auto* pages = Named(new PageScroller(Splitter2, *Panel1), "PageScroller");
  bsSkinPageControl1 = Named(new QTabWidget(pages), "bsSkinPageControl1");
  bsSkinTabSheet2 = Named(new QWidget, "bsSkinTabSheet2");
  bsSkinPageControl1->addTab(bsSkinTabSheet2, QStringLiteral("UPS"));
  auto* sheet2 = new QVBoxLayout(bsSkinTabSheet2);
  sheet2->setContentsMargins(2, 2, 2, 2);
  ProtectionBar = new ProtectionLine(bsSkinTabSheet2);
  sheet2->addWidget(new ProtectionLineSlot(ProtectionBar, bsSkinTabSheet2));
  bsSkinPageControl2 = Named(new QTabWidget(bsSkinTabSheet2), "bsSkinPageControl2");
  bsSkinPageControl2->setDocumentMode(true);
  sheet2->addWidget(bsSkinPageControl2);
  bsSkinTabSheet1 = BuildModulePage();
  bsSkinTabSheet3 = BuildAlarmStatusPage();
  bsSkinTabSheet5 = BuildDigitPage();
  bsSkinTabSheet4 = BuildMeterPage();
  bsSkinTabSheet6 = BuildChartPage();
  for (QWidget* page :
       {bsSkinTabSheet1, bsSkinTabSheet3, bsSkinTabSheet5, bsSkinTabSheet4, bsSkinTabSheet6})
    bsSkinPageControl2->addTab(page, QString());
  pages->SetPages(bsSkinPageControl1);
  Splitter2->addWidget(pages);

  bsSkinPanel13 = Named(new QFrame(Splitter2), "bsSkinPanel13");
  auto* memoLayout = new QVBoxLayout(bsSkinPanel13);
  memoLayout->setContentsMargins(0, 0, 0, 0);
  bsSkinMemo21 = Named(new QPlainTextEdit(bsSkinPanel13), "bsSkinMemo21");
  bsSkinMemo21->setReadOnly(true);
  bsSkinMemo21->setLineWrapMode(QPlainTextEdit::NoWrap);
  bsSkinMemo21->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  bsSkinMemo21->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont memoFont = bsSkinMemo21->font();
  memoFont.setPixelSize(14);
  bsSkinMemo21->setFont(memoFont);
  memoLayout->addWidget(bsSkinMemo21);
  Splitter2->addWidget(bsSkinPanel13);
  Splitter2->setStretchFactor(0, 1);
  Splitter2->setStretchFactor(1, 0);
  Splitter2->setSizes({460, 123});
  Splitter2->setChildrenCollapsible(false);
  layout->addWidget(Splitter2, 1);
  return bsSkinPanel1;
}

QWidget* MainWindowLayout::BuildModulePage() {
  auto* page = Named(new QWidget, "bsSkinTabSheet1");
  auto* layout = new QVBoxLayout(page);
  bsSkinPanel12 = Named(new QFrame(page), "bsSkinPanel12");
  bsSkinPanel12->setFrameShape(QFrame::StyledPanel);
  bsSkinPanel12->setMinimumSize(426, 226);
  auto* frame = new QGridLayout(bsSkinPanel12);
  frame->setContentsMargins(1, 1, 1, 1);
  Diagram = Named(new ModuleDiagram(bsSkinPanel12), "ModuleDiagram");
  Diagram->hide();
  frame->addWidget(Diagram, 0, 0);
  EPOText = Caption(bsSkinPanel12, "EPOText", true);
  EPOText->setAlignment(Qt::AlignCenter);
  QFont big = EPOText->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  EPOText->setFont(big);
  EPOText->hide();
  frame->addWidget(EPOText, 0, 0, Qt::AlignCenter);
  layout->addWidget(bsSkinPanel12, 1);
  OtherText = Caption(page, "OtherText", true);
  OtherText->setAlignment(Qt::AlignCenter);
  OtherText->setFont(big);
  OtherText->hide();
  layout->addWidget(OtherText);

  bsSkinPanel14 = Named(new QFrame(page), "bsSkinPanel14");
  bsSkinPanel14->setFrameShape(QFrame::StyledPanel);
  auto* rating = new QHBoxLayout(bsSkinPanel14);
  LRatingPower = Caption(bsSkinPanel14, "LRatingPower", true);
  RatingPower = Caption(bsSkinPanel14, "RatingPower", true);
  RatingPower->setText(QStringLiteral("KVA"));
  QFont ratingFont = RatingPower->font();
  ratingFont.setPixelSize(24);
  RatingPower->setFont(ratingFont);
  QPalette ratingPalette = RatingPower->palette();
  ratingPalette.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
  RatingPower->setPalette(ratingPalette);
  rating->addStretch();
  rating->addWidget(LRatingPower);
  rating->addSpacing(12);
  rating->addWidget(RatingPower);
  rating->addStretch();
  layout->addWidget(bsSkinPanel14);
  return page;
}

QWidget* MainWindowLayout::BuildAlarmStatusPage() {
  auto* page = Named(new QWidget, "bsSkinTabSheet3");
  auto* layout = new QGridLayout(page);
  layout->setContentsMargins(6, 6, 6, 6);
  bsSkinLabel34 = Caption(page, "bsSkinLabel34", true);
  AdvStringGrid3 = MakeGrid(page, "AdvStringGrid3", 23, {135, 160});
  bsSkinLabel1 = Caption(page, "bsSkinLabel1", true);
  AdvStringGrid4 = MakeGrid(page, "AdvStringGrid4", 25, {70, 246});
  layout->addWidget(bsSkinLabel34, 0, 0);
  layout->addWidget(AdvStringGrid3, 1, 0);
  layout->addWidget(bsSkinLabel1, 0, 1);
  layout->addWidget(AdvStringGrid4, 1, 1);
  // The status grid's fixed texts are always there to read; the alarm list is often empty.
  layout->setColumnStretch(0, 5);
  layout->setColumnStretch(1, 4);
  layout->setRowStretch(1, 1);
  bsSkinLabel15 = Caption(page, "bsSkinLabel15");
  bsSkinLabel16 = Caption(page, "bsSkinLabel16");
  // These show the codes of whichever unit answered last, so with two units their text changes
  // with nearly every answer. A label that may change size asks every layout up to the window to
  // be redone, and a page control repaints all it holds for each such request (measured: some
  // 200 wakeups a second on this page). A fixed size, wide enough for four codes of the widest
  // hex digit or the caption in either language, keeps a new text to the label itself.
  for (auto [l, caption] : {std::pair{bsSkinLabel15, &kStatusCodeCaption},
                            std::pair{bsSkinLabel16, &kAlarmCodeCaption}}) {
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QFontMetrics metrics(l->font());
    QChar widest = QLatin1Char('0');
    for (QChar digit : QStringLiteral("0123456789ABCDEFabcdef"))
      if (metrics.horizontalAdvance(digit) > metrics.horizontalAdvance(widest)) widest = digit;
    const QString group(4, widest);
    QSize room;
    for (const QString& text : {QStringList{group, group, group, group}.join(QLatin1Char(' ')),
                                caption->Pick(true), caption->Pick(false)}) {
      l->setText(text);
      room = room.expandedTo(l->sizeHint());
    }
    l->clear();
    l->setFixedSize(room);
  }
  layout->addWidget(bsSkinLabel15, 2, 0);
  layout->addWidget(bsSkinLabel16, 2, 1);
  return page;
}

QWidget* MainWindowLayout::BuildDigitPage() {
  auto* page = Named(new QWidget, "bsSkinTabSheet5");
  auto* layout = new QGridLayout(page);
  layout->setContentsMargins(6, 6, 6, 6);
  bsSkinLabel2 = Caption(page, "bsSkinLabel2", true);
  AdvStringGrid1 = MakeGrid(page, "AdvStringGrid1", 21, {150, 110, 40});
  AdvStringGrid1->setRowHeight(5, 7);
  AdvStringGrid1->setRowHeight(16, 9);
  bsSkinLabel3 = Caption(page, "bsSkinLabel3", true);
  AdvStringGrid2 = MakeGrid(page, "AdvStringGrid2", 9, {170, 80, 50});
  for (QTableWidget* g : {AdvStringGrid1, AdvStringGrid2})
    for (int r = 1; r < g->rowCount(); ++r)
      g->item(r, 1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(bsSkinLabel2, 0, 0);
  layout->addWidget(AdvStringGrid1, 1, 0);
  layout->addWidget(bsSkinLabel3, 0, 1);
  layout->addWidget(AdvStringGrid2, 1, 1, Qt::AlignTop);
  layout->setColumnStretch(0, 1);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(1, 1);
  return page;
}

QWidget* MainWindowLayout::BuildMeterPage() {
  auto* page = Named(new QWidget, "bsSkinTabSheet4");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  // The two inner pages are switched by the machine type, never by the user.
  bsSkinPageControl3 = Named(new QStackedWidget(page), "bsSkinPageControl3");
  layout->addWidget(bsSkinPageControl3);

  bsSkinTabSheet7 = Named(new QWidget, "bsSkinTabSheet7");
  auto* dials = new QGridLayout(bsSkinTabSheet7);
  dials->setSpacing(4);
  // Dial page: the nine dials in three rows, each with its caption below.
  const std::pair<DialGauge * MainWindowLayout::*, DialRole> dialRoles[] = {
      {&MainWindowLayout::iAGInPutV, DialRole::InputVoltage},
      {&MainWindowLayout::iAGInputI, DialRole::InputCurrent},
      {&MainWindowLayout::iAGInputFreq, DialRole::InputFrequency},
      {&MainWindowLayout::iAGOutputV, DialRole::OutputVoltage},
      {&MainWindowLayout::iAGOutputI, DialRole::OutputCurrent},
      {&MainWindowLayout::iAGOutputFreq, DialRole::OutputFrequency},
      {&MainWindowLayout::iAGInvV, DialRole::InverterVoltage},
      {&MainWindowLayout::iAGInvFreq, DialRole::InverterFrequency},
      {&MainWindowLayout::iAGTemp, DialRole::Temperature},
  };
  const char* dialCaptions[] = {"bsSkinLabel7",  "bsSkinLabel11", "bsSkinLabel4",
                                "bsSkinLabel8",  "bsSkinLabel10", "bsSkinLabel12",
                                "bsSkinLabel14", "bsSkinLabel13", "bsSkinLabel9"};
  int index = 0;
  for (const auto& [member, role] : dialRoles) {
    auto* cell = new QVBoxLayout;
    cell->setSpacing(0);
    auto* dial = new DialGauge(bsSkinTabSheet7);
    ApplyDialPreset(*dial, role);
    dial->SetValue(dial->Minimum());
    this->*member = dial;
    QLabel* caption = Caption(bsSkinTabSheet7, dialCaptions[index], true);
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
  iLedBar1 = makeBar(bsSkinTabSheet7, "iLedBar1", LedBarRole::LoadPercent);
  iLedBar2 = makeBar(bsSkinTabSheet7, "iLedBar2", LedBarRole::BatteryCapacity);
  auto* bars = new QHBoxLayout;
  for (auto [bar, caption] :
       {std::pair{iLedBar1, "bsSkinLabel6"}, std::pair{iLedBar2, "bsSkinLabel5"}}) {
    auto* column = new QVBoxLayout;
    column->addWidget(bar, 1, Qt::AlignHCenter);
    QLabel* label = Caption(bsSkinTabSheet7, caption, true);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    bars->addLayout(column);
  }
  dials->addLayout(bars, 0, 3, 3, 1);
  for (int c = 0; c < 3; ++c) dials->setColumnStretch(c, 1);
  bsSkinPageControl3->addWidget(bsSkinTabSheet7);

  // Three-phase-input units: eight value panels, thermometer and two bars.
  bsSkinTabSheet8 = Named(new QWidget, "bsSkinTabSheet8");
  auto* panel = new QHBoxLayout(bsSkinTabSheet8);
  auto* values = new QGridLayout;
  struct PanelSpec {
    const char* Panel;
    QLabel* MainWindowLayout::*Value;
    const char* ValueName;
    const char* Unit;
    const char* UnitName;  // for a word, which the language tables translate
  };
  const PanelSpec panels[] = {
      {"AdvPanel1", &MainWindowLayout::stInputVA, "stInputVA", "V", nullptr},
      {"AdvPanel2", &MainWindowLayout::stInputVB, "stInputVB", "V", nullptr},
      {"AdvPanel3", &MainWindowLayout::stInputVC, "stInputVC", "V", nullptr},
      {"AdvPanel4", &MainWindowLayout::stInFreq, "stInFreq", "Hz", nullptr},
      {"AdvPanel5", &MainWindowLayout::stOutputV, "stOutputV", "V", nullptr},
      {"AdvPanel6", &MainWindowLayout::stOutputCul, "stOutputCul", "A", nullptr},
      {"AdvPanel7", &MainWindowLayout::stOutputFreq, "stOutputFreq", "Hz", nullptr},
      {"AdvPanel8", &MainWindowLayout::stBattLeaveTime, "stBattLeaveTime", "Minute",
       "stBattLeaveTimeUnit"},
  };
  index = 0;
  for (const PanelSpec& cell : panels) {
    auto* box = Named(new QGroupBox(bsSkinTabSheet8), cell.Panel);
    box->setAlignment(Qt::AlignHCenter);
    auto* row = new QHBoxLayout(box);
    QLabel* value = Caption(box, cell.ValueName, true);
    QFont f = value->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    value->setFont(f);
    value->setAlignment(Qt::AlignCenter);
    auto* unit = new QLabel(QString::fromLatin1(cell.Unit), box);
    if (cell.UnitName) unit->setObjectName(QString::fromLatin1(cell.UnitName));
    unit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(value, 1);
    row->addWidget(unit);
    this->*cell.Value = value;
    values->addWidget(box, index / 2, index % 2);
    ++index;
  }
  panel->addLayout(values, 3);

  auto addGauge = [&](QWidget* gauge, const char* captionName, QLabel*& valueLabel,
                      const char* valueName) {
    auto* column = new QVBoxLayout;
    QLabel* caption = Caption(bsSkinTabSheet8, captionName, true);
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);  // "Battery Capability:" would widen the page past the window
    valueLabel = Caption(bsSkinTabSheet8, valueName, true);
    valueLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    column->addWidget(gauge, 1, Qt::AlignHCenter);
    column->addWidget(valueLabel);
    panel->addLayout(column, 1);
  };
  Temp = new Thermometer(bsSkinTabSheet8);
  ApplyThermometerPreset(*Temp);
  addGauge(Temp, "bsSkinStdLabel4", strTemp, "strTemp");
  iLedBar3 = makeBar(bsSkinTabSheet8, "iLedBar3", LedBarRole::LoadPercent);
  addGauge(iLedBar3, "bsSkinStdLabel8", strLoad, "strLoad");
  iLedBar4 = makeBar(bsSkinTabSheet8, "iLedBar4", LedBarRole::BatteryCapacity);
  addGauge(iLedBar4, "bsSkinStdLabel9", strBattCapability, "strBattCapability");
  bsSkinPageControl3->addWidget(bsSkinTabSheet8);
  return page;
}

QWidget* MainWindowLayout::BuildChartPage() {
  auto* page = Named(new QWidget, "bsSkinTabSheet6");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto makeChart = [&](const char* name, QChart*& chart, QCategoryAxis*& x, QValueAxis*& y,
                       QLabel*& upright) {
    chart = new QChart;
    chart->setObjectName(QString::fromLatin1(name));
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->hide();
    chart->legend()->setAlignment(Qt::AlignRight);  // beside the plot, which is low already
    x = new QCategoryAxis;
    y = new QValueAxis;
    x->setRange(1, 60);
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    y->setRange(100, 300);
    y->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    auto* view = new QChartView(chart, page);
    view->setObjectName(QString::fromLatin1(name) + QStringLiteral("View"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(150);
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
  Chart1View = makeChart("Chart1", Chart1, Chart1AxisX, Chart1AxisY, Chart1AxisTitle);
  Chart2View = makeChart("Chart2", Chart2, Chart2AxisX, Chart2AxisY, Chart2AxisTitle);
  // Red, green and yellow, drawn wide enough to tell apart where the phases run close.
  const QColor colours[3] = {Qt::red, QColor(0x00, 0xA0, 0x00), QColor(0xE0, 0xB0, 0x00)};
  const char* names[3] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    Chart1Series[i] = new QLineSeries;
    Chart1Series[i]->setName(QString::fromLatin1(names[i]));
    QPen pen(colours[i]);
    pen.setWidthF(2);
    Chart1Series[i]->setPen(pen);
    Chart1->addSeries(Chart1Series[i]);
    Chart1Series[i]->attachAxis(Chart1AxisX);
    Chart1Series[i]->attachAxis(Chart1AxisY);
  }
  Chart2Series = new QLineSeries;
  QPen outputPen(Qt::red);
  outputPen.setWidthF(2);
  Chart2Series->setPen(outputPen);
  Chart2->addSeries(Chart2Series);
  Chart2Series->attachAxis(Chart2AxisX);
  Chart2Series->attachAxis(Chart2AxisY);
  return page;
}

void MainWindowLayout::FitLeftPanel() {
  // A wrapped caption takes at most two lines; in a larger font that needs a wider panel.
  for (QLabel* caption : {StaticText[2], StaticText[3], StaticText[4], StaticText[5], StaticText[6],
                          StaticText[7], StaticText[8], StaticText9})
    caption->setMinimumWidth(TwoLineWidth(*caption));
  // One width whatever unit is shown: the designed one, or what the texts need in a larger
  // font. A page that needs more room widens the window, never squeezes this panel.
  Panel1->setMinimumWidth(0);
  // The inner layouts keep their sizes until redone; the panel's minimum needs the new ones.
  ForgetLayoutSizes(Panel1->layout());
  Panel1->setMinimumWidth(std::max(kLeftPanelWidth, Panel1->minimumSizeHint().width()));
}

void MainWindowLayout::BuildStatusBar(QMainWindow* window) {
  QStatusBar* bar = window->statusBar();
  bar->setObjectName(QStringLiteral("bsSkinStatusBar1"));
  bar->setSizeGripEnabled(true);
  bsSkinStatusPanel1 = Named(new QLabel(QStringLiteral("ZOV Izideve "), bar), "bsSkinStatusPanel1");
  bsSkinStatusPanel1->setMinimumWidth(184);
  bsSkinStatusPanel2 = Named(new QLabel(bar), "bsSkinStatusPanel2");
  bsSkinStatusPanel3 = Named(new QLabel(bar), "bsSkinStatusPanel3");
  bsSkinStatusPanel3->setMinimumWidth(120);
  bsSkinStatusPanel3->setAlignment(Qt::AlignCenter);
  bar->addWidget(bsSkinStatusPanel1);
  bar->addWidget(bsSkinStatusPanel2, 1);
  bar->addPermanentWidget(bsSkinStatusPanel3);
}

}  // namespace tesmo
