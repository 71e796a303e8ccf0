/*
 * Runs a line-based test server on the loopback address. Each accepted socket's complete lines
 * have their line endings stripped, are recorded in Received, and are answered by Override when it
 * is set, or otherwise by Answer's fixed rules. Answer builds its replies from the public Units,
 * StaleUnits, event and record fields, and keeps login state per socket in user_ and password_, so
 * USERNAME and PASSWORD must come on the same connection as the INSTCMD they allow. Listen must be
 * called before clients can connect. Close, which the destructor also runs, stops accepting
 * connections and aborts every socket that is still alive.
 */
#include "client/fake_nut_server.h"

#include <QHostAddress>

namespace tesmo::test {

FakeNutServer::FakeNutServer() {
  // One newConnection signal can stand for several queued sockets, so all of them are drained
  // here, and each one counts once in Connections.
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* c = server_.nextPendingConnection()) {
      ++Connections;
      clients_.append(c);
      // Only whole lines are handled here; a partial line stays in the socket's buffer until its
      // newline arrives on a later readyRead.
      connect(c, &QTcpSocket::readyRead, this, [this, c] {
        while (c->canReadLine()) {
          QByteArray line = c->readLine();
          while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
          Received.append(line);
          const QByteArray reply = Override ? Override(line) : Answer(c, line);
          // An empty reply writes nothing, so an Override that returns an empty array leaves the
          // client waiting for an answer.
          if (!reply.isEmpty()) c->write(reply);
        }
      });
    }
  });
}

FakeNutServer::~FakeNutServer() { Close(); }

// Port 0 lets the system pick a free port. port_ keeps the port actually bound, even after Close,
// so a later Listen(Port()) can reopen the same one.
bool FakeNutServer::Listen(quint16 port) {
  if (!server_.listen(QHostAddress::LocalHost, port)) return false;
  port_ = server_.serverPort();
  return true;
}

void FakeNutServer::Close() {
  server_.close();
  // Entries whose socket was already deleted read as null through QPointer and are skipped.
  for (const QPointer<QTcpSocket>& c : clients_) {
    if (c) {
      c->abort();
      c->deleteLater();
    }
  }
  clients_.clear();
}

QByteArray FakeNutServer::Answer(QTcpSocket* client, const QByteArray& line) {
  // Words are split on single spaces with no quote handling, so a quoted argument that contains
  // blanks does not fit the word-count rules below.
  const QList<QByteArray> w = line.split(' ');
  if (line == "LIST UPS") {
    QByteArray out = "BEGIN LIST UPS\n";
    for (auto it = Units.cbegin(); it != Units.cend(); ++it)
      out += "UPS " + it.key() + " \"a unit\"\n";
    return out + "END LIST UPS\n";
  }
  if (w.size() == 3 && w[0] == "LIST" && w[1] == "VAR") {
    // An unknown unit is checked before a stale one; a known stale unit gets DATA-STALE and none
    // of its variables.
    if (!Units.contains(w[2])) return "ERR UNKNOWN-UPS\n";
    if (StaleUnits.contains(w[2])) return "ERR DATA-STALE\n";
    QByteArray out = "BEGIN LIST VAR " + w[2] + '\n';
    const auto& vars = Units[w[2]];
    for (auto it = vars.cbegin(); it != vars.cend(); ++it)
      out += "VAR " + w[2] + ' ' + it.key() + ' ' + it.value() + '\n';
    return out + "END LIST VAR " + w[2] + '\n';
  }
  if (w.size() >= 2 && w[0] == "LIST" && w[1] == "EVENTS") {
    if (!Events) return EventsError + '\n';
    const quint64 after = w.size() >= 3 ? w[2].toULongLong() : 0;
    const QByteArray what = w.size() >= 3 ? "EVENTS " + w[2] : QByteArray("EVENTS");
    QByteArray out = "BEGIN LIST " + what + '\n';
    for (const QByteArray& e : EventLines)
      if (e.split(' ').value(1).toULongLong() > after) out += e + '\n';
    return out + "END LIST " + what + '\n';
  }
  if (w.size() == 3 && w[0] == "LIST" && w[1] == "RECORDS") {
    if (!RecordLog) return "ERR INVALID-ARGUMENT\n";
    // The log is cut into 208-byte slices, and a trailing partial slice is not counted. With 10
    // slices and RecordsPerAnswer 3, a request for index 9 gets one record and a request for index
    // 10 gets none, while TOTAL still says 10.
    const qsizetype total = RecordLog->size() / 208;
    const qsizetype first = w[2].toLongLong();
    QByteArray out = "BEGIN LIST RECORDS " + w[2] + "\nTOTAL " + QByteArray::number(total) + '\n';
    for (qsizetype i = first; i < total && i < first + RecordsPerAnswer; ++i)
      out += "RECORD " + QByteArray::number(i) + ' ' + RecordLog->mid(i * 208, 208).toHex() + '\n';
    return out + "END LIST RECORDS " + w[2] + '\n';
  }
  if (w.size() == 2 && w[0] == "USERNAME") {
    // A second USERNAME or PASSWORD on the same socket is refused, and the first value stays.
    if (user_.contains(client)) return "ERR ALREADY-SET-USERNAME\n";
    user_[client] = w[1];
    return "OK\n";
  }
  if (w.size() == 2 && w[0] == "PASSWORD") {
    if (password_.contains(client)) return "ERR ALREADY-SET-PASSWORD\n";
    password_[client] = w[1];
    return "OK\n";
  }
  if (w.size() == 3 && w[0] == "INSTCMD") {
    // The unit is checked before the credentials, so an unknown unit yields UNKNOWN-UPS whatever
    // the login was.
    if (!Units.contains(w[1])) return "ERR UNKNOWN-UPS\n";
    if (user_.value(client) != Account || password_.value(client) != Password)
      return "ERR ACCESS-DENIED\n";
    return "OK\n";
  }
  return "ERR UNKNOWN-COMMAND\n";
}

}  // namespace tesmo::test
