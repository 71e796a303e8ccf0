#pragma once
// Helpers for driving the network UPS server over real sockets: an event loop to wait in,
// and a plain line client on loopback.

#include <functional>

#include <QByteArray>
#include <QList>
#include <QTcpSocket>

namespace tesmo::test {

// One QCoreApplication for the whole test executable.
void EnsureCoreApp();

// Runs the event loop until done() holds (checked every 10 ms) or limitMs have passed.
bool WaitUntil(const std::function<bool()>& done, int limitMs = 5000);

// A client that speaks lines to a server on 127.0.0.1, read as they arrive.
class LineClient {
 public:
  LineClient();
  // From 127.0.0.1, or from another loopback address (127.0.0.2 ...) when from is given.
  bool Connect(quint16 port, int limitMs = 5000, const QString& from = QString());
  // Shuts down the sending side only, as `nc -N` does after its input.
  void EndSending();
  void Send(const QByteArray& bytes);
  // Waits until at least n whole lines have arrived; returns those received so far.
  QList<QByteArray> WaitLines(int n, int limitMs = 5000);
  // Sends one line and returns the reply's lines (until lines replies are in).
  QList<QByteArray> Ask(const QByteArray& line, int lines = 1, int limitMs = 5000);
  bool WaitClosed(int limitMs = 5000);
  bool Connected() const { return Socket.state() == QAbstractSocket::ConnectedState; }

  QTcpSocket Socket;
  QByteArray Received;      // every byte so far
  QList<QByteArray> Lines;  // every whole line so far, without its LF

 private:
  void Collect();
  qsizetype taken_ = 0;
};

}  // namespace tesmo::test
