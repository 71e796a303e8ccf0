#pragma once
// The monitor's real link stack against the built tesmo-sim on a pseudo-terminal: the
// simulator as a child process with its log, and the link as the main window wires it (the
// real serial line, event pump and clock, the link supervisor on a 1000 ms QTimer), with
// small recording fakes in place of the windows. Everything waits by running the event loop
// until a condition holds, so a slow machine only makes the tests slower.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include "config/settings.h"
#include "link/delay.h"
#include "link/link_controller.h"
#include "link/serial_link.h"
#include "support/fakes.h"

namespace tesmo::test {

// Runs the event loop until done() holds (checked every 20 ms) or limitMs have passed.
bool WaitUntil(const std::function<bool()>& done, int limitMs);

// The event loop that the timers, processes and sockets of a test need; made once.
void EnsureCoreApplication();

std::string SimulatorPath();
std::string ScenarioPath(const char* name);

// One request the simulator received, from its log.
struct SimRequest {
  QDateTime At;
  std::string Frame;  // as sent, "<CR>" for the carriage return
  int Address = 0;
  int Cid2 = 0;
  std::string Note;   // what the simulator made of it
  std::string Label;  // "status 1", "machine 3", ...
};

// tesmo-sim serving a scenario on a pseudo-terminal published at a path in `dir`.
class SimProcess {
 public:
  SimProcess(const QTemporaryDir& dir, std::string scenario,
             QString logName = QStringLiteral("sim.log"));
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Starts it and waits until its link points at a terminal; false (with Error()) otherwise.
  bool Start();
  // SIGTERM, then wait for it to end (its link is gone then).
  bool Stop();
  QString Link() const { return link_; }
  std::string Error() const;
  // Every request logged so far, in order.
  std::vector<SimRequest> Requests() const;

 private:
  QString link_;
  QString log_;
  QString stderr_;
  std::string scenario_;
  QProcess process_;
};

// The median time between two requests of the simulator's log from `from` to `to`; -1 when
// there are fewer than two. Each poll tick sends one request, whatever it asks, so this is
// the poll cycle's own rhythm; the requests of one kind alone follow the round's shape and
// give a median that depends on where in the round the span begins.
double MedianRequestGapMs(const std::vector<SimRequest>& requests, const QDateTime& from,
                          const QDateTime& to);

// "status 1" for a request frame; 0x82 is the parallel request.
std::string RequestLabel(int address, int cid2);

// The line as the trace sees it, in order: frames sent, chunks received, status texts and
// accepted frames, each with the time since the start and the supervisor ticks so far.
class Conversation final : public TraceSink {
 public:
  enum class Kind { Sent, Chunk, Status, Valid };
  struct Entry {
    Kind What;
    std::string Text;
    qint64 Ms = 0;
    int Tick = 0;
    qsizetype CallsBefore = 0;  // how many calls the view and events had seen by then
    bool PortOpen = false;      // for Sent: whether the frame could reach the line
  };

  Conversation(const QElapsedTimer& since, const int& ticks, const SerialLine& line,
               const RecordingPorts& ports)
      : since_(since), ticks_(ticks), line_(line), ports_(ports) {}

  void ShowTraceStatus(const QString& text) override { Add(Kind::Status, text.toStdString()); }
  void TraceSentFrame(std::string_view frame) override { Add(Kind::Sent, std::string(frame)); }
  void TraceReceivedChunk(const QByteArray& chunk) override {
    Add(Kind::Chunk, chunk.toStdString());
  }
  void TraceChunkPositions(const QByteArray&, int, int) override {}
  void TraceValidFrame(std::string_view frame) override { Add(Kind::Valid, std::string(frame)); }

  std::vector<Entry> Entries;
  std::vector<Entry> Of(Kind kind) const;

 private:
  void Add(Kind kind, std::string text);

  const QElapsedTimer& since_;
  const int& ticks_;
  const SerialLine& line_;
  const RecordingPorts& ports_;
};

// What the live display does with a status answer that matters to the link: the unit's
// online indicator and whether it counts as answering.
class OnlineDisplay final : public DisplaySink {
 public:
  OnlineDisplay(UpsStateStore& store, MonitorView& view) : store_(store), view_(view) {}
  void DisplayResponse() override;

 private:
  UpsStateStore& store_;
  MonitorView& view_;
};

// The scan window, the main UPS block and the prompts, as one log of lines.
class WindowLog final : public ScanView, public MainUpsView, public LinkPrompts {
 public:
  void ShowScanWindow(const QString& caption) override {
    Calls << QStringLiteral("scan ") + caption;
  }
  void SetScanProgress(int, const QString& text) override {
    Calls << QStringLiteral("progress ") + text;
  }
  void CloseScanWindow() override { Calls << QStringLiteral("scan close"); }
  void ShowSelector(const MainUpsSelector& s) override {
    Calls << QStringLiteral("selector ") + s.Text;
  }
  void ShowScanResult(const QString& text, LabelColour) override {
    Calls << QStringLiteral("result ") + text;
  }
  void SetMainUpsTitle(const QString& text) override { Calls << QStringLiteral("title ") + text; }
  void ApplyMainUpsLayout() override { Calls << QStringLiteral("layout"); }
  void ShowOkMessage(const QString& text) override { Calls << QStringLiteral("message ") + text; }
  void ShowSoftwareParameters() override { Calls << QStringLiteral("parameters"); }
  QStringList Calls;
};

// The link of the monitor on a port, started as the main window starts it.
class LinkStack {
 public:
  explicit LinkStack(const QString& port);
  ~LinkStack();

  // OpenPortAtStart, then the link supervisor every 1000 ms. True when the port opened.
  bool Start();

  QElapsedTimer Since;
  int SupervisorTicks = 0;
  UpsStateStore Store;
  Settings Options;
  SystemClock Clock;
  QtEventPump Pump;
  SerialLink Line;
  RecordingPorts Ports;
  Conversation Trace{Since, SupervisorTicks, Line, Ports};
  OnlineDisplay Display{Store, Ports};
  WindowLog Windows;
  LinkController Core;
  QTimer Supervisor;
};

}  // namespace tesmo::test
