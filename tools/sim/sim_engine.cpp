#include "sim/sim_engine.h"

#include <cctype>
#include <cstdio>

#include "codec/frame_codec.h"
#include "sim/unit_settings.h"

namespace tesmo::sim {

namespace {

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool AllHex(std::string_view text) {
  for (char c : text)
    if (!IsHex(c)) return false;
  return true;
}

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

std::string AnswerFrame(int address, int rtn, std::string_view info) {
  std::string f = "~21" + FormatHex2(address) + "2A" + FormatHex2(rtn) +
                  LengthField(static_cast<int>(info.size())) + std::string(info);
  f += FrameChecksum(f, f.size() - 1);
  f += kEoi;
  return f;
}

std::vector<RequestAssembler::Piece> RequestAssembler::Feed(std::string_view bytes) {
  std::vector<Piece> pieces;
  std::string noise;
  auto flushNoise = [&] {
    if (!noise.empty()) pieces.push_back({std::move(noise), false});
    noise.clear();
  };
  for (char c : bytes) {
    if (c == kSoi) {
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
    if (c == kEoi) {
      flushNoise();
      pieces.push_back({std::move(frame_), true});
      frame_.clear();
    } else if (frame_.size() > kMaxFrameLength) {
      noise += frame_;
      frame_.clear();
    }
  }
  flushNoise();
  return pieces;
}

SimEngine::SimEngine(Scenario scenario, const Clock& clock)
    : scenario_(std::move(scenario)),
      clock_(clock),
      startTick_(clock.TickMilliseconds()),
      offered_(scenario_.Faults.size(), 0),
      fired_(scenario_.Faults.size(), 0) {}

std::int64_t SimEngine::ElapsedMs() const {
  return static_cast<std::uint32_t>(clock_.TickMilliseconds() - startTick_);
}

const UnitState* SimEngine::Unit(int address) const {
  if (!IsUpsAddress(address) || !scenario_.Units[address]) return nullptr;
  return &*scenario_.Units[address];
}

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

std::vector<std::string> SimEngine::TakeChangeLog() {
  std::vector<std::string> lines;
  lines.swap(changeLog_);
  return lines;
}

std::optional<std::int64_t> SimEngine::MsUntilNextChange() const {
  if (nextChange_ >= scenario_.Changes.size()) return std::nullopt;
  const std::int64_t left = scenario_.Changes[nextChange_].AtMs - ElapsedMs();
  return left < 0 ? 0 : left;
}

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

std::string SimEngine::Garbage(std::size_t length) {
  std::string text(1, kSoi);
  while (text.size() + 1 < length) {
    noise_ ^= noise_ << 13;
    noise_ ^= noise_ >> 17;
    noise_ ^= noise_ << 5;
    text += kNoiseAlphabet[noise_ % kNoiseAlphabet.size()];
  }
  text += kEoi;
  return text;
}

std::string SimEngine::Answer(UnitState& unit, std::size_t request, std::string_view info,
                              std::int64_t ms, std::string& note) {
  const std::uint8_t cid2 = kRequests[request].Cid2;
  SetOutcome outcome;
  switch (cid2) {
    case 0x80: return AnswerFrame(unit.Address, kRtnOk, StatusAnswerInfo(unit, ms));
    case 0x82: return AnswerFrame(unit.Address, kRtnOk, ParallelAnswerInfo(unit, ms));
    case 0x83: return AnswerFrame(unit.Address, kRtnOk, RatingAnswerInfo(unit));
    case 0x85: return AnswerFrame(unit.Address, kRtnOk, CalibrationAnswerInfo(unit));
    case 0x4D: return AnswerFrame(unit.Address, kRtnOk, ClockAnswerInfo(unit, ms, clock_.Now()));
    case 0x8A: return AnswerFrame(unit.Address, kRtnOk, MachineAnswerInfo(unit));
    case 0x8B: return AnswerFrame(unit.Address, kRtnOk, PhaseAnswerInfo(unit, ms));
    case 0x90: outcome = ApplyControl(unit, info, ms); break;
    case 0xA4: outcome = ApplySetRating(unit, info); break;
    case 0xA2: outcome = ApplySetMachineType(unit, info); break;
    case 0xA0: outcome = ApplySetCalibration(unit, info); break;
    case 0x4E: outcome = ApplySetClock(unit, info, ms); break;
    default: break;
  }
  note += ", " + outcome.Note;
  return AnswerFrame(unit.Address, outcome.Accepted ? kRtnOk : kRtnInvalidData, {});
}

Exchange SimEngine::HandleRequest(std::string_view frame) {
  Advance();
  const std::int64_t ms = ElapsedMs();
  Exchange ex;
  ex.Received = std::string(frame);
  const std::size_t n = frame.size();
  if (n < kMinFrameLength || frame.front() != kSoi || frame.back() != kEoi) {
    ex.Note = "ignored: shorter than a frame";
    return ex;
  }
  if (!AllHex(frame.substr(1, 12))) {
    ex.Note = "ignored: header is not hex digits";
    return ex;
  }
  if (ParseHexField(frame.substr(5, 2), 2) != 0x2A) {
    ex.Note = "ignored: CID1 is not 2A";
    return ex;
  }
  const int lenid = ParseHexField(frame.substr(10, 3), 3);
  if (std::toupper(static_cast<unsigned char>(frame[9])) != LengthField(lenid)[0]) {
    ex.Note = "ignored: length checksum wrong";
    return ex;
  }
  const std::string_view checksum = frame.substr(n - 5, 4);
  const std::string expected = FrameChecksum(frame, n - 6);
  if (!AllHex(checksum) || ParseHexField(checksum, 4) != ParseHexField(expected, 4)) {
    ex.Note = "ignored: checksum wrong (expected " + expected + ")";
    return ex;
  }
  const int address = ParseHexField(frame.substr(3, 2), 2);
  const std::uint8_t cid2 = static_cast<std::uint8_t>(ParseHexField(frame.substr(7, 2), 2));
  const std::string_view info = frame.substr(kInfoOffset, n - kMinFrameLength);
  if (!IsUpsAddress(address) || !scenario_.Units[address]) {
    ex.Note = "no unit at address " + std::to_string(address) + ": no answer";
    return ex;
  }
  UnitState& unit = *scenario_.Units[address];
  const auto request = RequestIndex(cid2);
  ex.Note = "unit " + std::to_string(address) + " ";
  if (!request) {
    ex.Note += "command " + FormatHex2(cid2) + ": unknown, return code 04";
    ex.Outputs.push_back({0, AnswerFrame(address, kRtnUnknownCommand, {})});
    return ex;
  }
  const UnitRequest& unitRequest = kRequests[*request];
  ex.Note += unitRequest.Name;
  const bool lenidFits = lenid == unitRequest.Lenid || lenid == static_cast<int>(info.size());
  if (info.size() != unitRequest.InfoLength || !lenidFits) {
    ex.Note += ": INFO of " + std::to_string(info.size()) + " characters under LENID " +
               std::to_string(lenid) + ", return code 05";
    ex.Outputs.push_back({0, AnswerFrame(address, kRtnFormatError, {})});
    return ex;
  }

  const FaultRule* fault = PickFault(address, *request, ms);
  const std::string faultTag =
      fault ? " (fault line " + std::to_string(fault->Line) + ")" : std::string();
  // A silent unit did not hear the request; one that refuses did not carry it out.
  if (fault && fault->Kind == FaultKind::Silent) {
    ex.Note += ": silent" + faultTag;
    return ex;
  }
  if (fault && fault->Kind == FaultKind::ReturnCode) {
    ex.Note += ": return code " + FormatHex2(fault->Argument) + faultTag;
    ex.Outputs.push_back({0, AnswerFrame(address, fault->Argument, {})});
    return ex;
  }
  std::string answer = Answer(unit, *request, info, ms, ex.Note);
  if (!fault) {
    ex.Note += ": answered, " + std::to_string(answer.size()) + " characters";
    ex.Outputs.push_back({0, std::move(answer)});
    return ex;
  }
  switch (fault->Kind) {
    case FaultKind::Late:
      ex.Note += ": answer " + std::to_string(fault->Argument) + " ms late";
      ex.Outputs.push_back({fault->Argument, std::move(answer)});
      break;
    case FaultKind::Split: {
      const std::size_t half = answer.size() / 2;
      ex.Note += ": answer split after " + std::to_string(half) + " characters, pause " +
                 std::to_string(fault->Argument) + " ms";
      ex.Outputs.push_back({0, answer.substr(0, half)});
      ex.Outputs.push_back({fault->Argument, answer.substr(half)});
      break;
    }
    case FaultKind::Garbage:
      ex.Note += ": garbage instead of the answer";
      ex.Outputs.push_back({0, Garbage(answer.size())});
      break;
    case FaultKind::BadChecksum: {
      const std::size_t at = answer.size() - 5;
      const std::string wrong = FormatHex4(ParseHexField(answer.substr(at, 4), 4) + 1);
      answer.replace(at, 4, wrong);
      ex.Note += ": answer with a wrong checksum";
      ex.Outputs.push_back({0, std::move(answer)});
      break;
    }
    case FaultKind::OtherAddress: {
      const std::string info = answer.substr(kInfoOffset, answer.size() - kMinFrameLength);
      const int rtn = ParseHexField(std::string_view(answer).substr(7, 2), 2);
      ex.Note += ": answer sent as address " + std::to_string(fault->Argument);
      ex.Outputs.push_back({0, AnswerFrame(fault->Argument, rtn, info)});
      break;
    }
    default:
      break;
  }
  ex.Note += faultTag;
  return ex;
}

}  // namespace tesmo::sim
