#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <optional>

namespace tesmo::test {

// A network UPS server on 127.0.0.1 that answers each request line as Answer says, and keeps
// every line it was sent.
class FakeNutServer : public QObject {
 public:
  FakeNutServer();
  ~FakeNutServer() override;

  bool Listen(quint16 port = 0);
  quint16 Port() const { return port_; }
  // Stops listening and drops every connection, as a server that stopped.
  void Close();

  int Count(const QByteArray& line) const { return static_cast<int>(Received.count(line)); }

  // The units and the raw text of their variables' values as they go on the wire (quoted).
  QMap<QByteArray, QMap<QByteArray, QByteArray>> Units;
  QList<QByteArray> StaleUnits;
  // Empty: LIST EVENTS is answered with EventsError, as a server without the extension.
  bool Events = true;
  QByteArray EventsError = "ERR UNKNOWN-COMMAND";
  QList<QByteArray> EventLines;  // "EVENT n ..." in order
  // The event log LIST RECORDS serves, RecordsPerAnswer records at a time; without it the
  // request is refused as upsd refuses it.
  std::optional<QByteArray> RecordLog;
  int RecordsPerAnswer = 3;
  QByteArray Account = "admin";
  QByteArray Password = "pw";
  // When set, answers every line instead of the rules above.
  std::function<QByteArray(const QByteArray&)> Override;

  QList<QByteArray> Received;
  int Connections = 0;

 private:
  QByteArray Answer(QTcpSocket* client, const QByteArray& line);

  QTcpServer server_;
  quint16 port_ = 0;
  QList<QPointer<QTcpSocket>> clients_;
  QMap<QTcpSocket*, QByteArray> user_;
  QMap<QTcpSocket*, QByteArray> password_;
};

}  // namespace tesmo::test
