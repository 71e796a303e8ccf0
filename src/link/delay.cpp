#include "link/delay.h"

#include <QEventLoop>
#include <QTimer>

namespace tesmo {

void QtEventPump::ProcessEventsFor(std::uint32_t milliseconds) {
  // A nested loop that sleeps between events instead of spinning on the tick counter.
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(milliseconds), Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

void Delay(const Clock& clock, EventPump& pump, std::uint32_t milliseconds) {
  const std::uint32_t start = clock.TickMilliseconds();
  for (;;) {
    const std::uint32_t elapsed = clock.TickMilliseconds() - start;
    if (elapsed >= milliseconds) return;
    pump.ProcessEventsFor(milliseconds - elapsed);
  }
}

}  // namespace tesmo
