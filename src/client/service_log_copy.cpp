/*
 * Copies the service's record log into a file, driving NutClient::ReadRecords page by page. Start
 * truncates the file and asks from record 0. Each matching RecordsRead writes its bytes and asks
 * from the next record number until the log's total is reached. End closes the file and emits
 * Finished.
 */
#include "client/service_log_copy.h"

namespace tesmo {

namespace {
constexpr qsizetype kRecordBytes = 208;
}  // namespace

ServiceLogCopy::ServiceLogCopy(NutClient& client, const QString& filePath, quint64 maxRecords,
                               QObject* parent)
    : QObject(parent), client_(client), file_(filePath), maxRecords_(maxRecords) {
  connect(&client_, &NutClient::RecordsRead, this, &ServiceLogCopy::OnRecords);
}

void ServiceLogCopy::Start() {
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    End(false, file_.fileName() + QStringLiteral(": ") + file_.errorString());
    return;
  }
  active_ = true;
  next_ = 0;
  client_.ReadRecords(0);
}

void ServiceLogCopy::OnRecords(quint64 first, quint64 total, const QByteArray& records,
                               const QString& error) {
  // Answers for any other start, such as another reader's or a stale one, are ignored.
  if (!active_ || first != next_) return;
  if (!error.isEmpty()) {
    End(false, error);
    return;
  }
  // A long log: only its last records, from where they begin.
  if (first == 0 && total > maxRecords_) {
    // Example: with total 25000 and maxRecords 20000, the first page is dropped unwritten and
    // reading restarts at record 5000.
    next_ = total - maxRecords_;
    client_.ReadRecords(next_);
    return;
  }
  if (file_.write(records) != records.size()) {
    End(false, file_.fileName() + QStringLiteral(": ") + file_.errorString());
    return;
  }
  const auto count = static_cast<quint64>(records.size() / kRecordBytes);
  copied_ += count;
  next_ += count;
  // The end of the log (records written meanwhile come with the next copy).
  if (count == 0 || next_ >= total) {
    End(file_.flush(), file_.errorString());
    return;
  }
  client_.ReadRecords(next_);
}

void ServiceLogCopy::End(bool ok, const QString& error) {
  active_ = false;
  file_.close();
  emit Finished(ok, ok ? QString() : error);
}

}  // namespace tesmo
