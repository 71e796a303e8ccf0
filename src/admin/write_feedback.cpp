/*
 * Builds the bilingual texts around writes. There are questions asked before a write, the subject
 * naming the write, the waiting line and the outcome sentence. Each names the unit through
 * UpsName, and WriteAddress chooses that unit. WriteWatch keeps at most one expected subject per
 * request kind: Expect fills a kind's slot, and Take empties it while returning what it held.
 */
#include "admin/write_feedback.h"

#include "codec/frame_codec.h"

namespace tesmo {

namespace {

// Command byte, the subject used in reports and the question asked before sending it.
struct ControlText {
  std::uint8_t Command;
  BiText Subject;
  BiText Question;  // %1: the UPS, %2: the self-test duration
};
constexpr std::array<ControlText, 4> kControlTexts = {{
    {kControlTurnOn,
     {"开机命令", "the command to switch the inverter on"},
     {"开启%1的逆变器? 负载将由旁路转到逆变器供电。",
      "Switch the inverter of %1 on? The load moves from bypass to the inverter."}},
    {kControlTurnOff,
     {"关机命令", "the command to switch the inverter off"},
     {"关闭%1的逆变器? 负载将转到旁路, 旁路不可用时负载将断电。",
      "Switch the inverter of %1 off? The load moves to bypass or loses power."}},
    {kControlStartSelfTest,
     {"电池自检命令", "the command to start a battery self-test"},
     {"对%1进行%2秒电池自检? 自检期间负载由电池供电, 电池不良时负载可能断电。",
      "Start a battery self-test of %2 s on %1? The load runs on the battery meanwhile and "
      "loses power if the battery fails."}},
    {kControlStopSelfTest,
     {"取消自检命令", "the command to cancel the battery self-test"},
     {"取消%1的电池自检?", "Cancel the battery self-test of %1?"}},
}};

constexpr BiText kRatingSubject = {"额定参数", "the rated parameters"};
constexpr BiText kCalibrationSubject = {"校正系数", "the correction factors"};
constexpr BiText kMachineTypeSubject = {"机型设定", "the machine type"};

constexpr BiText kRatingQuestion = {
    "将额定参数写入%1? 错误的设置可能使UPS断开负载或失去保护。",
    "Write the rated parameters to %1? Wrong settings can make the UPS drop the load or stop "
    "protecting it."};
constexpr BiText kCalibrationQuestion = {
    "将校正系数写入%1? 错误的系数会使UPS测量失准, 并可能使其关机或转旁路。",
    "Write the correction factors to %1? Wrong factors make the UPS measure wrongly and can "
    "make it switch off or to bypass."};
constexpr BiText kMachineTypeQuestion = {
    "将%1的机型设为%2? 错误的机型可能使UPS停止向负载供电。",
    "Set the machine type of %1 to %2? A wrong type can make the UPS stop supplying the load."};

// The return codes of the protocol's answer header.
struct ReturnCodeText {
  int Code;
  BiText Meaning;
};
// Codes outside this table map to kUnknownCode.
constexpr std::array<ReturnCodeText, 6> kReturnCodes = {{
    {1, {"协议版本错", "wrong protocol version"}},
    {2, {"校验和错", "checksum error"}},
    {3, {"长度校验错", "length checksum error"}},
    {4, {"命令无效", "unknown command"}},
    {5, {"命令格式错", "command format error"}},
    {6, {"数据无效", "invalid data"}},
}};
constexpr BiText kUnknownCode = {"未定义", "not defined"};

constexpr BiText kWaiting = {"正在等待%1应答...", "Waiting for %1 to answer ..."};
constexpr BiText kAccepted = {"%1已接受%2。", "%1 accepted %2."};
constexpr BiText kRefused = {"%1拒绝了%2 (返回码 %3: %4)。", "%1 refused %2 (return code %3: %4)."};
constexpr BiText kNoAnswer = {"%1没有应答%2, 无法确认是否已执行。",
                              "%1 did not answer %2; it is not known whether it was carried out."};

// Linear search by command byte; unknown commands give nullptr, which callers turn into a generic
// subject or an empty question.
const ControlText* FindControl(std::uint8_t command) {
  for (const ControlText& c : kControlTexts)
    if (c.Command == command) return &c;
  return nullptr;
}

}  // namespace

// Address 3 gives "UPS 3"; 0 or less gives "the UPS" in English.
QString UpsName(int address, bool chinese) {
  if (address > 0) return QStringLiteral("UPS %1").arg(address);
  return chinese ? QStringLiteral("UPS") : QStringLiteral("the UPS");
}

// A control write goes to its target; other writes go to the selected main UPS when the selector
// has text, else to store.TargetAddress.
int WriteAddress(const UpsStateStore& store, RequestKind kind, int controlTarget) {
  if (kind == RequestKind::Control) return controlTarget;
  if (!store.Selector.Text.isEmpty()) return store.Selector.Address();
  return store.TargetAddress;
}

// Control commands without a text entry fall back to a generic subject; kinds that are not writes
// get a default BiText.
BiText WriteSubject(RequestKind kind, std::uint8_t controlCommand) {
  switch (kind) {
    case RequestKind::Control:
      if (const ControlText* c = FindControl(controlCommand)) return c->Subject;
      return {"控制命令", "the command"};
    case RequestKind::SetRating:
      return kRatingSubject;
    case RequestKind::SetCalibration:
      return kCalibrationSubject;
    case RequestKind::SetMachineType:
      return kMachineTypeSubject;
    default:
      return {};
  }
}

// arg replaces the lowest-numbered placeholder first: with target 3 and parameter 10 the self-test
// question becomes "Start a battery self-test of 10 s on UPS 3?". Other commands have no %2. An
// unknown command gives an empty question.
QString ControlQuestion(const ControlInputs& inputs, bool chinese) {
  const ControlText* c = FindControl(inputs.Command);
  if (!c) return {};
  QString text = c->Question.Pick(chinese).arg(UpsName(inputs.Target, chinese));
  if (inputs.Command == kControlStartSelfTest) text = text.arg(inputs.Parameter);
  return text;
}

QString RatingQuestion(int address, bool chinese) {
  return kRatingQuestion.Pick(chinese).arg(UpsName(address, chinese));
}

QString CalibrationQuestion(int address, bool chinese) {
  return kCalibrationQuestion.Pick(chinese).arg(UpsName(address, chinese));
}

QString MachineTypeQuestion(int address, const QString& type, bool chinese) {
  return kMachineTypeQuestion.Pick(chinese).arg(UpsName(address, chinese), type);
}

BiText ReturnCodeMeaning(int returnCode) {
  for (const ReturnCodeText& r : kReturnCodes)
    if (r.Code == returnCode) return r.Meaning;
  return kUnknownCode;
}

QString WriteWaitingText(int address, bool chinese) {
  return kWaiting.Pick(chinese).arg(UpsName(address, chinese));
}

// Refused adds the return code formatted by FormatHex2 and its meaning from kReturnCodes.
QString WriteOutcomeText(const WriteOutcome& outcome, const BiText& subject, bool chinese) {
  const QString ups = UpsName(outcome.Address, chinese);
  const QString what = subject.Pick(chinese);
  switch (outcome.Result) {
    case WriteResult::Accepted:
      return kAccepted.Pick(chinese).arg(ups, what);
    case WriteResult::Refused:
      return kRefused.Pick(chinese).arg(ups, what,
                                        QString::fromStdString(FormatHex2(outcome.ReturnCode)),
                                        ReturnCodeMeaning(outcome.ReturnCode).Pick(chinese));
    case WriteResult::NoAnswer:
      return kNoAnswer.Pick(chinese).arg(ups, what);
  }
  // Reached only for a result value outside the three handled cases.
  return {};
}

// A second Expect of the same kind replaces the subject held for it.
void WriteWatch::Expect(RequestKind kind, const BiText& subject) {
  expected_[Index(kind)] = subject;
}

// The subject is copied before the slot is emptied; an outcome of a kind not expected returns
// nothing and is not reported.
std::optional<BiText> WriteWatch::Take(const WriteOutcome& outcome) {
  std::optional<BiText>& slot = expected_[Index(outcome.Kind)];
  std::optional<BiText> subject = slot;
  slot.reset();
  return subject;
}

}  // namespace tesmo
