/*
 * Implements the loopback test client and its waits. LineClient ties readyRead to Collect, which
 * appends to Received and cuts whole lines into Lines. Every wait pumps the Qt event loop through
 * WaitUntil, so replies arrive only while a wait or processEvents runs. EnsureCoreApp must be
 * called before any socket is used.
 */
#include "net_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QThread>

#include <sys/socket.h>

namespace tesmo::test {

void EnsureCoreApp() {
  if (QCoreApplication::instance()) return;
  // argc and argv are static because QCoreApplication keeps references to them for its whole life.
  static int argc = 1;
  static char name[] = "test_net";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);  // lives until the process ends
}

bool WaitUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    // The clock is checked only after done() fails, so a condition that already holds returns true
    // at once.
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

LineClient::LineClient() {
  QObject::connect(&Socket, &QTcpSocket::readyRead, [this] { Collect(); });
}

bool LineClient::Connect(quint16 port, int limitMs, const QString& from) {
  if (!from.isEmpty() && !Socket.bind(QHostAddress(from), 0)) return false;
  Socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  return WaitUntil([this] { return Connected(); }, limitMs);
}

void LineClient::Send(const QByteArray& bytes) {
  Socket.write(bytes);
  Socket.flush();
}

void LineClient::EndSending() {
  Socket.flush();
  ::shutdown(static_cast<int>(Socket.socketDescriptor()), SHUT_WR);
}

void LineClient::Collect() {
  Received += Socket.readAll();
  qsizetype lf;
  // taken_ marks where the unconsumed tail begins, so a partial line stays in Received until its
  // LF arrives and no line is added to Lines twice.
  while ((lf = Received.indexOf('\n', taken_)) >= 0) {
    Lines << Received.mid(taken_, lf - taken_);
    taken_ = lf + 1;
  }
}

QList<QByteArray> LineClient::WaitLines(int n, int limitMs) {
  WaitUntil([&] { return Lines.size() >= n; }, limitMs);
  return Lines;
}

QList<QByteArray> LineClient::Ask(const QByteArray& line, int lines, int limitMs) {
  const qsizetype before = Lines.size();
  Send(line + '\n');
  // The lines that arrived are returned even when the wait times out, so a short reply shows up as
  // a failed comparison rather than a hang.
  WaitUntil([&] { return Lines.size() >= before + lines; }, limitMs);
  return Lines.mid(before);
}

bool LineClient::WaitClosed(int limitMs) {
  return WaitUntil([this] { return Socket.state() == QAbstractSocket::UnconnectedState; }, limitMs);
}

}  // namespace tesmo::test
