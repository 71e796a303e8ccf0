/*
 * Runs the TCP side of the network UPS server. Listeners hand each accepted descriptor to Accept,
 * which gets a client number from NetProtocol and stores a Connection under that number. A read
 * notifier drives ReadInput, which splits the input into lines, passes each one to
 * NetProtocol::HandleLine and queues the reply through Answer and Flush; a write notifier resumes
 * Flush when the socket takes more. A connection marked Closing is closed by CloseWhenDone once
 * its output is gone, and every removal goes through Forget. Housekeep applies the time limits and
 * the protocol's deadlines, driven by a one-second timer and by a single-shot timer armed for the
 * next deadline.
 */
#include "net/net_ups_server.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcNet)

namespace tesmo {
namespace {

// Period of the housekeeping timer that Start runs, so the connection time limits are checked to
// within about a second.
constexpr int kTickMs = 1000;

// Appended to Start's messages for an address that cannot be bound: %1 is the address as
// AddressText writes it, %2 the listener's error text.
inline constexpr BiText kCannotListenMessage = {"网络UPS服务无法监听 %1: %2",
                                                "The network UPS server cannot listen on %1: %2"};

// Hands the accepted socket over as it is: QTcpSocket closes on the client's end of input
// at once, losing the replies still to be sent.
class RawListener final : public QTcpServer {
 public:
  RawListener(QObject* parent, std::function<void(qintptr)> accepted)
      : QTcpServer(parent), accepted_(std::move(accepted)) {}

 protected:
  // QTcpServer calls this for each accepted connection. No QTcpSocket is made, so the callback
  // owns the descriptor and must close it.
  void incomingConnection(qintptr fd) override { accepted_(fd); }

 private:
  std::function<void(qintptr)> accepted_;
};

// An IPv4 peer on a dual-stack listener reads as ::ffff:a.b.c.d; show it as a.b.c.d.
QString PeerText(const QHostAddress& address) {
  bool isV4 = false;
  // toIPv4Address also converts a v4-mapped IPv6 address and then sets isV4; a real IPv6 address
  // leaves isV4 false and is printed as it is.
  const quint32 v4 = address.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4).toString() : address.toString();
}

// Text of the socket's remote address, or ? when getpeername fails. sockaddr_storage is large
// enough for either address family.
QString PeerOf(int fd) {
  sockaddr_storage peer{};
  socklen_t size = sizeof(peer);
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return QStringLiteral("?");
  return PeerText(QHostAddress(reinterpret_cast<const sockaddr*>(&peer)));
}

QString AddressText(const ListenAddress& a) {
  const QString host = a.Host.protocol() == QAbstractSocket::IPv6Protocol
                           ? QLatin1Char('[') + a.Host.toString() + QLatin1Char(']')
                           : a.Host.toString();
  return host + QLatin1Char(':') + QString::number(a.Port);
}

// The default tick source counts milliseconds since the server was made. A shared_ptr holds the
// timer, so each copy of the returned function keeps it alive.
std::function<std::int64_t()> MonotonicTick() {
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  return [timer] { return timer->elapsed(); };
}

}  // namespace

NetUpsServer::NetUpsServer(NetUpsBackend& backend, QObject* parent)
    : QObject(parent), backend_(backend), protocol_(backend, this), tick_(MonotonicTick()) {
  // Both timers feed Housekeep. tickTimer_ repeats every second while something listens, and
  // deadline_ fires once at the protocol's next deadline. Neither timer starts here.
  tickTimer_ = new QTimer(this);
  tickTimer_->setInterval(kTickMs);
  connect(tickTimer_, &QTimer::timeout, this, &NetUpsServer::Housekeep);
  deadline_ = new QTimer(this);
  deadline_->setSingleShot(true);
  connect(deadline_, &QTimer::timeout, this, &NetUpsServer::Housekeep);
}

NetUpsServer::~NetUpsServer() { Stop(); }

// Every connection's last-line time is reset to the new source's current value. The old times were
// measured on another clock and would give arbitrary quiet periods in CheckTimeLimits.
void NetUpsServer::SetTickSource(std::function<std::int64_t()> tick) {
  const std::int64_t now = tick();
  for (auto& [id, c] : connections_) c->LastLineMs = now;
  tick_ = std::move(tick);
}

bool NetUpsServer::Start(const NetworkSettings& settings, const QString& usersFile,
                         QList<QString>* messages, bool chinese) {
  // Start always begins from a stopped server, so calling it again drops the existing clients and
  // replaces the listeners.
  Stop();
  protocol_.Configure(settings);
  // An out-of-range MaxClients is clamped, not refused. MakeRoom derives each address's share and
  // the waiting room from this value.
  maxClients_ = std::clamp(settings.MaxClients, kNetMinMaxClients, kNetMaxMaxClients);
  usersFile_ = usersFile;
  // Users load before the listen addresses are checked, so a bad Listen still leaves the users and
  // their messages in place, ahead of the listen error.
  ReloadUsers(messages, chinese);
  QString bad;
  const auto addresses = ParseListen(settings.Listen, &bad);
  // An unparsable Listen binds nothing and returns false; the offending text goes to messages.
  if (!addresses) {
    if (messages) messages->append(kNetBadListenMessage.Pick(chinese).arg(bad));
    return false;
  }
  bool allBound = true;
  for (const ListenAddress& a : *addresses) {
    auto* listener = new RawListener(this, [this](qintptr fd) { Accept(fd); });
    // A failed bind is reported and skipped. The remaining addresses still listen, and allBound
    // turns the result false.
    if (!listener->listen(a.Host, a.Port)) {
      allBound = false;
      if (messages)
        messages->append(
            kCannotListenMessage.Pick(chinese).arg(AddressText(a), listener->errorString()));
      qCWarning(lcNet) << "cannot listen on" << AddressText(a) << listener->errorString();
      delete listener;
      continue;
    }
    listeners_.push_back(listener);
    // serverPort gives the real port when port 0 asked the system to choose one.
    qCInfo(lcNet) << "listening on"
                  << AddressText({listener->serverAddress(), listener->serverPort()});
  }
  // The one-second timer runs only when at least one listener is bound.
  if (!listeners_.empty()) tickTimer_->start();
  return allBound;
}

void NetUpsServer::Stop() {
  for (QTcpServer* l : listeners_) {
    l->close();
    delete l;
  }
  listeners_.clear();
  // The ids are copied first because Forget erases entries from connections_, which a loop over
  // the map itself would still be walking.
  std::vector<int> ids;
  for (const auto& [id, c] : connections_) ids.push_back(id);
  for (const int id : ids) Forget(id);
  tickTimer_->stop();
  // Runs even with no connections, so the protocol's own housekeeping, due callbacks and the
  // deadline timer are brought up to date after the stop.
  Housekeep();
}

void NetUpsServer::ReloadUsers(QList<QString>* messages, bool chinese) {
  // A missing file is only logged, because reading stays allowed. Any other problem's messages are
  // logged and passed on. The protocol always gets the result's users, so a refused file leaves it
  // with no accounts.
  UsersFileResult users = LoadUsersFile(usersFile_, chinese);
  if (users.Problem == UsersFileProblem::Missing)
    qCInfo(lcNet) << "no users file at" << usersFile_ << "- only reading is allowed";
  for (const QString& m : users.Messages) qCWarning(lcNet).noquote() << m;
  if (messages) messages->append(users.Messages);
  protocol_.SetUsers(std::move(users.Users));
}

QList<ListenAddress> NetUpsServer::Listening() const {
  QList<ListenAddress> out;
  for (const QTcpServer* l : listeners_) out.append({l->serverAddress(), l->serverPort()});
  return out;
}

void NetUpsServer::BeginShutdownSync(int address, std::function<void()> done) {
  // The signal goes out only when other machines are logged in to the address, but the wait starts
  // in the protocol in every case. Housekeep then runs at once, so any callback already due is
  // posted and deadline_ is armed for the wait.
  const int clients = protocol_.LoginCount(address);
  if (clients > 0) emit shutdownWaitStarted(address, clients, protocol_.Settings().HostSync);
  protocol_.BeginShutdownSync(address, std::move(done));
  Housekeep();
}

void NetUpsServer::CancelShutdownWaits() {
  protocol_.CancelShutdownSync();
  // The cancelled waits may have held the next deadline, so the timer is rearmed from what the
  // protocol reports now.
  ArmDeadlineTimer();
}

void NetUpsServer::Housekeep() {
  // The time limits run first, so clients dropped here are closed in the protocol before its own
  // housekeeping. Callbacks made due are then posted, and the deadline timer is armed last from
  // the state left by every earlier step.
  CheckTimeLimits();
  protocol_.FlushRefusalLog();
  protocol_.Housekeep();
  RunDueCallbacks();
  ArmDeadlineTimer();
}

void NetUpsServer::RunDueCallbacks() {
  // Posted without a context object: the waiter is told even if this server is gone by
  // then, so the computer still hibernates.
  for (auto& done : protocol_.TakeDueCallbacks())
    if (done) QTimer::singleShot(0, std::move(done));
}

void NetUpsServer::ArmDeadlineTimer() {
  // NextDeadline is read as milliseconds from now, and an empty result stops the timer.
  const auto next = protocol_.NextDeadline();
  if (!next) {
    deadline_->stop();
    return;
  }
  const qint64 ms = *next;
  // The delay is capped at a day so the cast to int cannot overflow. For example, a deadline three
  // days ahead fires after 86,400,000 ms, and Housekeep then rearms the timer for what remains.
  deadline_->start(static_cast<int>(std::min<qint64>(ms, 24 * 3600 * 1000)));
}

// The NetObserver callbacks from the protocol are passed on unchanged as the Qt signals of the
// same name.
void NetUpsServer::FsdLatched(int address, const QString& who) { emit fsdLatched(address, who); }

void NetUpsServer::CommandAccepted(int address, const QString& command, const QString& who) {
  emit commandAccepted(address, command, who);
}

// Returns null once the connection has been forgotten. Callers look it up again after any step
// that may have called Forget.
NetUpsServer::Connection* NetUpsServer::Find(int id) {
  const auto it = connections_.find(id);
  return it == connections_.end() ? nullptr : it->second.get();
}

void NetUpsServer::Accept(qintptr socket) {
  const int fd = static_cast<int>(socket);
  const QString peer = PeerOf(fd);
  // A refused client is closed without a word. MakeRoom may already have closed another waiting
  // client to try to make space.
  if (!MakeRoom(peer)) {
    qCWarning(lcNet) << "too many clients; refused" << peer;
    ::close(fd);
    return;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (limits_.SendBufferSize > 0)
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &limits_.SendBufferSize,
                 sizeof(limits_.SendBufferSize));
  auto owned = std::make_unique<Connection>();
  Connection& c = *owned;
  c.Fd = fd;
  c.Peer = peer;
  // The protocol's client number is also the key in connections_ and the id the notifier lambdas
  // capture, so a late signal for a closed client finds nothing and does nothing.
  c.Client = protocol_.OpenClient(peer);
  c.LastLineMs = Tick();
  const int id = c.Client;
  c.Readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(c.Readable, &QSocketNotifier::activated, this, [this, id] { ReadInput(id); });
  c.Writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
  // Writing is watched only while Output holds bytes; UpdateNotifiers turns the write notifier on
  // and off.
  c.Writable->setEnabled(false);
  connect(c.Writable, &QSocketNotifier::activated, this, [this, id] { Flush(id); });
  connections_.emplace(id, std::move(owned));
  // Data may have come with the connection.
  ReadInput(id);
}

bool NetUpsServer::MakeRoom(const QString& peer) {
  // Example: maxClients_ 16 gives each address 4 places and not-logged-in connections 12, keeping
  // the last 4 for clients that log in. With maxClients_ 1, both values are 1.
  const int perAddress = std::max(1, (maxClients_ + 3) / 4);
  const int waitingRoom = maxClients_ - maxClients_ / 4;  // the rest is kept for logins
  int fromPeer = 0;
  int waiting = 0;
  std::map<QString, int> waitingByPeer;
  for (const auto& [id, c] : connections_) {
    if (c->Peer == peer) ++fromPeer;
    if (!protocol_.LoggedIn(c->Client)) {
      ++waiting;
      ++waitingByPeer[c->Peer];
    }
  }
  // The quietest waiting connection, of peer only or of the address holding the most.
  auto quietest = [&](bool ofPeer) -> int {
    // most is the largest count of waiting connections from one address. With ofPeer false, only
    // the connections of addresses holding that many qualify. Among the candidates, the earliest
    // LastLineMs wins, and 0 means none was found.
    int most = 0;
    for (const auto& [p, n] : waitingByPeer) most = std::max(most, n);
    int victim = 0;
    std::int64_t quietSince = 0;
    for (const auto& [id, c] : connections_) {
      if (protocol_.LoggedIn(c->Client)) continue;
      if (ofPeer ? c->Peer != peer : waitingByPeer[c->Peer] != most) continue;
      if (!victim || c->LastLineMs < quietSince) {
        victim = id;
        quietSince = c->LastLineMs;
      }
    }
    return victim;
  };
  int victim = 0;
  // A peer at its share may only replace one of its own waiting connections. If all of its
  // connections are logged in, it is refused.
  if (fromPeer >= perAddress) {
    victim = quietest(true);
    if (!victim) return false;
  } else if (static_cast<int>(connections_.size()) >= maxClients_ || waiting >= waitingRoom) {
    victim = quietest(false);
  }
  if (victim) {
    qCInfo(lcNet) << "closing the quietest connection of" << Find(victim)->Peer
                  << "to make room for" << peer;
    Forget(victim);
  }
  // Room is checked again after any eviction, so a full server whose connections are all logged in
  // refuses the newcomer.
  return static_cast<int>(connections_.size()) < maxClients_;
}

void NetUpsServer::ReadInput(int id) {
  Connection* c = Find(id);
  // The loop stops while a reply is held, leaving further bytes unread in the socket, or once the
  // connection is closing. Each pass first takes a whole line from the buffer and reads the socket
  // only when no line is complete.
  while (c && !c->HoldTimer && !c->Closing) {
    QByteArray line;
    const NetLineReader::Result r = c->Reader.Next(&line);
    if (r == NetLineReader::Result::TooLong) {
      Drop(id, "sent a line over 512 bytes");
      return;
    }
    if (r == NetLineReader::Result::Line) {
      c->LastLineMs = Tick();
      c->AnyLine = true;
      Answer(id, protocol_.HandleLine(c->Client, line));
      // Answer may forget the connection, for example after a failed send, so c is looked up again
      // before the loop goes on.
      c = Find(id);
      continue;
    }
    // After the end of input no more whole lines can come, so the loop ends instead of reading
    // again.
    if (c->InputEnded) break;
    QByteArray chunk(limits_.ReadChunk, Qt::Uninitialized);
    const ssize_t n =
        ::recv(c->Fd, chunk.data(), static_cast<std::size_t>(chunk.size()), MSG_DONTWAIT);
    if (n > 0) {
      c->Reader.Append(QByteArrayView(chunk.constData(), n));
    } else if (n == 0) {
      c->InputEnded = true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      break;
    } else {
      Drop(id, "could not be read");
      return;
    }
  }
  if (!c) return;
  // Everything it sent before it ended its side is answered; a begun line is not a request.
  if (c->InputEnded && !c->HoldTimer) c->Closing = true;
  // Notifiers are set after the loop, so reading pauses while a reply is held or the connection is
  // closing, and writing is watched while output waits.
  UpdateNotifiers(*c);
  // Closes the connection now if Closing is set and all of its output has already gone.
  CloseWhenDone(id);
}

void NetUpsServer::Answer(int id, const NetReply& reply) {
  Connection* c = Find(id);
  if (!c) return;
  // A reply with HoldMs is kept whole, text and Close flag, and sent later by the timer. While
  // HoldTimer is set, ReadInput stops and UpdateNotifiers disables reading.
  if (reply.HoldMs > 0) {
    // Nothing more is read from this client until the held reply is out.
    c->HeldReply = reply;
    c->HoldTimer = new QTimer(this);
    c->HoldTimer->setSingleShot(true);
    connect(c->HoldTimer, &QTimer::timeout, this, [this, id] {
      // The connection may have been dropped during the hold (Forget also stops this timer).
      // HoldTimer is cleared before answering, so the released reply goes straight out and
      // ReadInput resumes the lines that waited.
      Connection* held = Find(id);
      if (!held) return;
      held->HoldTimer->deleteLater();
      held->HoldTimer = nullptr;
      NetReply out = held->HeldReply;
      out.HoldMs = 0;
      Answer(id, out);
      ReadInput(id);
    });
    c->HoldTimer->start(static_cast<int>(reply.HoldMs));
    UpdateNotifiers(*c);
    return;
  }
  // Text is appended, so replies keep their order. Close only marks the connection, which is
  // closed once Flush has sent everything.
  c->Output += reply.Text;
  if (reply.Close) c->Closing = true;
  Flush(id);
}

void NetUpsServer::Flush(int id) {
  Connection* c = Find(id);
  if (!c) return;
  // Sends as much as the socket takes; n is the part accepted, and the rest waits in Output for
  // the write notifier. MSG_NOSIGNAL keeps a peer that has gone from raising SIGPIPE.
  while (!c->Output.isEmpty()) {
    const ssize_t n =
        ::send(c->Fd, c->Output.constData(), static_cast<std::size_t>(c->Output.size()),
               MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      c->Output.remove(0, n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      // Gone before its replies: nothing to warn about.
      qCInfo(lcNet) << "client" << c->Peer << "left before its replies";
      Forget(id);
      return;
    }
  }
  // Checked after sending, so only what the socket would not take counts. With the default limit,
  // more than 65,536 unsent bytes drops the client.
  if (c->Output.size() > limits_.MaxPendingOutput) {
    Drop(id, "does not read its replies");
    return;
  }
  UpdateNotifiers(*c);
  CloseWhenDone(id);
}

void NetUpsServer::CloseWhenDone(int id) {
  Connection* c = Find(id);
  // Only a closing connection with no output left and no held reply is closed here. Otherwise the
  // later Flush, or the hold timer through Answer and Flush, calls this again.
  if (!c || !c->Closing || !c->Output.isEmpty() || c->HoldTimer) return;
  // Takes what is still unread, so the close does not reset the connection and with it the
  // last replies on their way.
  char discard[512];
  // Stops at the first recv that returns 0 or fails, including EAGAIN when nothing is left.
  while (::recv(c->Fd, discard, sizeof(discard), MSG_DONTWAIT) > 0) {
  }
  Forget(id);
}

void NetUpsServer::UpdateNotifiers(Connection& c) {
  // Reading is watched only while the client may still send usable lines. Writing is watched only
  // while bytes wait, because an idle socket is nearly always writable and would keep firing.
  c.Readable->setEnabled(!c.HoldTimer && !c.Closing && !c.InputEnded);
  c.Writable->setEnabled(!c.Output.isEmpty());
}

void NetUpsServer::Drop(int id, const char* why) {
  // Drop logs a warning for a client that broke a rule; quiet ends call Forget directly.
  if (Connection* c = Find(id)) qCWarning(lcNet) << "dropped client" << c->Peer << why;
  Forget(id);
}

void NetUpsServer::Forget(int id) {
  const auto it = connections_.find(id);
  if (it == connections_.end()) return;
  // The entry leaves the map before anything else, so Find returns null to any code reached from
  // the steps below.
  std::unique_ptr<Connection> c = std::move(it->second);
  connections_.erase(it);
  // Deleted later: a notifier or timer may be the one calling.
  c->Readable->setEnabled(false);
  c->Writable->setEnabled(false);
  c->Readable->deleteLater();
  c->Writable->deleteLater();
  if (c->HoldTimer) {
    c->HoldTimer->stop();
    c->HoldTimer->deleteLater();
  }
  ::close(c->Fd);
  protocol_.CloseClient(c->Client);
  RunDueCallbacks();
  ArmDeadlineTimer();
}

void NetUpsServer::CheckTimeLimits() {
  const std::int64_t now = Tick();
  // Late connections are collected first and dropped after the loop, because Drop erases from
  // connections_.
  std::vector<std::pair<int, const char*>> late;
  for (const auto& [id, c] : connections_) {
    // A connection with a held reply is never timed out, since its quiet time is the hold itself.
    if (c->HoldTimer) continue;
    const std::int64_t quiet = now - c->LastLineMs;
    // A closing connection gets kNetLineTimeoutMs after its last line to take its replies.
    if (c->Closing) {
      if (quiet >= kNetLineTimeoutMs) late.emplace_back(id, "did not take its last replies");
      continue;
    }
    const bool lineBegun = c->Reader.Buffered() > 0;
    // Example with the 60 s and 5 minute limits: a client that connects and sends nothing is
    // dropped at 60 s, and so is one left with half a line for 60 s. One that sends whole lines
    // but never logs in goes after 5 quiet minutes. A logged-in client with no begun line is never
    // dropped.
    if ((!c->AnyLine || lineBegun) && quiet >= kNetLineTimeoutMs) {
      late.emplace_back(id, "sent no whole line in 60 s");
    } else if (!protocol_.LoggedIn(c->Client) && quiet >= kNetIdleTimeoutMs) {
      late.emplace_back(id, "was idle for 5 minutes without a login");
    }
  }
  for (const auto& [id, why] : late) Drop(id, why);
}

}  // namespace tesmo
