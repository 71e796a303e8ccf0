#pragma once
// Slows down password guessing. Every refused authentication counts against the address it
// came from and against the account it named; while either has failed recently, every
// answer to an authentication from that address or for that account is held back (1, 2,
// then 4 s as the failures mount), whether the password was right or not. So the time an
// answer takes tells nothing about the password, and neither new connections nor new
// addresses escape the count. A right password clears nothing: if it did, the next answer,
// quick again, would tell that the try before was right. Counts end only with time. Pure
// bookkeeping in the caller's time; the server holds the reply that long.

#include <cstdint>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

namespace tesmo {

class LoginThrottle {
 public:
  static constexpr std::int64_t kFirstDelayMs = 1000;
  // Below the 5 s NUT clients wait for a line: a upsmon on a machine (or of an account)
  // that someone is guessing from still gets its answers, only later.
  static constexpr std::int64_t kMaxDelayMs = 4000;
  // Failures are forgotten after this long without another.
  static constexpr std::int64_t kForgetAfterMs = std::int64_t{10} * 60 * 1000;
  // Addresses and accounts remembered at most; the oldest is forgotten first.
  static constexpr int kMaxEntries = 1024;

  // How long to hold the answer to an authentication from peer naming account (empty:
  // none yet) whatever its outcome: 0 when neither failed recently.
  std::int64_t Hold(const QString& peer, const QByteArray& account, const QDateTime& now) const;
  // Records a refused authentication; returns how long to hold the refusal, which is what
  // Hold said just before for the same peer and account (or the first delay).
  std::int64_t Failure(const QString& peer, const QByteArray& account, const QDateTime& now);
  int AddressFailures(const QString& peer, const QDateTime& now) const;
  int AccountFailures(const QByteArray& account, const QDateTime& now) const;

 private:
  struct Entry {
    int Count = 0;
    qint64 Last = 0;  // ms since the epoch
  };
  static QString AddressKey(const QString& peer) { return QLatin1String("a ") + peer; }
  static QString AccountKey(const QByteArray& account) {
    return QLatin1String("u ") + QString::fromUtf8(account);
  }
  int Count(const QString& key, qint64 now) const;
  void Forget(qint64 now);
  QHash<QString, Entry> entries_;
};

}  // namespace tesmo
