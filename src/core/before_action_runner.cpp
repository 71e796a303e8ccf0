/*
 * Runs one command line at a time as a child process and reports how it ended through the callback
 * kept in ended_. Start splits the line and refuses at once when CommandRefusal objects to the
 * settings path. Otherwise it wires the standard-error, finished and errorOccurred handlers and
 * then starts the process. Finish clears process_ and ended_ before calling back, so Running() is
 * false inside the callback and the callback may call Start again. Kill drops the callback and
 * disconnects the handlers, so a killed command reports nothing.
 */
#include "core/before_action_runner.h"

#include <optional>

#include <QProcess>
#include <QStringList>

#include "events/event_command.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#include <csignal>
#endif

namespace tesmo {

namespace {

// A command that writes without end must not fill memory; its first line is all we keep.
constexpr qsizetype kErrorBytesKept = 4096;

}  // namespace

BeforeActionRunner::BeforeActionRunner(QString settingsPath, QObject* parent)
    : QObject(parent), settingsPath_(std::move(settingsPath)) {}

BeforeActionRunner::~BeforeActionRunner() { Kill(); }

void BeforeActionRunner::Start(const QString& commandLine, Ended ended) {
  // One at a time: a second start while one runs would leave the first one unwatched.
  Kill();
  BeforeCommandOutcome outcome;
  const std::optional<QStringList> words = SplitCommandLine(commandLine);
  // The first word, or the whole trimmed line when splitting failed, so a refusal or a quote error
  // still names a program.
  outcome.Program = words ? words->first() : commandLine.trimmed();
  // The refusal is checked before the quote error; both call ended before Start returns and make
  // no process. Detail holds the settings path, not the refusal text.
  if (!CommandRefusal(settingsPath_, false).isEmpty()) {
    outcome.How = BeforeCommandOutcome::End::Refused;
    outcome.Detail = settingsPath_;
    ended(outcome);
    return;
  }
  if (!words) {
    outcome.How = BeforeCommandOutcome::End::NotStarted;
    outcome.Detail = QStringLiteral("a quote is not closed");
    ended(outcome);
    return;
  }

  // Kill above has already emptied ended_, so only this run's callback is kept.
  ended_ = std::move(ended);
  errors_.clear();
  auto* process = new QProcess(this);
  process_ = process;
  process->setProgram(words->first());
  process->setArguments(words->mid(1));
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
  // Its own process group, so that at the time limit what it started ends as well.
  process->setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
  connect(process, &QProcess::readyReadStandardError, this, [this, process] {
    const QByteArray more = process->readAllStandardError();
    // Caps the kept bytes across chunks: with 4000 kept and 500 arriving, only 96 are appended.
    if (errors_.size() < kErrorBytesKept) errors_ += more.left(kErrorBytesKept - errors_.size());
  });
  connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus st) {
    // A replaced process is no longer process_, so a late signal from it is dropped.
    if (process != process_) return;
    errors_ += process->readAllStandardError().left(kErrorBytesKept);
    BeforeCommandOutcome done;
    done.Program = process->program();
    done.How = st == QProcess::CrashExit ? BeforeCommandOutcome::End::Signalled
                                         : BeforeCommandOutcome::End::Exited;
    done.ExitCode = code;
    // Only the first line of what was written to standard error, trimmed, becomes the detail.
    done.Detail = QString::fromLocal8Bit(errors_).section(QLatin1Char('\n'), 0, 0).trimmed();
    Finish(done);
  });
  connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
    // Only a failure to start ends the run here; a crash also emits finished, which reports it as
    // Signalled.
    if (process != process_ || e != QProcess::FailedToStart) return;
    BeforeCommandOutcome done;
    done.Program = process->program();
    done.How = BeforeCommandOutcome::End::NotStarted;
    done.Detail = process->errorString();
    Finish(done);
  });
  process->start();
}

QString BeforeActionRunner::Program() const {
  return process_ != nullptr ? process_->program() : QString();
}

// Runs inside the process's own signal, so the process is deleted later rather than here.
void BeforeActionRunner::Finish(const BeforeCommandOutcome& outcome) {
  QProcess* process = process_;
  process_ = nullptr;
  process->deleteLater();
  Ended ended = std::move(ended_);
  ended_ = nullptr;
  if (ended) ended(outcome);
}

void BeforeActionRunner::Kill() {
  QProcess* process = process_;
  if (process == nullptr) return;
  process_ = nullptr;
  ended_ = nullptr;
#ifdef Q_OS_UNIX
  const qint64 pid = process->processId();
  // A negative pid signals the whole group made by setpgid, so the command's own children end too.
  if (pid > 0) ::kill(static_cast<pid_t>(-pid), SIGKILL);
#endif
  // With the handlers gone, neither finished nor errorOccurred reports the killed command.
  process->disconnect(this);
  // Reaped when it has gone, without waiting for it here.
  connect(process, &QProcess::finished, process, &QObject::deleteLater);
  process->kill();
}

}  // namespace tesmo
