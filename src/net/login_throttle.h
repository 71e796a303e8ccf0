#pragma once
// Slows down password guessing: every refused authentication from an address makes the
// next refusal to that address wait longer (1, 2, 4, 8 s), however many connections it
// opens. Pure bookkeeping in the caller's time; the server holds the reply that long.

#include <cstdint>

#include <QDateTime>
#include <QHash>
#include <QString>

namespace tesmo {

class LoginThrottle {
 public:
  static constexpr std::int64_t kFirstDelayMs = 1000;
  static constexpr std::int64_t kMaxDelayMs = 8000;
  // Failures are forgotten after this long without another.
  static constexpr std::int64_t kForgetAfterMs = 10 * 60 * 1000;
  // Addresses remembered at most; the oldest is forgotten first.
  static constexpr int kMaxAddresses = 1024;

  // Records a refused authentication from peer at now; returns how long to hold the reply.
  std::int64_t Failure(const QString& peer, const QDateTime& now);
  // A successful one clears the address's count.
  void Success(const QString& peer);
  int Failures(const QString& peer, const QDateTime& now) const;

 private:
  struct Entry {
    int Count = 0;
    qint64 Last = 0;  // ms since the epoch
  };
  void Forget(qint64 now);
  QHash<QString, Entry> entries_;
};

}  // namespace tesmo
