#pragma once
// The secret store of the desktop (the Secret Service of GNOME Keyring or KWallet) through
// QtKeychain. Without one (a bare X server, no session bus) every call fails with the
// library's words; nothing is ever written in plain text instead.

#include <QObject>

#include "config/secret_store.h"

namespace tesmo {

class KeychainSecretStore final : public QObject, public SecretStore {
  Q_OBJECT
 public:
  explicit KeychainSecretStore(QObject* parent = nullptr);

  void Read(const QString& account, Completion done) override;
  void Write(const QString& account, const QString& secret, Completion done) override;
  void Remove(const QString& account, Completion done) override;
};

}  // namespace tesmo
