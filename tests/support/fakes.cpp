/*
 * Holds the fake clock's fixed start time and Advance, plus the RecordingPorts methods, each of
 * which appends one formatted line to Calls.
 */
#include "support/fakes.h"

namespace tesmo::test {

FakeClock::FakeClock() : now_(QDate(2024, 3, 5), QTime(12, 0, 0)) {}

void FakeClock::Advance(qint64 ms) {
  now_ = now_.addMSecs(ms);
  // The tick is 32 bits wide, so the cast wraps a long advance the way an unsigned millisecond
  // tick does. The monotonic reading keeps the full 64-bit count.
  tick_ += static_cast<std::uint32_t>(ms);
  monotonic_ += ms;
}

void RecordingPorts::CommunicationEstablished(int a) {
  Calls << QStringLiteral("established %1").arg(a);
}
void RecordingPorts::CommunicationLost(int a) { Calls << QStringLiteral("lost %1").arg(a); }
void RecordingPorts::ShowModeIndicator(int runState) {
  Calls << QStringLiteral("mode %1").arg(runState);
}
void RecordingPorts::SetOnlineLed(int a, bool lit) {
  Calls
      << QStringLiteral("led %1 %2").arg(a).arg(lit ? QStringLiteral("on") : QStringLiteral("off"));
}
void RecordingPorts::SetCommunicationLed(bool on) {
  Calls << (on ? QStringLiteral("comm on") : QStringLiteral("comm off"));
}
void RecordingPorts::SuperviseDormancy() { Calls << QStringLiteral("dormancy"); }
void RecordingPorts::RecordScanAnswer() { Calls << QStringLiteral("scan"); }
void RecordingPorts::DisplayResponse() { Calls << QStringLiteral("display"); }

}  // namespace tesmo::test
