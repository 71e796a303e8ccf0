#pragma once
// The [Network] section of the settings file: where the network UPS server listens, the
// names it gives the units, its accounts file and its timing. Kept apart from Settings so
// the server can be built, loaded and saved on its own.

#include <cstdint>
#include <optional>

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include "state/bi_text.h"
#include "state/ups_state_store.h"

namespace tesmo {

// Which program reads the section: the service listens on loopback unless told otherwise,
// the desktop program not at all.
enum class NetworkHost : std::uint8_t { Service, Desktop };

inline constexpr std::uint16_t kNutDefaultPort = 3493;
inline constexpr char kNetworkSection[] = "Network";
inline constexpr char kDefaultUsersFile[] = "upsd.users";
inline constexpr std::int32_t kNetDefaultMaxClients = 64;
inline constexpr std::int32_t kNetMinMaxClients = 4;
inline constexpr std::int32_t kNetMaxMaxClients = 1024;

struct ListenAddress {
  QHostAddress Host;
  std::uint16_t Port = kNutDefaultPort;
  friend bool operator==(const ListenAddress&, const ListenAddress&) = default;
};

struct NetworkSettings {
  // Comma-separated host:port list; empty = the server is off.
  QString Listen;
  // Protocol names of the units, by address (index 0 unused).
  PerUps<QString> UpsNames{QString(), QStringLiteral("ups"), QStringLiteral("ups2"),
                           QStringLiteral("ups3"), QStringLiteral("ups4")};
  // Accounts file; a relative path is taken from the settings file's folder.
  QString UsersFile = QString::fromLatin1(kDefaultUsersFile);
  // Seconds after the last answer before a unit's values count as stale.
  std::int32_t MaxAge = 15;
  // Seconds the monitor waits for other machines to log out before it hibernates.
  std::int32_t HostSync = 15;
  // Connections served at once. A quarter is kept for logged-in machines, and one address
  // may hold a quarter at most; when full, the quietest connection not logged in makes room.
  std::int32_t MaxClients = kNetDefaultMaxClients;
  // The battery pre-alarm counts as low battery, as it does for the local countdown.
  bool LowBatteryOnPreAlarm = true;
  // What device.mfr and device.model say; empty: no device.mfr, a model made from the
  // machine answer.
  QString DeviceMfr;
  QString DeviceModel;

  friend bool operator==(const NetworkSettings&, const NetworkSettings&) = default;
};

// The defaults of the section for the program that reads it.
NetworkSettings DefaultNetworkSettings(NetworkHost host);

// Reads the [Network] keys of iniPath over the defaults of host. A key whose value makes no
// sense keeps its default and adds a message (in both languages) to problems. A key that is
// missing is counted in missingKeys, so the caller can write the section back.
NetworkSettings LoadNetworkSettings(const QString& iniPath, NetworkHost host,
                                    QList<QString>* problems = nullptr, bool chinese = false,
                                    int* missingKeys = nullptr);

// Writes every key of the section; false when the file could not be written.
bool SaveNetworkSettings(const NetworkSettings& settings, const QString& iniPath);

// "127.0.0.1:3493, [::1]:3493, 0.0.0.0" -> the addresses; a host without a port gets 3493,
// "localhost" means 127.0.0.1, port 0 a free port the system picks. Only numeric addresses
// are taken (no name look-up).
// Returns nothing when an entry is malformed; *bad then names it.
std::optional<QList<ListenAddress>> ParseListen(const QString& text, QString* bad = nullptr);

// A protocol name: 1..32 of A-Z a-z 0-9 . _ -
bool IsValidUpsName(const QString& name);

// The users file as a path: absolute as written, or relative to the settings file's folder.
QString ResolveUsersFile(const NetworkSettings& settings, const QString& iniPath);

inline constexpr BiText kNetBadListenMessage = {"[Network] Listen 的地址无效: %1",
                                                "[Network] Listen has an invalid address: %1"};
inline constexpr BiText kNetBadNameMessage = {"[Network] %1 的名称无效, 使用 %2",
                                              "[Network] %1 is not a valid name, using %2"};
inline constexpr BiText kNetBadNumberMessage = {"[Network] %1 的值无效, 使用 %2",
                                                "[Network] %1 has an invalid value, using %2"};

}  // namespace tesmo
