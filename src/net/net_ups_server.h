#pragma once
// The network UPS server: TCP listeners and client connections around NetProtocol. Runs on
// the event loop only: it reads what has arrived, writes into the sockets' buffers and
// never waits for a client. A client that sends too long a line, stops reading its
// replies or keeps a place without using it is dropped; nobody else notices.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QList>
#include <QObject>
#include <QString>

#include "net/net_line.h"
#include "net/net_protocol.h"

class QSocketNotifier;
class QTcpServer;
class QTimer;

namespace tesmo {

struct NetServerLimits {
  // Replies waiting for a client beyond this drop the client.
  qint64 MaxPendingOutput = qint64{64} * 1024;
  // Bytes taken from a socket per read; a client that is held keeps the rest unread.
  qint64 ReadChunk = 4096;
  // Socket send buffer asked of the system; 0 = its default. Tests make it small so a
  // client that does not read fills it quickly.
  int SendBufferSize = 0;
};

// How long a connection may go without a whole request line: any connection, until its
// first line and while a line is begun; then, until it logs in, between lines. A logged-in
// machine (a upsmon) may stay quiet as long as it likes.
inline constexpr std::int64_t kNetLineTimeoutMs = std::int64_t{60} * 1000;
inline constexpr std::int64_t kNetIdleTimeoutMs = std::int64_t{5} * 60 * 1000;

class NetUpsServer final : public QObject, private NetObserver {
  Q_OBJECT
 public:
  // backend must outlive the server.
  explicit NetUpsServer(NetUpsBackend& backend, QObject* parent = nullptr);
  ~NetUpsServer() override;

  void SetLimits(const NetServerLimits& limits) { limits_ = limits; }
  // The monotonic milliseconds the connection time limits are measured in; tests move it.
  void SetTickSource(std::function<std::int64_t()> tick);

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
  // A client's socket, read and written without blocking. A client may shut down its
  // sending side after its requests: everything it sent is answered before the close.
  struct Connection {
    int Fd = -1;
    int Client = 0;
    QString Peer;
    QSocketNotifier* Readable = nullptr;
    QSocketNotifier* Writable = nullptr;
    QTimer* HoldTimer = nullptr;  // runs while a reply is held back (refused authentication)
    NetReply HeldReply;
    NetLineReader Reader;
    QByteArray Output;            // replies the system has not taken yet
    std::int64_t LastLineMs = 0;  // when the last whole line came (or the connection opened)
    bool AnyLine = false;
    bool InputEnded = false;  // the client shut down its sending side
    bool Closing = false;     // no more input is read; closed once Output is out
  };

  void FsdLatched(int address, const QString& who) override;
  void CommandAccepted(int address, const QString& command, const QString& who) override;

  void Accept(qintptr fd);
  // Closes a waiting connection when peer's share or the room for logins is used up;
  // false when there is no room at all.
  bool MakeRoom(const QString& peer);
  void ReadInput(int id);
  void Answer(int id, const NetReply& reply);
  void Flush(int id);
  void CloseWhenDone(int id);
  void UpdateNotifiers(Connection& c);
  void Drop(int id, const char* why);
  void Forget(int id);
  void CheckTimeLimits();
  Connection* Find(int id);
  std::int64_t Tick() const { return tick_(); }
  void RunDueCallbacks();
  void ArmDeadlineTimer();

  NetUpsBackend& backend_;
  NetProtocol protocol_;
  NetServerLimits limits_;
  int maxClients_ = kNetDefaultMaxClients;
  QString usersFile_;
  std::vector<QTcpServer*> listeners_;
  std::map<int, std::unique_ptr<Connection>> connections_;  // by client number
  std::function<std::int64_t()> tick_;
  QTimer* tickTimer_ = nullptr;
  QTimer* deadline_ = nullptr;
};

}  // namespace tesmo
