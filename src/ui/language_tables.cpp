/*
 * Holds the main window's fixed captions, hints and tab titles as constant tables of control
 * object name, text slot and Chinese/English pair, handed out as spans. ApplyTexts walks a table,
 * and SetControlText looks up each name below a root widget, picks one side of the pair and writes
 * it as the text of an action, label, button or group box, as a tool tip or as a tab title, as the
 * slot says. FindOtherLanguage works the other way: it finds the pair of a text already on screen
 * so the caller can switch it to the target language.
 */
#include "ui/language_tables.h"

#include <array>

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>

namespace tesmo {

namespace {

// Every entry a user can see has a key of its own within its menu (Alt+key on the menu bar):
// marked with & in English, and after the text in Chinese, as Chinese programs do.
constexpr auto kMenu = std::to_array<ControlText>({
    {"SystemMenu", TextSlot::Caption, {"系统(&S)", "&System"}},
    {"QueryUpsSettingsAction",
     TextSlot::Caption,
     {"查询UPS用户设置信息", "Query Info Of UPS Setting"}},
    {"QueryParallelAction", TextSlot::Caption, {"查询并机及本机信息", ""}},
    {"ExitAction", TextSlot::Caption, {"退出(&X)", "E&xit"}},
    {"SettingMenu", TextSlot::Caption, {"设置(&T)", "Se&tting"}},
    {"LanguageMenu", TextSlot::Caption, {"语言/Language(&L)", "&Language"}},
    {"ChineseAction", TextSlot::Caption, {"中文(&C)", "&Chinese"}},
    {"EnglishAction", TextSlot::Caption, {"English(&E)", "&English"}},
    {"SoftwareParametersAction",
     TextSlot::Caption,
     {"软件参数设定(&S)", "&Software Parameter Setting"}},
    {"NetworkServerAction", TextSlot::Caption, {"网络服务器(&N)", "&Network Server"}},
    {"actionSource", TextSlot::Caption, {"UPS 数据来源(&O)", "UPS s&ource"}},
    {"UpsParameterMenu", TextSlot::Caption, {"UPS参数(&U)", "&UPS Parameter"}},
    {"RatedParametersAction", TextSlot::Caption, {"UPS额定参数(&R)", "&Rated Parameter Of UPS"}},
    {"MachineTypeAction", TextSlot::Caption, {"设置UPS机型(&T)", "Set &Type Of Machine"}},
    {"CalibrationAction", TextSlot::Caption, {"设置校正系数(&C)", "&Correction Factor Settting"}},
    {"ModuleClockAction", TextSlot::Caption, {"UPS监测模块时间(&M)", "Time Of &Monitoring Module"}},
    {"LogMenu", TextSlot::Caption, {"日志(&L)", "&Log"}},
    {"EventLogAction", TextSlot::Caption, {"事件及数据日志(&E)", "&Event And Data Log"}},
    {"ControlAction", TextSlot::Caption, {"控制(&C)", "&Control"}},
    {"HelpMenu", TextSlot::Caption, {"帮助(&H)", "&Help"}},
    {"UserManualAction", TextSlot::Caption, {"软件使用(&U)", "&User Manual"}},
    {"DemoAction", TextSlot::Caption, {"运行Demo(&D)", "Run &Demo"}},
    {"AboutAction", TextSlot::Caption, {"关于(&A)", "&About"}},
});

// Chinese side of the hint that every attention LED carries. It is named once so that
// kAttentionHint can be built at compile time and the ten LED entries below share one pair.
constexpr const char* kAttentionHintZh =
    "红色灯所对应UPS有新报警,请查看其相关信息,单击其按钮表示你已查看该UPS状况!";
constexpr const char* kAttentionHintEn =
    "the red lights corresponding to the UPS have new alarm, please examine its related "
    "information, your click on the button means that you have viewed  its status.";
constexpr BiText kAttentionHint{kAttentionHintZh, kAttentionHintEn};

// In the left panel, the communication LED, the main UPS box and the attention LEDs get tool tips,
// and the rest get captions. The attention LEDs are numbered 1 to 10, the range SetAttentionLed
// accepts.
constexpr auto kLeftPanel = std::to_array<ControlText>({
    {"CommunicationLed", TextSlot::Hint, {"通讯指示灯", "Indicator light of communication"}},
    {"ScanButton", TextSlot::Caption, {"扫描", "Scan"}},
    {"OnlineCaption", TextSlot::Caption, {"已联机的UPS ID", "UPS Link"}},
    {"ParallelTitle", TextSlot::Caption, {"并机信息", "Parallel Information"}},
    {"ParallelCaption2", TextSlot::Caption, {"旁路电压", "Bypass Voltage"}},
    {"ParallelCaption3", TextSlot::Caption, {"旁路频率", "Bypass Frequency"}},
    {"ParallelCaption4", TextSlot::Caption, {"输出总视在功率", "Total Apparent Power"}},
    {"ParallelCaption5", TextSlot::Caption, {"输出总有功功率", "Total Real Power"}},
    {"ParallelCaption6", TextSlot::Caption, {"并机总台数", "Parallel Amount"}},
    {"ParallelCaption7", TextSlot::Caption, {"并机逆变供电台数", "Invert output number"}},
    {"ParallelCaption8", TextSlot::Caption, {"并机主机ID", "Parallel ID"}},
    {"AttentionCaption",
     TextSlot::Caption,
     {"产生了新报警但未被检查的UPS", "The ups which brought new alarm"}},
    {"MainUpsCaption", TextSlot::Caption, {"主监控对象:", "Main Monitor Object:"}},
    {"MainUpsBox",
     TextSlot::Hint,
     {"当前作为主要监控对象的UPS", "the main object of the current monitoring"}},
    {"AttentionLed1", TextSlot::Hint, kAttentionHint},
    {"AttentionLed2", TextSlot::Hint, kAttentionHint},
    {"AttentionLed3", TextSlot::Hint, kAttentionHint},
    {"AttentionLed4", TextSlot::Hint, kAttentionHint},
    {"AttentionLed5", TextSlot::Hint, kAttentionHint},
    {"AttentionLed6", TextSlot::Hint, kAttentionHint},
    {"AttentionLed7", TextSlot::Hint, kAttentionHint},
    {"AttentionLed8", TextSlot::Hint, kAttentionHint},
    {"AttentionLed9", TextSlot::Hint, kAttentionHint},
    {"AttentionLed10", TextSlot::Hint, kAttentionHint},
});

// Tab entries name the page widget, not the tab widget; SetControlText climbs from the page to the
// tab widget that holds it. Every other entry here is a caption, so it takes effect only on a
// label, a button or a group box.
constexpr auto kRightArea = std::to_array<ControlText>({
    {"ModulePage", TextSlot::Tab, {"模块图", "Module"}},
    {"AlarmStatusPage", TextSlot::Tab, {"报警与状态", "Alarm And Status"}},
    {"DigitPage", TextSlot::Tab, {"数字", "Digit"}},
    {"MeterPage", TextSlot::Tab, {"表盘", "Meter"}},
    {"ChartPage", TextSlot::Tab, {"曲线图", "Chart"}},
    {"CancelDemoButton", TextSlot::Caption, {"取消Demo", "Cancel Demo"}},
    {"RatingPowerCaption", TextSlot::Caption, {"额定功率", "Rated Power"}},
    {"InputVoltageCaption", TextSlot::Caption, {"输入电压", "Input Voltage"}},
    {"OutputVoltageCaption", TextSlot::Caption, {"输出电压", "Output Voltage"}},
    {"InverterVoltageCaption", TextSlot::Caption, {"逆变电压", "Invert Voltage"}},
    {"InputCurrentCaption", TextSlot::Caption, {"输入电流", "Input Current"}},
    {"OutputCurrentCaption", TextSlot::Caption, {"输出电流", "Output Current"}},
    {"TemperatureCaption", TextSlot::Caption, {"温度", "Temperature"}},
    {"InputFrequencyCaption", TextSlot::Caption, {"输入频率", "Input Frequency"}},
    {"OutputFrequencyCaption", TextSlot::Caption, {"输出频率", "Output Frequency"}},
    {"InverterFrequencyCaption", TextSlot::Caption, {"逆变频率", "Invert Frequency"}},
    {"LoadCaption", TextSlot::Caption, {"UPS负载", "UPS Load"}},
    {"BatteryCaption", TextSlot::Caption, {"电池容量", "Battery Capability"}},
    {"ValuePanel1", TextSlot::Caption, {"输入A相电压", "Input A Phase Voltage"}},
    {"ValuePanel2", TextSlot::Caption, {"输入B相电压", "Input B Phase Voltage"}},
    {"ValuePanel3", TextSlot::Caption, {"输入C相电压", "Input C Phase Voltage"}},
    {"ValuePanel4", TextSlot::Caption, {"输入频率", "Input Frequency"}},
    {"ValuePanel5", TextSlot::Caption, {"输出电压", "Output Voltage"}},
    {"ValuePanel6", TextSlot::Caption, {"输出电流", "Output Current"}},
    {"ValuePanel7", TextSlot::Caption, {"输出频率", "Output Frequency"}},
    {"ValuePanel8", TextSlot::Caption, {"电池后备时间", "Battery Support Time"}},
    {"stBattLeaveTimeUnit", TextSlot::Caption, {"分钟", "Minute"}},
    {"ThreePhaseTemperatureCaption", TextSlot::Caption, {"温度:", "Temperature:"}},
    {"ThreePhaseLoadCaption", TextSlot::Caption, {"负载率:", "Load:"}},
    {"ThreePhaseBatteryCaption", TextSlot::Caption, {"电池容量率:", "Battery Capability:"}},
    {"AnalogGridTitle", TextSlot::Caption, {"模拟量数据", "Analog Data"}},
    {"BatteryGridTitle", TextSlot::Caption, {"电池数据", "Battery Data"}},
    {"StatusGridTitle", TextSlot::Caption, {"开关量状态", "Status Information"}},
    {"AlarmGridTitle", TextSlot::Caption, {"告警状态", "Alarm Information"}},
    {"StatusMessage",
     TextSlot::Caption,
     {"欢迎您使用本产品，我们将为您提供最好的服务", "Welcome To Use This Product!"}},
});

}  // namespace

// Each span views a namespace-scope constexpr array with static storage, so a caller may keep it
// for the life of the program.
std::span<const ControlText> MenuTexts() { return kMenu; }
std::span<const ControlText> LeftPanelTexts() { return kLeftPanel; }
std::span<const ControlText> RightAreaTexts() { return kRightArea; }

void SetControlText(QWidget* root, const ControlText& entry, bool chinese) {
  // Names are read as Latin-1, so they match object names only while they stay plain ASCII.
  const QString name = QString::fromLatin1(entry.ObjectName);
  const QString text = entry.Text.Pick(chinese);
  // Menu entries are QActions, which are not widgets and would be missed by the widget lookup
  // below, so a caption is first tried on an action of that name, and a match ends the call.
  // findChild searches every descendant and takes the first object with the name.
  if (entry.Slot == TextSlot::Caption) {
    if (auto* action = root->findChild<QAction*>(name)) {
      action->setText(text);
      return;
    }
  }
  QWidget* w = root->findChild<QWidget*>(name);
  // A name with no widget below root leaves everything unchanged.
  if (!w) return;
  switch (entry.Slot) {
    case TextSlot::Hint:
      w->setToolTip(text);
      // Left at its default, a tool tip's duration is worked out from the length of its text; here
      // every hint stays up for kHintHidePauseMs instead.
      w->setToolTipDuration(kHintHidePauseMs);
      break;
    case TextSlot::Tab:
      // A page's own parent is the tab widget's internal stack, not the QTabWidget, so the loop
      // climbs the ancestors. It stops at the nearest tab widget; if the page is not one of its
      // tabs, indexOf gives -1 and no title changes.
      for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
          const int index = tabs->indexOf(w);
          if (index >= 0) tabs->setTabText(index, text);
          break;
        }
      }
      break;
    case TextSlot::Caption:
      // Labels, buttons (check boxes included) and group boxes take a caption; a caption aimed at
      // any other kind of widget changes nothing.
      if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
      else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
      else if (auto* box = qobject_cast<QGroupBox*>(w))
        box->setTitle(text);
      break;
  }
}

void ApplyTexts(QWidget* root, std::span<const ControlText> table, bool chinese) {
  // Entries are applied in table order, and a missing control does not stop the ones after it.
  for (const ControlText& entry : table) SetControlText(root, entry, chinese);
}

// Compares text with the side of each pair opposite toChinese and returns the first match. For
// example, OtherText shows "Non-Output" and the language turns to Chinese: toChinese is true, so
// each English side is compared, the first pair of kOtherTexts matches, and the caller shows its
// Chinese side. A text that matches no pair, such as one already in the target language, gives
// nullptr and stays as it is.
const BiText* FindOtherLanguage(const QString& text, std::span<const BiText> pairs,
                                bool toChinese) {
  for (const BiText& pair : pairs)
    if (text == pair.Pick(!toChinese)) return &pair;
  return nullptr;
}

}  // namespace tesmo
