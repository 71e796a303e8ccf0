#pragma once
// Writes that can drop a load are asked about first and reported afterwards: the question
// that names the UPS and what will happen, and the sentence that says whether the UPS took
// the write. WriteWatch remembers which writes the dialogs asked for, so that only those
// are reported (a network client's command is not the desktop user's business).

#include <array>
#include <optional>

#include <QString>

#include "admin/ups_control.h"
#include "protocol/response_dispatch.h"
#include "state/bi_text.h"
#include "state/ups_state_store.h"

namespace tesmo {

// "UPS 3"; "the UPS" / "UPS" when the address is not known.
QString UpsName(int address, bool chinese);

// The unit a write of this kind will go to: the control request's target, else the main
// UPS, else the unit asked last (the poll cycle's rule).
int WriteAddress(const UpsStateStore& store, RequestKind kind, int controlTarget = 0);

// What a write does, as the reports name it ("the rated parameters", "the command to switch
// the inverter off").
BiText WriteSubject(RequestKind kind, std::uint8_t controlCommand = 0);

// The questions asked before a write goes out.
QString ControlQuestion(const ControlInputs& inputs, bool chinese);
QString RatingQuestion(int address, bool chinese);
QString CalibrationQuestion(int address, bool chinese);
QString MachineTypeQuestion(int address, const QString& type, bool chinese);

// The meaning of an answer's return code ("invalid data" for 06).
BiText ReturnCodeMeaning(int returnCode);

// "Waiting for UPS 1 to answer ..." while the write is on its way.
QString WriteWaitingText(int address, bool chinese);
// How the write ended, in one sentence.
QString WriteOutcomeText(const WriteOutcome& outcome, const BiText& subject, bool chinese);

// The writes asked for and not yet reported, one per kind: a second write of a kind before
// the first went out replaces it, just as the request's inputs are replaced.
class WriteWatch {
 public:
  void Expect(RequestKind kind, const BiText& subject);
  // The subject of an expected write of the outcome's kind; it is no longer expected.
  std::optional<BiText> Take(const WriteOutcome& outcome);
  bool Expects(RequestKind kind) const { return expected_[Index(kind)].has_value(); }

 private:
  std::array<std::optional<BiText>, kRequestKindCount> expected_{};
};

}  // namespace tesmo
