#pragma once
// The monitor's whole core on a fake serial line, run in simulated time. The rig plays the
// main window's two supervisor timers (every 1000 ms) and up to four UPS units that answer
// each request after a delay, and logs every frame sent and everything the views are told
// with its time, so the tests can read the conversation as it happened.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include "core/monitor_core.h"
#include "core/null_views.h"
#include "support/fake_line.h"
#include "support/fakes.h"

namespace tesmo::test {

// Delay's waits advance the simulated clock.
class FakePump final : public EventPump {
 public:
  explicit FakePump(FakeClock& clock) : clock_(clock) {}
  void ProcessEventsFor(std::uint32_t milliseconds) override {
    ++Calls;
    clock_.Advance(std::min<std::uint32_t>(milliseconds, Step));
  }
  std::uint32_t Step = 4;
  int Calls = 0;

 private:
  FakeClock& clock_;
};

// The scan window, the main UPS selector and the message boxes, as one log of lines.
class FakeScreen final : public NullViews {
 public:
  void ShowScanWindow(const QString& caption) override {
    Calls << QStringLiteral("scan show ") + caption;
  }
  void SetScanProgress(int position, const QString& text) override;
  void CloseScanWindow() override { Calls << QStringLiteral("scan close"); }
  void ShowSelector(const MainUpsSelector& selector) override;
  void ShowScanResult(const QString& text, LabelColour colour) override;
  void SetMainUpsTitle(const QString& text) override { Title = text; }
  void ApplyMainUpsLayout() override { Calls << QStringLiteral("layout"); }
  void ShowOkMessage(const QString& text) override { Calls << QStringLiteral("ok ") + text; }
  void ShowSoftwareParameters() override;

  int Count(const QString& prefix) const;

  void AnswerTaken(AnswerKind kind, int address) override;

  QStringList Calls;
  QString Title;
  std::function<void()> OnSoftwareParameters;
  // Status answers the core has taken in, per unit.
  PerUps<int> StatusTaken{};
  // The main UPS selector as last shown.
  MainUpsSelector Selector;
};

// The event list and the indicators of the main window, as one log of lines: "led 2 off",
// "mode 11", "comm off", and "established 1" / "lost 2" for the communication lines.
class ViewLog final : public NullViews {
 public:
  void AppendEventLine(const QString& line) override;
  void ShowModeIndicator(int runState) override;
  void SetOnlineLed(int address, bool lit) override;
  void SetCommunicationLed(bool on) override;

  int Count(const QString& line) const { return static_cast<int>(Calls.count(line)); }

  QStringList Calls;
  QStringList EventLines;
};

// What the trace window shows, gathered as the trace tells it of each change: its status
// lines in turn, the received chunks and the positions of "~" and CR in each.
class TraceLog {
 public:
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;
  explicit TraceLog(CommunicationTrace& trace);
  QString LastStatus() const { return trace_.Status(); }
  // Frames of unit 1 handed over whole, as its counter shows them.
  int ValidFrames() const { return trace_.ValidCountValue(); }

  QStringList Statuses;
  QStringList Chunks;  // as the window prints them ("<CR>" for a carriage return)
  std::vector<std::pair<int, int>> Positions;

 private:
  CommunicationTrace& trace_;
  qsizetype chunksSeen_ = 0;
  qsizetype sentSeen_ = 0;
  int validSeen_ = 0;
  bool positionsNext_ = false;
};

// The system says it could hibernate and refuses when asked: nothing here touches the
// machine.
class RefusingPower final : public PowerControl {
 public:
  void Act(PowerAction, Completion done) override {
    HibernateOutcome outcome;
    outcome.Result = HibernateResult::Refused;
    done(outcome);
  }
  void CanAct(PowerAction, Completion done) override { done(HibernateOutcome{}); }
};

// A chunk as the trace window prints it.
QString Printable(const QByteArray& chunk);

// One request as it went out: when, to whom, which command, and the flags raised then.
struct SentFrame {
  qint64 At = 0;
  int Address = 0;
  int Cid2 = 0;
  std::string Frame;
  std::array<std::uint8_t, kRequestKindCount> Pending{};
  bool Scanning = false;
  bool AfterAnswer = false;  // sent by the tick that follows a received chunk
  std::string Label;         // "status 1", "machine 2", "parallel 1", "probe 3", ...
};

class LinkRig {
 public:
  LinkRig();
  ~LinkRig();
  LinkRig(const LinkRig&) = delete;
  LinkRig& operator=(const LinkRig&) = delete;

  // The main window's first showing: open the port, then start the link supervisor.
  void Start();
  // Runs the timers and the units' answers until the simulated time has moved on by ms.
  void RunFor(qint64 ms);
  // Runs until the condition holds after an event, at most `limitMs`; false on time-out.
  bool RunUntil(const std::function<bool()>& done, qint64 limitMs);
  qint64 Now() const { return clock.TickMilliseconds(); }

  // Which addresses answer. Answer, when set, decides for a request: nullopt = silence.
  PerUps<bool> Answering{};
  std::function<std::optional<QByteArray>(const SentFrame&)> Answer;
  qint64 AnswerDelayMs = 400;  // transmission plus the 300 ms end-of-read pause

  // What a unit answers by default: a unit on mains without alarms, a single-phase
  // machine, and plausible values for the other queries.
  std::optional<QByteArray> UsualAnswer(const SentFrame& sent) const;

  // A chunk that arrives at the given time.
  void Schedule(qint64 at, const QByteArray& chunk) { arrivals_.emplace(at, chunk); }

  // Labels of the frames sent, optionally only those matching a prefix.
  std::vector<std::string> Labels(const std::string& prefix = {}) const;
  // Time of the first log line matching text at or after `from`; -1 if none.
  qint64 TimeOf(const QString& text, qint64 from = 0) const;
  // The unit's snapshot says it answers (its contact was established and not lost since).
  bool InContact(int address) const { return !monitor.Unit(address)->ContactLost; }
  // The unit's online indicator as last told to the main window.
  bool LedLit(int address) const;

  QTemporaryDir dir;
  FakeClock clock;
  FakePump pump{clock};
  FakeScreen screen;
  ViewLog ports;

 private:
  FakeLine* line_ = nullptr;
  std::unique_ptr<MonitorCore> monitor_;

 public:
  MonitorCore& monitor;
  FakeLine& line;
  UpsStateStore& store;
  Settings& settings;
  LinkController& core;
  TraceLog trace;

  std::vector<SentFrame> Sent;
  // Every call to the views and every frame, with its simulated time.
  std::vector<std::pair<qint64, QString>> Log;

 private:
  void Fire(qint64 at, const std::function<void()>& event);
  void CollectCalls();

  bool started_ = false;
  qint64 nextLinkTick_ = 0;
  qint64 nextScanTick_ = 0;
  std::multimap<qint64, QByteArray> arrivals_;
  qsizetype loggedCalls_ = 0;
};

// "status", "machine", ... for a command; 0x82 is the scan probe while its flag is raised.
std::string RequestName(int cid2, bool probing);

}  // namespace tesmo::test
