#pragma once
// The main window: menus, the main-UPS block with the online and attention LEDs, the
// parallel-system panel, the five pages of the live display, the event list and the
// status bar. Object names are the names the rest of the program and the tests use.

#include <array>
#include <functional>
#include <memory>

#include <QMainWindow>
#include <QTimer>

#include "config/interface_setting.h"
#include "events/event_ports.h"
#include "events/windows/message_boxes.h"
#include "link/link_ports.h"
#include "power/dormancy_ports.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableWidget;
class QTabWidget;
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
class QCategoryAxis;

namespace tesmo {

class RoundLed;
class SquareLed;
class DialGauge;
class LedBar;
class Thermometer;
class ModuleDiagram;
class ProtectionLine;

// The widgets of the main window, built once. Behaviour lives in TFrmMain.
class MainWindowLayout {
 public:
  // Menu.
  QMenu* N6 = nullptr;
  QAction* UPS1 = nullptr;
  QAction* N10 = nullptr;
  QAction* N11 = nullptr;
  QMenu* N1 = nullptr;
  QMenu* Language1 = nullptr;
  QAction* N2 = nullptr;
  QAction* N9 = nullptr;
  QAction* N5 = nullptr;
  QAction* N15 = nullptr;  // network server
  QAction* actionSource = nullptr;  // the UPS source: serial port or network server
  QMenu* UPS2 = nullptr;
  QAction* UPS3 = nullptr;
  QAction* UPS4 = nullptr;
  QAction* N12 = nullptr;
  QAction* UPS6 = nullptr;
  QMenu* N3 = nullptr;
  QAction* N4 = nullptr;
  QAction* N13 = nullptr;
  QMenu* N7 = nullptr;
  QAction* btnSoftUse = nullptr;
  QAction* D1 = nullptr;
  QAction* N8 = nullptr;
  QAction* N14 = nullptr;

  // Left panel.
  QSplitter* Splitter1 = nullptr;
  QFrame* Panel1 = nullptr;
  QFrame* Panel2 = nullptr;
  QFrame* Panel3 = nullptr;
  QLabel* StaticText10 = nullptr;
  QComboBox* bsSkinCbxID = nullptr;
  std::array<RoundLed*, 5> iLed{};  // 1..4
  QLabel* lblUPSID = nullptr;
  QLabel* Label7 = nullptr;
  RoundLed* iLedRound1 = nullptr;
  QPushButton* bsSkinBtnID = nullptr;
  QLabel* StaticText1 = nullptr;
  std::array<QLabel*, 10> StaticText{};  // index 2..9 used: captions of the parallel panel
  QLabel* BypassV = nullptr;
  QLabel* BypassFreq = nullptr;
  QLabel* OutAllAppPower = nullptr;
  QLabel* OutAllActPower = nullptr;
  QLabel* WorkUpsNums = nullptr;
  QLabel* InvUpsNums = nullptr;
  QLabel* MainUpsID = nullptr;
  QLabel* StaticText9 = nullptr;
  std::array<SquareLed*, 11> iLedRectangle{};  // 1..10
  std::array<QLabel*, 11> iLedRectangleLabel{};

  // Right area.
  QFrame* bsSkinPanel1 = nullptr;
  QLabel* MainUPS = nullptr;
  QPushButton* bsSkinCancelDemo = nullptr;
  QTabWidget* bsSkinPageControl1 = nullptr;
  QWidget* bsSkinTabSheet2 = nullptr;
  // Above the pages: is the main UPS's load protected, and since when.
  ProtectionLine* ProtectionBar = nullptr;
  QTabWidget* bsSkinPageControl2 = nullptr;
  QWidget* bsSkinTabSheet1 = nullptr;  // module
  QWidget* bsSkinTabSheet3 = nullptr;  // alarm and status
  QWidget* bsSkinTabSheet5 = nullptr;  // digit
  QWidget* bsSkinTabSheet4 = nullptr;  // meter
  QWidget* bsSkinTabSheet6 = nullptr;  // chart

  // Module page.
  QFrame* bsSkinPanel12 = nullptr;
  ModuleDiagram* Diagram = nullptr;
  QLabel* EPOText = nullptr;
  QLabel* OtherText = nullptr;
  QFrame* bsSkinPanel14 = nullptr;
  QLabel* LRatingPower = nullptr;
  QLabel* RatingPower = nullptr;

  // Alarm and status page.
  QLabel* bsSkinLabel34 = nullptr;
  QTableWidget* AdvStringGrid3 = nullptr;
  QLabel* bsSkinLabel1 = nullptr;
  QTableWidget* AdvStringGrid4 = nullptr;
  QLabel* bsSkinLabel15 = nullptr;
  QLabel* bsSkinLabel16 = nullptr;

  // Digit page.
  QLabel* bsSkinLabel2 = nullptr;
  QTableWidget* AdvStringGrid1 = nullptr;
  QLabel* bsSkinLabel3 = nullptr;
  QTableWidget* AdvStringGrid2 = nullptr;

  // Meter page.
  QStackedWidget* bsSkinPageControl3 = nullptr;
  QWidget* bsSkinTabSheet7 = nullptr;  // dials of a single-phase UPS
  QWidget* bsSkinTabSheet8 = nullptr;  // panel of a three-phase-input UPS
  DialGauge* iAGInPutV = nullptr;
  DialGauge* iAGInputI = nullptr;
  DialGauge* iAGInputFreq = nullptr;
  DialGauge* iAGOutputV = nullptr;
  DialGauge* iAGOutputI = nullptr;
  DialGauge* iAGOutputFreq = nullptr;
  DialGauge* iAGInvV = nullptr;
  DialGauge* iAGInvFreq = nullptr;
  DialGauge* iAGTemp = nullptr;
  LedBar* iLedBar1 = nullptr;
  LedBar* iLedBar2 = nullptr;
  QLabel* stInputVA = nullptr;
  QLabel* stInputVB = nullptr;
  QLabel* stInputVC = nullptr;
  QLabel* stInFreq = nullptr;
  QLabel* stOutputV = nullptr;
  QLabel* stOutputCul = nullptr;
  QLabel* stOutputFreq = nullptr;
  QLabel* stBattLeaveTime = nullptr;
  Thermometer* Temp = nullptr;
  QLabel* strTemp = nullptr;
  LedBar* iLedBar3 = nullptr;
  QLabel* strLoad = nullptr;
  LedBar* iLedBar4 = nullptr;
  QLabel* strBattCapability = nullptr;

  // Chart page.
  QChartView* Chart1View = nullptr;
  QChartView* Chart2View = nullptr;
  QChart* Chart1 = nullptr;
  QChart* Chart2 = nullptr;
  std::array<QLineSeries*, 3> Chart1Series{};  // A, B, C
  QLineSeries* Chart2Series = nullptr;
  // Bottom axes count points from 0; their labels are the points' times.
  QCategoryAxis* Chart1AxisX = nullptr;
  QValueAxis* Chart1AxisY = nullptr;
  QCategoryAxis* Chart2AxisX = nullptr;
  QValueAxis* Chart2AxisY = nullptr;
  // Left of each chart: its vertical-axis title when it reads upright (Chinese); the charts
  // themselves can only turn an axis title by 90 degrees.
  QLabel* Chart1AxisTitle = nullptr;
  QLabel* Chart2AxisTitle = nullptr;

  // Event list and status bar.
  QSplitter* Splitter2 = nullptr;
  QFrame* bsSkinPanel13 = nullptr;
  QPlainTextEdit* bsSkinMemo21 = nullptr;
  QLabel* bsSkinStatusPanel1 = nullptr;
  QLabel* bsSkinStatusPanel2 = nullptr;
  QLabel* bsSkinStatusPanel3 = nullptr;

  // Builds every widget into window.
  void Build(QMainWindow* window);
  // Gives the left panel the width its texts need in the current font and language, at
  // least the designed one.
  void FitLeftPanel();

  static constexpr int kLeftPanelWidth = 220;

 private:
  void BuildMenus(QMainWindow* window);
  QWidget* BuildLeftPanel(QWidget* parent);
  QWidget* BuildRightArea(QWidget* parent);
  QWidget* BuildModulePage();
  QWidget* BuildAlarmStatusPage();
  QWidget* BuildDigitPage();
  QWidget* BuildMeterPage();
  QWidget* BuildChartPage();
  void BuildStatusBar(QMainWindow* window);
};

class MonitorApp;
class LiveDisplay;
class TFrmShowMsg;
class TFrmMsg;

// The main window. It implements the views the core reports to and forwards its menu
// commands and timer ticks to the MonitorApp that owns everything.
class TFrmMain final : public QMainWindow,
                       public EventListView,
                       public MainUpsView,
                       public LinkPrompts,
                       public InterfaceSettingView,
                       public ProgramWindowState,
                       public MessageBoxes {
  Q_OBJECT
 public:
  explicit TFrmMain(MonitorApp& app);
  ~TFrmMain() override;

  MainWindowLayout ui;
  LiveDisplay& Display() { return *display_; }
  TFrmShowMsg* FrmShowMsg = nullptr;
  TFrmMsg* FrmMsg = nullptr;

  // The timer bank: scan supervisor and link supervisor (the core's), housekeeping, demo.
  QTimer& Timer1;
  QTimer& Timer2;
  QTimer Timer3;
  QTimer Timer5;
  bool PollStarted = false;

  // Rewrites every text of the window in the language given (true = Chinese).
  void ApplyLanguage(bool chinese);
  // The once-a-second housekeeping: clock, MainUPS, selecting the first lit UPS.
  void HousekeepingTick();
  // The close path with its question, also while closing only hides the window to the
  // tray; Exit and the tray's Quit take it. False when the user chose to stay.
  bool Quit();
  void CloseMainWindow() { Quit(); }
  // Consulted at every close other than Quit: true hides the window to the tray, where
  // monitoring goes on, instead of ending the program.
  void SetHideToTray(std::function<bool()> hide) { hideToTray_ = std::move(hide); }
  // Shows, restores and raises the window (from the tray).
  void BringToFront();
  // A click on attention LED n (1..10).
  void AttentionLedClicked(int n);
  // The selector's change handler, as the user's pick runs it.
  void SelectorPicked(int index);
  // The selector, the page title and the main UPS caption from the selector shown: the
  // store's, or the demo's while it plays.
  void ShowMainUpsChoice();

  // EventListView
  void AppendEventLine(const QString& line) override;
  void RemoveFirstEventLine() override;
  void ReplaceEventLines(const QStringList& lines) override;
  void SetAttentionLed(bool on, int n) override;
  void ShowStatusMessage(const QString& text) override;
  // MainUpsView. While the demo plays, the selector, page title and layout on screen are
  // the demo's; the real ones are drawn again when it ends.
  void ShowSelector(const MainUpsSelector& selector) override;
  void ShowScanResult(const QString& text, LabelColour colour) override;
  void SetMainUpsTitle(const QString& text) override;
  void ApplyMainUpsLayout() override;
  // LinkPrompts
  void ShowOkMessage(const QString& text) override;
  void ShowSoftwareParameters() override;
  // InterfaceSettingView
  void SetModuleClockMenuVisible(bool visible) override;
  void SetRatedDialogWritable(bool writable) override;
  // ProgramWindowState
  // Hidden to the tray counts as minimised: the notices without an owner are the ones seen.
  bool IsProgramMinimised() const override { return isMinimized() || isHidden(); }
  // MessageBoxes (the program's own boxes)
  void ShowMessage(QWidget* parent, const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& text) override;

  // The size the window opens with on a screen with this much room: the designed size,
  // grown where a larger font or another style needs more, so that no page needs a scroll
  // bar, as far as the room allows. Valid once the window is laid out.
  QSize OpeningSize(const QRect& room) const;

  // Whether the next close asks the exit question (tests turn it off).
  void SetAskOnClose(bool ask) { askOnClose_ = ask; }

 signals:
  void Closed();
  // A close hid the window to the tray.
  void HiddenToTray();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The desktop switched between light and dark.
  void changeEvent(QEvent* event) override;

 private:
  void ConnectCommands();
  void GivePagesTheirHeight();
  void RetranslateStateTexts(bool chinese);
  // The store's selector, or the demo's while the demo plays.
  const MainUpsSelector& ShownSelector() const;
  void DrawSelector(const MainUpsSelector& selector);

  MonitorApp& app_;
  std::unique_ptr<LiveDisplay> display_;
  bool shown_ = false;
  bool askOnClose_ = true;
  bool quitting_ = false;
  std::function<bool()> hideToTray_;
  bool updatingSelector_ = false;
};

}  // namespace tesmo
