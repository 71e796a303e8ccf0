#pragma once
// The user's command run when a countdown has ended, before the shutdown action
// ([AboutDormancy] BeforeCommand): a script that shuts the virtual machines down, say. The
// action waits until it exits, or at most BeforeSeconds; the supervisor keeps that time on
// its clock and kills the command when it runs out.

#include <functional>

#include <QString>

namespace tesmo {

enum class PowerAction;

struct BeforeCommandOutcome {
  enum class End {
    Exited,      // ExitCode holds its status
    Signalled,   // it was ended by a signal it did not send itself
    TimedOut,    // still running at BeforeSeconds: killed
    NotStarted,  // Detail says why (no such program, an open quote)
    Refused,     // the settings file can be written by others; Detail: its path
  };
  End How = End::Exited;
  int ExitCode = 0;
  // The first line of its error output; for NotStarted, why it could not be started.
  QString Detail;
  QString Program;
  int LimitSeconds = 0;  // BeforeSeconds when it was started
};

// The event line for that outcome, for the command before `action`.
QString BeforeCommandText(const BeforeCommandOutcome& outcome, PowerAction action, bool chinese);

class BeforeActionCommand {
 public:
  using Ended = std::function<void(const BeforeCommandOutcome&)>;
  virtual ~BeforeActionCommand() = default;
  // Starts the command line (a program and its arguments, split like a shell's words and
  // run without one). ended runs once, when it exits or cannot be started (then possibly
  // before Start returns), unless Kill came first. Never blocks.
  virtual void Start(const QString& commandLine, Ended ended) = 0;
  virtual bool Running() const = 0;
  // The program of the command running, as started.
  virtual QString Program() const = 0;
  // Kills it and whatever it started; its ended is not called.
  virtual void Kill() = 0;
};

}  // namespace tesmo
