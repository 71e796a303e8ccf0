/*
 * Builds the rated parameters form and runs its query and save cycle. The constructor lays out
 * twenty labelled fields two per row, five allow/forbid groups and a Query/Modify selector, then
 * leaves everything read-only. A non-spontaneous show applies the interface setting and texts,
 * then enters query mode after 100 ms, which raises a rating query; ShowRatedParameters later
 * copies the store's Rating into the fields while state_.RatedDialogOpen is set. Save checks the
 * form, asks a question, applies the rating through asker_, registers the write in state_.Writes
 * and shows a waiting line that ShowWriteOutcome replaces.
 */
#include "admin/windows/rated_parameters_dialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "admin/windows/numeric_edit.h"
#include "admin/windows/radio_group.h"
#include "admin/windows/write_result_label.h"
#include "state/bi_text.h"

namespace tesmo {

namespace {

// The object name and the bilingual text of one grid label; SetTexts picks the language each time
// it runs.
struct LabelSpec {
  const char* Name;
  BiText Text;
};
// In the order of the field grid (two fields a row); the last one belongs to the hidden list.
// clang-format off
constexpr std::array<LabelSpec, 20> kLabels = {{
    {"workModeLabel", {"工作模式", "Work Mode"}},
    {"parallelIdLabel", {"并机ID", "Parallel ID"}},
    {"voltageLevelLabel", {"系统电压等级", "System Volt Level"}},
    {"frequencyLevelLabel", {"输出频率等级", "Output Frequency Level"}},
    {"parallelCountLabel", {"并机总台数(1~15台)", "Parallel Amount(1~15)"}},
    {"redundancyLabel", {"并机冗余台数(0~14台)", "Parallel Redundancy (0~14)"}},
    {"bypassFrequencyLabel", {"旁路频率跟踪范围", "Bypass Frequency Range"}},
    {"bypassTransfersLabel", {"旁路可切换次数(3~10次)", "Switch Bypass Times(3~10)"}},
    {"bypassVoltageMaxLabel", {"旁路电压保护范围上限", "Bypass Volt Upper Limit"}},
    {"bypassVoltageMinLabel", {"旁路电压保护范围下限", "Bypass Volt Lower Limit"}},
    {"inverterTrimLabel", {"逆变输出电压微调", "Invert Output Volt Fine"}},
    {"loadBusSyncLabel", {"LBS设置", "LBS Setting"}},
    {"batteryCountLabel", {"电池节数", "Battery Number"}},
    {"batteryStringsLabel", {"电池并联组数(1~8组)", "Battery Parallel Group(1~8)"}},
    {"boostVoltageLabel", {"均充电压上限(V)", "Boost Upper Limit Volt(V)"}},
    {"floatVoltageLabel", {"浮充电压基准(V)", "Float Base Volt(V)"}},
    {"endOfDischargeLabel", {"EOD电压(1.60~1.90V)", "EOD Volt(1.60~1.90V)"}},
    {"batteryCapacityLabel", {"单节电池容量(1~200AH)", "Single Battery Capability(1~200AH)"}},
    {"preAlarmLabel", {"电池电压低预报警时间(1~32分钟)", "Battery Volt Low PreAlarm Time(1~32 minute)"}},
    {"cellVoltageLabel", {"单节电池电压(V)", "Single Battery Voltage(V)"}},
}};
// clang-format on

constexpr std::array<BiText, 4> kSetModeEntries = {{{"单机模式", "On-Line Mode"},
                                                    {"ECO模式", "ECO Mode"},
                                                    {"维修模式", "Maintain Mode"},
                                                    {"并机模式", "Parallel Mode"}}};
// The list index of these entries is what Form reports as LBSSet, so their order must follow
// kLBSSetCodes.
constexpr std::array<BiText, 3> kLbsEntries = {
    {{"LBS禁止", "LBS Forbid"}, {"LBS主机", "Main Of LBS "}, {"LBS从机", "Slave Of LBS"}}};
// Keeps the entry counts of both translated lists equal to their code tables, so a list index in
// range has a code.
static_assert(kSetModeEntries.size() == kSetModeCodes.size());
static_assert(kLbsEntries.size() == kLBSSetCodes.size());

// Item 0 of each option group is the allowing choice and item 1 the forbidding one, so Options[i]
// is 0 for allow and 1 for forbid.
constexpr BiText kAllow = {"允许", "Allow"};
constexpr BiText kForbid = {"禁止", "Forbid"};
// The object name, title and the two item texts of one option group; the group's selected index, 0
// or 1 (or -1 for none), becomes Options[i].
struct OptionGroupSpec {
  const char* Name;
  BiText Title;
  BiText Item0;
  BiText Item1;
};
// In the order of RatedOption.
constexpr std::array<OptionGroupSpec, kRatedOptionCount> kOptionGroups = {{
    {"outputGroup", {"输出", "Output"}, kAllow, kForbid},
    {"autoStartGroup", {"自启动", "Auto Startup"}, kAllow, kForbid},
    {"powerWalkInGroup", {"Power Walk In", "Power Walk In"}, kAllow, kForbid},
    {"boostGroup", {"均充", "Battery Boost"}, kAllow, kForbid},
    {"buzzerGroup", {"蜂鸣器静音", "Buzzer"}, {"使能", "Enable"}, {"禁音", "Forbid"}},
}};

// Texts of the bottom selector and the two buttons, set again by SetTexts on every language
// change.
constexpr BiText kModeTitle = {"选择", "Select"};
constexpr BiText kModeQuery = {"查询", "Query"};
constexpr BiText kModeModify = {"修改", "Modify"};
constexpr BiText kSave = {"保存", "Save"};
constexpr BiText kQuery = {"查询", "Query"};
constexpr BiText kCaption = {"UPS额定参数", "Rated Parameter Of UPS"};

// Every list starts with no selection (index -1), so Form reports -1 for a list that neither the
// user nor SetForm has set yet.
QComboBox* NewList(const char* name, const QStringList& entries, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QLatin1String(name));
  box->addItems(entries);
  box->setCurrentIndex(-1);
  box->setMinimumWidth(110);
  return box;
}

// The edit's low and high bounds and its decimal places come from the field's rated range, so its
// limits match those that CheckRatedParameters uses for that field.
NumericEdit* NewEdit(const char* name, RatedField field, QWidget* parent) {
  const RatedRange range = *RatedFieldRange(field);
  auto* edit = new NumericEdit(range.Low, range.High, range.Decimals, parent);
  edit->setObjectName(QLatin1String(name));
  edit->setMinimumWidth(110);
  return edit;
}

// Both bounds are included: Numbered(1, 10) gives "1" to "10", ten entries, and a suffix is
// appended to each.
QStringList Numbered(int first, int last, const QString& suffix = {}) {
  QStringList list;
  for (int i = first; i <= last; ++i) list << QString::number(i) + suffix;
  return list;
}

// Refills a list whose entries depend on the language, keeping the selected entry.
template <std::size_t N>
void FillEntries(QComboBox* box, const std::array<BiText, N>& entries, bool chinese) {
  // clear() drops the selection to -1, so the index is saved first and restored after the texts of
  // the other language are added; an unselected list stays unselected.
  const int index = box->currentIndex();
  box->clear();
  for (const BiText& e : entries) box->addItem(e.Pick(chinese));
  box->setCurrentIndex(index);
}

}  // namespace

// The open flag is set at once, so ShowRatedParameters accepts data as soon as the dialog exists.
RatedParametersDialog::RatedParametersDialog(UpsStateStore& store, RequestAsker& asker,
                                             const Settings& settings, OkMessageBox& messages,
                                             QuestionBox& question, AdminDialogState& state,
                                             QWidget* parent)
    : QDialog(parent),
      store_(store),
      asker_(asker),
      settings_(settings),
      messages_(messages),
      question_(question),
      state_(state) {
  setObjectName(QStringLiteral("RatedParametersDialog"));
  state_.RatedDialogOpen = true;

  // Each panel is enabled or disabled as a unit by SetRatedEditMode, which locks all fields and
  // option groups with one call.
  fieldPanel = new QFrame(this);
  fieldPanel->setObjectName(QStringLiteral("fieldPanel"));
  fieldPanel->setFrameShape(QFrame::StyledPanel);
  optionPanel = new QFrame(this);
  optionPanel->setObjectName(QStringLiteral("optionPanel"));
  optionPanel->setFrameShape(QFrame::StyledPanel);

  QWidget* p1 = fieldPanel;
  // Created empty: its entries depend on the language, and SetTexts fills them.
  workModeBox = NewList("workModeBox", {}, p1);
  // Index 0 to 9 stands for ID 1 to 10, and the static_assert below ties the ten entries to
  // kUpsIdCodes.
  parallelIdBox = NewList("parallelIdBox", Numbered(1, 10), p1);
  voltageLevelBox = NewList("voltageLevelBox",
                            {QStringLiteral("220V"), QStringLiteral("230V"), QStringLiteral("240V"),
                             QStringLiteral("208V")},
                            p1);
  frequencyLevelBox =
      NewList("frequencyLevelBox", {QStringLiteral("50Hz"), QStringLiteral("60Hz")}, p1);
  parallelCountEdit = NewEdit("parallelCountEdit", RatedField::SetParaNum, p1);
  redundancyEdit = NewEdit("redundancyEdit", RatedField::SetRedun, p1);
  bypassFrequencyBox = NewList("bypassFrequencyBox",
                               {QStringLiteral("1%"), QStringLiteral("2%"), QStringLiteral("4%"),
                                QStringLiteral("5%"), QStringLiteral("10%")},
                               p1);
  bypassTransfersEdit = NewEdit("bypassTransfersEdit", RatedField::ByPassChagNum, p1);
  bypassVoltageMaxBox =
      NewList("bypassVoltageMaxBox",
              {QStringLiteral("5%"), QStringLiteral("10%"), QStringLiteral("15%")}, p1);
  bypassVoltageMinBox =
      NewList("bypassVoltageMinBox",
              {QStringLiteral("-45%"), QStringLiteral("-30%"), QStringLiteral("-20%")}, p1);
  // Steps of 0.5 from 0%: i = 1 gives "0.5%", i = 10 gives "5.0%", eleven entries in all, matching
  // kInvOutVoltAdjCodes.
  QStringList trims{QStringLiteral("0%")};
  for (int i = 1; i <= 10; ++i) trims << QString::number(i * 0.5, 'f', 1) + QLatin1Char('%');
  inverterTrimBox = NewList("inverterTrimBox", trims, p1);
  // Empty for the same reason as the work mode list.
  loadBusSyncBox = NewList("loadBusSyncBox", {}, p1);
  batteryCountBox = NewList("batteryCountBox",
                            {QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20")}, p1);
  // Editable so a count not in the list can be typed; NoInsert keeps a typed count out of the
  // list, and Form reads the text, not the index.
  batteryCountBox->setEditable(true);
  batteryCountBox->setInsertPolicy(QComboBox::NoInsert);
  batteryCountBox->setEditText(QString());
  batteryStringsEdit = NewEdit("batteryStringsEdit", RatedField::BattGroup, p1);
  QStringList boost;
  // Six entries, "2.30V" to "2.35V", the count checked against kBoostMaxVCodes below.
  for (int i = 0; i < 6; ++i) boost << QStringLiteral("2.3%1V").arg(i);
  boostVoltageBox = NewList("boostVoltageBox", boost, p1);
  QStringList floats;
  // Ten entries, "2.20" to "2.29", the count checked against kFloatVCodes below.
  for (int i = 0; i < 10; ++i) floats << QStringLiteral("2.2%1").arg(i);
  floatVoltageBox = NewList("floatVoltageBox", floats, p1);
  endOfDischargeEdit = NewEdit("endOfDischargeEdit", RatedField::EODV, p1);
  batteryCapacityEdit = NewEdit("batteryCapacityEdit", RatedField::BattCapa, p1);
  preAlarmEdit = NewEdit("preAlarmEdit", RatedField::PreAlarm, p1);
  cellVoltageBox = NewList(
      "cellVoltageBox",
      {QStringLiteral("2V"), QStringLiteral("4V"), QStringLiteral("6V"), QStringLiteral("12V")},
      p1);
  // Preselects "12V" (index 3); the list is hidden below, so this is the value Form reports unless
  // SetForm sets another.
  cellVoltageBox->setCurrentIndex(3);

  // These lists are built by loops or literals here, so their lengths are checked against the code
  // tables at compile time.
  static_assert(kUpsIdCodes.size() == 10 && kInvOutVoltAdjCodes.size() == 11 &&
                kBoostMaxVCodes.size() == 6 && kFloatVCodes.size() == 10);

  // Same order as kLabels: the label and field at the same index form one pair of the grid.
  const std::array<QWidget*, kLabels.size()> fields = {
      workModeBox,         parallelIdBox,       voltageLevelBox,    frequencyLevelBox,
      parallelCountEdit,   redundancyEdit,      bypassFrequencyBox, bypassTransfersEdit,
      bypassVoltageMaxBox, bypassVoltageMinBox, inverterTrimBox,    loadBusSyncBox,
      batteryCountBox,     batteryStringsEdit,  boostVoltageBox,    floatVoltageBox,
      endOfDischargeEdit,  batteryCapacityEdit, preAlarmEdit,       cellVoltageBox};
  auto* grid = new QGridLayout(fieldPanel);
  grid->setHorizontalSpacing(10);
  for (std::size_t i = 0; i < kLabels.size(); ++i) {
    auto* label = new QLabel(fieldPanel);
    label->setObjectName(QLatin1String(kLabels[i].Name));
    labels_ << label;
    // Two pairs a row, each taking three columns: i = 5 gives row 2, label in column 3 and field
    // in column 4.
    const int row = static_cast<int>(i / 2);
    const int column = static_cast<int>(i % 2) * 3;
    grid->addWidget(label, row, column);
    grid->addWidget(fields[i], row, column + 1);
  }
  // Column 2 is never filled; its minimum width is the gap between the left and right pairs.
  grid->setColumnMinimumWidth(2, 16);
  // The cell voltage is fixed at 12 V; its list stays for the code it carries.
  labels_.last()->hide();
  // The list stays in the form so Form still carries its index.
  cellVoltageBox->hide();

  auto* options = new QHBoxLayout(optionPanel);
  // Pointers to the member pointers, so the loop can create each group and store it in its member;
  // order as kOptionGroups.
  std::array<RadioGroup**, kRatedOptionCount> groups = {
      &outputGroup, &autoStartGroup, &powerWalkInGroup, &boostGroup, &buzzerGroup};
  // Each group has two items stacked vertically, and the groups sit side by side in the option
  // panel.
  for (std::size_t i = 0; i < groups.size(); ++i) {
    *groups[i] = new RadioGroup(2, false, optionPanel);
    (*groups[i])->setObjectName(QLatin1String(kOptionGroups[i].Name));
    options->addWidget(*groups[i]);
  }

  // Horizontal, starting on item 0 (Query); SetItemIndex does not emit ItemClicked, so nothing is
  // triggered here.
  queryOrModifyGroup = new RadioGroup(2, true, this);
  queryOrModifyGroup->setObjectName(QStringLiteral("queryOrModifyGroup"));
  queryOrModifyGroup->SetItemIndex(0);
  saveButton = new QPushButton(this);
  saveButton->setObjectName(QStringLiteral("saveButton"));
  // Without this, pressing Enter in a field could press the dialog's default button and start a
  // save.
  saveButton->setAutoDefault(false);
  queryButton = new QPushButton(this);
  queryButton->setObjectName(QStringLiteral("queryButton"));
  queryButton->setAutoDefault(false);
  // Hidden until ApplyInterfaceSetting(1) shows it in place of the selector and Save.
  queryButton->hide();

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(queryOrModifyGroup);
  bottom->addStretch();
  bottom->addWidget(queryButton);
  bottom->addWidget(saveButton);

  writeResult = new WriteResultLabel(this);
  writeResult->setObjectName(QStringLiteral("writeResult"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fieldPanel);
  layout->addWidget(optionPanel);
  layout->addWidget(writeResult);
  layout->addLayout(bottom);

  // Item 1 (Modify) unlocks the form; item 0 locks it and queries again. EnterQueryMode sets item
  // 0 without emitting ItemClicked, so this does not loop.
  connect(queryOrModifyGroup, &RadioGroup::ItemClicked, this, [this](int item) {
    if (item == 1)
      SetRatedEditMode(true);
    else
      EnterQueryMode();
  });
  connect(queryButton, &QPushButton::clicked, this, &RatedParametersDialog::EnterQueryMode);
  connect(saveButton, &QPushButton::clicked, this, &RatedParametersDialog::Save);

  // Starts read-only until the user picks Modify.
  SetRatedEditMode(false);
  SetTexts();
}

// Cleared here as well as in done, so a dialog deleted without closing does not count as open.
RatedParametersDialog::~RatedParametersDialog() { state_.RatedDialogOpen = false; }

// Clears the open flag on accept or reject, so later rating answers no longer overwrite the closed
// form.
void RatedParametersDialog::done(int result) {
  state_.RatedDialogOpen = false;
  QDialog::done(result);
}

// Shows that come from the window system, such as a restore after minimising, leave the form as it
// is; only a show from the program reapplies settings and starts a query.
void RatedParametersDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  ApplyInterfaceSetting(settings_.InterfaceSelect);
  SetTexts();
  // A moment for the window to paint before the first query goes out.
  QTimer::singleShot(100, this, &RatedParametersDialog::EnterQueryMode);
}

// Values other than 0 and 1 leave the current visibility as it is.
void RatedParametersDialog::ApplyInterfaceSetting(int value) {
  if (value == 0) SetRatedDialogWritable(true);
  if (value == 1) SetRatedDialogWritable(false);
}

// Writable shows the selector and Save and hides Query; read-only does the reverse.
void RatedParametersDialog::SetRatedDialogWritable(bool writable) {
  queryOrModifyGroup->setVisible(writable);
  saveButton->setVisible(writable);
  queryButton->setVisible(!writable);
}

void RatedParametersDialog::SetRatedEditMode(bool editable) {
  saveButton->setEnabled(editable);
  fieldPanel->setEnabled(editable);
  optionPanel->setEnabled(editable);
}

// Locking first and resetting the selector keeps the form read-only while the query answer is
// pending.
void RatedParametersDialog::EnterQueryMode() {
  SetRatedEditMode(false);
  queryOrModifyGroup->SetItemIndex(0);
  asker_.Ask(RequestKind::QueryRating, {});
}

// Answers can arrive after the dialog closed; the flag makes those a no-op.
void RatedParametersDialog::ShowRatedParameters() {
  if (!state_.RatedDialogOpen) return;
  SetForm(RatedFormFromRating(store_.Rating));
}

void RatedParametersDialog::SetTexts() {
  // Language is used as a flag: true picks the Chinese text of each BiText.
  const bool zh = settings_.Language;
  const int address = store_.Selector.Address();
  // With address 2 the English title reads "Rated Parameter Of UPS 2"; without an address the
  // plain caption is used.
  if (address > 0)
    setWindowTitle(zh ? QStringLiteral("UPS %1 ").arg(address) + QString::fromUtf8("用户设置")
                      : QStringLiteral("Rated Parameter Of UPS %1").arg(address));
  else
    setWindowTitle(kCaption.Pick(zh));
  // labels_ was filled in kLabels order, so index i gets the text of kLabels[i], including the
  // hidden last label.
  for (int i = 0; i < labels_.size(); ++i)
    labels_[i]->setText(kLabels[static_cast<std::size_t>(i)].Text.Pick(zh));
  FillEntries(workModeBox, kSetModeEntries, zh);
  FillEntries(loadBusSyncBox, kLbsEntries, zh);
  // Same order as kOptionGroups, so group i gets the title and items of entry i.
  const auto groups = OptionGroups();
  for (std::size_t i = 0; i < groups.size(); ++i)
    groups[i]->SetTexts(kOptionGroups[i].Title.Pick(zh),
                        {kOptionGroups[i].Item0.Pick(zh), kOptionGroups[i].Item1.Pick(zh)});
  queryOrModifyGroup->SetTexts(kModeTitle.Pick(zh), {kModeQuery.Pick(zh), kModeModify.Pick(zh)});
  saveButton->setText(kSave.Pick(zh));
  queryButton->setText(kQuery.Pick(zh));
}

std::array<RadioGroup*, kRatedOptionCount> RatedParametersDialog::OptionGroups() const {
  return {outputGroup, autoStartGroup, powerWalkInGroup, boostGroup, buzzerGroup};
}

// Lists give their selected index (-1 if none), edits and the battery count give their text
// unchecked, and option groups give 0, 1 or -1; CheckRatedParameters validates it all.
RatedForm RatedParametersDialog::Form() const {
  RatedForm f;
  f.UpsID = parallelIdBox->currentIndex();
  f.SetMode = workModeBox->currentIndex();
  f.VoltLevel = voltageLevelBox->currentIndex();
  f.FreqLevel = frequencyLevelBox->currentIndex();
  f.ByPassFreqTrack = bypassFrequencyBox->currentIndex();
  f.ByPassVoltProtMax = bypassVoltageMaxBox->currentIndex();
  f.ByPassVoltProtMin = bypassVoltageMinBox->currentIndex();
  f.InvOutVoltAdj = inverterTrimBox->currentIndex();
  f.BattSingleV = cellVoltageBox->currentIndex();
  f.BoostMaxV = boostVoltageBox->currentIndex();
  f.FloatV = floatVoltageBox->currentIndex();
  f.LBSSet = loadBusSyncBox->currentIndex();
  f.SetParaNum = parallelCountEdit->text();
  f.SetRedun = redundancyEdit->text();
  f.ByPassChagNum = bypassTransfersEdit->text();
  f.BattNum = batteryCountBox->currentText();
  f.BattGroup = batteryStringsEdit->text();
  f.BattCapa = batteryCapacityEdit->text();
  f.EODV = endOfDischargeEdit->text();
  f.PreAlarm = preAlarmEdit->text();
  const auto groups = OptionGroups();
  for (std::size_t i = 0; i < groups.size(); ++i) f.Options[i] = groups[i]->ItemIndex();
  return f;
}

// Mirror of Form. The battery count is set through its edit text because it is editable;
// SetItemIndex does not emit ItemClicked.
void RatedParametersDialog::SetForm(const RatedForm& f) {
  parallelIdBox->setCurrentIndex(f.UpsID);
  workModeBox->setCurrentIndex(f.SetMode);
  voltageLevelBox->setCurrentIndex(f.VoltLevel);
  frequencyLevelBox->setCurrentIndex(f.FreqLevel);
  bypassFrequencyBox->setCurrentIndex(f.ByPassFreqTrack);
  bypassVoltageMaxBox->setCurrentIndex(f.ByPassVoltProtMax);
  bypassVoltageMinBox->setCurrentIndex(f.ByPassVoltProtMin);
  inverterTrimBox->setCurrentIndex(f.InvOutVoltAdj);
  cellVoltageBox->setCurrentIndex(f.BattSingleV);
  boostVoltageBox->setCurrentIndex(f.BoostMaxV);
  floatVoltageBox->setCurrentIndex(f.FloatV);
  loadBusSyncBox->setCurrentIndex(f.LBSSet);
  parallelCountEdit->setText(f.SetParaNum);
  redundancyEdit->setText(f.SetRedun);
  bypassTransfersEdit->setText(f.ByPassChagNum);
  batteryCountBox->setEditText(f.BattNum);
  batteryStringsEdit->setText(f.BattGroup);
  batteryCapacityEdit->setText(f.BattCapa);
  endOfDischargeEdit->setText(f.EODV);
  preAlarmEdit->setText(f.PreAlarm);
  const auto groups = OptionGroups();
  for (std::size_t i = 0; i < groups.size(); ++i) groups[i]->SetItemIndex(f.Options[i]);
}

// Maps a field that failed its check to its widget so Save can focus it; returns nullptr for a
// value outside the switch.
QWidget* RatedParametersDialog::FieldWidget(RatedField field) const {
  // clang-format off
  switch (field) {
    case RatedField::SetParaNum: return parallelCountEdit;
    case RatedField::SetRedun: return redundancyEdit;
    case RatedField::ByPassChagNum: return bypassTransfersEdit;
    case RatedField::BattNum: return batteryCountBox;
    case RatedField::BattGroup: return batteryStringsEdit;
    case RatedField::BattCapa: return batteryCapacityEdit;
    case RatedField::EODV: return endOfDischargeEdit;
    case RatedField::PreAlarm: return preAlarmEdit;
    case RatedField::SetMode: return workModeBox;
    case RatedField::UpsID: return parallelIdBox;
    case RatedField::ByPassFreqTrack: return bypassFrequencyBox;
    case RatedField::VoltLevel: return voltageLevelBox;
    case RatedField::ByPassVoltProtMax: return bypassVoltageMaxBox;
    case RatedField::FreqLevel: return frequencyLevelBox;
    case RatedField::ByPassVoltProtMin: return bypassVoltageMinBox;
    case RatedField::InvOutVoltAdj: return inverterTrimBox;
    case RatedField::BoostMaxV: return boostVoltageBox;
    case RatedField::FloatV: return floatVoltageBox;
    case RatedField::LBSSet: return loadBusSyncBox;
    case RatedField::BattSingleV: return cellVoltageBox;
  }
  // clang-format on
  return nullptr;
}

// The sequence is check, then ask, then apply, then register and show waiting; a failed check or a
// No leaves the form and the label unchanged.
void RatedParametersDialog::Save() {
  const bool zh = settings_.Language;
  // Only a starting value; CheckRatedParameters sets it when a check fails.
  RatedField failed = RatedField::SetParaNum;
  const auto rating = CheckRatedParameters(Form(), &failed);
  if (!rating) {
    messages_.ShowMessage(RatedFieldMessage(failed, zh));
    // The battery number is reported without moving the focus.
    if (failed != RatedField::BattNum)
      if (QWidget* w = FieldWidget(failed)) w->setFocus();
    return;
  }
  // Wrong rated values can make the UPS drop its load: nothing goes out without a Yes.
  const int address = WriteAddress(store_, RequestKind::SetRating);
  // Declining returns before anything is applied or registered.
  if (!question_.Ask(RatingQuestion(address, zh))) return;
  ApplyRatedParameters(*rating, asker_);
  // Registers the SetRating write with its subject, so the outcome of this kind can be matched and
  // reported.
  state_.Writes.Expect(RequestKind::SetRating, WriteSubject(RequestKind::SetRating));
  writeResult->ShowWaiting(WriteWaitingText(address, zh));
}

// The subject names what was written; the label's colour comes from outcome.Result.
void RatedParametersDialog::ShowWriteOutcome(const WriteOutcome& outcome, const BiText& subject) {
  writeResult->ShowOutcome(WriteOutcomeText(outcome, subject, settings_.Language), outcome.Result);
}

}  // namespace tesmo
