/*
 * Builds the test rig for the link. Fakes for the screen and the view log record each call as a
 * text line. A trace listener sorts trace changes into chunks, positions and statuses. LinkRig
 * wires a monitor core to a fake clock, pump, power source and serial line and drives it in
 * simulated time. Each frame sent through the fake line is recorded with its flags and, for an
 * answering address, answered by a scheduled chunk. RunUntil fires the two 1000 ms supervisor
 * ticks and the scheduled arrivals in time order, and copies new view calls into Log after each
 * event.
 */
#include "link/link_rig.h"

#include "codec/frame_codec.h"
#include "events/event_texts.h"
#include "support/frames.h"

namespace tesmo::test {

void FakeScreen::SetScanProgress(int position, const QString& text) {
  Calls << QStringLiteral("progress %1 %2").arg(position).arg(text);
}

void FakeScreen::ShowSelector(const MainUpsSelector& selector) {
  Selector = selector;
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

void FakeScreen::AnswerTaken(AnswerKind kind, int address) {
  // Only status answers from an address that IsUpsAddress accepts are counted; every other kind is
  // ignored.
  if (kind == AnswerKind::Status && IsUpsAddress(address)) ++StatusTaken[address];
}

// Matches by prefix, so Count("led 2") counts both "led 2 on" and "led 2 off" lines.
int FakeScreen::Count(const QString& prefix) const {
  int n = 0;
  for (const QString& c : Calls) n += c.startsWith(prefix) ? 1 : 0;
  return n;
}

void ViewLog::AppendEventLine(const QString& line) {
  EventLines << line;
  // "<time>   UPS n   <text>": the communication lines, in either language.
  const int at = line.indexOf(QStringLiteral("   UPS "));
  if (at < 0) return;
  // Reads the single character after the seven-character marker, so only one-digit addresses
  // parse; a non-digit gives 0 from toInt.
  const int address = line.mid(at + 7, 1).toInt();
  // Each line is checked against the established and the lost texts in both languages, so a
  // matching line adds one "established n" or "lost n" call.
  for (const bool established : {true, false}) {
    for (const bool chinese : {false, true}) {
      if (line.endsWith(CommunicationText(established, chinese)))
        Calls << (established ? QStringLiteral("established %1") : QStringLiteral("lost %1"))
                     .arg(address);
    }
  }
}

void ViewLog::ShowModeIndicator(int runState) { Calls << QStringLiteral("mode %1").arg(runState); }

void ViewLog::SetOnlineLed(int address, bool lit) {
  Calls << QStringLiteral("led %1 %2")
               .arg(address)
               .arg(lit ? QStringLiteral("on") : QStringLiteral("off"));
}

void ViewLog::SetCommunicationLed(bool on) {
  Calls << (on ? QStringLiteral("comm on") : QStringLiteral("comm off"));
}

TraceLog::TraceLog(CommunicationTrace& trace) : trace_(trace) {
  trace_.SetEnabled(true);
  trace_.SetCounting(true);
  trace_.SetChangedHandler([this] {
    // Each change is one call of the link; a memo that grew (or was emptied and begun
    // again) names it, the positions follow every chunk, and the rest are status lines.
    if (trace_.ReceivedLines().size() != chunksSeen_) {
      chunksSeen_ = trace_.ReceivedLines().size();
      Chunks << trace_.ReceivedLines().last();
      positionsNext_ = true;
    } else if (positionsNext_) {
      positionsNext_ = false;
      Positions.emplace_back(trace_.Position7E(), trace_.Position0D());
    } else if (trace_.SentLines().size() != sentSeen_) {
      sentSeen_ = trace_.SentLines().size();
    } else if (trace_.ValidCountValue() != validSeen_) {
      validSeen_ = trace_.ValidCountValue();
    } else {
      Statuses << trace_.Status();
    }
  });
}

// A carriage return becomes "<CR>", and other control or non-ASCII bytes become two uppercase hex
// digits in angle brackets: byte 0x0A gives "<0A>" and 0xFF gives "<FF>".
QString Printable(const QByteArray& chunk) {
  QString text;
  for (char c : chunk) {
    const auto u = static_cast<unsigned char>(c);
    if (u == '\r')
      text += QStringLiteral("<CR>");
    else if (u < 0x20 || u >= 0x7F)
      text += QStringLiteral("<%1>").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    else
      text += QLatin1Char(c);
  }
  return text;
}

// Unknown commands fall back to their decimal value, so 0x81 gives "cid2-129".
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

namespace {

// The raw pointer is handed back through line before ownership moves into the environment, so the
// rig can still drive the fake line. The same log and screen objects fill every view slot.
std::unique_ptr<MonitorCore> MakeCore(const QTemporaryDir& dir, FakeClock& clock, FakePump& pump,
                                      FakeScreen& screen, ViewLog& log, FakeLine*& line) {
  CoreEnvironment environment;
  environment.IniFile = dir.filePath(QStringLiteral("UpsIni.ini"));
  environment.LogDirectory = dir.filePath(QStringLiteral("Record/"));
  environment.ClockOverride = &clock;
  environment.PumpOverride = &pump;
  environment.PowerOverride = std::make_unique<RefusingPower>();
  auto fake = std::make_unique<FakeLine>();
  line = fake.get();
  environment.LineOverride = std::move(fake);
  auto core = std::make_unique<MonitorCore>(std::move(environment));
  core->settings.LogDirectory = dir.filePath(QStringLiteral("Record/"));
  core->Attach(CoreViews{log, log, screen, screen, screen, screen, screen, screen});
  return core;
}

}  // namespace

// The references after monitor_ all point into the core that MakeCore built, so monitor_ must be
// initialised before them.
LinkRig::LinkRig()
    : monitor_(MakeCore(dir, clock, pump, screen, ports, line_)),
      monitor(*monitor_),
      line(*line_),
      store(monitor.store),
      settings(monitor.settings),
      core(monitor.Link()),
      trace(monitor.Trace()) {
  // Scan ticks run from 1000 ms whether or not Start was called; link ticks wait for Start.
  nextScanTick_ = 1000;
  line.OnOpen = [this](bool ok) {
    Log.emplace_back(Now(), ok ? QStringLiteral("open") : QStringLiteral("open failed"));
  };
  line.OnSend = [this](std::string_view frame) {
    SentFrame s;
    s.At = Now();
    // The address and command are read as two hex characters each, at offsets 3 and 7 of the
    // frame.
    s.Address = ParseHexField(frame.substr(3, 2), 2);
    s.Cid2 = ParseHexField(frame.substr(7, 2), 2);
    s.Frame = std::string(frame);
    s.Pending = store.PendingFlags;
    s.Scanning = store.DiscoveryActive;
    // True when the frame leaves in the same simulated millisecond as the last received chunk
    // began.
    s.AfterAnswer = store.LastReceiveStart == clock.Now();
    // While the ManufacturerInfo flag is raised, a 0x82 frame is labelled as a probe.
    s.Label = RequestName(s.Cid2, s.Pending[Index(RequestKind::ManufacturerInfo)] != 0) + " " +
              std::to_string(s.Address);
    Sent.push_back(s);
    CollectCalls();
    Log.emplace_back(s.At, QStringLiteral("send ") + QString::fromStdString(s.Label));
    // Answer, when set, replaces UsualAnswer entirely, and nullopt means silence. A frame sent at
    // 100 ms is answered at 500 ms with the default delay.
    if (!IsUpsAddress(s.Address) || !Answering[s.Address]) return;
    const std::optional<QByteArray> answer = Answer ? Answer(s) : UsualAnswer(s);
    if (answer) Schedule(s.At + AnswerDelayMs, *answer);
  };
}

LinkRig::~LinkRig() = default;

// Every command gets a well-formed frame. The probe and unlisted commands get empty info.
std::optional<QByteArray> LinkRig::UsualAnswer(const SentFrame& s) const {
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
  // The first link supervisor tick comes one second after the port opens.
  nextLinkTick_ = Now() + 1000;
}

void LinkRig::RunFor(qint64 ms) {
  RunUntil([] { return false; }, ms);
}

// Because the comparisons are strict, ties go to the link tick, then the scan tick, then an
// arrival. With Now 0, an arrival at 400 and both ticks at 1000, the order is arrival, link, scan.
// Events due exactly at end still fire.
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
      // Nothing is left before end, so the clock is moved to end and the run reports a time-out.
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
        // The entry is removed before delivery, since the delivered chunk can lead to sends that
        // schedule new arrivals into the same map.
        arrivals_.erase(arrivals_.begin());
        // A closed port reads nothing.
        if (line.IsOpen()) Fire(next, [this, chunk] { line.Deliver(chunk); });
        break;
      }
      case None:
        break;
    }
    // The condition is tested only after an event, never before the first one.
    if (done()) return true;
  }
}

void LinkRig::Fire(qint64 at, const std::function<void()>& event) {
  // The clock never moves back: an event already due fires at the current time.
  if (at > Now()) clock.Advance(at - Now());
  event();
  CollectCalls();
}

void LinkRig::CollectCalls() {
  // loggedCalls_ counts the port calls already copied, so each is logged once, stamped with the
  // time it was collected.
  for (; loggedCalls_ < ports.Calls.size(); ++loggedCalls_)
    Log.emplace_back(Now(), ports.Calls[loggedCalls_]);
}

std::vector<std::string> LinkRig::Labels(const std::string& prefix) const {
  std::vector<std::string> labels;
  for (const SentFrame& s : Sent)
    if (s.Label.rfind(prefix, 0) == 0) labels.push_back(s.Label);
  return labels;
}

bool LinkRig::LedLit(int address) const {
  // Searches from the newest call, so the latest led line for the address decides; with no such
  // line the LED counts as off.
  for (qsizetype i = ports.Calls.size() - 1; i >= 0; --i) {
    if (ports.Calls[i] == QStringLiteral("led %1 on").arg(address)) return true;
    if (ports.Calls[i] == QStringLiteral("led %1 off").arg(address)) return false;
  }
  return false;
}

qint64 LinkRig::TimeOf(const QString& text, qint64 from) const {
  // Returns the first match in Log order, not the earliest time overall.
  for (const auto& [at, line] : Log)
    if (at >= from && line == text) return at;
  return -1;
}

}  // namespace tesmo::test
