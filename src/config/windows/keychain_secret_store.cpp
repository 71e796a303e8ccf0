/*
 * Reads, writes and deletes account secrets in the desktop secret store through QtKeychain, all
 * under one service name. Each public call creates a job owned by the store. Run gives that job
 * the account as its key, turns off any insecure fallback and deletes the job after it finishes,
 * then starts it. The job reports once through the completion: success, a missing entry or the
 * library's error text, with the secret filled in only by a successful read.
 */
#include "config/windows/keychain_secret_store.h"

#include <qt6keychain/keychain.h>

namespace tesmo {

namespace {

const QString kService = QStringLiteral("Tesmo");

// Runs the job; its finished signal comes from the event loop, never from inside start().
void Run(QKeychain::Job* job, const QString& account, SecretStore::Completion done) {
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(account);
  QObject::connect(
      job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job* finished) {
        SecretResult result;
        result.Ok = finished->error() == QKeychain::NoError;
        result.NotFound = finished->error() == QKeychain::EntryNotFound;
        // Ok is false for a missing entry as well, so NotFound results also carry the library's
        // error text.
        if (!result.Ok) result.Error = finished->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished); read && result.Ok)
          result.Secret = read->textData();
        done(result);
      });
  job->start();
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QObject* parent) : QObject(parent) {}

void KeychainSecretStore::Read(const QString& account, Completion done) {
  Run(new QKeychain::ReadPasswordJob(kService, this), account, std::move(done));
}

void KeychainSecretStore::Write(const QString& account, const QString& secret, Completion done) {
  auto* job = new QKeychain::WritePasswordJob(kService, this);
  job->setTextData(secret);
  Run(job, account, std::move(done));
}

void KeychainSecretStore::Remove(const QString& account, Completion done) {
  Run(new QKeychain::DeletePasswordJob(kService, this), account, std::move(done));
}

}  // namespace tesmo
