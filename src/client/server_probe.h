#pragma once
// One look at a network UPS server: connect, LIST UPS, close. Used to test a server before it
// is chosen, and at start to find out whether the service on this computer already watches
// the UPS. Never blocks: the outcome comes as a signal, within the time limit.

#include <chrono>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

namespace tesmo {

struct ProbeResult {
  enum class Outcome {
    Units,       // the server listed units
    NoUnits,     // it answered with an empty list
    Refused,     // nobody listens on that port
    NoAnswer,    // no connection or no whole answer within the limit
    Failed,      // the host is unknown, the network unreachable, ...: Detail says
    NotAServer,  // something answered, but not the network UPS protocol (or ERR: Detail)
  };
  Outcome Result = Outcome::NoAnswer;
  QStringList Units;
  QString Detail;
};

// The outcome for the user, in the chosen language (true = Chinese); server as "host:port".
QString ProbeResultText(const ProbeResult& result, const QString& server, bool chinese);

class ServerProbe : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kDefaultLimit{2000};
  // A list of units is short; more than this is no network UPS server.
  static constexpr qsizetype kMaxAnswerBytes = 65536;

  explicit ServerProbe(QObject* parent = nullptr);
  ~ServerProbe() override;

  // Starts a probe; one still running is dropped without a word. Finished comes later, once,
  // never from inside Start.
  void Start(const QString& host, quint16 port, std::chrono::milliseconds limit = kDefaultLimit);
  // Drops a running probe without a word.
  void Cancel();
  bool Running() const { return socket_ != nullptr; }

 signals:
  void Finished(const tesmo::ProbeResult& result);

 private:
  void OnReadyRead();
  void OnError(QAbstractSocket::SocketError error);
  void Finish(ProbeResult::Outcome outcome, const QString& detail = {});

  QPointer<QTcpSocket> socket_;
  QTimer limit_;
  QByteArray buffer_;
  bool inList_ = false;
  QStringList units_;
};

}  // namespace tesmo
