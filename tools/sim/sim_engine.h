#pragma once
// The simulated line: cuts requests out of the received bytes, checks them the way a UPS
// does, lets the addressed unit answer, and spoils the answer when a fault rule says so.
// Knows nothing of the pseudo-terminal; time comes from the injected clock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario.h"
#include "sim/sim_clock.h"

namespace tesmo::sim {

// Bytes to write after a delay counted from the moment the request arrived.
struct Output {
  std::int64_t DelayMs = 0;
  std::string Bytes;
};

// What became of one received request (or of bytes that formed none).
struct Exchange {
  std::string Received;
  std::string Note;  // for the log
  std::vector<Output> Outputs;
};

// Return codes of an answer.
inline constexpr int kRtnOk = 0;
inline constexpr int kRtnUnknownCommand = 4;
inline constexpr int kRtnFormatError = 5;
inline constexpr int kRtnInvalidData = 6;

// Cuts the byte stream into requests: from a "~" up to the next CR. A "~" restarts the
// frame; bytes outside a frame, and a frame longer than 255 characters, come out as noise.
class RequestAssembler {
 public:
  struct Piece {
    std::string Text;
    bool IsFrame = false;
  };
  std::vector<Piece> Feed(std::string_view bytes);

 private:
  std::string frame_;
};

class SimEngine {
 public:
  SimEngine(Scenario scenario, const SimClock& clock);

  // Everything the bytes complete, in order.
  std::vector<Exchange> Receive(std::string_view bytes);
  // One candidate frame from "~" to CR.
  Exchange HandleRequest(std::string_view frame);

  // Applies the timed changes that are due (also done before every request).
  void Advance();
  // Log lines of the changes applied since the last call.
  std::vector<std::string> TakeChangeLog();
  // Milliseconds until the next timed change, if any is left.
  std::optional<std::int64_t> MsUntilNextChange() const;

  std::int64_t ElapsedMs() const;
  const UnitState* Unit(int address) const;
  const Scenario& Current() const { return scenario_; }

 private:
  // The rule that fires for this request, counting the request in every rule it is offered to.
  const FaultRule* PickFault(int address, std::size_t request, std::int64_t ms);
  // The return code and INFO of a unit's answer; a set-request changes the unit.
  struct Reply {
    int Rtn = kRtnOk;
    std::string Info;
  };
  Reply Answer(UnitState& unit, std::size_t request, std::string_view info, std::int64_t ms,
               std::string& note);
  std::string Garbage(std::size_t length);

  Scenario scenario_;
  const SimClock& clock_;
  std::int64_t startMs_;
  std::size_t nextChange_ = 0;
  std::vector<int> offered_;  // per fault rule: matching requests seen
  std::vector<int> fired_;    // per fault rule: times it fired
  RequestAssembler assembler_;
  std::vector<std::string> changeLog_;
  std::uint32_t noise_ = 0x2545F491u;
};

}  // namespace tesmo::sim
