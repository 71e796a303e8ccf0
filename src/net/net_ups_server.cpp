#include "net/net_ups_server.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcNet)

namespace tesmo {
namespace {

constexpr int kTickMs = 1000;

inline constexpr BiText kCannotListenMessage = {"网络UPS服务无法监听 %1: %2",
                                                "The network UPS server cannot listen on %1: %2"};

// An IPv4 peer on a dual-stack listener reads as ::ffff:a.b.c.d; show it as a.b.c.d.
QString PeerText(const QHostAddress& address) {
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4).toString() : address.toString();
}

QString AddressText(const ListenAddress& a) {
  const QString host = a.Host.protocol() == QAbstractSocket::IPv6Protocol
                           ? QLatin1Char('[') + a.Host.toString() + QLatin1Char(']')
                           : a.Host.toString();
  return host + QLatin1Char(':') + QString::number(a.Port);
}

}  // namespace

NetUpsServer::NetUpsServer(NetUpsBackend& backend, QObject* parent)
    : QObject(parent), backend_(backend), protocol_(backend, this) {
  tick_ = new QTimer(this);
  tick_->setInterval(kTickMs);
  connect(tick_, &QTimer::timeout, this, &NetUpsServer::Housekeep);
  deadline_ = new QTimer(this);
  deadline_->setSingleShot(true);
  connect(deadline_, &QTimer::timeout, this, &NetUpsServer::Housekeep);
}

NetUpsServer::~NetUpsServer() { Stop(); }

bool NetUpsServer::Start(const NetworkSettings& settings, const QString& usersFile,
                         QList<QString>* messages, bool chinese) {
  Stop();
  protocol_.Configure(settings);
  usersFile_ = usersFile;
  ReloadUsers(messages, chinese);
  QString bad;
  const auto addresses = ParseListen(settings.Listen, &bad);
  if (!addresses) {
    if (messages) messages->append(kNetBadListenMessage.Pick(chinese).arg(bad));
    return false;
  }
  bool allBound = true;
  for (const ListenAddress& a : *addresses) {
    auto* listener = new QTcpServer(this);
    if (!listener->listen(a.Host, a.Port)) {
      allBound = false;
      if (messages)
        messages->append(kCannotListenMessage.Pick(chinese).arg(AddressText(a), listener->errorString()));
      qCWarning(lcNet) << "cannot listen on" << AddressText(a) << listener->errorString();
      delete listener;
      continue;
    }
    connect(listener, &QTcpServer::newConnection, this, [this, listener] { Accept(listener); });
    listeners_.push_back(listener);
    qCInfo(lcNet) << "listening on" << AddressText({listener->serverAddress(), listener->serverPort()});
  }
  if (!listeners_.empty()) tick_->start();
  return allBound;
}

void NetUpsServer::Stop() {
  for (QTcpServer* l : listeners_) {
    l->close();
    delete l;
  }
  listeners_.clear();
  const auto sockets = connections_.keys();
  for (QTcpSocket* s : sockets) {
    s->disconnect(this);
    s->abort();
    Forget(s);
  }
  tick_->stop();
  Housekeep();
}

void NetUpsServer::ReloadUsers(QList<QString>* messages, bool chinese) {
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
  const int clients = protocol_.LoginCount(address);
  if (clients > 0) emit shutdownWaitStarted(address, clients, protocol_.Settings().HostSync);
  protocol_.BeginShutdownSync(address, std::move(done));
  Housekeep();
}

void NetUpsServer::CancelShutdownWaits() {
  protocol_.CancelShutdownSync();
  ArmDeadlineTimer();
}

void NetUpsServer::Housekeep() {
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
  const auto next = protocol_.NextDeadline();
  if (!next) {
    deadline_->stop();
    return;
  }
  const qint64 ms = *next;
  deadline_->start(static_cast<int>(std::min<qint64>(ms, 24 * 3600 * 1000)));
}

void NetUpsServer::FsdLatched(int address, const QString& who) { emit fsdLatched(address, who); }

void NetUpsServer::CommandAccepted(int address, const QString& command, const QString& who) {
  emit commandAccepted(address, command, who);
}

void NetUpsServer::Accept(QTcpServer* listener) {
  while (QTcpSocket* socket = listener->nextPendingConnection()) {
    if (connections_.size() >= limits_.MaxClients) {
      qCWarning(lcNet) << "too many clients; refused" << PeerText(socket->peerAddress());
      socket->abort();
      socket->deleteLater();
      continue;
    }
    socket->setReadBufferSize(limits_.ReadChunk);
    if (limits_.SendBufferSize > 0)
      socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, limits_.SendBufferSize);
    auto c = std::make_shared<Connection>();
    c->Socket = socket;
    c->Client = protocol_.OpenClient(PeerText(socket->peerAddress()));
    connections_.insert(socket, c);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
      if (const auto c = connections_.value(socket)) ReadInput(*c);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Forget(socket); });
    // Data may have come with the connection.
    if (socket->bytesAvailable() > 0) ReadInput(*c);
  }
}

void NetUpsServer::ReadInput(Connection& connection) {
  // Keeps the connection alive while a reply below drops it.
  const auto keep = connections_.value(connection.Socket);
  if (!keep) return;
  Connection& c = *keep;
  while (!c.Held && !c.Closing) {
    QByteArray line;
    const NetLineReader::Result r = c.Reader.Next(&line);
    if (r == NetLineReader::Result::TooLong) {
      Drop(c, "sent a line over 512 bytes");
      return;
    }
    if (r == NetLineReader::Result::NeedMore) {
      if (c.Socket->bytesAvailable() <= 0) return;
      c.Reader.Append(c.Socket->read(limits_.ReadChunk));
      continue;
    }
    NetReply reply = protocol_.HandleLine(c.Client, line);
    if (reply.HoldMs > 0) {
      // Nothing more is read from this client until the held reply is out.
      c.Held = true;
      QPointer<QTcpSocket> socket = c.Socket;
      QTimer::singleShot(reply.HoldMs, this, [this, socket, reply] {
        if (!socket) return;
        const auto held = connections_.value(socket.data());
        if (!held) return;
        held->Held = false;
        Send(*held, reply.Text, reply.Close);
        ReadInput(*held);
      });
      return;
    }
    Send(c, reply.Text, reply.Close);
  }
}

void NetUpsServer::Send(Connection& c, const QByteArray& text, bool close) {
  if (c.Closing) return;
  if (!text.isEmpty()) c.Socket->write(text);
  if (c.Socket->bytesToWrite() > limits_.MaxPendingOutput) {
    Drop(c, "does not read its replies");
    return;
  }
  if (close) {
    c.Closing = true;
    c.Socket->disconnectFromHost();
  }
}

void NetUpsServer::Drop(Connection& c, const char* why) {
  qCWarning(lcNet) << "dropped client" << PeerText(c.Socket->peerAddress()) << why;
  c.Closing = true;
  QTcpSocket* socket = c.Socket;
  socket->abort();
  Forget(socket);
}

void NetUpsServer::Forget(QTcpSocket* socket) {
  const auto c = connections_.take(socket);
  if (!c) return;
  socket->disconnect(this);
  socket->deleteLater();
  protocol_.CloseClient(c->Client);
  RunDueCallbacks();
  ArmDeadlineTimer();
}

}  // namespace tesmo
