#pragma once
// The accounts of the network UPS server, in the users file syntax NUT administrators know:
//
//   [monuser]                 # one section per account
//     password = "secret"
//     upsmon secondary        # or primary (also the old slave / master)
//     instcmds = test.battery.start, test.battery.stop   # or ALL; may repeat
//     actions = FSD           # SET, FSD; may repeat
//
// There is no default account: without a file nothing but reading is allowed.

#include <optional>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

#include "state/bi_text.h"

namespace tesmo {

// What an account may do.
enum class NetRight { Login, Primary, Fsd, Set, InstantCommand };

struct NetAccount {
  QByteArray Name;
  QByteArray PasswordDigest;  // SHA-256 of the password; the password itself is not kept
  bool HasPassword = false;
  bool UpsmonPrimary = false;
  bool UpsmonSecondary = false;
  bool ActionSet = false;
  bool ActionFsd = false;
  bool AllCommands = false;
  std::vector<QByteArray> Commands;  // lower case
};

class NetUsers {
 public:
  // Parses the text of a users file. Lines it cannot use are skipped and named in problems
  // (English, with the line number; a password is never quoted).
  static NetUsers Parse(const QByteArray& text, QList<QString>* problems = nullptr);

  // True when name/password is an account with the right (for InstantCommand: to run
  // command). Takes the same time whether the name exists or the password matches.
  bool Allows(const QByteArray& name, const QByteArray& password, NetRight right,
              const QByteArray& command = {}) const;

  const std::vector<NetAccount>& Accounts() const { return accounts_; }
  bool IsEmpty() const { return accounts_.empty(); }

 private:
  std::vector<NetAccount> accounts_;
};

// Why a users file was not taken.
enum class UsersFileProblem { None, Missing, Unreadable, NotRegular, OpenToOthers, TooLarge };

struct UsersFileResult {
  NetUsers Users;
  UsersFileProblem Problem = UsersFileProblem::None;
  QList<QString> Messages;  // in the chosen language
};

// Reads path. A file that others may read or write (any group or world read/write bit) is
// refused whole, as is anything but a regular file; a missing file gives no accounts and no
// message.
UsersFileResult LoadUsersFile(const QString& path, bool chinese);

inline constexpr BiText kUsersFileOpenMessage = {
    "用户文件 %1 可被其他用户读取或修改, 已拒绝 (请执行 chmod 600)",
    "The users file %1 can be read or changed by other users and was refused (chmod 600 it)"};
inline constexpr BiText kUsersFileUnreadableMessage = {"无法读取用户文件 %1: %2",
                                                       "The users file %1 cannot be read: %2"};
inline constexpr BiText kUsersFileLineMessage = {"用户文件 %1: %2", "The users file %1: %2"};

}  // namespace tesmo
