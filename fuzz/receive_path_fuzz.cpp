// Feeds arbitrary chunks to the whole monitor core on a fake line in simulated time:
// cutting the span out of a chunk, validation, dispatch, every decoder, the trace, the
// core's intake (snapshots, events, Record.dat, protection) and the poll cycle that answers
// each chunk. Where the chunks break is the input's to choose.
//
// Input: two header bytes, then records of [control][length][length bytes of chunk].
//   header bit 0..8   dialog triggers raised at start (the trigger rows of kPollBranches)
//   header bit 9      trace window open; bit 10 counting in it
//   control bit 0..2  silence before the chunk, in steps of 150 ms (supervisor timers run)
//   control bit 3     the chunk's frame gets correct checksums, so mutations reach the decoders
//   control bit 4     the frame answers under the address that was asked last
//   control bit 5     start a scan; bit 6 make the address asked last the main UPS
//   control bit 7     raise the header's triggers again
// Checked besides the sanitizers: every frame sent is a well-formed request, a chunk makes
// at most one request go out, and Record.dat holds whole records only.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QFileInfo>
#include <QTemporaryDir>

#include "codec/frame_codec.h"
#include "core/monitor_core.h"
#include "core/null_views.h"
#include "state/answer_decoders.h"

namespace {

using namespace tesmo;

class SimulatedClock final : public Clock {
 public:
  QDateTime Now() const override { return start_.addMSecs(tick_); }
  std::uint32_t TickMilliseconds() const override { return static_cast<std::uint32_t>(tick_); }
  void Advance(std::int64_t ms) { tick_ += ms; }
  std::int64_t Tick() const { return tick_; }

 private:
  QDateTime start_{QDate(2024, 3, 5), QTime(12, 0)};
  std::int64_t tick_ = 0;
};

class SimulatedPump final : public EventPump {
 public:
  explicit SimulatedPump(SimulatedClock& clock) : clock_(clock) {}
  void ProcessEventsFor(std::uint32_t milliseconds) override { clock_.Advance(milliseconds); }

 private:
  SimulatedClock& clock_;
};

void Require(bool condition) {
  if (!condition) std::abort();
}

class FakeLine final : public SerialLine {
 public:
  void SetReceiveHandler(ChunkHandler handler) override { handler_ = std::move(handler); }
  void SetPort(const QString&, std::int32_t) override {}
  bool Open() override { return open_ = true; }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  PortOpenFailure LastOpenFailure() const override { return {}; }
  void SendRequestFrame(std::string_view frame) override {
    // A request is "~", 12 header characters, its INFO, four checksum digits and CR.
    Require(frame.size() >= kMinFrameLength && frame.size() <= kMaxFrameLength);
    Require(frame.front() == kSoi && frame.back() == kEoi);
    Require(frame.substr(frame.size() - 5, 4) == FrameChecksum(frame, frame.size() - 6));
    Require(frame.substr(9, 4) == LengthField(ParseHexField(frame.substr(10, 3), 3)));
    LastAddress = ParseHexField(frame.substr(3, 2), 2);
    ++Sent;
  }
  void Deliver(const QByteArray& chunk) {
    if (handler_) handler_(chunk);
  }

  int Sent = 0;
  int LastAddress = 1;

 private:
  ChunkHandler handler_;
  bool open_ = false;
};

// Power actions are refused: nothing here touches the machine.
class RefusingPower final : public PowerControl {
 public:
  void Act(PowerAction, Completion done) override {
    HibernateOutcome outcome;
    outcome.Result = HibernateResult::Refused;
    done(outcome);
  }
};

// The requests as the dialogs ask for them. The rated parameters dialog fills every code of
// the rating from its lists.
void AskRequests(MonitorCore& core, unsigned mask) {
  RequestPayload payload;
  payload.Rating = DecodeRatingInfo(std::string(28, '1'));
  unsigned bit = 0;
  for (const PollBranch& branch : kPollBranches) {
    if (branch.Branch != PollBranchKind::Asked) continue;
    if (mask & (1u << bit)) core.Ask(branch.Kind, payload);
    ++bit;
  }
}

// Gives the frame inside the chunk (first "~" to the next CR) the LENGTH and checksum it
// would need to pass, and optionally the address asked last.
void RepairFrame(QByteArray& chunk, bool checksums, int address) {
  const qsizetype soi = chunk.indexOf(kSoi);
  if (soi < 0) return;
  const qsizetype eoi = chunk.indexOf(kEoi, soi);
  if (eoi < 0 || eoi - soi + 1 < static_cast<qsizetype>(kMinFrameLength)) return;
  std::string frame(chunk.constData() + soi, static_cast<std::size_t>(eoi - soi + 1));
  if (address > 0) frame.replace(3, 2, FormatHex2(address));
  if (checksums) {
    frame.replace(9, 4, LengthField(static_cast<int>(frame.size() - kMinFrameLength)));
    frame.replace(frame.size() - 5, 4, FrameChecksum(frame, frame.size() - 6));
  }
  chunk.replace(soi, static_cast<qsizetype>(frame.size()), QByteArray::fromStdString(frame));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const QTemporaryDir dir;
  Require(dir.isValid());
  SimulatedClock clock;
  SimulatedPump pump(clock);
  NullViews views;
  CoreEnvironment environment;
  environment.IniFile = dir.filePath(QStringLiteral("UpsIni.ini"));
  environment.LogDirectory = dir.filePath(QStringLiteral("Record/"));
  environment.ClockOverride = &clock;
  environment.PumpOverride = &pump;
  environment.PowerOverride = std::make_unique<RefusingPower>();
  auto fakeLine = std::make_unique<FakeLine>();
  FakeLine& line = *fakeLine;
  environment.LineOverride = std::move(fakeLine);
  MonitorCore core(std::move(environment));
  core.Attach(views.Views());
  core.settings.LogDirectory = dir.filePath(QStringLiteral("Record/"));
  CommunicationTrace& trace = core.Trace();
  LinkController& link = core.Link();

  const unsigned header = data[0] | (static_cast<unsigned>(data[1]) << 8);
  AskRequests(core, header);
  trace.SetEnabled((header & (1u << 9)) != 0);
  trace.SetCounting((header & (1u << 10)) != 0);

  link.OpenPortAtStart();
  std::int64_t nextTimer = clock.Tick() + 1000;
  std::size_t at = 2;
  while (at + 2 <= size) {
    const std::uint8_t control = data[at];
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    QByteArray chunk(reinterpret_cast<const char*>(data + at + 2), static_cast<qsizetype>(length));
    at += 2 + length;

    // The silence before the chunk, with the two supervisor timers of the main window.
    const std::int64_t arrival = clock.Tick() + (control & 7) * 150;
    while (nextTimer <= arrival) {
      clock.Advance(nextTimer - clock.Tick());
      link.SuperviseLink();
      link.SuperviseScan();
      nextTimer += 1000;
    }
    clock.Advance(arrival - clock.Tick());

    if (control & 0x20) link.StartScan();
    if (control & 0x40) link.MainUpsBoxChanged(QString::number(line.LastAddress));
    if (control & 0x80) AskRequests(core, header);
    RepairFrame(chunk, (control & 0x08) != 0, (control & 0x10) ? line.LastAddress : 0);

    const int sentBefore = line.Sent;
    line.Deliver(chunk);
    Require(line.Sent - sentBefore <= 1);
  }
  Require(QFileInfo(core.Records().FilePath()).size() % kEventRecordSize == 0);
  return 0;
}
