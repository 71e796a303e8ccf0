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
    {"N6", TextSlot::Caption, {"系统(&S)", "&System"}},
    {"UPS1", TextSlot::Caption, {"查询UPS用户设置信息", "Query Info Of UPS Setting"}},
    {"N10", TextSlot::Caption, {"查询并机及本机信息", ""}},
    {"N11", TextSlot::Caption, {"退出(&X)", "E&xit"}},
    {"N1", TextSlot::Caption, {"设置(&T)", "Se&tting"}},
    {"Language1", TextSlot::Caption, {"语言/Language(&L)", "&Language"}},
    {"N2", TextSlot::Caption, {"中文(&C)", "&Chinese"}},
    {"N9", TextSlot::Caption, {"English(&E)", "&English"}},
    {"N5", TextSlot::Caption, {"软件参数设定(&S)", "&Software Parameter Setting"}},
    {"N15", TextSlot::Caption, {"网络服务器(&N)", "&Network Server"}},
    {"actionSource", TextSlot::Caption, {"UPS 数据来源(&O)", "UPS s&ource"}},
    {"UPS2", TextSlot::Caption, {"UPS参数(&U)", "&UPS Parameter"}},
    {"UPS3", TextSlot::Caption, {"UPS额定参数(&R)", "&Rated Parameter Of UPS"}},
    {"UPS4", TextSlot::Caption, {"设置UPS机型(&T)", "Set &Type Of Machine"}},
    {"N12", TextSlot::Caption, {"设置校正系数(&C)", "&Correction Factor Settting"}},
    {"UPS6", TextSlot::Caption, {"UPS监测模块时间(&M)", "Time Of &Monitoring Module"}},
    {"N3", TextSlot::Caption, {"日志(&L)", "&Log"}},
    {"N4", TextSlot::Caption, {"事件及数据日志(&E)", "&Event And Data Log"}},
    {"N13", TextSlot::Caption, {"控制(&C)", "&Control"}},
    {"N7", TextSlot::Caption, {"帮助(&H)", "&Help"}},
    {"btnSoftUse", TextSlot::Caption, {"软件使用(&U)", "&User Manual"}},
    {"D1", TextSlot::Caption, {"运行Demo(&D)", "Run &Demo"}},
    {"N8", TextSlot::Caption, {"关于(&A)", "&About"}},
});

constexpr const char* kAttentionHintZh =
    "红色灯所对应UPS有新报警,请查看其相关信息,单击其按钮表示你已查看该UPS状况!";
constexpr const char* kAttentionHintEn =
    "the red lights corresponding to the UPS have new alarm, please examine its related "
    "information, your click on the button means that you have viewed  its status.";
constexpr BiText kAttentionHint{kAttentionHintZh, kAttentionHintEn};

constexpr auto kLeftPanel = std::to_array<ControlText>({
    {"iLedRound1", TextSlot::Hint, {"通讯指示灯", "Indicator light of communication"}},
    {"bsSkinBtnID", TextSlot::Caption, {"扫描", "Scan"}},
    {"Label7", TextSlot::Caption, {"已联机的UPS ID", "UPS Link"}},
    {"StaticText1", TextSlot::Caption, {"并机信息", "Parallel Information"}},
    {"StaticText2", TextSlot::Caption, {"旁路电压", "Bypass Voltage"}},
    {"StaticText3", TextSlot::Caption, {"旁路频率", "Bypass Frequency"}},
    {"StaticText4", TextSlot::Caption, {"输出总视在功率", "Total Apparent Power"}},
    {"StaticText5", TextSlot::Caption, {"输出总有功功率", "Total Real Power"}},
    {"StaticText6", TextSlot::Caption, {"并机总台数", "Parallel Amount"}},
    {"StaticText7", TextSlot::Caption, {"并机逆变供电台数", "Invert output number"}},
    {"StaticText8", TextSlot::Caption, {"并机主机ID", "Parallel ID"}},
    {"StaticText9",
     TextSlot::Caption,
     {"产生了新报警但未被检查的UPS", "The ups which brought new alarm"}},
    {"StaticText10", TextSlot::Caption, {"主监控对象:", "Main Monitor Object:"}},
    {"bsSkinCbxID",
     TextSlot::Hint,
     {"当前作为主要监控对象的UPS", "the main object of the current monitoring"}},
    {"iLedRectangle1", TextSlot::Hint, kAttentionHint},
    {"iLedRectangle2", TextSlot::Hint, kAttentionHint},
    {"iLedRectangle3", TextSlot::Hint, kAttentionHint},
    {"iLedRectangle4", TextSlot::Hint, kAttentionHint},
    {"iLedRectangle5", TextSlot::Hint, kAttentionHint},
    {"iLedRectangle6", TextSlot::Hint, kAttentionHint},
    {"iLedRectangle7", TextSlot::Hint, kAttentionHint},
    {"iLedRectangle8", TextSlot::Hint, kAttentionHint},
    {"iLedRectangle9", TextSlot::Hint, kAttentionHint},
    {"iLedRectangle10", TextSlot::Hint, kAttentionHint},
});

constexpr auto kRightArea = std::to_array<ControlText>({
    {"bsSkinTabSheet1", TextSlot::Tab, {"模块图", "Module"}},
    {"bsSkinTabSheet3", TextSlot::Tab, {"报警与状态", "Alarm And Status"}},
    {"bsSkinTabSheet5", TextSlot::Tab, {"数字", "Digit"}},
    {"bsSkinTabSheet4", TextSlot::Tab, {"表盘", "Meter"}},
    {"bsSkinTabSheet6", TextSlot::Tab, {"曲线图", "Chart"}},
    {"bsSkinCancelDemo", TextSlot::Caption, {"取消Demo", "Cancel Demo"}},
    {"LRatingPower", TextSlot::Caption, {"额定功率", "Rated Power"}},
    {"bsSkinLabel7", TextSlot::Caption, {"输入电压", "Input Voltage"}},
    {"bsSkinLabel8", TextSlot::Caption, {"输出电压", "Output Voltage"}},
    {"bsSkinLabel14", TextSlot::Caption, {"逆变电压", "Invert Voltage"}},
    {"bsSkinLabel11", TextSlot::Caption, {"输入电流", "Input Current"}},
    {"bsSkinLabel10", TextSlot::Caption, {"输出电流", "Output Current"}},
    {"bsSkinLabel9", TextSlot::Caption, {"温度", "Temperature"}},
    {"bsSkinLabel4", TextSlot::Caption, {"输入频率", "Input Frequency"}},
    {"bsSkinLabel12", TextSlot::Caption, {"输出频率", "Output Frequency"}},
    {"bsSkinLabel13", TextSlot::Caption, {"逆变频率", "Invert Frequency"}},
    {"bsSkinLabel6", TextSlot::Caption, {"UPS负载", "UPS Load"}},
    {"bsSkinLabel5", TextSlot::Caption, {"电池容量", "Battery Capability"}},
    {"AdvPanel1", TextSlot::Caption, {"输入A相电压", "Input A Phase Voltage"}},
    {"AdvPanel2", TextSlot::Caption, {"输入B相电压", "Input B Phase Voltage"}},
    {"AdvPanel3", TextSlot::Caption, {"输入C相电压", "Input C Phase Voltage"}},
    {"AdvPanel4", TextSlot::Caption, {"输入频率", "Input Frequency"}},
    {"AdvPanel5", TextSlot::Caption, {"输出电压", "Output Voltage"}},
    {"AdvPanel6", TextSlot::Caption, {"输出电流", "Output Current"}},
    {"AdvPanel7", TextSlot::Caption, {"输出频率", "Output Frequency"}},
    {"AdvPanel8", TextSlot::Caption, {"电池后备时间", "Battery Support Time"}},
    {"stBattLeaveTimeUnit", TextSlot::Caption, {"分钟", "Minute"}},
    {"bsSkinStdLabel4", TextSlot::Caption, {"温度:", "Temperature:"}},
    {"bsSkinStdLabel8", TextSlot::Caption, {"负载率:", "Load:"}},
    {"bsSkinStdLabel9", TextSlot::Caption, {"电池容量率:", "Battery Capability:"}},
    {"bsSkinLabel2", TextSlot::Caption, {"模拟量数据", "Analog Data"}},
    {"bsSkinLabel3", TextSlot::Caption, {"电池数据", "Battery Data"}},
    {"bsSkinLabel34", TextSlot::Caption, {"开关量状态", "Status Information"}},
    {"bsSkinLabel1", TextSlot::Caption, {"告警状态", "Alarm Information"}},
    {"bsSkinStatusPanel2",
     TextSlot::Caption,
     {"欢迎您使用本产品，我们将为您提供最好的服务", "Welcome To Use This Product!"}},
});

}  // namespace

std::span<const ControlText> MenuTexts() { return kMenu; }
std::span<const ControlText> LeftPanelTexts() { return kLeftPanel; }
std::span<const ControlText> RightAreaTexts() { return kRightArea; }

void SetControlText(QWidget* root, const ControlText& entry, bool chinese) {
  const QString name = QString::fromLatin1(entry.ObjectName);
  const QString text = entry.Text.Pick(chinese);
  if (entry.Slot == TextSlot::Caption) {
    if (auto* action = root->findChild<QAction*>(name)) {
      action->setText(text);
      return;
    }
  }
  QWidget* w = root->findChild<QWidget*>(name);
  if (!w) return;
  switch (entry.Slot) {
    case TextSlot::Hint:
      w->setToolTip(text);
      w->setToolTipDuration(kHintHidePauseMs);
      break;
    case TextSlot::Tab:
      for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
          const int index = tabs->indexOf(w);
          if (index >= 0) tabs->setTabText(index, text);
          break;
        }
      }
      break;
    case TextSlot::Caption:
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
  for (const ControlText& entry : table) SetControlText(root, entry, chinese);
}

const BiText* FindOtherLanguage(const QString& text, std::span<const BiText> pairs,
                                bool toChinese) {
  for (const BiText& pair : pairs)
    if (text == pair.Pick(!toChinese)) return &pair;
  return nullptr;
}

}  // namespace tesmo
