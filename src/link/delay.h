#pragma once
// Waiting without freezing the window: Delay keeps the GUI thread's events flowing until the
// clock's tick counter has moved on far enough. Handlers (a received chunk, a timer) can
// therefore run inside a Delay.

#include <cstdint>

#include "state/clock.h"

namespace tesmo {

// Lets queued events run for up to the given time. The real pump runs a nested event loop;
// tests advance a fake clock instead.
class EventPump {
 public:
  virtual ~EventPump() = default;
  virtual void ProcessEventsFor(std::uint32_t milliseconds) = 0;
};

class QtEventPump final : public EventPump {
 public:
  void ProcessEventsFor(std::uint32_t milliseconds) override;
};

// Returns once the tick counter has advanced by at least `milliseconds`; the difference is
// taken modulo 2^32, so a wrap of the counter does no harm.
void Delay(const Clock& clock, EventPump& pump, std::uint32_t milliseconds);

}  // namespace tesmo
