/*
 * Turns bytes from the line into exchanges. RequestAssembler cuts the stream into frames and
 * noise. For each frame, HandleRequest applies due timed changes, parses the frame, finds the
 * unit, checks the INFO length and offers the request to the fault rules. It then builds the
 * answer or a spoiled form of it. Each Exchange holds the received text, a log note and outputs
 * with their delays in milliseconds. Scenario times count from the clock reading taken at
 * construction, and offered_ and fired_ keep one counter per fault rule, by index.
 */
#include "sim/sim_engine.h"

#include <algorithm>
#include <cstdio>

#include "sim/sim_frame.h"
#include "sim/unit_settings.h"

namespace tesmo::sim {

namespace {

// Formats with three decimals, e.g. 1500 gives "1.500 s".
std::string Seconds(std::int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(ms) / 1000.0);
  return text;
}

// Printable characters that are neither "~" nor CR nor a flow-control byte, so garbage
// reaches the monitor as one span it must reject.
constexpr std::string_view kNoiseAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!$%&*+-=?@#";

}  // namespace

// frame_ outlives the call, so a frame split over several reads is joined. For "xx~AB\r" the
// result is the noise "xx", then the frame "~AB\r".
std::vector<RequestAssembler::Piece> RequestAssembler::Feed(std::string_view bytes) {
  std::vector<Piece> pieces;
  std::string noise;
  auto flushNoise = [&] {
    if (!noise.empty()) pieces.push_back({std::move(noise), false});
    noise.clear();
  };
  for (char c : bytes) {
    if (c == kFrameStart) {
      // The abandoned bytes are emitted as noise before the new frame starts, keeping the pieces
      // in line order.
      if (!frame_.empty()) noise += frame_;  // a new SOI abandons an unfinished frame
      flushNoise();
      frame_.assign(1, c);
      continue;
    }
    if (frame_.empty()) {
      noise += c;
      continue;
    }
    frame_ += c;
    if (c == kFrameEnd) {
      flushNoise();
      pieces.push_back({std::move(frame_), true});
      frame_.clear();
    } else if (frame_.size() > kFrameLimit) {
      noise += frame_;
      frame_.clear();
    }
  }
  // Trailing noise is flushed at once, but an unfinished frame stays in frame_ for the next call.
  flushNoise();
  return pieces;
}

// offered_ and fired_ are sized to the fault list so PickFault can index them by rule position.
SimEngine::SimEngine(Scenario scenario, const SimClock& clock)
    : scenario_(std::move(scenario)),
      clock_(clock),
      startMs_(clock.Milliseconds()),
      offered_(scenario_.Faults.size(), 0),
      fired_(scenario_.Faults.size(), 0) {}

std::int64_t SimEngine::ElapsedMs() const { return clock_.Milliseconds() - startMs_; }

const UnitState* SimEngine::Unit(int address) const {
  if (!IsUnitAddress(address) || !scenario_.Units[address]) return nullptr;
  return &*scenario_.Units[address];
}

// Changes are sorted by time, so the loop stops at the first change not yet due; nextChange_ makes
// each change apply exactly once. Each change logs "line N, T s: unit A key value ...".
void SimEngine::Advance() {
  const std::int64_t ms = ElapsedMs();
  while (nextChange_ < scenario_.Changes.size() && scenario_.Changes[nextChange_].AtMs <= ms) {
    const TimedChange& change = scenario_.Changes[nextChange_++];
    UnitState& unit = *scenario_.Units[change.Address];
    std::string line = "line " + std::to_string(change.Line) + ", " + Seconds(change.AtMs) +
                       ": unit " + std::to_string(change.Address);
    for (const auto& [key, value] : change.Settings) {
      // The parser has applied the same setting to a copy, so this cannot fail.
      if (auto error = ApplySetting(unit, key, value, change.AtMs))
        line += " [" + *error + "]";
      else
        line += " " + key + " " + value;
    }
    changeLog_.push_back(std::move(line));
  }
}

// The swap empties changeLog_, so each line is handed out once.
std::vector<std::string> SimEngine::TakeChangeLog() {
  std::vector<std::string> lines;
  lines.swap(changeLog_);
  return lines;
}

// Gives 0 for an overdue change, so a caller can use the result directly as a wait.
std::optional<std::int64_t> SimEngine::MsUntilNextChange() const {
  if (nextChange_ >= scenario_.Changes.size()) return std::nullopt;
  const std::int64_t left = scenario_.Changes[nextChange_].AtMs - ElapsedMs();
  return left < 0 ? 0 : left;
}

// One exchange per piece; noise gets a note and no outputs.
std::vector<Exchange> SimEngine::Receive(std::string_view bytes) {
  std::vector<Exchange> exchanges;
  for (auto& piece : assembler_.Feed(bytes)) {
    if (piece.IsFrame) {
      exchanges.push_back(HandleRequest(piece.Text));
    } else {
      exchanges.push_back({std::move(piece.Text), "ignored: bytes outside a frame", {}});
    }
  }
  return exchanges;
}

// Rules are tried in file order, and a rule must match the address, the request bit, the window
// [FromMs, ToMs) and its unexhausted count. offered_ counts only requests that pass these checks.
// With Every 3, the 3rd, 6th and later offered requests fire, and the ones in between fall through
// to later rules.
const FaultRule* SimEngine::PickFault(int address, std::size_t request, std::int64_t ms) {
  for (std::size_t i = 0; i < scenario_.Faults.size(); ++i) {
    const FaultRule& rule = scenario_.Faults[i];
    if (rule.Address != address || !(rule.Requests & (1u << request))) continue;
    if (ms < rule.FromMs || (rule.ToMs >= 0 && ms >= rule.ToMs)) continue;
    if (rule.Count >= 0 && fired_[i] >= rule.Count) continue;
    ++offered_[i];
    if (offered_[i] % rule.Every != 0) continue;
    ++fired_[i];
    return &rule;
  }
  return nullptr;
}

// Xorshift steps over noise_ pick filler characters. The result starts with the frame start and
// ends with the frame end, and it has exactly length characters when length is at least 2: for 18,
// that is the start, 16 fillers and the end.
std::string SimEngine::Garbage(std::size_t length) {
  std::string text(1, kFrameStart);
  while (text.size() + 1 < length) {
    noise_ ^= noise_ << 13;
    noise_ ^= noise_ >> 17;
    noise_ ^= noise_ << 5;
    text += kNoiseAlphabet[noise_ % kNoiseAlphabet.size()];
  }
  text += kFrameEnd;
  return text;
}

// Read requests return OK with INFO built from the unit at ms. Set requests change the unit and
// return empty INFO, with OK if accepted and invalid data otherwise. Their outcome note is
// appended to note.
SimEngine::Reply SimEngine::Answer(UnitState& unit, std::size_t request, std::string_view info,
                                   std::int64_t ms, std::string& note) {
  SetOutcome outcome;
  // clang-format off
  switch (kRequests[request].Cid2) {
    case 0x80: return {kRtnOk, StatusAnswerInfo(unit, ms)};
    case 0x82: return {kRtnOk, ParallelAnswerInfo(unit, ms)};
    case 0x83: return {kRtnOk, RatingAnswerInfo(unit)};
    case 0x85: return {kRtnOk, CalibrationAnswerInfo(unit)};
    case 0x4D: return {kRtnOk, ClockAnswerInfo(unit, ms, clock_.Now())};
    case 0x8A: return {kRtnOk, MachineAnswerInfo(unit)};
    case 0x8B: return {kRtnOk, PhaseAnswerInfo(unit, ms)};
    case 0x90: outcome = ApplyControl(unit, info, ms); break;
    case 0xA4: outcome = ApplySetRating(unit, info); break;
    case 0xA2: outcome = ApplySetMachineType(unit, info); break;
    case 0xA0: outcome = ApplySetCalibration(unit, info); break;
    case 0x4E: outcome = ApplySetClock(unit, info, ms); break;
    default: break;
  }
  // clang-format on
  note += outcome.Note + ", ";
  return {outcome.Accepted ? kRtnOk : kRtnInvalidData, {}};
}

// The log names every request by its address and command; a control request also by its
// command and parameter, so that a test can tell which one reached which unit.
Exchange SimEngine::HandleRequest(std::string_view frame) {
  // Advance runs first so the answer reflects every change due by now.
  Advance();
  const std::int64_t ms = ElapsedMs();
  Exchange ex;
  ex.Received = std::string(frame);
  const FrameCheck check = ParseFrame(frame);
  // An unparsable frame gets no output at all.
  if (!check.Fields) {
    ex.Note = "ignored: " + check.Problem;
    return ex;
  }
  const FrameFields& f = *check.Fields;
  const int address = f.Address;
  const auto request = RequestIndex(static_cast<std::uint8_t>(f.Code));
  std::string what = request ? kRequests[*request].Name
                             : "command " + HexDigits(static_cast<std::uint32_t>(f.Code), 2);
  if (request && kRequests[*request].Cid2 == 0x90) what += " " + DescribeControl(f.Info);
  // A missing or unconfigured address stays quiet, like an absent device.
  if (!IsUnitAddress(address) || !scenario_.Units[address]) {
    ex.Note = "address " + std::to_string(address) + " " + what + ": no unit there, no answer";
    return ex;
  }
  UnitState& unit = *scenario_.Units[address];
  ex.Note = "unit " + std::to_string(address) + " " + what + ": ";
  if (!request) {
    ex.Note += "unknown, return code 04";
    ex.Outputs.push_back({0, AnswerFrame(address, kRtnUnknownCommand, {})});
    return ex;
  }
  const UnitRequest& unitRequest = kRequests[*request];
  // The INFO length must match exactly, and LENID may be either the listed one or the INFO length:
  // control's 6 characters pass under LENID 2 or 6.
  const bool lenidFits = f.Lenid == unitRequest.Lenid || f.Lenid == static_cast<int>(f.Info.size());
  if (f.Info.size() != unitRequest.InfoLength || !lenidFits) {
    ex.Note += "INFO of " + std::to_string(f.Info.size()) + " characters under LENID " +
               std::to_string(f.Lenid) + ", return code 05";
    ex.Outputs.push_back({0, AnswerFrame(address, kRtnFormatError, {})});
    return ex;
  }

  // Picked only after validation, so unknown commands and format errors are never faulted and do
  // not count toward offered or fired.
  const FaultRule* fault = PickFault(address, *request, ms);
  const std::string faultTag =
      fault ? " (fault line " + std::to_string(fault->Line) + ")" : std::string();
  // A silent unit did not hear the request; one that refuses did not carry it out.
  if (fault && fault->Kind == FaultKind::Silent) {
    ex.Note += "silent" + faultTag;
    return ex;
  }
  if (fault && fault->Kind == FaultKind::ReturnCode) {
    ex.Note +=
        "return code " + HexDigits(static_cast<std::uint32_t>(fault->Argument), 2) + faultTag;
    ex.Outputs.push_back({0, AnswerFrame(address, fault->Argument, {})});
    return ex;
  }
  // Every remaining fault kind gets here, so a set request changes the unit even when its answer
  // is then spoiled.
  const Reply reply = Answer(unit, *request, f.Info, ms, ex.Note);
  std::string answer = AnswerFrame(address, reply.Rtn, reply.Info);
  if (!fault) {
    ex.Note += "answered, " + std::to_string(answer.size()) + " characters";
    ex.Outputs.push_back({0, std::move(answer)});
    return ex;
  }
  switch (fault->Kind) {
    case FaultKind::Late:
      ex.Note += "answer " + std::to_string(fault->Argument) + " ms late";
      ex.Outputs.push_back({fault->Argument, std::move(answer)});
      break;
    case FaultKind::Split: {
      // An 18-character answer goes out as 9 characters now and 9 after the pause.
      const std::size_t half = answer.size() / 2;
      ex.Note += "answer split after " + std::to_string(half) + " characters, pause " +
                 std::to_string(fault->Argument) + " ms";
      ex.Outputs.push_back({0, answer.substr(0, half)});
      ex.Outputs.push_back({fault->Argument, answer.substr(half)});
      break;
    }
    case FaultKind::Garbage:
      ex.Note += "garbage instead of the answer";
      // The garbage has the real answer's length.
      ex.Outputs.push_back({0, Garbage(answer.size())});
      break;
    case FaultKind::BadChecksum: {
      // One more than the right checksum, still four uppercase hex digits.
      const std::size_t at = answer.size() - 5;
      const std::uint32_t right = *HexValue(answer.substr(at, 4));
      answer.replace(at, 4, HexDigits((right + 1) % 65536, 4));
      ex.Note += "answer with a wrong checksum";
      ex.Outputs.push_back({0, std::move(answer)});
      break;
    }
    case FaultKind::OtherAddress:
      ex.Note += "answer sent as address " + std::to_string(fault->Argument);
      // Rebuilt under the other address, so its checksum is correct for that address.
      ex.Outputs.push_back({0, AnswerFrame(fault->Argument, reply.Rtn, reply.Info)});
      break;
    case FaultKind::ShortInfo: {
      // Clamped to the real INFO, so "short 60" on a 20-character INFO keeps all 20; the frame is
      // rebuilt so its length and checksum fit the shortened INFO.
      const std::size_t keep =
          std::min<std::size_t>(reply.Info.size(), static_cast<std::size_t>(fault->Argument));
      ex.Note += "answer with " + std::to_string(keep) + " of " +
                 std::to_string(reply.Info.size()) + " INFO characters";
      ex.Outputs.push_back(
          {0, AnswerFrame(address, reply.Rtn, std::string_view(reply.Info).substr(0, keep))});
      break;
    }
    default:
      break;
  }
  // Every fault that got this far ends its note with the rule's line.
  ex.Note += faultTag;
  return ex;
}

}  // namespace tesmo::sim
