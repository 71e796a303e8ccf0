#pragma once
// Runs the user's command for every event line, like upsmon's NOTIFYCMD: a program with its
// arguments, started without a shell, told about the event through its environment. At most
// kMaxRunning run at once, the rest wait in order; each one is killed when its time runs out.
// Nothing here ever waits on a child: the event loop goes on polling the line.

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include "events/event_line_registry.h"

class QProcess;
class QTimer;

namespace tesmo {

// What the command is told of one event.
struct EventCommandJob {
  QString Event;    // TESMO_EVENT: a stable lowercase key (see EventKey)
  int Address = 0;  // TESMO_UPS: 1..4, 0 for none
  QString UpsName;  // TESMO_UPS_NAME: the unit's name on the network server
  QString Text;     // TESMO_TEXT: the event line in the configured language
  QDateTime Time;   // TESMO_TIME: ISO 8601 with the offset
  QString Status;   // TESMO_STATUS: the unit's status words (OL, OB LB, ...)
};

// TESMO_EVENT of a line of the event list: a stable lowercase key per kind of event.
QString EventKey(const EventLineEntry& entry);

// Splits a command line into the program and its arguments the way a shell splits words
// (quotes and backslashes), without expanding anything. Empty when there is no program or
// a quote is left open.
std::optional<QStringList> SplitCommandLine(const QString& line);

// Why the command may not run, or empty when it may: a settings file that someone other
// than its owner can write would let them choose what this program starts.
QString CommandRefusal(const QString& settingsPath, bool chinese);

class EventCommandRunner final : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxRunning = 4;
  // Failures are told through this, as the text of an event line.
  using FailureSink = std::function<void(const QString& text)>;

  explicit EventCommandRunner(FailureSink failed, QObject* parent = nullptr);
  ~EventCommandRunner() override;

  // An empty command line turns it off. Jobs already running go on.
  void Configure(const QString& commandLine, int timeoutSeconds, bool chinese);
  bool Enabled() const { return !program_.isEmpty(); }

  // Starts the command for this event now, or once one of the running ones has ended.
  void Run(const EventCommandJob& job);

  int Running() const { return running_; }
  int Waiting() const { return static_cast<int>(waiting_.size()); }

 private:
  struct Child;
  void StartNext();
  void Finished(Child* child, bool timedOut, bool failedToStart);

  FailureSink failed_;
  QString program_;
  QStringList arguments_;
  int timeoutMs_ = 30000;
  bool chinese_ = false;
  int running_ = 0;
  std::deque<EventCommandJob> waiting_;
  std::vector<Child*> children_;
};

}  // namespace tesmo
