/*
 * Keeps one TCP connection to a UPS network server, polls it and turns its text answers into
 * signals for units, values, event lines, command results and raw event-log records. Requests wait
 * in queue_ and only the first is ever on the wire; OnReadyRead cuts whole lines, OnLine gathers
 * one answer (a single line, or BEGIN LIST through END LIST) and Finish hands it to the matching
 * handler before SendNext sends the next request. Each poll round sends LIST UPS, whose answer
 * queues one LIST VAR per unit and then LIST EVENTS. Any failure goes through Lose, which drops
 * the socket and the queue and arms the retry timer.
 */
#include "client/nut_client.h"

#include <QSettings>
#include <algorithm>
#include <utility>

#include "client/nut_words.h"

namespace tesmo {
namespace {

using namespace std::chrono_literals;

// A server that has taken a connection answers at once; one that has not after this long
// is as good as gone, and the window must say so rather than wait.
constexpr auto kConnectTimeout = 5s;
constexpr auto kMinAnswerTimeout = 10s;

QString Text(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

}  // namespace

// A missing or non-numeric setting gives 2 seconds; anything else is held to 1..60, so 0 becomes 1
// and 300 becomes 60.
int NutClientOptions::PollSecondsFrom(const QSettings& settings) {
  bool ok = false;
  const int seconds = settings.value(QStringLiteral("Source/PollSeconds")).toInt(&ok);
  return ok ? std::clamp(seconds, 1, 60) : 2;
}

// Doubles with each failure and stops at the fourth: 0 tries gives 500 ms, 1 gives 1 s, 2 gives 2
// s, and 3 or more give 4 s.
std::chrono::milliseconds NutClient::RetryDelay(int failedTries) {
  return 500ms * (1 << std::clamp(failedTries, 0, 3));
}

NutClient::NutClient(QObject* parent) : QObject(parent) {
  retry_.setSingleShot(true);
  answerWatch_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &NutClient::Connect);
  connect(&poll_, &QTimer::timeout, this, &NutClient::StartRound);
  // One timer serves both waits: while the socket is not yet connected its expiry means the
  // connect timed out, afterwards it means a request went unanswered.
  connect(&answerWatch_, &QTimer::timeout, this, [this] {
    if (socket_ && socket_->state() != QAbstractSocket::ConnectedState) {
      Lose(tr("No connection to %1:%2 within %3 s")
               .arg(options_.Host)
               .arg(options_.Port)
               .arg(std::chrono::seconds(kConnectTimeout).count()));
    } else {
      Lose(tr("The server at %1:%2 stopped answering").arg(options_.Host).arg(options_.Port));
    }
  });
}

NutClient::~NutClient() { Stop(); }

void NutClient::Start(const NutClientOptions& options) {
  // Stop first, so a restart never leaves a second socket or a queued request from the old options
  // behind.
  Stop();
  options_ = options;
  options_.PollSeconds = std::clamp(options_.PollSeconds, 1, 60);
  running_ = true;
  failedTries_ = 0;
  // Said even when it was already so: a new start is a new connection for the views.
  connection_ = {NutConnectionState::Connecting, {}};
  emit ConnectionChanged(connection_);
  Connect();
}

void NutClient::Stop() {
  running_ = false;
  retry_.stop();
  poll_.stop();
  answerWatch_.stop();
  if (socket_) {
    // Unhooking before abort keeps the abort's own error and disconnected signals from reaching
    // Lose; deleteLater is used because this can run inside one of the socket's own signals.
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
  }
  socket_ = nullptr;
  queue_.clear();
  inFlight_ = false;
  buffer_.clear();
}

// Also the retry timer's slot; it does nothing once Stop has cleared running_.
void NutClient::Connect() {
  if (!running_) return;
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
  }
  socket_ = new QTcpSocket(this);
  connect(socket_, &QTcpSocket::connected, this, &NutClient::OnConnected);
  connect(socket_, &QTcpSocket::readyRead, this, &NutClient::OnReadyRead);
  connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
    Lose(tr("Connection to %1:%2: %3")
             .arg(options_.Host)
             .arg(options_.Port)
             .arg(socket_ ? socket_->errorString() : QString()));
  });
  connect(socket_, &QTcpSocket::disconnected, this, [this] {
    Lose(tr("The server at %1:%2 closed the connection").arg(options_.Host).arg(options_.Port));
  });
  // Only the connect gets the short timeout; SendNext restarts the same timer with the answer
  // timeout.
  answerWatch_.start(kConnectTimeout);
  socket_->connectToHost(options_.Host, options_.Port);
}

void NutClient::OnConnected() {
  answerWatch_.stop();
  buffer_.clear();
  queue_.clear();
  inFlight_ = false;
  loggedIn_ = false;
  eventsSupport_ = NutEventsSupport::Unknown;
  // A new connection is a new session on the server: no login, and whether LIST EVENTS works is
  // asked again.
  askAllEvents_ = true;  // event numbers start again when the service does
  StartRound();
}

void NutClient::Lose(const QString& reason) {
  // Both errorOccurred and disconnected can fire for one failure; the null socket_ check makes the
  // second call do nothing, so failedTries_ grows once per lost connection.
  if (!running_ || !socket_) return;
  socket_->disconnect(this);
  socket_->abort();
  socket_->deleteLater();
  socket_ = nullptr;
  poll_.stop();
  answerWatch_.stop();
  buffer_.clear();
  inFlight_ = false;
  const QList<Request> pending = std::exchange(queue_, {});
  loggedIn_ = false;
  // Only commands and record reads have callers waiting on an answer; dropped poll requests are
  // simply asked again in the next round after reconnecting.
  for (const Request& r : pending) {
    if (r.Kind == Ask::InstCmd) FailCommand(r, NutCommandResult::Outcome::NotConnected, {});
    if (r.Kind == Ask::ListRecords) emit RecordsRead(r.Command.toULongLong(), 0, {}, reason);
  }
  SetState(NutConnectionState::Lost, reason);
  // The delay uses the count before it grows, so the first retry comes after 500 ms.
  retry_.start(RetryDelay(failedTries_++));
}

void NutClient::SetState(NutConnectionState state, const QString& reason) {
  // Emits only on a real change of state or reason, so the same failure repeated by each retry is
  // said once; Start emits without this check.
  if (connection_.State == state && connection_.Reason == reason) return;
  connection_ = {state, reason};
  emit ConnectionChanged(connection_);
}

void NutClient::StartRound() {
  // A slow server still answering the last round gets no second one on top.
  for (const Request& r : queue_)
    if (r.Kind == Ask::ListUps || r.Kind == Ask::ListVar || r.Kind == Ask::ListEvents) return;
  Enqueue({Ask::ListUps, "LIST UPS", {}, {}});
}

void NutClient::Enqueue(Request request) {
  queue_.append(std::move(request));
  SendNext();
}

// Keeps exactly one request on the wire, because the server's answers carry nothing that ties them
// to a request and are matched by order alone.
void NutClient::SendNext() {
  if (inFlight_ || queue_.isEmpty() || !socket_ ||
      socket_->state() != QAbstractSocket::ConnectedState)
    return;
  inFlight_ = true;
  inList_ = false;
  listItems_.clear();
  socket_->write(queue_.first().Line + '\n');
  // At least 10 s, or three poll periods when longer: a 2 s poll waits 10 s, a 5 s poll 15 s.
  answerWatch_.start(std::max<std::chrono::milliseconds>(
      kMinAnswerTimeout, std::chrono::seconds(3 * options_.PollSeconds)));
}

void NutClient::OnReadyRead() {
  QTcpSocket* const socket = socket_;
  if (!socket) return;
  buffer_ += socket->readAll();
  // OnLine can call Lose, which deletes the socket and empties buffer_; comparing with the socket
  // read at entry ends the loop rather than parsing what is left.
  while (socket_ == socket) {
    const qsizetype end = buffer_.indexOf('\n');
    // Without a newline the whole buffer counts against kMaxLineBytes, with one only the line up
    // to it, so an endless line is caught before it ends.
    if (end < 0 ? buffer_.size() > kMaxLineBytes : end > kMaxLineBytes) {
      Lose(tr("The server at %1:%2 sent a line longer than %3 bytes")
               .arg(options_.Host)
               .arg(options_.Port)
               .arg(kMaxLineBytes));
      return;
    }
    if (end < 0) return;
    QByteArray line = buffer_.left(end);
    buffer_.remove(0, end + 1);
    // Lines may end in CRLF or LF alone.
    if (line.endsWith('\r')) line.chop(1);
    OnLine(line);
  }
}

void NutClient::OnLine(const QByteArray& line) {
  const auto words = SplitNutWords(line);
  if (!words) {
    Lose(tr("The server at %1:%2 sent a line with an open quote: %3")
             .arg(options_.Host)
             .arg(options_.Port)
             .arg(Text(line.left(80))));
    return;
  }
  // Lines that arrive with no request in flight are dropped, since nothing is waiting for them.
  if (words->isEmpty() || !inFlight_) return;  // upsd speaks only when asked
  const Ask kind = queue_.first().Kind;
  const bool list = kind == Ask::ListUps || kind == Ask::ListVar || kind == Ask::ListEvents ||
                    kind == Ask::ListRecords;
  // A non-list request takes its whole answer from this one line, be it OK, ERR or anything else.
  if (!list) {
    Finish(*words, {});
  } else if (!inList_) {
    if (words->first() == "BEGIN" && words->value(1) == "LIST") {
      inList_ = true;
    } else if (words->first() == "ERR") {
      Finish(*words, {});
    } else {
      Lose(tr("The server at %1:%2 answered \"%3\" to \"%4\"")
               .arg(options_.Host)
               .arg(options_.Port)
               .arg(Text(line.left(80)), Text(queue_.first().Line)));
    }
  } else if (words->first() == "END" && words->value(1) == "LIST") {
    Finish({}, listItems_);
  } else {
    listItems_.append(*words);
  }
}

void NutClient::Finish(const QList<QByteArray>& head, const QList<QList<QByteArray>>& items) {
  // The answer always belongs to the first queued request, as SendNext sent only that one.
  const Request r = queue_.takeFirst();
  inFlight_ = false;
  answerWatch_.stop();
  const bool err = !head.isEmpty() && head.first() == "ERR";
  const QString code = err ? Text(head.value(1)) : QString();
  switch (r.Kind) {
    case Ask::ListUps:
      if (err) {
        Lose(tr("The server at %1:%2 refused LIST UPS: %3")
                 .arg(options_.Host)
                 .arg(options_.Port)
                 .arg(code));
        // Lose has emptied the queue, so returning before SendNext leaves nothing to send.
        return;
      }
      OnUnits(items);
      break;
    case Ask::ListVar:
      if (err) {
        OnStale(r.Ups, code);
      } else {
        OnVars(r.Ups, items);
      }
      break;
    case Ask::ListEvents:
      if (err) {
        // upsd answers a LIST it does not know with an error (INVALID-ARGUMENT, or
        // UNKNOWN-COMMAND from others): no event lines from this server on this connection.
        eventsSupport_ = NutEventsSupport::Unsupported;
        emit EventsSupportChanged(eventsSupport_);
      } else {
        if (eventsSupport_ != NutEventsSupport::Supported) {
          eventsSupport_ = NutEventsSupport::Supported;
          emit EventsSupportChanged(eventsSupport_);
        }
        OnEvents(items);
      }
      break;
    case Ask::ListRecords:
      if (err) {
        emit RecordsRead(r.Command.toULongLong(), 0, {}, code);
      } else {
        OnRecords(r.Command.toULongLong(), items);
      }
      break;
    case Ask::Username:
    case Ask::Password:
      if (err) {
        // The rest of this login and its command go no further.
        while (!queue_.isEmpty() && queue_.first().Kind != Ask::Username &&
               (queue_.first().Kind == Ask::Password || queue_.first().Kind == Ask::InstCmd)) {
          const Request rest = queue_.takeFirst();
          if (rest.Kind == Ask::InstCmd)
            FailCommand(rest, NutCommandResult::Outcome::Refused, code);
        }
        loggedIn_ = false;
      } else if (r.Kind == Ask::Password) {
        // Only an accepted PASSWORD counts as logged in; an accepted USERNAME alone changes
        // nothing.
        loggedIn_ = true;
      }
      break;
    case Ask::InstCmd:
      // Any answer other than OK, including one that is not an ERR, reports the command refused
      // with the server's words as its code.
      if (!head.isEmpty() && head.first() == "OK") {
        emit CommandDone({r.Ups, r.Command, NutCommandResult::Outcome::Ok, {}});
      } else {
        FailCommand(r, NutCommandResult::Outcome::Refused, err ? code : Text(head.join(' ')));
      }
      break;
  }
  SendNext();
}

void NutClient::OnUnits(const QList<QList<QByteArray>>& items) {
  QStringList units;
  QStringList descriptions;
  for (const auto& w : items) {
    // Items read as UPS <name> [<description>]; a missing description stays an empty string so
    // both lists keep the same length.
    if (w.size() < 2 || w[0] != "UPS") continue;
    units.append(Text(w[1]));
    descriptions.append(w.size() >= 3 ? Text(w[2]) : QString());
  }
  if (units != units_ || descriptions != descriptions_) {
    units_ = units;
    descriptions_ = descriptions;
    // Values of units that have left the list are forgotten, so a unit that comes back starts
    // without old readings.
    for (auto it = values_.begin(); it != values_.end();)
      it = units_.contains(it.key()) ? std::next(it) : values_.erase(it);
    emit UnitsChanged(units_);
  }
  // The connection counts as made only when the first LIST UPS is answered, which also resets the
  // backoff and starts polling.
  if (connection_.State != NutConnectionState::Connected) {
    failedTries_ = 0;
    SetState(NutConnectionState::Connected);
    poll_.start(std::chrono::seconds(options_.PollSeconds));
  }
  for (const QString& ups : units_)
    Enqueue({Ask::ListVar, "LIST VAR " + QuoteNutWord(ups.toUtf8()), ups, {}});
  // Once LIST EVENTS has been refused on this connection it is not asked again until the next
  // connection.
  if (eventsSupport_ != NutEventsSupport::Unsupported) {
    const QByteArray line =
        askAllEvents_ ? QByteArray("LIST EVENTS") : "LIST EVENTS " + QByteArray::number(lastEvent_);
    Enqueue({Ask::ListEvents, line, {}, {}});
  }
}

void NutClient::OnVars(const QString& ups, const QList<QList<QByteArray>>& items) {
  NutUnitValues v;
  v.Ups = ups;
  v.ReadAt = NutClock::now();
  for (const auto& w : items)
    if (w.size() >= 4 && w[0] == "VAR") v.Values.insert(Text(w[2]), Text(w[3]));
  values_.insert(ups, v);
  emit ValuesRead(v);
}

void NutClient::OnStale(const QString& ups, const QString& code) {
  // A refused LIST VAR keeps the last values read and marks them stale with their age; a unit
  // never read gets age 0.
  NutUnitValues v = values_.value(ups);
  v.Ups = ups;
  v.Stale = true;
  v.StaleCode = code;
  v.StaleAge =
      v.ReadAt ? std::chrono::duration_cast<std::chrono::milliseconds>(NutClock::now() - *v.ReadAt)
               : std::chrono::milliseconds{0};
  values_.insert(ups, v);
  emit ValuesRead(v);
}

void NutClient::OnEvents(const QList<QList<QByteArray>>& items) {
  QList<NutEventLine> lines;
  quint64 highest = 0;
  for (const auto& w : items) {
    // Items read as EVENT <number> <time> <ups> <key> <text>; a short line or one whose number
    // does not parse is skipped.
    if (w.size() < 6 || w[0] != "EVENT") continue;
    bool ok = false;
    NutEventLine e;
    e.Number = w[1].toULongLong(&ok);
    if (!ok) continue;
    e.Time = QDateTime::fromString(Text(w[2]), Qt::ISODate);
    e.Ups = Text(w[3]);
    e.Key = Text(w[4]);
    e.Text = Text(w[5]);
    highest = std::max(highest, e.Number);
    lines.append(e);
  }
  // A fresh connection asks for all the service keeps; numbers below the last one seen mean
  // the service started again and numbers from 1 again.
  if (askAllEvents_ && !lines.isEmpty() && highest < lastEvent_) lastEvent_ = 0;
  askAllEvents_ = false;
  QList<NutEventLine> fresh;
  for (const NutEventLine& e : lines)
    if (e.Number > lastEvent_) fresh.append(e);
  lastEvent_ = std::max(lastEvent_, highest);
  if (!fresh.isEmpty()) emit EventsRead(fresh);
}

void NutClient::InstantCommand(const QString& ups, const QString& command) {
  // Results found here are emitted through the event loop, so a caller never gets CommandDone
  // before InstantCommand returns.
  auto later = [this, ups, command](NutCommandResult::Outcome outcome) {
    QMetaObject::invokeMethod(
        this,
        [this, ups, command, outcome] {
          emit CommandDone({ups, command, outcome, {}});
        },
        Qt::QueuedConnection);
  };
  if (options_.User.isEmpty()) return later(NutCommandResult::Outcome::NeedsAccount);
  if (!running_ || connection_.State != NutConnectionState::Connected)
    return later(NutCommandResult::Outcome::NotConnected);
  // One login per connection: when logged in already or a login is waiting in the queue, only the
  // INSTCMD is added.
  bool loginQueued = loggedIn_;
  for (const Request& r : queue_)
    if (r.Kind == Ask::Username || r.Kind == Ask::Password) loginQueued = true;
  if (!loginQueued) {
    Enqueue({Ask::Username, "USERNAME " + QuoteNutWord(options_.User.toUtf8()), ups, command});
    Enqueue({Ask::Password, "PASSWORD " + QuoteNutWord(options_.Password.toUtf8()), ups, command});
  }
  Enqueue({Ask::InstCmd,
           "INSTCMD " + QuoteNutWord(ups.toUtf8()) + ' ' + QuoteNutWord(command.toUtf8()), ups,
           command});
}

void NutClient::FailCommand(const Request& r, NutCommandResult::Outcome outcome,
                            const QString& code) {
  emit CommandDone({r.Ups, r.Command, outcome, code});
}

// One record of tesmod's event log.
constexpr qsizetype kRecordBytes = 208;

// The first record's number travels in the request's Command field, so Lose and Finish can still
// name it in RecordsRead.
void NutClient::ReadRecords(quint64 first) {
  if (connection_.State != NutConnectionState::Connected || !socket_) {
    emit RecordsRead(first, 0, {},
                     connection_.Reason.isEmpty() ? tr("Not connected") : connection_.Reason);
    return;
  }
  Enqueue(
      {Ask::ListRecords, "LIST RECORDS " + QByteArray::number(first), {}, QString::number(first)});
}

void NutClient::OnRecords(quint64 first, const QList<QList<QByteArray>>& items) {
  quint64 total = 0;
  QByteArray records;
  quint64 next = first;
  for (const auto& w : items) {
    if (w.value(0) == "TOTAL") {
      total = w.value(1).toULongLong();
    } else if (w.value(0) == "RECORD" && w.size() >= 3) {
      const QByteArray bytes = QByteArray::fromHex(w[2]);
      // Records arrive in order and whole; anything else ends the answer here.
      if (w[1].toULongLong() != next || bytes.size() != kRecordBytes) break;
      records += bytes;
      ++next;
    }
  }
  emit RecordsRead(first, total, records, QString());
}

}  // namespace tesmo
