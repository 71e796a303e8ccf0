#pragma once
// The password of the network server's account lives in the desktop's secret store, never
// in UpsIni.ini. The store answers later (it may ask the user to unlock it), so every call
// takes a completion; SecretStore hides which store it is, and tests use a fake.

#include <functional>

#include <QString>

namespace tesmo {

struct SecretResult {
  bool Ok = false;
  bool NotFound = false;  // Read: the store works but holds no password for the account
  QString Secret;         // Read: the password
  QString Error;          // the store's own words when it failed
};

class SecretStore {
 public:
  using Completion = std::function<void(const SecretResult& result)>;
  virtual ~SecretStore() = default;
  // Each completes once, later or at once, on the GUI thread.
  virtual void Read(const QString& account, Completion done) = 0;
  virtual void Write(const QString& account, const QString& secret, Completion done) = 0;
  virtual void Remove(const QString& account, Completion done) = 0;
};

// The name a password is kept under: "user@host:port".
QString SecretAccount(const QString& user, const QString& host, quint16 port);

// Told when the store failed: the password is used until the program ends, not kept.
QString SessionOnlyText(const QString& error, bool chinese);

// A password that the store could not keep, handed to the program started again in the new
// mode through its environment, and taken out of it at once on the other side.
inline constexpr char kSessionPasswordVariable[] = "TESMO_SESSION_PASSWORD";
QString TakeSessionPassword();

// The password of the account for a run in client mode: the session's when there is one,
// else the secret store's. done gets the password (empty: none) and, when the store failed,
// what to tell the user. Without an account done gets nothing at once.
void ReadAccountPassword(const QString& user, const QString& host, quint16 port,
                         const QString& sessionPassword, SecretStore& store,
                         std::function<void(const QString& password, const QString& problem)> done,
                         bool chinese);

}  // namespace tesmo
