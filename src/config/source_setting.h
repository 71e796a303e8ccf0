#pragma once
// Where the desktop program takes its UPS values from: the serial port of this computer, or
// a network UPS server (tesmod or any upsd). Kept in [Source] of UpsIni.ini:
//
//   [Source]
//   Kind = network            serial | network
//   Server = 192.0.2.7:3493   host[:port], an IPv6 address in brackets: [2001:db8::7]:3493
//   User = monuser            the account for instant commands; its password is never here
//   Recent = a:3493,b:3493    up to 8 servers, the most recent first
//   PollSeconds = 2           1..60

#include <optional>

#include <QString>
#include <QStringList>

namespace tesmo {

inline constexpr quint16 kDefaultNutPort = 3493;
inline constexpr int kMaxRecentServers = 8;

struct SourceSetting {
  bool Network = false;
  QString Host;
  quint16 Port = kDefaultNutPort;
  QString User;
  QStringList Recent;  // "host:port" texts, most recent first
  int PollSeconds = 2;

  friend bool operator==(const SourceSetting&, const SourceSetting&) = default;
};

struct ServerAddress {
  QString Host;
  quint16 Port = kDefaultNutPort;
};

// Reads "host[:port]" ("[v6]:port" for an IPv6 address). Nothing, with why in the chosen
// language (true = Chinese) in error, when the text is no such address.
std::optional<ServerAddress> ParseServerAddress(const QString& text, bool chinese,
                                                QString* error = nullptr);
// "host:port", or "[v6]:port" for a host with colons.
QString ServerAddressText(const QString& host, quint16 port);

// Reads [Source] of the settings file. A value that cannot be used falls back (an unknown
// kind or an unusable server: the serial port; a bad poll interval: 2 s) and a line in
// problems says so. A missing file or section is the serial port, without a word.
SourceSetting ReadSourceSetting(const QString& iniPath, bool chinese,
                                QStringList* problems = nullptr);
// Writes [Source] (never a password). False, with the system's reason, when the file could
// not be written.
bool SaveSourceSetting(const SourceSetting& source, const QString& iniPath,
                       QString* reason = nullptr);

// Puts the server first in the recent list (once), keeping at most kMaxRecentServers.
void RememberServer(SourceSetting& source, const QString& server);

// Whether the window must start again to follow the change: another kind, or in network mode
// another server, account or poll interval.
bool SourceChanged(const SourceSetting& before, const SourceSetting& after);

// "Serial port of this computer" or "Network UPS server 192.0.2.7:3493", for the user.
QString SourceDescription(const SourceSetting& source, bool chinese);

}  // namespace tesmo
