/*
 * Reads, checks and writes the [Network] section of the settings file. LoadNetworkSettings starts
 * from the host's defaults and lays each present key over them: a value that fails its check keeps
 * the default and adds a message, and a missing key is counted. Unit names then get a second pass
 * that renames later duplicates. SaveNetworkSettings rewrites only this section's keys in the
 * parsed file. ParseListen and IsValidUpsName are the checks used while loading, and
 * ResolveUsersFile turns the accounts path into an absolute one.
 */
#include "net/net_settings.h"

#include <QDir>
#include <QFileInfo>

#include "config/ini_document.h"

namespace tesmo {
namespace {

constexpr std::int32_t kMinSeconds = 1;
constexpr std::int32_t kMaxSeconds = 3600;
constexpr int kMaxNameLength = 32;

QString NameKey(int address) { return QStringLiteral("UpsName%1").arg(address); }

// Does nothing without a problems list. The text in the chosen language gets a for %1, and b for
// %2 only when b is not null, so a one-argument message is filled only once.
void Complain(QList<QString>* problems, bool chinese, const BiText& text, const QString& a,
              const QString& b = QString()) {
  if (!problems) return;
  QString line = text.Pick(chinese).arg(a);
  if (!b.isNull()) line = line.arg(b);
  problems->append(line);
}

}  // namespace

NetworkSettings DefaultNetworkSettings(NetworkHost host) {
  NetworkSettings s;
  // Only the service listens by default; the desktop keeps Listen empty, which means the server is
  // off.
  if (host == NetworkHost::Service) s.Listen = QStringLiteral("127.0.0.1:3493");
  return s;
}

bool IsValidUpsName(const QString& name) {
  // size() counts UTF-16 units, but any non-ASCII character fails the loop below anyway.
  if (name.isEmpty() || name.size() > kMaxNameLength) return false;
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                    (u >= u'0' && u <= u'9') || u == u'.' || u == u'_' || u == u'-';
    if (!ok) return false;
  }
  return true;
}

std::optional<QList<ListenAddress>> ParseListen(const QString& text, QString* bad) {
  QList<ListenAddress> out;
  // SkipEmptyParts drops empty entries such as the one in "a,,b"; entries made only of spaces are
  // dropped after trimming.
  const QStringList entries = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (const QString& raw : entries) {
    const QString entry = raw.trimmed();
    if (entry.isEmpty()) continue;
    QString host = entry;
    QString port;
    if (entry.startsWith(QLatin1Char('['))) {
      // [IPv6]:port or [IPv6]
      const qsizetype close = entry.indexOf(QLatin1Char(']'));
      if (close < 0) {
        if (bad) *bad = entry;
        return std::nullopt;
      }
      // Inside the brackets only: "[::1]:3493" gives host "::1" and rest ":3493".
      host = entry.mid(1, close - 1);
      const QString rest = entry.mid(close + 1);
      if (!rest.isEmpty()) {
        if (!rest.startsWith(QLatin1Char(':'))) {
          if (bad) *bad = entry;
          return std::nullopt;
        }
        port = rest.mid(1);
      }
    } else if (entry.count(QLatin1Char(':')) == 1) {
      // Exactly one colon means host:port. A bare IPv6 address such as ::1 has more colons, so it
      // skips this branch and is taken whole as the host with port 3493.
      const qsizetype colon = entry.indexOf(QLatin1Char(':'));
      host = entry.left(colon);
      port = entry.mid(colon + 1);
    }
    ListenAddress a;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
      a.Host = QHostAddress(QHostAddress::LocalHost);
    } else if (!a.Host.setAddress(host)) {
      if (bad) *bad = entry;
      return std::nullopt;
    }
    if (!port.isNull()) {
      bool ok = false;
      const int p = port.toInt(&ok);
      if (!ok || p < 0 || p > 65535) {
        if (bad) *bad = entry;
        return std::nullopt;
      }
      a.Port = static_cast<std::uint16_t>(p);
    }
    // Repeated entries collapse; two entries match only when both host and port are the same.
    if (!out.contains(a)) out.append(a);
  }
  return out;
}

NetworkSettings LoadNetworkSettings(const QString& iniPath, NetworkHost host,
                                    QList<QString>* problems, bool chinese, int* missingKeys) {
  NetworkSettings s = DefaultNetworkSettings(host);
  // A copy of the defaults, used to name the fallback in messages and to rename duplicate units.
  const NetworkSettings defaults = s;
  // An unreadable file reads as empty: every key keeps its default.
  const IniDocument ini = ReadIniFile(iniPath).value_or(IniDocument());
  int missing = 0;
  // Every lookup that finds no key adds to missing, and a found value is returned trimmed.
  auto read = [&](const QString& key) -> std::optional<QString> {
    const QByteArray name = key.toLatin1();
    const std::optional<QString> value = ini.Value(
        kNetworkSection, std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
    if (!value) {
      ++missing;
      return std::nullopt;
    }
    return value->trimmed();
  };
  auto readNumber = [&](const char* key, std::int32_t& field, std::int32_t min, std::int32_t max) {
    const auto text = read(QLatin1String(key));
    if (!text) return;
    bool ok = false;
    const int v = text->toInt(&ok);
    if (ok && v >= min && v <= max) {
      field = v;
    } else {
      // field is unchanged here, so the message names the default that stays.
      Complain(problems, chinese, kNetBadNumberMessage, QLatin1String(key), QString::number(field));
    }
  };

  if (const auto listen = read(QStringLiteral("Listen"))) {
    QString bad;
    // The parsed list is discarded: the check only decides whether the original text is stored.
    if (ParseListen(*listen, &bad)) {
      s.Listen = *listen;
    } else {
      Complain(problems, chinese, kNetBadListenMessage, bad);
    }
  }
  for (int a = 1; a <= kMaxUps; ++a) {
    const auto name = read(NameKey(a));
    if (name && IsValidUpsName(*name)) {
      s.UpsNames[static_cast<std::size_t>(a)] = *name;
    } else if (name) {
      Complain(problems, chinese, kNetBadNameMessage, NameKey(a),
               defaults.UpsNames[static_cast<std::size_t>(a)]);
    }
  }
  // Two units under one name could not be told apart: a later duplicate gets its default,
  // or, if that is taken too, its default with the address appended.
  for (int a = 2; a <= kMaxUps; ++a) {
    auto taken = [&](const QString& n) {
      for (int b = 1; b < a; ++b)
        if (s.UpsNames[static_cast<std::size_t>(b)].compare(n, Qt::CaseInsensitive) == 0)
          return true;
      return false;
    };
    QString& name = s.UpsNames[static_cast<std::size_t>(a)];
    // The check is case-insensitive against all lower addresses. With UpsName1=ups2 and
    // UpsName2=ups2, unit 2's default "ups2" is taken as well, so it becomes "ups2_2".
    if (!taken(name)) continue;
    QString fallback = defaults.UpsNames[static_cast<std::size_t>(a)];
    while (taken(fallback)) fallback += QStringLiteral("_%1").arg(a);
    Complain(problems, chinese, kNetBadNameMessage, NameKey(a), fallback);
    name = fallback;
  }
  if (const auto users = read(QStringLiteral("UsersFile"))) {
    // An empty value keeps the default file name.
    if (!users->isEmpty()) s.UsersFile = *users;
  }
  readNumber("MaxAge", s.MaxAge, kMinSeconds, kMaxSeconds);
  readNumber("HostSync", s.HostSync, kMinSeconds, kMaxSeconds);
  readNumber("MaxClients", s.MaxClients, kNetMinMaxClients, kNetMaxMaxClients);
  if (const auto lb = read(QStringLiteral("LowBatteryOnPreAlarm"))) {
    bool ok = false;
    const int v = lb->toInt(&ok);
    // Any integer is accepted, and every nonzero value counts as true, so "2" turns the option on.
    if (ok) {
      s.LowBatteryOnPreAlarm = v != 0;
    } else {
      Complain(problems, chinese, kNetBadNumberMessage, QStringLiteral("LowBatteryOnPreAlarm"),
               QStringLiteral("1"));
    }
  }
  if (const auto mfr = read(QStringLiteral("DeviceMfr"))) s.DeviceMfr = *mfr;
  if (const auto model = read(QStringLiteral("DeviceModel"))) s.DeviceModel = *model;
  // The count covers every key read, unit names included, so the caller can tell whether the
  // section needs writing back.
  if (missingKeys) *missingKeys = missing;
  return s;
}

bool SaveNetworkSettings(const NetworkSettings& s, const QString& iniPath) {
  // Only this section's keys change; every other line of the file stays as it was.
  std::optional<IniDocument> ini = ReadIniFile(iniPath);
  // Unlike loading, an unreadable file is not treated as empty: nothing is written and false is
  // returned.
  if (!ini) return false;
  auto set = [&](const QString& key, const QString& value) {
    const QByteArray name = key.toLatin1();
    ini->SetValue(kNetworkSection,
                  std::string_view(name.constData(), static_cast<std::size_t>(name.size())), value);
  };
  set(QStringLiteral("Listen"), s.Listen);
  for (int a = 1; a <= kMaxUps; ++a) set(NameKey(a), s.UpsNames[static_cast<std::size_t>(a)]);
  set(QStringLiteral("UsersFile"), s.UsersFile);
  set(QStringLiteral("MaxAge"), QString::number(s.MaxAge));
  set(QStringLiteral("HostSync"), QString::number(s.HostSync));
  set(QStringLiteral("MaxClients"), QString::number(s.MaxClients));
  set(QStringLiteral("LowBatteryOnPreAlarm"),
      s.LowBatteryOnPreAlarm ? QStringLiteral("1") : QStringLiteral("0"));
  set(QStringLiteral("DeviceMfr"), s.DeviceMfr);
  set(QStringLiteral("DeviceModel"), s.DeviceModel);
  return WriteIniFile(iniPath, *ini);
}

QString ResolveUsersFile(const NetworkSettings& settings, const QString& iniPath) {
  const QString file =
      settings.UsersFile.isEmpty() ? QString::fromLatin1(kDefaultUsersFile) : settings.UsersFile;
  if (QDir::isAbsolutePath(file)) return QDir::cleanPath(file);
  // A relative path hangs off the settings file's folder; cleanPath folds "." and ".." parts, so
  // "../u.txt" next to "/etc/app/x.ini" gives "/etc/u.txt".
  return QDir::cleanPath(QFileInfo(iniPath).absoluteDir().filePath(file));
}

}  // namespace tesmo
