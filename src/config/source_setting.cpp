/*
 * Reads, checks and writes the [Source] section, which picks between the local serial port and a
 * network UPS server. ParseServerAddress splits a text into host and port, checking bracketed IPv6
 * addresses, plain host names and port digits. ServerAddressText gives the form stored in Server
 * and Recent, which ParseServerAddress reads back. ReadSourceSetting loads the section leniently:
 * each unusable value keeps its default and adds a line in the chosen language to problems.
 * SaveSourceSetting sets every key of the section in the document it reads before writing it back.
 */
#include "config/source_setting.h"

#include <algorithm>

#include "config/ini_document.h"
#include "state/bi_text.h"

namespace tesmo {

namespace {

constexpr char kSection[] = "Source";
constexpr int kMinPollSeconds = 1;
constexpr int kMaxPollSeconds = 60;
constexpr int kDefaultPollSeconds = 2;
// 253 characters is the longest host name DNS allows in text form.
constexpr qsizetype kMaxHostLength = 253;

constexpr BiText kNoServer{"没有填写服务器地址", "No server given"};
constexpr BiText kBadBrackets{"IPv6 地址缺少右括号 ]: %1", "The IPv6 address lacks its ']': %1"};
constexpr BiText kBadIpv6{"不是有效的 IPv6 地址: %1", "Not an IPv6 address: %1"};
constexpr BiText kIpv6NeedsBrackets{"IPv6 地址须写在方括号中, 例如 [%1]:3493",
                                    "Put an IPv6 address in brackets, e.g. [%1]:3493"};
constexpr BiText kBadHost{"主机名无效: %1", "Not a valid host name: %1"};
constexpr BiText kBadPort{"端口须是 1 到 65535 之间的数字: %1",
                          "The port must be a number from 1 to 65535: %1"};
constexpr BiText kBadAfterBracket{"] 之后只能跟 :端口: %1", "Only :port may follow ']': %1"};

constexpr BiText kUnknownKind{"[Source] Kind 的值 \"%1\" 无效, 改用本机串口",
                              "[Source] Kind \"%1\" is neither serial nor network; using the "
                              "serial port"};
constexpr BiText kBadServer{"[Source] Server 的值 \"%1\" 无效 (%2), 改用本机串口",
                            "[Source] Server \"%1\" cannot be used (%2); using the serial port"};
constexpr BiText kBadPoll{"[Source] PollSeconds 的值 \"%1\" 不在 1 到 60 之间, 改用 2 秒",
                          "[Source] PollSeconds \"%1\" is not from 1 to 60; using 2 seconds"};
constexpr BiText kBadRecent{"[Source] Recent 中的 \"%1\" 无效, 已略去",
                            "[Source] Recent entry \"%1\" cannot be used; left out"};
constexpr BiText kUnreadable{"无法读取设置文件 %1 (%2), 改用本机串口",
                             "Cannot read the settings file %1 (%2); using the serial port"};

constexpr BiText kSerialDescription{"本机串口", "Serial port of this computer"};
constexpr BiText kNetworkDescription{"网络UPS服务器 %1", "Network UPS server %1"};

// ASCII letters, digits, '.', '-' and '_'; used both for host names and for IPv6 zone names.
bool IsHostNameChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
         u == u'.' || u == u'-' || u == u'_';
}

bool IsIpv6Text(const QString& text) {
  // The address part: hex groups, colons, and an IPv4 tail; a zone after '%' is a name.
  const qsizetype percent = text.indexOf(QLatin1Char('%'));
  const QString address = percent < 0 ? text : text.left(percent);
  // At least two colons, as in "::", are needed; "1:2" is refused. Groups are not counted, only
  // characters checked. "fe80::1%eth0" splits into the address "fe80::1" and the zone "eth0".
  if (address.count(QLatin1Char(':')) < 2) return false;
  for (const QChar c : address) {
    const char16_t u = c.unicode();
    const bool ok = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') ||
                    (u >= u'A' && u <= u'F') || u == u':' || u == u'.';
    if (!ok) return false;
  }
  if (percent >= 0) {
    const QString zone = text.mid(percent + 1);
    // A '%' with nothing after it, as in "fe80::1%", is refused.
    if (zone.isEmpty()) return false;
    for (const QChar c : zone)
      if (!IsHostNameChar(c)) return false;
  }
  return true;
}

bool Fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

bool ParsePort(const QString& text, bool chinese, quint16* port, QString* error) {
  bool ok = false;
  const uint value = text.toUInt(&ok);
  // toUInt takes a leading '+' and blanks; a port is digits alone.
  bool digits = !text.isEmpty();
  // The check below 128 keeps out digits of other scripts that isDigit accepts. "+80" converts but
  // fails here; "0" and "65536" fail the range.
  for (const QChar c : text) digits = digits && c.isDigit() && c.unicode() < 128;
  if (!ok || !digits || value < 1 || value > 65535)
    return Fail(error, kBadPort.Pick(chinese).arg(text));
  *port = static_cast<quint16>(value);
  return true;
}

}  // namespace

// "[fe80::1%eth0]:3493" gives that host with port 3493; "ups.local" gives Port 3493 by default,
// since portText stays null; "ups.local:" and "[::1]:" turn portText into ":" so that ParsePort
// reports it.
std::optional<ServerAddress> ParseServerAddress(const QString& raw, bool chinese, QString* error) {
  const QString text = raw.trimmed();
  if (text.isEmpty()) {
    Fail(error, kNoServer.Pick(chinese));
    return std::nullopt;
  }
  ServerAddress address;
  QString portText;
  if (text.startsWith(QLatin1Char('['))) {
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close < 0) {
      Fail(error, kBadBrackets.Pick(chinese).arg(text));
      return std::nullopt;
    }
    // For "[::1]:80" close is 4, so Host is "::1". In "[::1]]" the rest is "]", which does not
    // start with ':' and is refused.
    address.Host = text.mid(1, close - 1);
    if (!IsIpv6Text(address.Host)) {
      Fail(error, kBadIpv6.Pick(chinese).arg(address.Host));
      return std::nullopt;
    }
    const QString rest = text.mid(close + 1);
    if (!rest.isEmpty()) {
      if (!rest.startsWith(QLatin1Char(':'))) {
        Fail(error, kBadAfterBracket.Pick(chinese).arg(text));
        return std::nullopt;
      }
      portText = rest.mid(1);
      // Without this, an empty but non-null portText would be passed to ParsePort; ":" also gives
      // the message something to quote.
      if (portText.isEmpty()) portText = rest;  // "[::1]:" names no port
    }
  } else {
    const qsizetype colons = text.count(QLatin1Char(':'));
    if (colons > 1) {
      // "fe80::1:3493" could be an address with a port or an address alone.
      Fail(error, kIpv6NeedsBrackets.Pick(chinese).arg(text));
      return std::nullopt;
    }
    address.Host = text;
    if (colons == 1) {
      const qsizetype colon = text.indexOf(QLatin1Char(':'));
      address.Host = text.left(colon);
      portText = text.mid(colon + 1);
      if (portText.isEmpty()) portText = QStringLiteral(":");
    }
    bool valid = !address.Host.isEmpty() && address.Host.size() <= kMaxHostLength &&
                 !address.Host.startsWith(QLatin1Char('-')) &&
                 !address.Host.startsWith(QLatin1Char('.'));
    for (const QChar c : address.Host) valid = valid && IsHostNameChar(c);
    if (!valid) {
      // For ":3493" Host is empty, so the message quotes the whole text.
      Fail(error, kBadHost.Pick(chinese).arg(address.Host.isEmpty() ? text : address.Host));
      return std::nullopt;
    }
  }
  // isNull, not isEmpty: only a text that names no port at all keeps the default port.
  if (!portText.isNull() && !ParsePort(portText, chinese, &address.Port, error))
    return std::nullopt;
  return address;
}

QString ServerAddressText(const QString& host, quint16 port) {
  // Any colon marks an IPv6 host: ("::1", 3493) gives "[::1]:3493", ("ups", 80) gives "ups:80".
  if (host.contains(QLatin1Char(':'))) return QStringLiteral("[%1]:%2").arg(host).arg(port);
  return QStringLiteral("%1:%2").arg(host).arg(port);
}

SourceSetting ReadSourceSetting(const QString& iniPath, bool chinese, QStringList* problems) {
  SourceSetting source;
  // problems may be null; every message then goes nowhere.
  auto tell = [problems](const QString& line) {
    if (problems) problems->append(line);
  };
  QString reason;
  const std::optional<IniDocument> document = ReadIniFile(iniPath, &reason);
  // An unreadable file returns the serial port with default values and one line naming the path
  // and reason.
  if (!document) {
    tell(kUnreadable.Pick(chinese).arg(iniPath, reason));
    return source;
  }
  // Each value is trimmed; a missing key gives an empty text, which the steps below treat as not
  // set.
  auto value = [&document](const char* key) {
    return document->Value(kSection, key).value_or(QString()).trimmed();
  };

  source.User = value("User");
  const QString poll = value("PollSeconds");
  // An empty PollSeconds keeps 2 without a message; "0", "61" or "2s" add a line and keep 2.
  if (!poll.isEmpty()) {
    bool ok = false;
    const int seconds = poll.toInt(&ok);
    if (ok && seconds >= kMinPollSeconds && seconds <= kMaxPollSeconds)
      source.PollSeconds = seconds;
    else
      tell(kBadPoll.Pick(chinese).arg(poll));
  }
  // Entries are normalised, so "ups" and "ups:3493" both become "ups:3493" and count once; later
  // duplicates and entries past the eighth are dropped, keeping file order.
  for (const QString& entry : value("Recent").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const std::optional<ServerAddress> server = ParseServerAddress(entry, chinese);
    if (!server) {
      tell(kBadRecent.Pick(chinese).arg(entry.trimmed()));
      continue;
    }
    const QString text = ServerAddressText(server->Host, server->Port);
    if (!source.Recent.contains(text) && source.Recent.size() < kMaxRecentServers)
      source.Recent << text;
  }

  const QString kind = value("Kind");
  const QString serverText = value("Server");
  if (const std::optional<ServerAddress> server = ParseServerAddress(serverText, chinese)) {
    // Kept for the dialog even while the serial port is chosen.
    source.Host = server->Host;
    source.Port = server->Port;
  }
  // An empty or "serial" Kind, in any case, returns here with Network false and no message.
  if (kind.isEmpty() || kind.compare(QLatin1String("serial"), Qt::CaseInsensitive) == 0)
    return source;
  if (kind.compare(QLatin1String("network"), Qt::CaseInsensitive) != 0) {
    tell(kUnknownKind.Pick(chinese).arg(kind));
    return source;
  }
  QString error;
  // Parsed again to get the reason for the message.
  if (!ParseServerAddress(serverText, chinese, &error)) {
    tell(kBadServer.Pick(chinese).arg(serverText, error));
    return source;
  }
  // Only a Kind of "network" with a usable Server turns network mode on.
  source.Network = true;
  return source;
}

bool SaveSourceSetting(const SourceSetting& source, const QString& iniPath, QString* reason) {
  std::optional<IniDocument> document = ReadIniFile(iniPath, reason);
  if (!document) return false;
  document->SetValue(kSection, "Kind",
                     source.Network ? QStringLiteral("network") : QStringLiteral("serial"));
  document->SetValue(
      kSection, "Server",
      source.Host.isEmpty() ? QString() : ServerAddressText(source.Host, source.Port));
  document->SetValue(kSection, "User", source.User);
  document->SetValue(kSection, "Recent",
                     source.Recent.mid(0, kMaxRecentServers).join(QLatin1Char(',')));
  document->SetValue(
      kSection, "PollSeconds",
      QString::number(std::clamp(source.PollSeconds, kMinPollSeconds, kMaxPollSeconds)));
  return WriteIniFile(iniPath, *document, reason);
}

void RememberServer(SourceSetting& source, const QString& server) {
  // Removing every copy first keeps the server once; a ninth entry after prepending drops the
  // oldest.
  source.Recent.removeAll(server);
  source.Recent.prepend(server);
  while (source.Recent.size() > kMaxRecentServers) source.Recent.removeLast();
}

bool SourceChanged(const SourceSetting& before, const SourceSetting& after) {
  if (before.Network != after.Network) return true;
  // In serial mode a different host, account or interval changes nothing, since no network client
  // is started.
  if (!after.Network) return false;
  // The client reads these once, when it starts.
  return before.Host != after.Host || before.Port != after.Port || before.User != after.User ||
         before.PollSeconds != after.PollSeconds;
}

QString SourceDescription(const SourceSetting& source, bool chinese) {
  if (!source.Network) return kSerialDescription.Pick(chinese);
  return kNetworkDescription.Pick(chinese).arg(ServerAddressText(source.Host, source.Port));
}

}  // namespace tesmo
