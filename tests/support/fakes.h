#pragma once
// Small recording fakes of the core's interfaces, shared by the tests.

#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QStringList>

#include "codec/trace_sink.h"
#include "protocol/command_set.h"
#include "protocol/frame_sender.h"
#include "state/clock.h"
#include "state/core_ports.h"

namespace tesmo::test {

// Simulated time: starts at 2024-03-05 12:00:00 and moves only when told. Advance moves
// every reading; StepWall moves the wall clock alone (NTP, the user), Sleep the wall clock
// alone too, as a suspend does to a monotonic clock.
class FakeClock final : public Clock {
 public:
  FakeClock();
  QDateTime Now() const override { return now_; }
  std::uint32_t TickMilliseconds() const override { return tick_; }
  std::int64_t MonotonicMilliseconds() const override { return monotonic_; }
  void Advance(qint64 ms);
  void StepWall(qint64 ms) { now_ = now_.addMSecs(ms); }
  void Sleep(qint64 ms) { now_ = now_.addMSecs(ms); }
  void Set(const QDateTime& now) { now_ = now; }

 private:
  QDateTime now_;
  std::uint32_t tick_ = 0;
  std::int64_t monotonic_ = 1'000'000;
};

// Records every request asked for, in order.
class RecordingAsker final : public RequestAsker {
 public:
  struct Request {
    RequestKind Kind;
    RequestPayload Payload;
  };
  void Ask(RequestKind kind, const RequestPayload& payload) override {
    Asked.push_back({kind, payload});
  }
  // What the last request of this kind carries; nothing when none was asked.
  std::optional<RequestPayload> Last(RequestKind kind) const {
    for (auto it = Asked.rbegin(); it != Asked.rend(); ++it)
      if (it->Kind == kind) return it->Payload;
    return std::nullopt;
  }
  std::vector<Request> Asked;
};

class RecordingSender final : public FrameSender {
 public:
  void SendRequestFrame(std::string_view frame) override { Frames.emplace_back(frame); }
  std::vector<std::string> Frames;
};

class RecordingTrace final : public TraceSink {
 public:
  void ShowTraceStatus(const QString& text) override { Statuses << text; }
  void TraceSentFrame(std::string_view frame) override { Sent.emplace_back(frame); }
  void TraceReceivedChunk(const QByteArray& chunk) override { Chunks << chunk; }
  void TraceChunkPositions(const QByteArray&, int p7E, int p0D) override {
    Positions.emplace_back(p7E, p0D);
  }
  void TraceValidFrame(std::string_view frame) override { Valid.emplace_back(frame); }

  QString LastStatus() const { return Statuses.isEmpty() ? QString() : Statuses.last(); }

  QStringList Statuses;
  std::vector<std::string> Sent;
  QList<QByteArray> Chunks;
  std::vector<std::pair<int, int>> Positions;
  std::vector<std::string> Valid;
};

// Every call-out of decoding, dispatch and the poll cycle, as one ordered log of lines
// such as "established 1", "lost 2", "mode 11", "dormancy", "scan", "display", "led 2 off".
class RecordingPorts final : public CommunicationEvents,
                             public MonitorView,
                             public DormancyTrigger,
                             public ScanAnswerSink,
                             public DisplaySink {
 public:
  void CommunicationEstablished(int address) override;
  void CommunicationLost(int address) override;
  void ShowModeIndicator(int runState) override;
  void SetOnlineLed(int address, bool lit) override;
  void SetCommunicationLed(bool on) override;
  void SuperviseDormancy() override;
  void RecordScanAnswer() override;
  void DisplayResponse() override;

  int Count(const QString& line) const { return static_cast<int>(Calls.count(line)); }

  QStringList Calls;
};

}  // namespace tesmo::test
