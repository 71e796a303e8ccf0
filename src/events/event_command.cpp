/*
 * Maps event-list entries to stable keys and splits the configured command line into a program and
 * its arguments. It refuses to run commands when the settings file is writable by group or others,
 * and otherwise runs the command for each event. Run queues a job, StartNext starts queued jobs
 * while fewer than kMaxRunning are running, and Finished reports any failure and starts the next
 * job. Finished is reached from the process's finished or start-failure signal. Each running
 * command has a Child holding its process, a single-shot kill timer and up to 4096 bytes of error
 * output.
 */
#include "events/event_command.h"

#include <algorithm>
#include <array>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <unistd.h>
#include <csignal>
#endif

namespace tesmo {

namespace {

// A command that writes without end must not fill memory; its first line is all we keep.
constexpr qint64 kErrorBytesKept = 4096;
// Events that come faster than the commands end wait here; past this the newest are dropped.
constexpr std::size_t kMaxWaiting = 256;

// Chinese texts come as UTF-16 literals, English ones as Latin-1.
QString Pick(bool chinese, const char16_t* zh, const char* en) {
  return chinese ? QString::fromUtf16(zh) : QString::fromLatin1(en);
}

// Run states 1..10, in their order; anything else is "mode".
constexpr std::array<const char*, 11> kRunStateKeys = {
    "mode", "output-off",         "bypass", "online", "onbatt", "selftest", "starting", "eco",
    "epo",  "maintenance-bypass", "fault",
};

// Battery-low alarm: word 2, bit 10.
constexpr int kBatteryLowWord = 2;
constexpr int kBatteryLowBit = 10;

}  // namespace

QString EventKey(const EventLineEntry& entry) {
  switch (entry.Kind) {
    case kEntryRunState:
      // The code is the run state and serves as the index; codes past 10 fall back to index 0,
      // "mode".
      return QLatin1String(kRunStateKeys[entry.Code < kRunStateKeys.size() ? entry.Code : 0]);
    case kEntryCommunication:
      return entry.Code != 0 ? QStringLiteral("commok") : QStringLiteral("commbad");
    case kEntryRecordFailure:
      return QStringLiteral("record-failed");
    default:
      break;
  }
  // Kinds 1 to 4 are the alarm words. Any cleared bit gives "alarm-cleared", and a raised word 2
  // bit 10 gives "lowbatt".
  if (entry.Kind >= 1 && entry.Kind <= 4) {
    if (entry.Cleared != 0) return QStringLiteral("alarm-cleared");
    if (entry.Kind == kBatteryLowWord && entry.Code == kBatteryLowBit)
      return QStringLiteral("lowbatt");
    return QStringLiteral("alarm");
  }
  return QStringLiteral("other");
}

std::optional<QStringList> SplitCommandLine(const QString& line) {
  QStringList words;
  QString word;
  bool inWord = false;
  QChar quote;  // the open quote, or null
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line.at(i);
    // Inside single quotes every character, backslash included, is taken as it is until the
    // closing quote.
    if (quote == u'\'') {
      if (c == u'\'') {
        quote = QChar();
      } else {
        word += c;
      }
      continue;
    }
    if (quote == u'"') {
      if (c == u'"') {
        quote = QChar();
      } else if (c == u'\\' && i + 1 < line.size() &&
                 QStringView(u"\"\\$`").contains(line.at(i + 1))) {
        word += line.at(++i);
      } else {
        word += c;
      }
      continue;
    }
    if (c.isSpace()) {
      if (inWord) words << word;
      word.clear();
      inWord = false;
      continue;
    }
    // A quote opens or continues a word, so '' gives an empty argument.
    inWord = true;
    if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u'\\') {
      if (i + 1 < line.size()) word += line.at(++i);
    } else {
      word += c;
    }
  }
  // Example: notify "a b" 'c\d' gives notify, a b and c\d. An unclosed quote or a line of only
  // spaces gives nullopt.
  if (!quote.isNull()) return std::nullopt;
  if (inWord) words << word;
  if (words.isEmpty()) return std::nullopt;
  return words;
}

QString CommandRefusal(const QString& settingsPath, bool chinese) {
  const QFileInfo info(settingsPath);
  // A settings file that does not exist does not stop the command.
  if (!info.exists()) return {};
  const QFile::Permissions p = info.permissions();
  if (p.testFlag(QFile::WriteGroup) || p.testFlag(QFile::WriteOther)) {
    return (chinese ? QString::fromUtf16(u"事件命令未运行: 设置文件 %1 可被其所有者以外的人修改")
                    : QStringLiteral("Event commands are not run: the settings file %1 can be "
                                     "written by others than its owner"))
        .arg(settingsPath);
  }
  return {};
}

// Done makes Finished do its bookkeeping only once per child, even if more than one signal reaches
// it.
struct EventCommandRunner::Child {
  QProcess* Process = nullptr;
  QTimer* Timer = nullptr;
  QByteArray Errors;
  bool TimedOut = false;
  bool Done = false;
};

EventCommandRunner::EventCommandRunner(FailureSink failed, QObject* parent)
    : QObject(parent), failed_(std::move(failed)) {}

EventCommandRunner::~EventCommandRunner() {
  // The processes go with their QObject parent; their bookkeeping goes here.
  for (Child* child : children_) delete child;
}

void EventCommandRunner::Configure(const QString& commandLine, int timeoutSeconds, bool chinese) {
  chinese_ = chinese;
  // A timeout of zero or less means 30 seconds.
  timeoutMs_ = timeoutSeconds > 0 ? timeoutSeconds * 1000 : 30000;
  // Cleared first, so an empty or unreadable command line leaves the runner disabled.
  program_.clear();
  arguments_.clear();
  if (commandLine.trimmed().isEmpty()) return;
  const std::optional<QStringList> words = SplitCommandLine(commandLine);
  if (!words) {
    failed_((chinese ? QString::fromUtf16(u"事件命令无法解析: %1")
                     : QStringLiteral("The event command cannot be read: %1"))
                .arg(commandLine));
    return;
  }
  program_ = words->first();
  arguments_ = words->mid(1);
}

void EventCommandRunner::Run(const EventCommandJob& job) {
  // While disabled, jobs are dropped without a message.
  if (!Enabled()) return;
  if (waiting_.size() >= kMaxWaiting) {
    failed_(Pick(chinese_, u"事件命令积压过多, 此事件未运行命令",
                 "Too many event commands waiting; none was run for this event"));
    return;
  }
  waiting_.push_back(job);
  StartNext();
}

void EventCommandRunner::StartNext() {
  // Enabled is checked on each pass, so after a Configure with an empty line no queued job is
  // started.
  while (running_ < kMaxRunning && !waiting_.empty() && Enabled()) {
    const EventCommandJob job = std::move(waiting_.front());
    waiting_.pop_front();

    auto* child = new Child;
    children_.push_back(child);
    child->Process = new QProcess(this);
    child->Timer = new QTimer(this);
    QProcess* process = child->Process;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESMO_EVENT"), job.Event);
    env.insert(QStringLiteral("TESMO_UPS"), QString::number(job.Address));
    env.insert(QStringLiteral("TESMO_UPS_NAME"), job.UpsName);
    env.insert(QStringLiteral("TESMO_TEXT"), job.Text);
    env.insert(QStringLiteral("TESMO_TIME"), job.Time.toString(Qt::ISODate));
    env.insert(QStringLiteral("TESMO_STATUS"), job.Status);
    process->setProcessEnvironment(env);
    process->setProgram(program_);
    process->setArguments(arguments_);
    // Standard input and output go to the null device; only standard error is read, for the
    // failure text.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    // Its own process group, so that a time-out ends what it started as well.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
#endif

    connect(process, &QProcess::readyReadStandardError, this, [child] {
      const QByteArray more = child->Process->readAllStandardError();
      // Only the first kErrorBytesKept bytes are kept; the rest is still read and discarded.
      if (child->Errors.size() < kErrorBytesKept) {
        child->Errors += more.left(kErrorBytesKept - child->Errors.size());
      }
    });
    connect(process, &QProcess::finished, this,
            [this, child](int, QProcess::ExitStatus) { Finished(child, child->TimedOut, false); });
    connect(process, &QProcess::errorOccurred, this, [this, child](QProcess::ProcessError e) {
      if (e == QProcess::FailedToStart) Finished(child, false, true);
    });
    child->Timer->setSingleShot(true);
    connect(child->Timer, &QTimer::timeout, this, [child] {
      child->TimedOut = true;
#ifdef Q_OS_UNIX
      const qint64 pid = child->Process->processId();
      // A negative pid signals the whole process group made by setpgid; QProcess then kills the
      // child itself.
      if (pid > 0) ::kill(static_cast<pid_t>(-pid), SIGKILL);
#endif
      child->Process->kill();
    });

    ++running_;
    child->Timer->start(timeoutMs_);
    process->start();
  }
}

void EventCommandRunner::Finished(Child* child, bool timedOut, bool failedToStart) {
  if (child->Done) return;
  child->Done = true;
  child->Timer->stop();
  QProcess* process = child->Process;
  const QString name = process->program();
  QString failure;
  // Start failure, timeout and exit are checked in that order, so a command killed for its time is
  // reported as timed out, not as ended by a signal.
  if (failedToStart) {
    failure = (chinese_ ? QString::fromUtf16(u"事件命令 %1 无法启动: %2")
                        : QStringLiteral("The event command %1 could not be started: %2"))
                  .arg(name, process->errorString());
  } else if (timedOut) {
    failure =
        (chinese_ ? QString::fromUtf16(u"事件命令 %1 运行超过 %2 秒, 已终止")
                  : QStringLiteral("The event command %1 ran longer than %2 s and was killed"))
            .arg(name)
            .arg(timeoutMs_ / 1000);
  } else {
    child->Errors += process->readAllStandardError().left(kErrorBytesKept);
    const QString firstLine =
        QString::fromLocal8Bit(child->Errors).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (process->exitStatus() == QProcess::CrashExit) {
      failure = (chinese_ ? QString::fromUtf16(u"事件命令 %1 被信号终止")
                          : QStringLiteral("The event command %1 was ended by a signal"))
                    .arg(name);
    } else if (process->exitCode() != 0) {
      failure = (chinese_ ? QString::fromUtf16(u"事件命令 %1 以状态 %2 结束")
                          : QStringLiteral("The event command %1 exited with status %2"))
                    .arg(name)
                    .arg(process->exitCode());
    }
    // The first line of error output is added only to a failure; a command that exits 0 reports
    // nothing, whatever it wrote.
    if (!failure.isEmpty() && !firstLine.isEmpty()) failure += QStringLiteral(": ") + firstLine;
  }
  --running_;
  // deleteLater is used because this runs inside a signal of the process itself.
  process->deleteLater();
  child->Timer->deleteLater();
  children_.erase(std::find(children_.begin(), children_.end(), child));
  delete child;
  // The failure is reported first, then the freed slot is filled at once from the queue.
  if (!failure.isEmpty()) failed_(failure);
  StartNext();
}

}  // namespace tesmo
