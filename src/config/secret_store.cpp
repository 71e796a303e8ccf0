/*
 * Looks up the server account's password in a fixed order. An empty user ends at once with
 * nothing. A session password taken from the environment comes next. Only then is the secret store
 * asked, and its completion turns a store failure into a message in the chosen language.
 */
#include "config/secret_store.h"

#include <QtGlobal>

#include "config/source_setting.h"
#include "state/bi_text.h"

namespace tesmo {

namespace {
constexpr BiText kSessionOnly{
    "桌面的密码库无法保存密码 (%1)。本次运行中仍使用该账户, 下次启动须重新输入密码。",
    "The desktop's secret store could not keep the password (%1). The account is used until "
    "the program ends; enter the password again next time."};
constexpr BiText kStoreUnreadable{"无法读取桌面的密码库 (%1); 没有账户密码",
                                  "The desktop's secret store cannot be read (%1); the account "
                                  "has no password"};
}  // namespace

QString SecretAccount(const QString& user, const QString& host, quint16 port) {
  return user + QLatin1Char('@') + ServerAddressText(host, port);
}

QString SessionOnlyText(const QString& error, bool chinese) {
  return kSessionOnly.Pick(chinese).arg(error);
}

QString TakeSessionPassword() {
  const QString password = qEnvironmentVariable(kSessionPasswordVariable);
  // Removed right after reading, so processes started later by this one do not inherit the
  // password.
  qunsetenv(kSessionPasswordVariable);
  return password;
}

void ReadAccountPassword(const QString& user, const QString& host, quint16 port,
                         const QString& sessionPassword, SecretStore& store,
                         std::function<void(const QString&, const QString&)> done, bool chinese) {
  if (user.isEmpty()) {
    done({}, {});
    return;
  }
  if (!sessionPassword.isEmpty()) {
    done(sessionPassword, {});
    return;
  }
  store.Read(SecretAccount(user, host, port),
             [done = std::move(done), chinese](const SecretResult& result) {
               // NotFound is no failure: the account simply has no stored password, so done gets
               // an empty one and no problem text.
               if (result.Ok || result.NotFound)
                 done(result.Secret, {});
               else
                 done({}, kStoreUnreadable.Pick(chinese).arg(result.Error));
             });
}

}  // namespace tesmo
