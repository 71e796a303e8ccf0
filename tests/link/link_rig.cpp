#include "link/link_rig.h"

#include "codec/frame_codec.h"
#include "support/frames.h"

namespace tesmo::test {

void FakeLine::SetPort(const QString& name, std::int32_t baudRate) {
  Name = name;
  BaudRate = baudRate;
}

bool FakeLine::Open() {
  ++OpenCalls;
  if (open_) return true;
  if (!OpenSucceeds) {
    failure_ = {PortOpenFailure::Kind::NoSuchDevice, QStringLiteral("/dev/ttyS0"), {}};
    if (OnOpen) OnOpen(false);
    return false;
  }
  open_ = true;
  failure_ = {};
  if (OnOpen) OnOpen(true);
  return true;
}

void FakeLine::Close() {
  ++CloseCalls;
  if (CloseFailures > 0) {
    --CloseFailures;
    return;
  }
  open_ = false;
}

void FakeLine::SendRequestFrame(std::string_view frame) {
  if (!open_) {
    ++Dropped;
    return;
  }
  Frames.emplace_back(frame);
  if (OnSend) OnSend(frame);
}

void FakeLine::Deliver(const QByteArray& chunk) {
  if (handler_) handler_(chunk);
}

void FakeScreen::SetScanProgress(int position, const QString& text) {
  Calls << QStringLiteral("progress %1 %2").arg(position).arg(text);
}

void FakeScreen::ShowSelector(const MainUpsSelector& selector) {
  Calls << QStringLiteral("selector [%1] %2")
               .arg(selector.Items.join(QLatin1Char(',')), selector.Text);
}

void FakeScreen::ShowScanResult(const QString& text, LabelColour colour) {
  static const char* const names[] = {"default", "blue", "red"};
  Calls << QStringLiteral("result %1 %2").arg(text, QLatin1String(names[static_cast<int>(colour)]));
}

void FakeScreen::ShowSoftwareParameters() {
  Calls << QStringLiteral("parameters");
  if (OnSoftwareParameters) OnSoftwareParameters();
}

int FakeScreen::Count(const QString& prefix) const {
  int n = 0;
  for (const QString& c : Calls) n += c.startsWith(prefix) ? 1 : 0;
  return n;
}

void OnlineDisplay::DisplayResponse() {
  if (store_.ResponseMarks[8]) {
    // A machine answer tells how many input phases the unit has; three ask the per-phase data.
    store_.ModelAddress = store_.TargetAddress;
    store_.InputPhaseCount = static_cast<std::uint8_t>(
        ParseHexField(store_.MachineInfo.ModelCode.left(1).toStdString(), 1));
  }
  if (store_.ResponseMarks[1]) {
    const int a = store_.ResponseAddress;
    if (IsUpsAddress(a)) {
      const bool answering = store_.StatusRecord.RunState != 11;
      store_.OnlineLedLit[a] = answering;
      store_.UpsOnline[a] = answering ? -1 : 0;
    }
  }
  store_.ResponseMarks.fill(0);
}

std::string RequestName(int cid2, bool probing) {
  switch (cid2) {
    case 0x80:
      return "status";
    case 0x82:
      return probing ? "probe" : "parallel";
    case 0x83:
      return "rating";
    case 0x85:
      return "calibration";
    case 0x4D:
      return "clock";
    case 0x8A:
      return "machine";
    case 0x8B:
      return "phases";
    case 0x90:
      return "control";
    case 0xA4:
      return "set-rating";
    case 0xA2:
      return "set-type";
    case 0xA0:
      return "set-calibration";
    case 0x4E:
      return "set-clock";
    default:
      return "cid2-" + std::to_string(cid2);
  }
}

LinkRig::LinkRig()
    : core(store, settings, clock,
           LinkPorts{line, pump, trace, ports, ports, ports, display, screen, screen, screen}) {
  nextScanTick_ = 1000;
  line.OnOpen = [this](bool ok) {
    Log.emplace_back(Now(), ok ? QStringLiteral("open") : QStringLiteral("open failed"));
  };
  line.OnSend = [this](std::string_view frame) {
    SentFrame s;
    s.At = Now();
    s.Address = ParseHexField(frame.substr(3, 2), 2);
    s.Cid2 = ParseHexField(frame.substr(7, 2), 2);
    s.Frame = std::string(frame);
    s.Pending = store.PendingFlags;
    s.Scanning = store.DiscoveryActive != 0;
    s.AfterAnswer = store.LastReceiveStart == clock.Now();
    s.Label = RequestName(s.Cid2, s.Pending[Index(RequestKind::ManufacturerInfo)] != 0) + " " +
              std::to_string(s.Address);
    Sent.push_back(s);
    CollectCalls();
    Log.emplace_back(s.At, QStringLiteral("send ") + QString::fromStdString(s.Label));
    if (!IsUpsAddress(s.Address) || !Answering[s.Address]) return;
    const std::optional<QByteArray> answer = Answer ? Answer(s) : DefaultAnswer(s);
    if (answer) Schedule(s.At + AnswerDelayMs, *answer);
  };
}

std::optional<QByteArray> LinkRig::DefaultAnswer(const SentFrame& s) const {
  std::string info;
  switch (s.Cid2) {
    case 0x80:
      info = "03" + std::string(124, '0');
      break;
    case 0x8A:
      info = "004B1100";
      break;
    case 0x82:
      info = s.Label.rfind("probe", 0) == 0 ? "" : "55F013880BB809C4030201";
      break;
    case 0x83:
      info = std::string(28, '1');
      break;
    case 0x85:
      info = std::string(48, '1');
      break;
    case 0x8B:
      info = std::string(52, '1');
      break;
    case 0x4D:
      info = "07E803050C0000";
      break;
    default:
      break;
  }
  return QByteArray::fromStdString(AnswerFrame(s.Address, info));
}

void LinkRig::Start() {
  core.OpenPortAtStart();
  CollectCalls();
  started_ = true;
  nextLinkTick_ = Now() + 1000;
}

void LinkRig::RunFor(qint64 ms) {
  RunUntil([] { return false; }, ms);
}

bool LinkRig::RunUntil(const std::function<bool()>& done, qint64 limitMs) {
  const qint64 end = Now() + limitMs;
  for (;;) {
    enum { None, Link, Scan, Arrival } which = None;
    qint64 next = end + 1;
    if (started_ && nextLinkTick_ < next) {
      next = nextLinkTick_;
      which = Link;
    }
    if (nextScanTick_ < next) {
      next = nextScanTick_;
      which = Scan;
    }
    if (!arrivals_.empty() && arrivals_.begin()->first < next) {
      next = arrivals_.begin()->first;
      which = Arrival;
    }
    if (which == None) {
      if (end > Now()) clock.Advance(end - Now());
      return false;
    }
    switch (which) {
      case Link:
        nextLinkTick_ += 1000;
        Fire(next, [this] { core.SuperviseLink(); });
        break;
      case Scan:
        nextScanTick_ += 1000;
        Fire(next, [this] { core.SuperviseScan(); });
        break;
      case Arrival: {
        const QByteArray chunk = arrivals_.begin()->second;
        arrivals_.erase(arrivals_.begin());
        // A closed port reads nothing.
        if (line.IsOpen()) Fire(next, [this, chunk] { line.Deliver(chunk); });
        break;
      }
      case None:
        break;
    }
    if (done()) return true;
  }
}

void LinkRig::Fire(qint64 at, const std::function<void()>& event) {
  if (at > Now()) clock.Advance(at - Now());
  event();
  CollectCalls();
}

void LinkRig::CollectCalls() {
  for (; loggedCalls_ < ports.Calls.size(); ++loggedCalls_)
    Log.emplace_back(Now(), ports.Calls[loggedCalls_]);
}

std::vector<std::string> LinkRig::Labels(const std::string& prefix) const {
  std::vector<std::string> labels;
  for (const SentFrame& s : Sent)
    if (s.Label.rfind(prefix, 0) == 0) labels.push_back(s.Label);
  return labels;
}

qint64 LinkRig::TimeOf(const QString& text, qint64 from) const {
  for (const auto& [at, line] : Log)
    if (at >= from && line == text) return at;
  return -1;
}

}  // namespace tesmo::test
