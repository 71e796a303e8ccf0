#pragma once
// The link controller (poll cycle, scan, main UPS choice) on a fake serial line, run in
// simulated time. The rig plays the link's two supervisor timers (every 1000 ms) and up to
// four UPS units that answer each request after a delay, and logs every frame sent and
// every call to the screen with its time, so the tests can read the conversation as it
// happened.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QStringList>

#include "config/settings.h"
#include "link/link_controller.h"
#include "support/fakes.h"

namespace tesmo::test {

class FakeLine final : public SerialLine {
 public:
  void SetReceiveHandler(ChunkHandler handler) override { handler_ = std::move(handler); }
  void SetPort(const QString& name, std::int32_t baudRate) override;
  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  PortOpenFailure LastOpenFailure() const override { return failure_; }
  void SendRequestFrame(std::string_view frame) override;

  // Hands a chunk to the receive handler, as the serial layer does after a read.
  void Deliver(const QByteArray& chunk);
  // A read error: the serial layer closes the port by itself.
  void LoseDevice() { open_ = false; }

  bool OpenSucceeds = true;
  int CloseFailures = 0;  // closes that leave the port open
  int OpenCalls = 0;
  int CloseCalls = 0;
  int Dropped = 0;  // frames written while closed
  QString Name;
  std::int32_t BaudRate = 0;
  std::vector<std::string> Frames;
  std::function<void(std::string_view)> OnSend;
  std::function<void(bool)> OnOpen;

 private:
  ChunkHandler handler_;
  bool open_ = false;
  PortOpenFailure failure_;
};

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

// The windows the link talks to, as one log of lines.
class FakeScreen final : public ScanView, public MainUpsView, public LinkPrompts {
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

  QStringList Calls;
  QString Title;
  std::function<void()> OnSoftwareParameters;
};

// What the monitor core does with an answer that matters to the poll cycle: a status answer
// lights or darkens the unit's online indicator and counts it as answering or not; a machine
// answer sets the number of input phases.
class OnlineDisplay final : public DisplaySink {
 public:
  explicit OnlineDisplay(UpsStateStore& store) : store_(store) {}
  void DisplayResponse() override;

 private:
  UpsStateStore& store_;
};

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

  // A chunk that arrives at the given time.
  void Schedule(qint64 at, const QByteArray& chunk) { arrivals_.emplace(at, chunk); }

  // Labels of the frames sent, optionally only those matching a prefix.
  std::vector<std::string> Labels(const std::string& prefix = {}) const;
  // Time of the first log line matching text at or after `from`; -1 if none.
  qint64 TimeOf(const QString& text, qint64 from = 0) const;

  UpsStateStore store;
  Settings settings;
  FakeClock clock;
  FakeLine line;
  FakePump pump{clock};
  RecordingTrace trace;
  RecordingPorts ports;
  FakeScreen screen;
  OnlineDisplay display{store};
  LinkController core;

  std::vector<SentFrame> Sent;
  // Every call to the ports and every frame, with its simulated time.
  std::vector<std::pair<qint64, QString>> Log;

 private:
  void Fire(qint64 at, const std::function<void()>& event);
  void CollectCalls();
  std::optional<QByteArray> DefaultAnswer(const SentFrame& sent) const;

  bool started_ = false;
  qint64 nextLinkTick_ = 0;
  qint64 nextScanTick_ = 0;
  std::multimap<qint64, QByteArray> arrivals_;
  qsizetype loggedCalls_ = 0;
};

// "status", "machine", ... for a command; 0x82 is the scan probe while its flag is raised.
std::string RequestName(int cid2, bool probing);

}  // namespace tesmo::test
