#pragma once
// A copy of tesmod's event log (its Record.dat) read over the network, for the log window of
// a window watching the service: the last kMaxRecords records, page after page of
// LIST RECORDS, written to a file of this computer.

#include <QFile>
#include <QObject>
#include <QString>

#include "client/nut_client.h"

namespace tesmo {

class ServiceLogCopy final : public QObject {
  Q_OBJECT
 public:
  // About 10 MB on the wire; older records stay in the service's own log.
  static constexpr quint64 kMaxRecords = 20000;

  ServiceLogCopy(NutClient& client, const QString& filePath, quint64 maxRecords = kMaxRecords,
                 QObject* parent = nullptr);
  // Starts reading; Finished comes once, later.
  void Start();
  quint64 RecordsCopied() const { return copied_; }

 signals:
  // ok: the file holds the records; else error says why (the server's words).
  void Finished(bool ok, const QString& error);

 private:
  void OnRecords(quint64 first, quint64 total, const QByteArray& records, const QString& error);
  void End(bool ok, const QString& error);

  NutClient& client_;
  QFile file_;
  quint64 maxRecords_;
  bool active_ = false;
  quint64 next_ = 0;
  quint64 copied_ = 0;
};

}  // namespace tesmo
