// Feeds arbitrary bytes through response validation and dispatch. The first two bytes
// choose which pending flags are raised (every combination of the thirteen), the third
// the run state left by an earlier answer; the rest is the received span.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/response_dispatch.h"

namespace {

class NullPorts final : public tesmo::CommunicationEvents,
                        public tesmo::MonitorView,
                        public tesmo::DormancyTrigger,
                        public tesmo::ScanAnswerSink,
                        public tesmo::DisplaySink {
 public:
  void CommunicationEstablished(int) override {}
  void CommunicationLost(int) override {}
  void ShowModeIndicator(int) override {}
  void SetOnlineLed(int, bool) override {}
  void SetCommunicationLed(bool) override {}
  void SuperviseDormancy() override {}
  void RecordScanAnswer() override {}
  void DisplayResponse() override {}
};

class FixedClock final : public tesmo::Clock {
 public:
  QDateTime Now() const override { return QDateTime(QDate(2024, 3, 5), QTime(12, 0)); }
  std::uint32_t TickMilliseconds() const override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  tesmo::UpsStateStore store;
  FixedClock clock;
  tesmo::NullTraceSink trace;
  NullPorts ports;
  tesmo::StatusDecoder status(store, clock, trace, ports, ports, ports);
  tesmo::ResponseDispatcher dispatcher(store, status, ports, ports, trace);

  const unsigned mask = data[0] | (static_cast<unsigned>(data[1]) << 8);
  for (std::size_t k = 0; k < tesmo::kRequestKindCount; ++k)
    if (mask & (1u << k)) store.PendingFlags[k] = tesmo::kRaised;
  store.StatusRecord.RunState = data[2];
  store.SkipPreviousSave = (data[2] & 1) != 0;
  store.PreviousStatusAddress = data[2];

  // The receive path hands over at most one 255-character span; give the dispatcher
  // exactly the bytes, with no terminator behind them, so any read past them is caught.
  const std::string_view frame(reinterpret_cast<const char*>(data + 3), size - 3);
  tesmo::FrameBuffer rx;
  if (rx.Assign(frame))
    dispatcher.HandleResponseFrame(rx.Text());
  else
    dispatcher.HandleResponseFrame(frame);
  return 0;
}
