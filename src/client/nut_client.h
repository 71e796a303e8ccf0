#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <optional>

class QSettings;

namespace tesmo {

using NutClock = std::chrono::steady_clock;

// What one round read of one unit.
struct NutUnitValues {
  QString Ups;
  QMap<QString, QString> Values;               // variable -> value, as the server sent them
  std::optional<NutClock::time_point> ReadAt;  // when Values were read; none before the first
  bool Stale = false;                          // the server said its values are not current
  QString StaleCode;                           // DATA-STALE or DRIVER-NOT-CONNECTED when Stale
  std::chrono::milliseconds StaleAge{0};       // how old Values were when the server said so
};

enum class NutConnectionState { Connecting, Connected, Lost };

struct NutConnection {
  NutConnectionState State = NutConnectionState::Connecting;
  QString Reason;  // why it was lost
};

// One of tesmod's event lines, read with LIST EVENTS.
struct NutEventLine {
  quint64 Number = 0;
  QDateTime Time;
  QString Ups;   // empty for a line of no unit
  QString Key;   // empty for a line that runs no command
  QString Text;  // as the service printed it
};

enum class NutEventsSupport { Unknown, Supported, Unsupported };

struct NutCommandResult {
  enum class Outcome { Ok, Refused, NeedsAccount, NotConnected };
  QString Ups;
  QString Command;
  Outcome Result = Outcome::Ok;
  QString Error;  // the server's ERR code when Refused (ACCESS-DENIED, INSTCMD-FAILED ...)
};

struct NutClientOptions {
  QString Host = QStringLiteral("127.0.0.1");
  quint16 Port = 3493;
  QString User;  // empty: no account; reading needs none
  QString Password;
  int PollSeconds = 2;  // 1..60

  // [Source] PollSeconds, kept within 1..60.
  static int PollSecondsFrom(const QSettings& settings);
};

// A client of a network UPS server (tesmod or upsd). Never blocks: every step waits on the
// socket's signals. One request is on the wire at a time, so each answer belongs to the
// request at the head of the queue.
class NutClient : public QObject {
  Q_OBJECT
 public:
  // The longest line taken from a server: upsd's values end at 256 bytes, tesmod's event
  // lines are longer but far below this. Anything longer is a server gone wrong.
  static constexpr qsizetype kMaxLineBytes = 16384;

  explicit NutClient(QObject* parent = nullptr);
  ~NutClient() override;

  void Start(const NutClientOptions& options);
  void Stop();
  // The account's password, when it arrives after the start (the secret store answers late);
  // used at the next login.
  void SetPassword(const QString& password) { options_.Password = password; }

  // Sends USERNAME/PASSWORD (once per connection) and INSTCMD; CommandDone tells the outcome.
  void InstantCommand(const QString& ups, const QString& command);
  // Asks tesmod for the records of its event log from record first on (LIST RECORDS);
  // RecordsRead tells what came.
  void ReadRecords(quint64 first);

  NutConnection Connection() const { return connection_; }
  QStringList Units() const { return units_; }
  // The descriptions LIST UPS gave, in the same order as Units().
  QStringList UnitDescriptions() const { return descriptions_; }
  NutUnitValues Values(const QString& ups) const { return values_.value(ups); }
  NutEventsSupport EventsSupport() const { return eventsSupport_; }

  // The reconnect delays: 0.5, 1, 2, then 4 s for every further try.
  static std::chrono::milliseconds RetryDelay(int failedTries);

 signals:
  void ConnectionChanged(const tesmo::NutConnection& connection);
  void UnitsChanged(const QStringList& units);
  void ValuesRead(const tesmo::NutUnitValues& values);
  void EventsSupportChanged(tesmo::NutEventsSupport support);
  void EventsRead(const QList<tesmo::NutEventLine>& lines);
  void CommandDone(const tesmo::NutCommandResult& result);
  // Whole 208-byte records from first on and the log's total; error: the server's ERR code
  // (upsd knows no LIST RECORDS), or why the connection could not ask.
  void RecordsRead(quint64 first, quint64 total, const QByteArray& records, const QString& error);

 private:
  enum class Ask { ListUps, ListVar, ListEvents, ListRecords, Username, Password, InstCmd };
  struct Request {
    Ask Kind;
    QByteArray Line;
    QString Ups;
    QString Command;
  };

  void Connect();
  void OnConnected();
  void OnReadyRead();
  void Lose(const QString& reason);
  void SetState(NutConnectionState state, const QString& reason = {});
  void StartRound();
  void Enqueue(Request request);
  void SendNext();
  void OnLine(const QByteArray& line);
  void Finish(const QList<QByteArray>& errorOrOk, const QList<QList<QByteArray>>& items);
  void OnUnits(const QList<QList<QByteArray>>& items);
  void OnVars(const QString& ups, const QList<QList<QByteArray>>& items);
  void OnStale(const QString& ups, const QString& code);
  void OnEvents(const QList<QList<QByteArray>>& items);
  void OnRecords(quint64 first, const QList<QList<QByteArray>>& items);
  void FailCommand(const Request& r, NutCommandResult::Outcome outcome, const QString& code);

  NutClientOptions options_;
  bool running_ = false;
  QPointer<QTcpSocket> socket_;
  QTimer retry_;
  QTimer poll_;
  QTimer answerWatch_;
  int failedTries_ = 0;
  NutConnection connection_;
  bool everConnected_ = false;

  QByteArray buffer_;
  QList<Request> queue_;
  bool inFlight_ = false;
  bool inList_ = false;
  QList<QList<QByteArray>> listItems_;
  bool loggedIn_ = false;

  QStringList units_;
  QStringList descriptions_;
  QMap<QString, NutUnitValues> values_;
  NutEventsSupport eventsSupport_ = NutEventsSupport::Unknown;
  quint64 lastEvent_ = 0;
  bool askAllEvents_ = true;
};

}  // namespace tesmo
