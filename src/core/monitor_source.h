#pragma once
// What the views read and the commands they may give, whoever monitors the units: the
// local core (the serial line of this computer) or a network UPS server (tesmod or any
// upsd). Views hold a MonitorSource and nothing behind it.

#include <cstdint>
#include <optional>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/protection_state.h"
#include "power/dormancy_ports.h"
#include "state/unit_snapshot.h"

namespace tesmo {

// An event line as the event list shows it, with what the event command is told of it
// (Event is empty for a line that runs no command).
struct SourceEventLine {
  int Address = 0;  // 0: no unit
  QDateTime Time;
  QString Event;
  QString Line;
};

// How the views reach the units. Local: this computer's serial line, always "connected".
enum class SourceLink { Local, Connecting, Connected, Lost };

struct SourceCountdown {
  CountdownReason Reason = CountdownReason::BatteryLow;
  std::int64_t SecondsLeft = 0;
};

// The signals of a source, in one object so that the core (already a QObject) and the
// network source can both carry them.
class SourceSignals final : public QObject {
  Q_OBJECT
 signals:
  // New values of the unit (1..4) have been taken in.
  void UnitChanged(int address);
  // A unit appeared or went (network source: LIST UPS changed).
  void UnitsChanged();
  // The connection to the server changed (never for the local source).
  void LinkChanged();
  // The protection state of that unit changed.
  void ProtectionChanged(int address);
  // A countdown of that unit began, ended or moved.
  void CountdownChanged(int address);
  void EventLineAdded(const tesmo::SourceEventLine& line);
  // A command given through the source failed; text says why in the language configured.
  void CommandFailed(const QString& text);
};

class MonitorSource {
 public:
  virtual ~MonitorSource() = default;

  virtual SourceSignals& Signals() = 0;

  // The snapshot of a unit (1..4), or nullptr for any other address.
  virtual const UnitSnapshot* SnapshotOf(int address) const = 0;
  // The values shown are not current: the unit missed status rounds, or the server calls
  // them stale.
  virtual bool ValuesOld(int address) const = 0;
  // Seconds since the unit's last status; -1 when unknown.
  virtual std::int64_t ValuesAgeSeconds(int address) const = 0;
  // Display type of the unit (0, 1 or 2, see display_state.h).
  virtual std::uint8_t UnitMachineType(int address) const = 0;
  // The alarm list is held back while alarms change in a burst.
  virtual bool AlarmListHeldBack(int address) const = 0;
  // A measurement the source cannot give (another server lacks that variable): its row is
  // hidden rather than shown as 0.
  virtual bool HasMeasurement(int /*address*/, std::int32_t TStatusRecord::* /*field*/) const {
    return true;
  }
  // Alarms that have no bit of their own (another server's ups.alarm), as texts.
  virtual QStringList ExtraAlarms(int /*address*/) const { return {}; }
  // How the unit is called where it is monitored ("UPS 1", or the server's name for it).
  virtual QString UnitName(int address) const = 0;

  // Protection of one unit and of the whole line (the worst unit), and when the unit's
  // state began (invalid while unknown).
  virtual Protection UnitProtection(int address) const = 0;
  virtual Protection LineProtection() const = 0;
  virtual QDateTime ProtectionSince(int address) const = 0;
  // This computer's own shutdown action as protection sees it: only the local source acts.
  struct OwnAction {
    bool Wanted = false;  // protection is on
    QString Action;       // the setting's shutdown action
    bool Failing = false;
    bool CanAct = true;
  };
  virtual OwnAction ThisComputer() const = 0;

  // The countdown to the shutdown action running for the unit (the one ending first).
  virtual std::optional<SourceCountdown> Countdown(int address) const = 0;
  // Whether CancelCountdown can work; why not in the language given otherwise.
  virtual bool CanCancelCountdown(bool chinese, QString* whyNot) const = 0;
  // "Cancel dormancy": the countdowns of the unit are called off (locally, or by asking the
  // server). False when nothing could be asked.
  virtual bool CancelCountdown(int address) = 0;

  // The main UPS the pages show (0: none yet) and choosing it.
  virtual int MainUps() const = 0;
  virtual void SelectMainUps(int address) = 0;

  virtual SourceLink LinkState() const = 0;
  // The connection as the status line says it; empty for the local source.
  virtual QString LinkText(bool chinese) const = 0;
  // Whether the administration menus may act on the units; why not otherwise.
  virtual bool CanAdminister(bool chinese, QString* whyNot) const = 0;
  // Empty while this computer would carry out the shutdown action; else why not.
  virtual QString CannotActReason(bool chinese) const = 0;
};

}  // namespace tesmo
