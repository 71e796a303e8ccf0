/*
 * Probes a server with one LIST UPS exchange and turns the outcome into text for the user. Start
 * opens a socket and arms the limit timer, and the connected handler sends the request.
 * OnReadyRead parses the answer line by line, and OnError maps socket errors. Every path ends in
 * Finish, which copies the units, drops the socket and timer through Cancel, then emits Finished.
 * Because socket_ is null after Cancel, later signals and Finish calls do nothing, so each Start
 * gives at most one Finished.
 */
#include "client/server_probe.h"

#include "client/nut_words.h"
#include "state/bi_text.h"

namespace tesmo {

namespace {

// clang-format off
constexpr BiText kUnitsFound{"%1 上有 %2 台 UPS: %3",        "%1 serves %2 UPS unit(s): %3"};
constexpr BiText kNoUnits{"%1 应答了, 但没有任何 UPS",        "%1 answered, but serves no UPS"};
constexpr BiText kRefused{"%1 拒绝连接 (该端口没有服务)",      "%1 refused the connection (no server on that port)"};
constexpr BiText kNoAnswer{"%1 没有应答",                    "No answer from %1"};
constexpr BiText kFailed{"无法连接 %1: %2",                   "Cannot reach %1: %2"};
constexpr BiText kNotAServer{"%1 上的程序不是网络UPS服务器 (%2)", "%1 is not a network UPS server (%2)"};
constexpr BiText kNotAServerBare{"%1 上的程序不是网络UPS服务器",  "%1 is not a network UPS server"};
// clang-format on

}  // namespace

// The detail-less NotAServer text avoids an empty "()". With units a and b the result reads
// "host:port serves 2 UPS unit(s): a, b".
QString ProbeResultText(const ProbeResult& result, const QString& server, bool chinese) {
  using Outcome = ProbeResult::Outcome;
  switch (result.Result) {
    case Outcome::Units:
      return kUnitsFound.Pick(chinese)
          .arg(server)
          .arg(result.Units.size())
          .arg(result.Units.join(QStringLiteral(", ")));
    case Outcome::NoUnits:
      return kNoUnits.Pick(chinese).arg(server);
    case Outcome::Refused:
      return kRefused.Pick(chinese).arg(server);
    case Outcome::NoAnswer:
      return kNoAnswer.Pick(chinese).arg(server);
    case Outcome::Failed:
      return kFailed.Pick(chinese).arg(server, result.Detail);
    case Outcome::NotAServer:
      if (result.Detail.isEmpty()) return kNotAServerBare.Pick(chinese).arg(server);
      return kNotAServer.Pick(chinese).arg(server, result.Detail);
  }
  // Reached only for a value outside the enum's named outcomes.
  return {};
}

ServerProbe::ServerProbe(QObject* parent) : QObject(parent) {
  limit_.setSingleShot(true);
  // The one timer covers both connecting and the whole answer: without END LIST UPS in time the
  // probe ends as NoAnswer.
  connect(&limit_, &QTimer::timeout, this, [this] { Finish(ProbeResult::Outcome::NoAnswer); });
}

ServerProbe::~ServerProbe() { Cancel(); }

void ServerProbe::Start(const QString& host, quint16 port, std::chrono::milliseconds limit) {
  // Cancelling first cuts the old socket off from this object, so none of its late signals reaches
  // the new probe.
  Cancel();
  buffer_.clear();
  inList_ = false;
  units_.clear();
  socket_ = new QTcpSocket(this);
  connect(socket_, &QTcpSocket::connected, this, [this] { socket_->write("LIST UPS\n"); });
  connect(socket_, &QTcpSocket::readyRead, this, &ServerProbe::OnReadyRead);
  // Queued: a refusal can be found inside connectToHost, and Finished never comes from Start.
  connect(socket_, &QTcpSocket::errorOccurred, this, &ServerProbe::OnError, Qt::QueuedConnection);
  limit_.start(limit);
  socket_->connectToHost(host, port);
}

void ServerProbe::Cancel() {
  limit_.stop();
  if (!socket_) return;
  // Disconnecting first keeps abort's own signals away from this object. deleteLater is used
  // because Cancel can run from inside the socket's readyRead handler through Finish.
  socket_->disconnect(this);
  socket_->abort();
  socket_->deleteLater();
  socket_ = nullptr;
}

void ServerProbe::OnReadyRead() {
  if (!socket_) return;
  buffer_ += socket_->readAll();
  qsizetype end = 0;
  // socket_ is checked again on each pass because Finish clears it; lines still buffered after an
  // outcome are then ignored.
  while (socket_ && (end = buffer_.indexOf('\n')) >= 0) {
    const QByteArray line = buffer_.left(end).trimmed();
    buffer_.remove(0, end + 1);
    const auto words = SplitNutWords(line);
    // A blank line or a quote left open is no protocol line; its first 80 bytes become the detail.
    if (!words || words->isEmpty()) {
      Finish(ProbeResult::Outcome::NotAServer, QString::fromUtf8(line.left(80)));
    } else if (words->at(0) == "ERR") {
      Finish(ProbeResult::Outcome::NotAServer,
             QString::fromUtf8(words->size() > 1 ? words->at(1) : QByteArray("ERR")));
    } else if (!inList_ && *words == QList<QByteArray>{"BEGIN", "LIST", "UPS"}) {
      inList_ = true;
    } else if (inList_ && *words == QList<QByteArray>{"END", "LIST", "UPS"}) {
      Finish(units_.isEmpty() ? ProbeResult::Outcome::NoUnits : ProbeResult::Outcome::Units);
    } else if (inList_ && words->size() >= 2 && words->at(0) == "UPS") {
      units_ << QString::fromUtf8(words->at(1));
    } else {
      Finish(ProbeResult::Outcome::NotAServer, QString::fromUtf8(line.left(80)));
    }
  }
  // Only the unfinished tail is left in the buffer here, so a peer sending bytes without any
  // newline ends as NotAServer once it passes 64 KiB.
  if (socket_ && buffer_.size() > kMaxAnswerBytes) Finish(ProbeResult::Outcome::NotAServer);
}

void ServerProbe::OnError(QAbstractSocket::SocketError error) {
  if (!socket_) return;
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
      Finish(ProbeResult::Outcome::Refused);
      break;
    case QAbstractSocket::SocketTimeoutError:
      Finish(ProbeResult::Outcome::NoAnswer);
      break;
    // A peer that accepts and then closes before a whole list counts as no server, not as silence.
    case QAbstractSocket::RemoteHostClosedError:
      Finish(ProbeResult::Outcome::NotAServer);
      break;
    default:
      Finish(ProbeResult::Outcome::Failed, socket_->errorString());
      break;
  }
}

void ServerProbe::Finish(ProbeResult::Outcome outcome, const QString& detail) {
  if (!socket_) return;
  ProbeResult result;
  result.Result = outcome;
  result.Detail = detail;
  if (outcome == ProbeResult::Outcome::Units) result.Units = units_;
  // Cancel runs before the emit, so Running() is already false in a slot of Finished and that slot
  // may start a new probe.
  Cancel();
  emit Finished(result);
}

}  // namespace tesmo
