#pragma once
// The network UPS server: TCP listeners and client connections around NetProtocol. Runs on
// the event loop only: it reads what has arrived, writes into the sockets' buffers and
// never waits for a client. A client that sends too long a line, stops reading its
// replies or exceeds the connection limit is dropped; nobody else notices.

#include <functional>
#include <memory>
#include <vector>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "net/net_line.h"
#include "net/net_protocol.h"

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace tesmo {

struct NetServerLimits {
  int MaxClients = 32;
  // Replies waiting in a client's socket beyond this drop the client.
  qint64 MaxPendingOutput = 64 * 1024;
  // Bytes taken from a socket per read; a client that is held keeps the rest unread.
  qint64 ReadChunk = 4096;
  // Socket send buffer asked of the system; 0 = its default. Tests make it small so a
  // client that does not read fills it quickly.
  int SendBufferSize = 0;
};

class NetUpsServer final : public QObject, private NetObserver {
  Q_OBJECT
 public:
  // backend must outlive the server.
  explicit NetUpsServer(NetUpsBackend& backend, QObject* parent = nullptr);
  ~NetUpsServer() override;

  void SetLimits(const NetServerLimits& limits) { limits_ = limits; }

  // Stops, takes settings and the users file at usersFile, and listens on every address of
  // settings.Listen (none when it is empty). messages gets what the user should read (a
  // users file refused, an address that could not be bound), in the chosen language.
  // False when an address could not be bound; the others listen all the same.
  bool Start(const NetworkSettings& settings, const QString& usersFile, QList<QString>* messages,
             bool chinese);
  // Closes the listeners and every connection.
  void Stop();
  // Reads the users file again (SIGHUP); logged-in clients keep their login.
  void ReloadUsers(QList<QString>* messages, bool chinese);
  bool IsListening() const { return !listeners_.empty(); }
  // The addresses bound, with the port the system chose for port 0.
  QList<ListenAddress> Listening() const;

  // Before this computer hibernates for a unit: sets FSD on it and calls done (from the
  // event loop) once the other machines logged in to it have gone or HostSync ran out.
  void BeginShutdownSync(int address, std::function<void()> done);
  // The computer is going to sleep: the waits end, and nobody is called.
  void CancelShutdownWaits();
  // The computer resumed: forced shutdowns are over.
  void Resume() { protocol_.ClearFsd(); }

  int ClientCount() const { return static_cast<int>(connections_.size()); }
  NetProtocol& Protocol() { return protocol_; }

  // The time-driven rules (also run by a one-second timer).
  void Housekeep();

 signals:
  void fsdLatched(int address, const QString& who);
  void commandAccepted(int address, const QString& command, const QString& who);
  // A shutdown wait began with `clients` other machines logged in, for at most `seconds`.
  void shutdownWaitStarted(int address, int clients, int seconds);

 private:
  struct Connection {
    QTcpSocket* Socket = nullptr;
    int Client = 0;
    NetLineReader Reader;
    bool Held = false;     // a reply is being held back (refused authentication)
    bool Closing = false;  // the last reply is out; no more input is read
  };

  void FsdLatched(int address, const QString& who) override;
  void CommandAccepted(int address, const QString& command, const QString& who) override;

  void Accept(QTcpServer* listener);
  void ReadInput(Connection& c);
  void Send(Connection& c, const QByteArray& text, bool close);
  void Drop(Connection& c, const char* why);
  void Forget(QTcpSocket* socket);
  void RunDueCallbacks();
  void ArmDeadlineTimer();

  NetUpsBackend& backend_;
  NetProtocol protocol_;
  NetServerLimits limits_;
  QString usersFile_;
  std::vector<QTcpServer*> listeners_;
  QHash<QTcpSocket*, std::shared_ptr<Connection>> connections_;
  QTimer* tick_ = nullptr;
  QTimer* deadline_ = nullptr;
};

}  // namespace tesmo
