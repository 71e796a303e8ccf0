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

// The widgets of the main window, built once. Behaviour lives in MainWindow.
class MainWindowLayout {
 public:
  // Menu.
  QMenu* SystemMenu = nullptr;
  QAction* QueryUpsSettingsAction = nullptr;
  QAction* QueryParallelAction = nullptr;
  QAction* ExitAction = nullptr;
  QMenu* SettingMenu = nullptr;
  QMenu* LanguageMenu = nullptr;
  QAction* ChineseAction = nullptr;
  QAction* EnglishAction = nullptr;
  QAction* SoftwareParametersAction = nullptr;
  QAction* NetworkServerAction = nullptr;  // network server
  QAction* actionSource = nullptr;         // the UPS source: serial port or network server
  QMenu* UpsParameterMenu = nullptr;
  QAction* RatedParametersAction = nullptr;
  QAction* MachineTypeAction = nullptr;
  QAction* CalibrationAction = nullptr;
  QAction* ModuleClockAction = nullptr;
  QMenu* LogMenu = nullptr;
  QAction* EventLogAction = nullptr;
  QAction* ControlAction = nullptr;
  QMenu* HelpMenu = nullptr;
  QAction* UserManualAction = nullptr;
  QAction* DemoAction = nullptr;
  QAction* AboutAction = nullptr;
  QAction* TraceAction = nullptr;

  // Left panel.
  QSplitter* MainSplitter = nullptr;
  QFrame* LeftPanel = nullptr;
  QFrame* OnlinePanel = nullptr;
  QFrame* ParallelPanel = nullptr;
  QLabel* MainUpsCaption = nullptr;
  QComboBox* MainUpsBox = nullptr;
  std::array<RoundLed*, 5> OnlineLeds{};  // 1..4
  QLabel* ScanResult = nullptr;
  QLabel* OnlineCaption = nullptr;
  RoundLed* CommunicationLed = nullptr;
  QPushButton* ScanButton = nullptr;
  QLabel* ParallelTitle = nullptr;
  std::array<QLabel*, 10> ParallelCaptions{};  // index 2..9 used: captions of the parallel panel
  QLabel* BypassV = nullptr;
  QLabel* BypassFreq = nullptr;
  QLabel* OutAllAppPower = nullptr;
  QLabel* OutAllActPower = nullptr;
  QLabel* WorkUpsNums = nullptr;
  QLabel* InvUpsNums = nullptr;
  QLabel* MainUpsID = nullptr;
  QLabel* AttentionCaption = nullptr;
  std::array<SquareLed*, 11> AttentionLeds{};  // 1..10
  std::array<QLabel*, 11> AttentionLedLabels{};

  // Right area.
  QFrame* RightPanel = nullptr;
  QLabel* MainUPS = nullptr;
  QPushButton* CancelDemoButton = nullptr;
  QTabWidget* UnitTabs = nullptr;
  QWidget* UnitPage = nullptr;
  // Above the pages: is the main UPS's load protected, and since when.
  ProtectionLine* ProtectionBar = nullptr;
  QTabWidget* PageTabs = nullptr;
  QWidget* ModulePage = nullptr;       // module
  QWidget* AlarmStatusPage = nullptr;  // alarm and status
  QWidget* DigitPage = nullptr;        // digit
  QWidget* MeterPage = nullptr;        // meter
  QWidget* ChartPage = nullptr;        // chart

  // Module page.
  QFrame* DiagramPanel = nullptr;
  ModuleDiagram* Diagram = nullptr;
  QLabel* EPOText = nullptr;
  QLabel* OtherText = nullptr;
  QFrame* RatingPanel = nullptr;
  QLabel* RatingPowerCaption = nullptr;
  QLabel* RatingPower = nullptr;

  // Alarm and status page.
  QLabel* StatusGridTitle = nullptr;
  QTableWidget* StatusGrid = nullptr;
  QLabel* AlarmGridTitle = nullptr;
  QTableWidget* AlarmGrid = nullptr;
  QLabel* StatusCodes = nullptr;
  QLabel* AlarmCodes = nullptr;

  // Digit page.
  QLabel* AnalogGridTitle = nullptr;
  QTableWidget* AnalogGrid = nullptr;
  QLabel* BatteryGridTitle = nullptr;
  QTableWidget* BatteryGrid = nullptr;

  // Meter page.
  QStackedWidget* MeterStack = nullptr;
  QWidget* SinglePhaseMeters = nullptr;  // dials of a single-phase UPS
  QWidget* ThreePhaseMeters = nullptr;   // panel of a three-phase-input UPS
  DialGauge* InputVoltageDial = nullptr;
  DialGauge* InputCurrentDial = nullptr;
  DialGauge* InputFrequencyDial = nullptr;
  DialGauge* OutputVoltageDial = nullptr;
  DialGauge* OutputCurrentDial = nullptr;
  DialGauge* OutputFrequencyDial = nullptr;
  DialGauge* InverterVoltageDial = nullptr;
  DialGauge* InverterFrequencyDial = nullptr;
  DialGauge* TemperatureDial = nullptr;
  LedBar* LoadBar = nullptr;
  LedBar* BatteryBar = nullptr;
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
  LedBar* ThreePhaseLoadBar = nullptr;
  QLabel* strLoad = nullptr;
  LedBar* ThreePhaseBatteryBar = nullptr;
  QLabel* strBattCapability = nullptr;

  // Chart page.
  QChartView* InputChartView = nullptr;
  QChartView* OutputChartView = nullptr;
  QChart* InputChart = nullptr;
  QChart* OutputChart = nullptr;
  std::array<QLineSeries*, 3> InputSeries{};  // A, B, C
  QLineSeries* OutputSeries = nullptr;
  // Bottom axes count points from 0; their labels are the points' times.
  QCategoryAxis* InputAxisX = nullptr;
  QValueAxis* InputAxisY = nullptr;
  QCategoryAxis* OutputAxisX = nullptr;
  QValueAxis* OutputAxisY = nullptr;
  // Left of each chart: its vertical-axis title when it reads upright (Chinese); the charts
  // themselves can only turn an axis title by 90 degrees.
  QLabel* InputAxisTitle = nullptr;
  QLabel* OutputAxisTitle = nullptr;

  // Event list and status bar.
  QSplitter* PageSplitter = nullptr;
  QFrame* EventPanel = nullptr;
  QPlainTextEdit* EventList = nullptr;
  QLabel* StatusProduct = nullptr;
  QLabel* StatusMessage = nullptr;
  QLabel* StatusClock = nullptr;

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
class MessageDialog;
class QuestionDialog;

// The main window. It implements the views the core reports to and forwards its menu
// commands and timer ticks to the MonitorApp that owns everything.
class MainWindow final : public QMainWindow,
                         public EventListView,
                         public MainUpsView,
                         public LinkPrompts,
                         public InterfaceSettingView,
                         public ProgramWindowState,
                         public MessageBoxes {
  Q_OBJECT
 public:
  explicit MainWindow(MonitorApp& app);
  ~MainWindow() override;

  MainWindowLayout ui;
  LiveDisplay& Display() { return *display_; }
  MessageDialog* MessageWindow = nullptr;
  QuestionDialog* QuestionWindow = nullptr;

  // The timer bank: scan supervisor and link supervisor (the core's), housekeeping, demo.
  QTimer& ScanTimer;
  QTimer& LinkTimer;
  QTimer HousekeepingTimer;
  QTimer DemoTimer;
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
