/*
 * Reads the network server's users file. LoadUsersFile checks the file's existence, type,
 * permissions and size with stat before reading any of it. NetUsers::Parse then turns the text
 * into accounts that keep passwords only as SHA-256 digests. Allows checks a name, a password and
 * a right against those accounts, hashing and comparing even when the name is unknown. Parse
 * complaints and load refusals become messages in the chosen language.
 */
#include "net/net_users.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <QCryptographicHash>
#include <QFile>

#include "net/net_line.h"

namespace tesmo {
namespace {

// Files over 1 MiB are refused before reading. The read is capped at the same size in case the
// file grows in between.
constexpr qint64 kMaxUsersFileSize = 1 << 20;

QByteArray Digest(const QByteArray& password) {
  return QCryptographicHash::hash(password, QCryptographicHash::Sha256);
}

// Both digests have the same length; every byte is looked at whatever differs.
bool SameDigest(const QByteArray& a, const QByteArray& b) {
  // The sizes differ only when one side is not a digest, since every SHA-256 digest is 32 bytes.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

QString LineProblem(int line, const QString& what) {
  return QStringLiteral("line %1: %2").arg(line).arg(what);
}

// "a, b c" -> a b c
std::vector<QByteArray> ListWords(const std::vector<QByteArray>& words, std::size_t from) {
  std::vector<QByteArray> out;
  for (std::size_t i = from; i < words.size(); ++i) {
    for (const QByteArray& part : words[i].split(',')) {
      const QByteArray w = part.trimmed();
      // Empty pieces from doubled or trailing commas are dropped, so "a,,b," gives a and b.
      if (!w.isEmpty()) out.push_back(w);
    }
  }
  return out;
}

}  // namespace

NetUsers NetUsers::Parse(const QByteArray& text, QList<QString>* problems) {
  NetUsers users;
  // current points into accounts_. It is reset to null at each section and set only right after
  // push_back, so no later push_back moves the account while current is in use.
  NetAccount* current = nullptr;
  bool skipping = false;  // inside a section that is not used
  int lineNumber = 0;
  auto complain = [&](const QString& what) {
    if (problems) problems->append(LineProblem(lineNumber, what));
  };
  // Lines split on newline only; a carriage return left by CRLF files is removed by trimmed below.
  for (const QByteArray& rawLine : text.split('\n')) {
    ++lineNumber;
    QByteArray line = rawLine;
    // A # outside quotes starts a comment.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
      // A backslash skips the next character, so an escaped quote does not toggle quoting and an
      // escaped # does not start a comment.
      if (line[i] == '\\') {
        ++i;
      } else if (line[i] == '"') {
        quoted = !quoted;
      } else if (line[i] == '#' && !quoted) {
        line.truncate(i);
        break;
      }
    }
    line = line.trimmed();
    if (line.isEmpty()) continue;
    // A line starting with [ opens a section. Without the closing ] or with an empty name, there
    // is one complaint, and the lines up to the next section are skipped.
    if (line.startsWith('[')) {
      current = nullptr;
      skipping = false;
      const QByteArray name =
          line.endsWith(']') ? line.mid(1, line.size() - 2).trimmed() : QByteArray();
      if (name.isEmpty()) {
        complain(QStringLiteral("a section needs a name in brackets"));
        skipping = true;
        continue;
      }
      // A repeated name keeps the first section; the second is skipped whole, so its lines cannot
      // add rights to the first.
      for (const NetAccount& a : users.accounts_) {
        if (a.Name == name) skipping = true;
      }
      if (skipping) {
        complain(QStringLiteral("account %1 appears twice; the first one is used")
                     .arg(QString::fromUtf8(name)));
        continue;
      }
      users.accounts_.push_back(NetAccount{});
      current = &users.accounts_.back();
      current->Name = name;
      continue;
    }
    // Lines of a skipped section raise no complaint of their own.
    if (skipping) continue;
    // key = value, key value (upsmon primary) or key=value
    qsizetype k = 0;
    while (k < line.size() && line[k] != '=' && line[k] != ' ' && line[k] != '\t') ++k;
    const QByteArray key = line.left(k).toLower();
    QByteArray rest = line.mid(k).trimmed();
    if (rest.startsWith('=')) rest = rest.mid(1).trimmed();
    const auto words = SplitNetLine(rest);
    // SplitNetLine gives nothing for an unclosed quote, and the line is skipped.
    if (!words) {
      complain(QStringLiteral("a quote is not closed"));
      continue;
    }
    // Lines before any section are reported and ignored.
    if (!current) {
      complain(QStringLiteral("%1 outside an account").arg(QString::fromUtf8(key)));
      continue;
    }
    if (key == "password") {
      if (words->size() != 1 || words->front().isEmpty()) {
        complain(
            QStringLiteral("the password must be one non-empty word (quote it if it has blanks)"));
        continue;
      }
      // A later password line in the same section replaces the digest of an earlier one.
      current->PasswordDigest = Digest(words->front());
      current->HasPassword = true;
    } else if (key == "upsmon") {
      const QByteArray mode = words->size() == 1 ? words->front().toLower() : QByteArray();
      // The old names are accepted too. Primary and secondary can both end up set if both lines
      // appear, and Allows then grants the primary rights.
      if (mode == "primary" || mode == "master") {
        current->UpsmonPrimary = true;
      } else if (mode == "secondary" || mode == "slave") {
        current->UpsmonSecondary = true;
      } else {
        complain(QStringLiteral("upsmon takes primary or secondary"));
      }
    } else if (key == "actions") {
      // Actions are case-insensitive. An unknown one is reported, but the known ones on the same
      // line still count.
      for (const QByteArray& a : ListWords(*words, 0)) {
        const QByteArray action = a.toUpper();
        if (action == "SET") {
          current->ActionSet = true;
        } else if (action == "FSD") {
          current->ActionFsd = true;
        } else {
          complain(QStringLiteral("unknown action %1").arg(QString::fromUtf8(a)));
        }
      }
    } else if (key == "instcmds") {
      // ALL in any case grants every command. Other names are stored in lower case, and repeated
      // lines add to the list, duplicates included.
      for (const QByteArray& c : ListWords(*words, 0)) {
        if (c.toUpper() == "ALL") {
          current->AllCommands = true;
        } else {
          current->Commands.push_back(c.toLower());
        }
      }
    } else {
      complain(QStringLiteral("unknown field %1").arg(QString::fromUtf8(key)));
    }
  }
  // Drop accounts that can never log in.
  std::vector<NetAccount> kept;
  // Accounts are filtered only after the whole file is read, so a password line anywhere in its
  // section counts.
  for (NetAccount& a : users.accounts_) {
    if (!a.HasPassword) {
      if (problems)
        problems->append(QStringLiteral("account %1 has no password and is ignored")
                             .arg(QString::fromUtf8(a.Name)));
      continue;
    }
    kept.push_back(std::move(a));
  }
  users.accounts_ = std::move(kept);
  return users;
}

bool NetUsers::Allows(const QByteArray& name, const QByteArray& password, NetRight right,
                      const QByteArray& command) const {
  // Stands in when the name matches no account, so the same hashing and 32-byte comparison run as
  // for a real account, and the result is still false.
  static const QByteArray kNoAccount = Digest(QByteArrayLiteral("\x01no account\x01"));
  const QByteArray given = Digest(password);
  const NetAccount* account = nullptr;
  // The loop walks every account instead of stopping at the match; names are unique after Parse,
  // so at most one matches.
  for (const NetAccount& a : accounts_)
    if (a.Name == name) account = &a;
  const bool passwordOk = SameDigest(given, account ? account->PasswordDigest : kNoAccount);
  if (!account || !passwordOk) return false;
  // Example: an upsmon secondary account passes Login but not Primary or Fsd. An account with only
  // actions = FSD passes Fsd but not Login.
  switch (right) {
    case NetRight::Login:
      return account->UpsmonPrimary || account->UpsmonSecondary;
    case NetRight::Primary:
      return account->UpsmonPrimary;
    case NetRight::Fsd:
      return account->UpsmonPrimary || account->ActionFsd;
    case NetRight::Set:
      return account->ActionSet;
    case NetRight::InstantCommand: {
      if (account->AllCommands) return true;
      // Command names compare without regard to case, since the stored names are already
      // lower-case.
      const QByteArray wanted = command.toLower();
      for (const QByteArray& c : account->Commands)
        if (c == wanted) return true;
      return false;
    }
  }
  return false;
}

UsersFileResult LoadUsersFile(const QString& path, bool chinese) {
  UsersFileResult result;
  // stat gets the path in the native encoding, the same one QFile opens.
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::stat(native.constData(), &st) != 0) {
    // ENOENT is the only stat failure counted as Missing. Others, such as a directory that cannot
    // be searched, are Unreadable with the system's reason.
    if (errno == ENOENT) {
      result.Problem = UsersFileProblem::Missing;
    } else {
      result.Problem = UsersFileProblem::Unreadable;
      result.Messages << kUsersFileUnreadableMessage.Pick(chinese).arg(
          path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.Problem = UsersFileProblem::NotRegular;
    result.Messages << kUsersFileUnreadableMessage.Pick(chinese).arg(
        path, chinese ? QStringLiteral("不是普通文件") : QStringLiteral("not a regular file"));
    return result;
  }
  // Passwords in a file that others can read are no secret; one that others can change
  // hands out rights.
  if ((st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0) {
    result.Problem = UsersFileProblem::OpenToOthers;
    result.Messages << kUsersFileOpenMessage.Pick(chinese).arg(path);
    return result;
  }
  if (st.st_size > kMaxUsersFileSize) {
    result.Problem = UsersFileProblem::TooLarge;
    result.Messages << kUsersFileUnreadableMessage.Pick(chinese).arg(
        path, chinese ? QStringLiteral("文件过大") : QStringLiteral("the file is too large"));
    return result;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    result.Problem = UsersFileProblem::Unreadable;
    result.Messages << kUsersFileUnreadableMessage.Pick(chinese).arg(path, file.errorString());
    return result;
  }
  QList<QString> problems;
  // Each refusal above returns before this line with empty Users, so the server then grants no
  // account any right.
  result.Users = NetUsers::Parse(file.read(kMaxUsersFileSize), &problems);
  for (const QString& p : problems)
    result.Messages << kUsersFileLineMessage.Pick(chinese).arg(path, p);
  return result;
}

}  // namespace tesmo
