#pragma once
// The views' source over a network UPS server. From tesmod's variables it rebuilds the
// snapshot the service holds; from another server's standard variables what they allow
// (run state from ups.status, alarms from ups.alarm), with every missing value absent.

#include <array>
#include <optional>

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "client/nut_client.h"
#include "core/monitor_source.h"
#include "state/unit_snapshot.h"

namespace tesmo {

// What the variables of one unit give back.
struct RebuiltUnit {
  UnitSnapshot Snapshot;
  bool FromTesmo = false;  // the server sent tesmo.* variables: the service's own values
  std::uint8_t MachineType = 1;
  bool StatusOld = false;
  bool AlarmListHeld = false;
  std::optional<SourceCountdown> Countdown;
  QStringList ExtraAlarms;  // ups.alarm of another server, one text per alarm
  QString Status;           // ups.status as sent
  QSet<QString> Present;    // the variables read
};

// values: variable -> value as the server sent them; readAt: when they were read (the
// status time of a server that tells no age).
RebuiltUnit RebuildUnit(const QMap<QString, QString>& values, const QDateTime& readAt);

// The server's units by address (index 0 unused, empty: none) from LIST UPS's names and
// descriptions: tesmod's own numbering when every description is "UPS <address>", else
// the listed order.
std::array<QString, kMaxUps + 1> UnitAddresses(const QStringList& names,
                                               const QStringList& descriptions);

class NetworkSource final : public QObject, public MonitorSource {
  Q_OBJECT
 public:
  // The options are known before the start: what the window may offer (cancelling the
  // server's countdown) depends on them.
  explicit NetworkSource(NutClientOptions options = {}, QObject* parent = nullptr);
  ~NetworkSource() override;

  void Start(const NutClientOptions& options);
  void Stop();
  void SetPassword(const QString& password) {
    options_.Password = password;
    client_.SetPassword(password);
  }
  // The language of the lines this source makes itself (another server's changes).
  void SetLanguage(bool chinese) { chinese_ = chinese; }
  NutClient& Client() { return client_; }
  const NutClientOptions& Options() const { return options_; }
  // The server is tesmod (its variables arrived); false before the first values.
  bool ServerIsTesmo() const;
  // Every event line received or made, oldest first (the last kKeptLines).
  static constexpr int kKeptLines = 1000;
  const QList<SourceEventLine>& EventLines() const { return lines_; }

  // MonitorSource
  SourceSignals& Signals() override { return signals_; }
  const UnitSnapshot* SnapshotOf(int address) const override;
  bool ValuesOld(int address) const override;
  std::int64_t ValuesAgeSeconds(int address) const override;
  std::uint8_t UnitMachineType(int address) const override;
  bool AlarmListHeldBack(int address) const override;
  bool HasMeasurement(int address, std::int32_t TStatusRecord::*field) const override;
  QStringList ExtraAlarms(int address) const override;
  QString UnitName(int address) const override;
  Protection UnitProtection(int address) const override;
  Protection LineProtection() const override;
  QDateTime ProtectionSince(int address) const override;
  OwnAction ThisComputer() const override { return {}; }
  std::optional<SourceCountdown> Countdown(int address) const override;
  bool CanCancelCountdown(bool chinese, QString* whyNot) const override;
  bool CancelCountdown(int address) override;
  int MainUps() const override { return main_; }
  void SelectMainUps(int address) override;
  SourceLink LinkState() const override;
  QString LinkText(bool chinese) const override;
  bool CanAdminister(bool chinese, QString* whyNot) const override;
  QString CannotActReason(bool chinese) const override;

 private:
  struct Unit {
    bool Known = false;
    RebuiltUnit Values;
    NutUnitValues Raw;
    Protection State = Protection::NoData;
    QDateTime Since;
  };
  void NoteProtection(int address);
  int AddressOf(const QString& ups) const;
  void OnConnection(const NutConnection& connection);
  void OnUnits(const QStringList& units);
  void OnValues(const NutUnitValues& values);
  void OnEvents(const QList<NutEventLine>& lines);
  void OnCommand(const NutCommandResult& result);
  // Another server: lines for the changes seen between two readings.
  void DeriveLines(int address, const RebuiltUnit& before, const RebuiltUnit& after);
  void AddLine(int address, const QDateTime& time, const QString& event, const QString& text);

  NutClient client_;
  NutClientOptions options_;
  SourceSignals signals_;
  std::array<QString, kMaxUps + 1> names_;  // address -> the server's name of the unit
  std::array<Unit, 5> units_{};
  int main_ = 0;
  bool chinese_ = false;
  QList<SourceEventLine> lines_;
  NutConnectionState lastState_ = NutConnectionState::Connecting;
};

}  // namespace tesmo
