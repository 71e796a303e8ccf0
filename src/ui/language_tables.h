#pragma once
// The fixed texts of the main window in both languages, as tables of (control, what, text)
// that ApplyLanguage walks.

#include <span>

#include <QString>

#include "state/bi_text.h"

class QWidget;

namespace tesmo {

enum class TextSlot {
  Caption,  // label, button, check box, menu entry text
  Hint,     // tool tip
  Tab,      // the tab text of a page inside its tab widget
};

struct ControlText {
  const char* ObjectName;
  TextSlot Slot;
  BiText Text;
};

// Menu captions (a hidden entry with no English caption shows an empty text).
std::span<const ControlText> MenuTexts();
// Left panel: hints and captions.
std::span<const ControlText> LeftPanelTexts();
// Right area and status bar: pages, dial captions, panel captions, grid captions, welcome.
std::span<const ControlText> RightAreaTexts();

// How long a hint stays on screen: long enough to read the attention LEDs' long hint.
inline constexpr int kHintHidePauseMs = 60000;

// Writes one text into the named control below root. Unknown names are skipped.
void SetControlText(QWidget* root, const ControlText& entry, bool chinese);
void ApplyTexts(QWidget* root, std::span<const ControlText> table, bool chinese);

// Chart texts (the charts are not plain labels).
inline constexpr BiText kChartTitle{"电压(V)", "Voltage"};
inline constexpr BiText kChart1AxisTitle{"输入", "Input"};
inline constexpr BiText kChart2AxisTitle{"输出", "Output"};

// Texts re-translated only while they show one side of their pair.
inline constexpr BiText kNoUpsOnlineSwitched{"没有UPS被联机!", "No UPS is Online!"};
inline constexpr BiText kStatusCodeCaption{"开关状态码", "Status Code"};
inline constexpr BiText kAlarmCodeCaption{"告警状态码", "Alarm Code"};
inline constexpr BiText kOtherTexts[] = {
    {"无输出状态", "Non-Output"},
    {"逆变启动中", "Inverter in starting"},
    {"维修旁路模式", "Maintain Bypass Mode"},
};
inline constexpr BiText kEpoTexts[] = {
    {"EPO状态", "EPO Activated "},
    {"通讯已中断", "Communication Is Lost"},
};

// The pair whose text in the other language equals text, or nullptr.
const BiText* FindOtherLanguage(const QString& text, std::span<const BiText> pairs, bool toChinese);

}  // namespace tesmo
