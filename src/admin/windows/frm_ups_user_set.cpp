/*
 * Shows and edits a UPS's rated parameters. The dialog holds twenty labelled fields in a
 * two-column grid (lists, numeric edits and one editable list), five two-way option groups, a
 * Query/Modify choice, Save, and a Query button that the read-only interface setting uses. The
 * constructor sets state_.RatedDialogOpen and both done and the destructor clear it;
 * ShowRatedParameters fills the form from store_.Rating only while it is set. A program-issued
 * show applies the interface setting, refreshes the texts and, 100 ms later, enters query mode,
 * which locks the fields and raises the rating query trigger. Form and SetForm convert between the
 * widgets and RatedForm; Save validates, asks for a Yes and applies the result to the store.
 */
#include "admin/windows/frm_ups_user_set.h"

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

// The object name and bilingual text of one grid label.
struct LabelSpec {
  const char* Name;
  BiText Text;
};
// In the order of the field grid (two fields a row); the last one belongs to the hidden list.
// clang-format off
constexpr std::array<LabelSpec, 20> kLabels = {{
    {"bsSkinStdLabel1", {"工作模式", "Work Mode"}},
    {"bsSkinStdLabel3", {"并机ID", "Parallel ID"}},
    {"bsSkinStdLabel4", {"系统电压等级", "System Volt Level"}},
    {"bsSkinStdLabel5", {"输出频率等级", "Output Frequency Level"}},
    {"bsSkinStdLabel6", {"并机总台数(1~15台)", "Parallel Amount(1~15)"}},
    {"bsSkinStdLabel8", {"并机冗余台数(0~14台)", "Parallel Redundancy (0~14)"}},
    {"bsSkinStdLabel9", {"旁路频率跟踪范围", "Bypass Frequency Range"}},
    {"bsSkinStdLabel15", {"旁路可切换次数(3~10次)", "Switch Bypass Times(3~10)"}},
    {"bsSkinStdLabel11", {"旁路电压保护范围上限", "Bypass Volt Upper Limit"}},
    {"bsSkinStdLabel13", {"旁路电压保护范围下限", "Bypass Volt Lower Limit"}},
    {"bsSkinStdLabel10", {"逆变输出电压微调", "Invert Output Volt Fine"}},
    {"bsSkinStdLabel23", {"LBS设置", "LBS Setting"}},
    {"bsSkinStdLabel12", {"电池节数", "Battery Number"}},
    {"bsSkinStdLabel14", {"电池并联组数(1~8组)", "Battery Parallel Group(1~8)"}},
    {"bsSkinStdLabel17", {"均充电压上限(V)", "Boost Upper Limit Volt(V)"}},
    {"bsSkinStdLabel21", {"浮充电压基准(V)", "Float Base Volt(V)"}},
    {"bsSkinStdLabel18", {"EOD电压(1.60~1.90V)", "EOD Volt(1.60~1.90V)"}},
    {"bsSkinStdLabel20", {"单节电池容量(1~200AH)", "Single Battery Capability(1~200AH)"}},
    {"bsSkinStdLabel19", {"电池电压低预报警时间(1~32分钟)", "Battery Volt Low PreAlarm Time(1~32 minute)"}},
    {"bsSkinStdLabel16", {"单节电池电压(V)", "Single Battery Voltage(V)"}},
}};
// clang-format on

constexpr std::array<BiText, 4> kSetModeEntries = {{{"单机模式", "On-Line Mode"},
                                                    {"ECO模式", "ECO Mode"},
                                                    {"维修模式", "Maintain Mode"},
                                                    {"并机模式", "Parallel Mode"}}};
// Form reports list indexes, so each entry list must be exactly as long as its code table; the
// asserts below stop a build where they differ.
constexpr std::array<BiText, 3> kLbsEntries = {
    {{"LBS禁止", "LBS Forbid"}, {"LBS主机", "Main Of LBS "}, {"LBS从机", "Slave Of LBS"}}};
static_assert(kSetModeEntries.size() == kSetModeCodes.size());
static_assert(kLbsEntries.size() == kLBSSetCodes.size());

constexpr BiText kAllow = {"允许", "Allow"};
constexpr BiText kForbid = {"禁止", "Forbid"};
// Name, title and the two item texts of one option group; item 0 is the first radio item.
struct OptionGroupSpec {
  const char* Name;
  BiText Title;
  BiText Item0;
  BiText Item1;
};
// In the order of RatedOption.
constexpr std::array<OptionGroupSpec, kRatedOptionCount> kOptionGroups = {{
    {"rdgOutput", {"输出", "Output"}, kAllow, kForbid},
    {"rdgAuto", {"自启动", "Auto Startup"}, kAllow, kForbid},
    {"PowerWalkInGroup", {"Power Walk In", "Power Walk In"}, kAllow, kForbid},
    {"rdgBoost", {"均充", "Battery Boost"}, kAllow, kForbid},
    {"rdgBuzz", {"蜂鸣器静音", "Buzzer"}, {"使能", "Enable"}, {"禁音", "Forbid"}},
}};

constexpr BiText kModeTitle = {"选择", "Select"};
constexpr BiText kModeQuery = {"查询", "Query"};
constexpr BiText kModeModify = {"修改", "Modify"};
constexpr BiText kSave = {"保存", "Save"};
constexpr BiText kQuery = {"查询", "Query"};
constexpr BiText kCaption = {"UPS额定参数", "Rated Parameter Of UPS"};

// Starts with no selection, so a list that has not been filled by a query reads -1 in Form.
QComboBox* NewList(const char* name, const QStringList& entries, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QLatin1String(name));
  box->addItems(entries);
  box->setCurrentIndex(-1);
  box->setMinimumWidth(110);
  return box;
}

// Each field passed here must have a range from RatedFieldRange; its Low, High and Decimals bound
// the edit.
NumericEdit* NewEdit(const char* name, RatedField field, QWidget* parent) {
  const RatedRange range = *RatedFieldRange(field);
  auto* edit = new NumericEdit(range.Low, range.High, range.Decimals, parent);
  edit->setObjectName(QLatin1String(name));
  edit->setMinimumWidth(110);
  return edit;
}

// For example Numbered(1, 3, "%") gives "1%", "2%", "3%"; with the default suffix it gives "1",
// "2", "3".
QStringList Numbered(int first, int last, const QString& suffix = {}) {
  QStringList list;
  for (int i = first; i <= last; ++i) list << QString::number(i) + suffix;
  return list;
}

// Refills a list whose entries depend on the language, keeping the selected entry.
template <std::size_t N>
void FillEntries(QComboBox* box, const std::array<BiText, N>& entries, bool chinese) {
  // The index stays valid because the refill adds the same number of entries; -1 stays -1.
  const int index = box->currentIndex();
  box->clear();
  for (const BiText& e : entries) box->addItem(e.Pick(chinese));
  box->setCurrentIndex(index);
}

}  // namespace

TFrmUPSUserSet::TFrmUPSUserSet(UpsStateStore& store, const Settings& settings,
                               OkMessageBox& messages, QuestionBox& question,
                               AdminDialogState& state, QWidget* parent)
    : QDialog(parent),
      store_(store),
      settings_(settings),
      messages_(messages),
      question_(question),
      state_(state) {
  setObjectName(QStringLiteral("FrmUPSUserSet"));
  // Set at construction rather than on show, so results that arrive before the first show are
  // already displayed.
  state_.RatedDialogOpen = true;

  bsSkinPanel1 = new QFrame(this);
  bsSkinPanel1->setObjectName(QStringLiteral("bsSkinPanel1"));
  bsSkinPanel1->setFrameShape(QFrame::StyledPanel);
  bsSkinPanel2 = new QFrame(this);
  bsSkinPanel2->setObjectName(QStringLiteral("bsSkinPanel2"));
  bsSkinPanel2->setFrameShape(QFrame::StyledPanel);

  QWidget* p1 = bsSkinPanel1;
  cmbSetMode = NewList("cmbSetMode", {}, p1);
  cmbUpsID = NewList("cmbUpsID", Numbered(1, 10), p1);
  cmbVoltLevel = NewList("cmbVoltLevel",
                         {QStringLiteral("220V"), QStringLiteral("230V"), QStringLiteral("240V"),
                          QStringLiteral("208V")},
                         p1);
  cmbFreqLevel = NewList("cmbFreqLevel", {QStringLiteral("50Hz"), QStringLiteral("60Hz")}, p1);
  edtSetParaNum = NewEdit("edtSetParaNum", RatedField::SetParaNum, p1);
  edtSetRedun = NewEdit("edtSetRedun", RatedField::SetRedun, p1);
  ByPassFreqTrack = NewList("ByPassFreqTrack",
                            {QStringLiteral("1%"), QStringLiteral("2%"), QStringLiteral("4%"),
                             QStringLiteral("5%"), QStringLiteral("10%")},
                            p1);
  edtByPassChagNum = NewEdit("edtByPassChagNum", RatedField::ByPassChagNum, p1);
  cmbByPassVoltProtMax = NewList(
      "cmbByPassVoltProtMax", {QStringLiteral("5%"), QStringLiteral("10%"), QStringLiteral("15%")},
      p1);
  cmbByPassVoltProtMin =
      NewList("cmbByPassVoltProtMin",
              {QStringLiteral("-45%"), QStringLiteral("-30%"), QStringLiteral("-20%")}, p1);
  // Eleven steps: "0%", then i = 1 gives "0.5%" and i = 10 gives "5.0%", matching the eleven
  // kInvOutVoltAdjCodes.
  QStringList trims{QStringLiteral("0%")};
  for (int i = 1; i <= 10; ++i) trims << QString::number(i * 0.5, 'f', 1) + QLatin1Char('%');
  cmbInvOutVoltAdj = NewList("cmbInvOutVoltAdj", trims, p1);
  cmbLBSSet = NewList("cmbLBSSet", {}, p1);
  edtBattNum = NewList("edtBattNum",
                       {QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20")}, p1);
  // Editable, so a battery count outside 16/18/20 can be typed; NoInsert keeps typed values out of
  // the list, and the empty edit text shows nothing until a query fills it.
  edtBattNum->setEditable(true);
  edtBattNum->setInsertPolicy(QComboBox::NoInsert);
  edtBattNum->setEditText(QString());
  edtBattGroup = NewEdit("edtBattGroup", RatedField::BattGroup, p1);
  QStringList boost;
  // Six entries, "2.30V" to "2.35V", one for each kBoostMaxVCodes entry.
  for (int i = 0; i < 6; ++i) boost << QStringLiteral("2.3%1V").arg(i);
  cmbBoostMaxV = NewList("cmbBoostMaxV", boost, p1);
  QStringList floats;
  // Ten entries, "2.20" to "2.29", one for each kFloatVCodes entry.
  for (int i = 0; i < 10; ++i) floats << QStringLiteral("2.2%1").arg(i);
  cmbFloatV = NewList("cmbFloatV", floats, p1);
  edtEODV = NewEdit("edtEODV", RatedField::EODV, p1);
  edtBattCapa = NewEdit("edtBattCapa", RatedField::BattCapa, p1);
  edtPreAlarm = NewEdit("edtPreAlarm", RatedField::PreAlarm, p1);
  cmbBattSingleV = NewList("cmbBattSingleV",
                           {QStringLiteral("2V"), QStringLiteral("4V"), QStringLiteral("6V"),
                            QStringLiteral("12V")},
                           p1);
  // Index 3 is "12V", the fixed cell voltage that the hidden list carries.
  cmbBattSingleV->setCurrentIndex(3);

  // These counts tie the lists built above to their code tables, as the asserts after kLbsEntries
  // do for the language lists.
  static_assert(kUpsIdCodes.size() == 10 && kInvOutVoltAdjCodes.size() == 11 &&
                kBoostMaxVCodes.size() == 6 && kFloatVCodes.size() == 10);

  // Must follow the order of kLabels, because each label and field are placed from the same index.
  const std::array<QWidget*, kLabels.size()> fields = {
      cmbSetMode,           cmbUpsID,           cmbVoltLevel,     cmbFreqLevel, edtSetParaNum,
      edtSetRedun,          ByPassFreqTrack,    edtByPassChagNum, cmbByPassVoltProtMax,
      cmbByPassVoltProtMin, cmbInvOutVoltAdj,   cmbLBSSet,        edtBattNum,   edtBattGroup,
      cmbBoostMaxV,         cmbFloatV,          edtEODV,          edtBattCapa,  edtPreAlarm,
      cmbBattSingleV};
  auto* grid = new QGridLayout(bsSkinPanel1);
  grid->setHorizontalSpacing(10);
  for (std::size_t i = 0; i < kLabels.size(); ++i) {
    auto* label = new QLabel(bsSkinPanel1);
    label->setObjectName(QLatin1String(kLabels[i].Name));
    labels_ << label;
    // Two fields a row, three columns a pair; for example i = 5 gives row 2 and column 3, so the
    // label goes in column 3 and the field in column 4.
    const int row = static_cast<int>(i / 2);
    const int column = static_cast<int>(i % 2) * 3;
    grid->addWidget(label, row, column);
    grid->addWidget(fields[i], row, column + 1);
  }
  grid->setColumnMinimumWidth(2, 16);
  // The cell voltage is fixed at 12 V; its list stays for the code it carries.
  labels_.last()->hide();
  cmbBattSingleV->hide();

  auto* options = new QHBoxLayout(bsSkinPanel2);
  // Pointers to the members let the loop create and store each group in the order of
  // kOptionGroups.
  std::array<RadioGroup**, kRatedOptionCount> groups = {&rdgOutput, &rdgAuto, &PowerWalkInGroup,
                                                        &rdgBoost, &rdgBuzz};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    *groups[i] = new RadioGroup(2, false, bsSkinPanel2);
    (*groups[i])->setObjectName(QLatin1String(kOptionGroups[i].Name));
    options->addWidget(*groups[i]);
  }

  RadioGroup1 = new RadioGroup(2, true, this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  RadioGroup1->SetItemIndex(0);
  btnSave = new QPushButton(this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnSave->setAutoDefault(false);
  btnQuery = new QPushButton(this);
  btnQuery->setObjectName(QStringLiteral("btnQuery"));
  btnQuery->setAutoDefault(false);
  // Hidden until the read-only interface setting shows it in place of the Query/Modify choice and
  // Save.
  btnQuery->hide();

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(RadioGroup1);
  bottom->addStretch();
  bottom->addWidget(btnQuery);
  bottom->addWidget(btnSave);

  lblWriteResult = new WriteResultLabel(this);
  lblWriteResult->setObjectName(QStringLiteral("lblWriteResult"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bsSkinPanel1);
  layout->addWidget(bsSkinPanel2);
  layout->addWidget(lblWriteResult);
  layout->addLayout(bottom);

  // Modify (item 1) unlocks the fields; Query re-locks them and asks the UPS again.
  connect(RadioGroup1, &RadioGroup::ItemClicked, this, [this](int item) {
    if (item == 1)
      SetRatedEditMode(true);
    else
      EnterQueryMode();
  });
  connect(btnQuery, &QPushButton::clicked, this, &TFrmUPSUserSet::EnterQueryMode);
  connect(btnSave, &QPushButton::clicked, this, &TFrmUPSUserSet::Save);

  // The dialog starts locked, as it is in query mode.
  SetRatedEditMode(false);
  // Called here as well, so the mode and LBS lists have entries before the first show.
  SetTexts();
}

TFrmUPSUserSet::~TFrmUPSUserSet() { state_.RatedDialogOpen = false; }

void TFrmUPSUserSet::done(int result) {
  state_.RatedDialogOpen = false;
  QDialog::done(result);
}

void TFrmUPSUserSet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  // Only settings 0 and 1 change the buttons; any other value leaves them as they are.
  ApplyInterfaceSetting(settings_.InterfaceSelect);
  SetTexts();
  // A moment for the window to paint before the first query goes out.
  QTimer::singleShot(100, this, &TFrmUPSUserSet::EnterQueryMode);
}

void TFrmUPSUserSet::ApplyInterfaceSetting(int value) {
  if (value == 0) SetRatedDialogWritable(true);
  if (value == 1) SetRatedDialogWritable(false);
}

// Writable shows the Query/Modify choice and Save; read-only shows only the Query button.
void TFrmUPSUserSet::SetRatedDialogWritable(bool writable) {
  RadioGroup1->setVisible(writable);
  btnSave->setVisible(writable);
  btnQuery->setVisible(!writable);
}

void TFrmUPSUserSet::SetRatedEditMode(bool editable) {
  btnSave->setEnabled(editable);
  bsSkinPanel1->setEnabled(editable);
  bsSkinPanel2->setEnabled(editable);
}

void TFrmUPSUserSet::EnterQueryMode() {
  SetRatedEditMode(false);
  // Resetting the choice to Query keeps it in step when the query comes from the timer or from the
  // Query button rather than a radio click.
  RadioGroup1->SetItemIndex(0);
  store_.QueryRatingRequested = kTriggerRaised;
}

void TFrmUPSUserSet::ShowRatedParameters() {
  if (!state_.RatedDialogOpen) return;
  // Results that arrive after the dialog was dismissed are ignored.
  SetForm(RatedFormFromRating(store_.Rating));
}

void TFrmUPSUserSet::SetTexts() {
  const bool zh = settings_.Language;
  const int address = store_.Selector.Address();
  // A positive address goes into the title; 0 or a negative address gives the plain caption.
  if (address > 0)
    setWindowTitle(zh ? QStringLiteral("UPS %1 ").arg(address) + QString::fromUtf8("用户设置")
                      : QStringLiteral("Rated Parameter Of UPS %1").arg(address));
  else
    setWindowTitle(kCaption.Pick(zh));
  // labels_ was filled in kLabels order, so each label takes its text from the same index.
  for (int i = 0; i < labels_.size(); ++i) labels_[i]->setText(kLabels[static_cast<std::size_t>(i)].Text.Pick(zh));
  // Rebuilt on each call so a change of language also changes the entries, while the selected
  // index stays.
  FillEntries(cmbSetMode, kSetModeEntries, zh);
  FillEntries(cmbLBSSet, kLbsEntries, zh);
  const auto groups = OptionGroups();
  for (std::size_t i = 0; i < groups.size(); ++i)
    groups[i]->SetTexts(kOptionGroups[i].Title.Pick(zh),
                        {kOptionGroups[i].Item0.Pick(zh), kOptionGroups[i].Item1.Pick(zh)});
  RadioGroup1->SetTexts(kModeTitle.Pick(zh), {kModeQuery.Pick(zh), kModeModify.Pick(zh)});
  btnSave->setText(kSave.Pick(zh));
  btnQuery->setText(kQuery.Pick(zh));
}

std::array<RadioGroup*, kRatedOptionCount> TFrmUPSUserSet::OptionGroups() const {
  return {rdgOutput, rdgAuto, PowerWalkInGroup, rdgBoost, rdgBuzz};
}

// Lists give their index (-1 when nothing is chosen) and edits give raw text; the checks live in
// CheckRatedParameters.
RatedForm TFrmUPSUserSet::Form() const {
  RatedForm f;
  f.UpsID = cmbUpsID->currentIndex();
  f.SetMode = cmbSetMode->currentIndex();
  f.VoltLevel = cmbVoltLevel->currentIndex();
  f.FreqLevel = cmbFreqLevel->currentIndex();
  f.ByPassFreqTrack = ByPassFreqTrack->currentIndex();
  f.ByPassVoltProtMax = cmbByPassVoltProtMax->currentIndex();
  f.ByPassVoltProtMin = cmbByPassVoltProtMin->currentIndex();
  f.InvOutVoltAdj = cmbInvOutVoltAdj->currentIndex();
  f.BattSingleV = cmbBattSingleV->currentIndex();
  f.BoostMaxV = cmbBoostMaxV->currentIndex();
  f.FloatV = cmbFloatV->currentIndex();
  f.LBSSet = cmbLBSSet->currentIndex();
  f.SetParaNum = edtSetParaNum->text();
  f.SetRedun = edtSetRedun->text();
  f.ByPassChagNum = edtByPassChagNum->text();
  // currentText of the editable list is its edit text, so a typed count is read as well as a
  // listed one.
  f.BattNum = edtBattNum->currentText();
  f.BattGroup = edtBattGroup->text();
  f.BattCapa = edtBattCapa->text();
  f.EODV = edtEODV->text();
  f.PreAlarm = edtPreAlarm->text();
  const auto groups = OptionGroups();
  for (std::size_t i = 0; i < groups.size(); ++i) f.Options[i] = groups[i]->ItemIndex();
  return f;
}

void TFrmUPSUserSet::SetForm(const RatedForm& f) {
  cmbUpsID->setCurrentIndex(f.UpsID);
  cmbSetMode->setCurrentIndex(f.SetMode);
  cmbVoltLevel->setCurrentIndex(f.VoltLevel);
  cmbFreqLevel->setCurrentIndex(f.FreqLevel);
  ByPassFreqTrack->setCurrentIndex(f.ByPassFreqTrack);
  cmbByPassVoltProtMax->setCurrentIndex(f.ByPassVoltProtMax);
  cmbByPassVoltProtMin->setCurrentIndex(f.ByPassVoltProtMin);
  cmbInvOutVoltAdj->setCurrentIndex(f.InvOutVoltAdj);
  cmbBattSingleV->setCurrentIndex(f.BattSingleV);
  cmbBoostMaxV->setCurrentIndex(f.BoostMaxV);
  cmbFloatV->setCurrentIndex(f.FloatV);
  cmbLBSSet->setCurrentIndex(f.LBSSet);
  edtSetParaNum->setText(f.SetParaNum);
  edtSetRedun->setText(f.SetRedun);
  edtByPassChagNum->setText(f.ByPassChagNum);
  // Edit text rather than an index, so a count that is not in the list still shows.
  edtBattNum->setEditText(f.BattNum);
  edtBattGroup->setText(f.BattGroup);
  edtBattCapa->setText(f.BattCapa);
  edtEODV->setText(f.EODV);
  edtPreAlarm->setText(f.PreAlarm);
  const auto groups = OptionGroups();
  for (std::size_t i = 0; i < groups.size(); ++i) groups[i]->SetItemIndex(f.Options[i]);
}

// Maps a field that failed its check to the widget to focus; nullptr only for a value outside the
// enum.
QWidget* TFrmUPSUserSet::FieldWidget(RatedField field) const {
  // clang-format off
  switch (field) {
    case RatedField::SetParaNum: return edtSetParaNum;
    case RatedField::SetRedun: return edtSetRedun;
    case RatedField::ByPassChagNum: return edtByPassChagNum;
    case RatedField::BattNum: return edtBattNum;
    case RatedField::BattGroup: return edtBattGroup;
    case RatedField::BattCapa: return edtBattCapa;
    case RatedField::EODV: return edtEODV;
    case RatedField::PreAlarm: return edtPreAlarm;
    case RatedField::SetMode: return cmbSetMode;
    case RatedField::UpsID: return cmbUpsID;
    case RatedField::ByPassFreqTrack: return ByPassFreqTrack;
    case RatedField::VoltLevel: return cmbVoltLevel;
    case RatedField::ByPassVoltProtMax: return cmbByPassVoltProtMax;
    case RatedField::FreqLevel: return cmbFreqLevel;
    case RatedField::ByPassVoltProtMin: return cmbByPassVoltProtMin;
    case RatedField::InvOutVoltAdj: return cmbInvOutVoltAdj;
    case RatedField::BoostMaxV: return cmbBoostMaxV;
    case RatedField::FloatV: return cmbFloatV;
    case RatedField::LBSSet: return cmbLBSSet;
    case RatedField::BattSingleV: return cmbBattSingleV;
  }
  // clang-format on
  return nullptr;
}

void TFrmUPSUserSet::Save() {
  const bool zh = settings_.Language;
  // Only a starting value; CheckRatedParameters is handed its address to report the failing field.
  RatedField failed = RatedField::SetParaNum;
  const auto rating = CheckRatedParameters(Form(), &failed);
  if (!rating) {
    // The message comes first and the focus follows, so the field is in focus once the box has
    // closed.
    messages_.ShowMessage(RatedFieldMessage(failed, zh));
    // The battery number is reported without moving the focus.
    if (failed != RatedField::BattNum)
      if (QWidget* w = FieldWidget(failed)) w->setFocus();
    return;
  }
  // Wrong rated values can make the UPS drop its load: nothing goes out without a Yes.
  const int address = WriteAddress(store_, RequestKind::SetRating);
  if (!question_.Ask(RatingQuestion(address, zh))) return;
  ApplyRatedParameters(*rating, store_);
  // The write is registered only after the store holds the request, so the label waits for a
  // request that has already been made.
  state_.Writes.Expect(RequestKind::SetRating, WriteSubject(RequestKind::SetRating));
  lblWriteResult->ShowWaiting(WriteWaitingText(address, zh));
}

// The outcome text and its result style come from the outcome passed in; the label only displays
// them.
void TFrmUPSUserSet::ShowWriteOutcome(const WriteOutcome& outcome, const BiText& subject) {
  lblWriteResult->ShowOutcome(WriteOutcomeText(outcome, subject, settings_.Language), outcome.Result);
}

}  // namespace tesmo
