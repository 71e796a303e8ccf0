/*
 * Turns the values, event lines and command results that a NutClient reads from a network UPS
 * server into per-address unit snapshots, protection states and log lines. The client's signals
 * land in OnConnection, OnUnits, OnValues, OnEvents and OnCommand. OnUnits maps the server's unit
 * names to addresses 1..kMaxUps in names_, and OnValues rebuilds that address's Unit through
 * RebuildUnit. Most accessors answer only for units that have delivered values at least once. For
 * a server other than tesmod, this code makes log lines from status-word changes and new alarms;
 * tesmod's own lines arrive through OnEvents.
 */
#include "client/network_source.h"

#include <algorithm>
#include <cmath>

#include <QRegularExpression>

#include "client/status_words.h"
#include "net/net_variables.h"
#include "state/answer_decoders.h"
#include "state/bi_text.h"
#include "state/display_state.h"
#include "state/status_texts.h"

namespace tesmo {
namespace {

// Run states as the unit reports them (see status_texts.cpp).
constexpr int kRunStateNonOutput = 1;
constexpr int kRunStateBypass = 2;
constexpr int kRunStateMains = 3;
constexpr int kRunStateBattery = 4;
constexpr int kRunStateSelfTest = 5;
// The bits another server's status words stand for.
constexpr int kChargingSwitchBit = 2;  // switch word 1
constexpr int kBatteryLowBit = 10;     // alarm word 2
constexpr int kOverloadBit = 11;       // alarm word 4

// Looks up name and reads it as a number after trimming; a missing name, text that is not a
// number, infinity or NaN all give nothing, so callers leave their field as it was. " 230.5 "
// gives 230.5.
std::optional<double> NumberOf(const QMap<QString, QString>& values, const char* name) {
  const auto it = values.constFind(QString::fromLatin1(name));
  if (it == values.constEnd()) return std::nullopt;
  bool ok = false;
  const double v = it->trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Rounds half away from zero, then clamps to the int32 range: 2.5 gives 3, -2.5 gives -3.
std::int32_t Rounded(double v) {
  return static_cast<std::int32_t>(std::clamp<double>(std::llround(v), INT32_MIN, INT32_MAX));
}

// The inverse of the value formats of the variable table.
std::optional<std::int32_t> RawOf(const NetVariable& variable, double v) {
  // Undoes the table's scaling to get the raw word: Hundredths 230.45 gives 23045, and
  // MinutesAsSeconds 300 gives 5. Number and String have no raw form, so the field is left
  // untouched.
  switch (variable.Format) {
    case NetValueFormat::Integer:
      return Rounded(v);
    case NetValueFormat::Hundredths:
    case NetValueFormat::Signed16Hundredths:
      return Rounded(v * 100.0);
    case NetValueFormat::MinutesAsSeconds:
      return Rounded(v / 60.0);
    case NetValueFormat::Number:
    case NetValueFormat::String:
      break;
  }
  return std::nullopt;
}

// Only the three reasons below are accepted; an empty or unknown name gives nothing, and then no
// countdown is reported.
std::optional<CountdownReason> ReasonNamed(const QString& name) {
  for (const CountdownReason r :
       {CountdownReason::PreAlarm, CountdownReason::BatteryLow, CountdownReason::LostOnBattery})
    if (name == QLatin1String(NetCountdownReasonName(r))) return r;
  return std::nullopt;
}

void SetBit(std::int32_t& word, int bit) { word |= (1 << bit); }

// Another server's status words as a run state and the bits the pages follow.
void TakeStatusWords(const StatusWords& w, TStatusRecord& r) {
  // The first match wins, in this order: Off, Bypass, OnBattery, Calibrating, Online. Words that
  // say both on battery and online give the battery state, and with none of these RunState keeps
  // its default.
  if (w.Off)
    r.RunState = kRunStateNonOutput;
  else if (w.Bypass)
    r.RunState = kRunStateBypass;
  else if (w.OnBattery)
    r.RunState = kRunStateBattery;
  else if (w.Calibrating)
    r.RunState = kRunStateSelfTest;
  else if (w.Online)
    r.RunState = kRunStateMains;
  // Bits are only set, never cleared, because RebuildUnit starts from a fresh record each time.
  if (w.Charging) SetBit(r.SwitchWord1, kChargingSwitchBit);
  if (w.LowBattery) SetBit(r.AlarmWord2, kBatteryLowBit);
  if (w.Overload) SetBit(r.AlarmWord4, kOverloadBit);
}

// clang-format off
constexpr BiText kLostText{"与 UPS 服务器 %1 的连接已断开：%2", "Connection to the UPS server %1 lost: %2"};
constexpr BiText kConnectingText{"正在连接 UPS 服务器 %1", "Connecting to the UPS server %1"};
constexpr BiText kConnectedText{"UPS 服务器 %1", "UPS server %1"};
constexpr BiText kNoAdminText{"UPS 由服务器 %1 监控，设置只能在该服务器上修改", "The UPS is monitored by the server %1; its settings can only be changed there"};
constexpr BiText kNoAccountText{"取消休眠需要服务器 %1 上具有 shutdown.stop 权限的账户", "Cancelling needs an account with the shutdown.stop right on the server %1"};
constexpr BiText kNotActingText{"客户端模式：本机不会被关机，由服务器 %1 保护它自己的计算机", "Client mode: this computer is not shut down; the server %1 protects its own computer"};
constexpr BiText kRefusedText{"服务器 %1 拒绝了 %2：%3", "The server %1 refused %2: %3"};
constexpr BiText kLinkLostLine{"与 UPS 服务器的连接已断开", "Connection to the UPS server lost"};
constexpr BiText kLinkBackLine{"与 UPS 服务器的连接已恢复", "Connection to the UPS server restored"};
// clang-format on

// The lines made from another server's status words: the word, its text when it comes
// and when it goes (empty: none).
struct WordLine {
  bool StatusWords::*Word;
  BiText On;
  // An empty text means no line when the word clears; DeriveLines skips it.
  BiText Off;
};
// clang-format off
const std::array<WordLine, 7> kWordLines{{
    {&StatusWords::OnBattery,      {"市电异常，电池供电", "Mains failed, running on battery"}, {"市电恢复", "Mains restored"}},
    {&StatusWords::LowBattery,     {"电池电压低", "Battery low"},                               {"电池电压低告警已清除", "Battery low cleared"}},
    {&StatusWords::Bypass,         {"转旁路供电", "Transferred to bypass"},                      {"退出旁路供电", "Left bypass"}},
    {&StatusWords::Overload,       {"输出过载", "Output overload"},                              {"输出过载已清除", "Output overload cleared"}},
    {&StatusWords::Off,            {"无输出", "Output off"},                                     {"恢复输出", "Output on"}},
    {&StatusWords::ReplaceBattery, {"需更换电池", "Battery needs replacing"},                    {"", ""}},
    {&StatusWords::ForcedShutdown, {"服务器要求强制关机", "Forced shutdown called by the server"}, {"", ""}},
}};
// clang-format on

QString HostPort(const NutClientOptions& o) {
  // Port 3493 is left out, so a server on it reads as its host alone, while "ups.lan" on 3494
  // reads "ups.lan:3494".
  return o.Port == 3493 ? o.Host : QStringLiteral("%1:%2").arg(o.Host).arg(o.Port);
}

}  // namespace

// Rebuilds one unit's snapshot from a full set of name/value pairs. A value absent from values
// leaves its field at the default, so nothing carries over from the previous read.
RebuiltUnit RebuildUnit(const QMap<QString, QString>& values, const QDateTime& readAt) {
  RebuiltUnit out;
  UnitSnapshot& u = out.Snapshot;
  TStatusRecord& r = u.Status;
  // Present keeps every name served, so HasMeasurement can tell a real zero from a value that was
  // never sent.
  for (auto it = values.constBegin(); it != values.constEnd(); ++it) out.Present.insert(it.key());
  // A tesmod server is recognized by its own run-state variable. Its run state is then taken as it
  // is, while any other server's ups.status words are translated.
  out.FromTesmo = values.contains(QStringLiteral("tesmo.status.run_state"));
  out.Status = values.value(QStringLiteral("ups.status"));

  if (out.FromTesmo) {
    r.RunState = static_cast<std::uint8_t>(
        std::clamp(Rounded(*NumberOf(values, "tesmo.status.run_state")), 0, 255));
    u.HasStatus = true;
  } else if (values.contains(QStringLiteral("ups.status"))) {
    TakeStatusWords(StatusWords::Parse(out.Status), r);
    u.HasStatus = true;
  }
  // Every measurement and word the table takes from the status record.
  for (const NetVariable& variable : NetVariables()) {
    if (!variable.Field) continue;
    const auto v = NumberOf(values, variable.Name);
    if (!v) continue;
    // Written through the member pointer only when the format has a raw form.
    if (const auto raw = RawOf(variable, *v)) r.*variable.Field = *raw;
  }
  u.RawSwitchCodes = values.value(QStringLiteral("tesmo.switch.codes"));
  u.RawAlarmCodes = values.value(QStringLiteral("tesmo.alarm.codes"));
  if (u.HasStatus) {
    u.StatusTime = readAt;
    // The server's age of the reading backdates StatusTime: a read at 12:00:10 with an age of 4
    // gives 12:00:06. A fractional age is truncated.
    if (const auto age = NumberOf(values, "tesmo.status.age"))
      u.StatusTime = readAt.addSecs(-static_cast<qint64>(*age));
    // A unit the server has lost contact with keeps no measured copy and is marked ContactLost.
    u.HasMeasured = r.RunState != kRunStateNotConnected;
    if (u.HasMeasured) u.Measured = r;
    u.EverAnswered = true;
    u.LastAnswerTime = u.StatusTime;
    u.ContactLost = r.RunState == kRunStateNotConnected;
  }

  // The machine answer.
  if (const auto nominal = NumberOf(values, "ups.power.nominal")) {
    u.HasMachine = true;
    // Nominal power becomes the rating code in hundreds: 3000 gives 30.
    u.Machine.RatedPowerCode = Rounded(*nominal / 100.0);
  }
  if (values.contains(QStringLiteral("tesmo.machine.model_code"))) {
    u.HasMachine = true;
    u.Machine.ModelCode = values.value(QStringLiteral("tesmo.machine.model_code"));
  }
  // Phase counts are clamped to 0..3 and the machine type to 0..2. Without an explicit type, three
  // input phases mean a three-phase machine.
  if (const auto in = NumberOf(values, "input.phases"))
    u.InputPhaseCount = static_cast<std::uint8_t>(std::clamp(Rounded(*in), 0, 3));
  if (const auto o = NumberOf(values, "output.phases"))
    u.OutputPhaseCount = static_cast<std::uint8_t>(std::clamp(Rounded(*o), 0, 3));
  if (const auto type = NumberOf(values, "tesmo.machine.type"))
    out.MachineType = static_cast<std::uint8_t>(std::clamp(Rounded(*type), 0, 2));
  else
    out.MachineType = u.InputPhaseCount == 3 ? kMachineTypeThreePhase : kMachineTypeSingle;

  // The per-phase words.
  static constexpr std::array<std::pair<const char*, int>, 10> kPhaseWords{{
      {"input.L1-N.voltage", 0},
      {"input.L2-N.voltage", 1},
      {"input.L3-N.voltage", 2},
      {"input.L1.current", 3},
      {"input.L2.current", 4},
      {"input.L3.current", 5},
      {"tesmo.phase.a.powerfactor", 9},
      {"tesmo.phase.b.powerfactor", 10},
      {"tesmo.phase.c.powerfactor", 11},
      {"tesmo.phase.frequency", 12},
  }};
  // Each value found is stored times 100 at its fixed index of ExtendedWords and marks the
  // extended block present: 229.87 V on L1 gives 22987 at index 0.
  for (const auto& [name, index] : kPhaseWords) {
    const auto v = NumberOf(values, name);
    if (!v) continue;
    u.HasExtended = true;
    u.ExtendedWords[static_cast<std::size_t>(index)] = Rounded(*v * 100.0);
  }

  // The parallel system.
  TParallelInfo& p = u.Parallel;
  // Stores a value scaled and rounded, cast to the field's own type, and marks the parallel block
  // present if any of these names was served.
  const auto take = [&](const char* name, auto& field, double scale) {
    const auto v = NumberOf(values, name);
    if (!v) return;
    u.HasParallel = true;
    field = static_cast<std::remove_reference_t<decltype(field)>>(Rounded(*v * scale));
  };
  take("input.bypass.voltage", p.BypassV, 100.0);
  take("input.bypass.frequency", p.BypassFreq, 100.0);
  take("tesmo.parallel.power", p.OutAllAppPower, 1.0);
  take("tesmo.parallel.realpower", p.OutAllActPower, 1.0);
  take("tesmo.parallel.units_working", p.WorkUpsNums, 1.0);
  take("tesmo.parallel.units_inverter", p.InvUpsNums, 1.0);
  take("tesmo.parallel.main_id", p.MainUpsID, 1.0);

  if (values.contains(QStringLiteral("tesmo.rating.info"))) {
    u.HasRating = true;
    u.Rating = DecodeRatingInfo(values.value(QStringLiteral("tesmo.rating.info")).toStdString());
  }
  u.TestResult = values.value(QStringLiteral("ups.test.result"));

  out.StatusOld = values.value(QStringLiteral("tesmo.status.old")) == QLatin1String("1");
  out.AlarmListHeld = values.value(QStringLiteral("tesmo.alarm.held")) == QLatin1String("1");
  const auto reason = ReasonNamed(values.value(QStringLiteral("tesmo.countdown.reason")));
  const auto seconds = NumberOf(values, "tesmo.countdown.seconds");
  // A countdown is reported only when both its reason and its seconds are served. Below, a
  // non-tesmod server's ups.alarm is split on semicolons and blanks are dropped: "A; ;B" gives A
  // and B.
  if (reason && seconds) out.Countdown = SourceCountdown{*reason, std::llround(*seconds)};
  // tesmod's ups.alarm repeats its alarm words, which the pages show themselves.
  if (!out.FromTesmo && values.contains(QStringLiteral("ups.alarm")))
    for (const QString& part : values.value(QStringLiteral("ups.alarm")).split(QLatin1Char(';')))
      if (!part.trimmed().isEmpty()) out.ExtraAlarms << part.trimmed();
  return out;
}

NetworkSource::NetworkSource(NutClientOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
  connect(&client_, &NutClient::ConnectionChanged, this, &NetworkSource::OnConnection);
  connect(&client_, &NutClient::UnitsChanged, this, &NetworkSource::OnUnits);
  connect(&client_, &NutClient::ValuesRead, this, &NetworkSource::OnValues);
  connect(&client_, &NutClient::EventsRead, this, &NetworkSource::OnEvents);
  connect(&client_, &NutClient::CommandDone, this, &NetworkSource::OnCommand);
}

NetworkSource::~NetworkSource() { client_.Stop(); }

// options_ is replaced first, so the host shown and the account used for cancelling match the new
// server.
void NetworkSource::Start(const NutClientOptions& options) {
  options_ = options;
  client_.Start(options);
}

void NetworkSource::Stop() { client_.Stop(); }

// True as soon as any known unit came from tesmod; before the first values arrive it is false.
bool NetworkSource::ServerIsTesmo() const {
  for (const Unit& u : units_)
    if (u.Known && u.Values.FromTesmo) return true;
  return false;
}

// Gives 0 for an empty or unlisted name, and callers treat 0 as no unit.
int NetworkSource::AddressOf(const QString& ups) const {
  if (ups.isEmpty()) return 0;
  for (int a = 1; a <= kMaxUps; ++a)
    if (names_[static_cast<std::size_t>(a)] == ups) return a;
  return 0;
}

// Slot 0 is never filled, so addresses index the array directly.
std::array<QString, kMaxUps + 1> UnitAddresses(const QStringList& names,
                                               const QStringList& descriptions) {
  std::array<QString, kMaxUps + 1> byAddress;
  // tesmod describes each unit by its address on the serial line ("UPS 3") and lists only
  // those that answered: numbered so, the window says "UPS 3" where the service's lines do,
  // and a unit keeps its number when another one answers first.
  static const QRegularExpression kAddress(QStringLiteral("^UPS ([1-4])$"));
  // Numbering by description is used only when every name has a description "UPS n" with n from 1
  // to 4 and no two share a number. Names a and b described "UPS 3" and "UPS 1" land at 3 and 1;
  // any mismatch falls back to list order.
  bool byDescription = names.size() == descriptions.size() && !names.isEmpty();
  for (qsizetype i = 0; byDescription && i < names.size(); ++i) {
    const QRegularExpressionMatch m = kAddress.match(descriptions[i]);
    const auto a = m.hasMatch() ? static_cast<std::size_t>(m.captured(1).toInt()) : 0;
    if (a == 0 || !byAddress[a].isEmpty())
      byDescription = false;
    else
      byAddress[a] = names[i];
  }
  if (byDescription) return byAddress;
  // Any other server: in the order it lists them, the first four.
  byAddress = {};
  // In list order from address 1; names past kMaxUps get no address.
  for (qsizetype i = 0; i < names.size() && i < kMaxUps; ++i)
    byAddress[static_cast<std::size_t>(i) + 1] = names[i];
  return byAddress;
}

// Null for an invalid address or for a unit that has sent no values yet; most accessors below
// return their default through this.
const UnitSnapshot* NetworkSource::SnapshotOf(int address) const {
  if (!IsUpsAddress(address) || !units_[static_cast<std::size_t>(address)].Known) return nullptr;
  return &units_[static_cast<std::size_t>(address)].Values.Snapshot;
}

bool NetworkSource::ValuesOld(int address) const {
  if (!SnapshotOf(address)) return false;
  const Unit& u = units_[static_cast<std::size_t>(address)];
  // Values count as old when the client marked the last read stale, when tesmod marked its status
  // old, or when the link is not up right now.
  return u.Raw.Stale || u.Values.StatusOld ||
         client_.Connection().State != NutConnectionState::Connected;
}

std::int64_t NetworkSource::ValuesAgeSeconds(int address) const {
  const UnitSnapshot* s = SnapshotOf(address);
  if (!s || !s->StatusTime.isValid()) return -1;
  // Clamped at 0 so a status time ahead of this clock reads as fresh; -1 means there is no time.
  return std::max<std::int64_t>(0, s->StatusTime.secsTo(QDateTime::currentDateTime()));
}

std::uint8_t NetworkSource::UnitMachineType(int address) const {
  return SnapshotOf(address) ? units_[static_cast<std::size_t>(address)].Values.MachineType
                             : kMachineTypeSingle;
}

bool NetworkSource::AlarmListHeldBack(int address) const {
  return SnapshotOf(address) && units_[static_cast<std::size_t>(address)].Values.AlarmListHeld;
}

bool NetworkSource::HasMeasurement(int address, std::int32_t TStatusRecord::*field) const {
  if (!SnapshotOf(address)) return false;
  const RebuiltUnit& v = units_[static_cast<std::size_t>(address)].Values;
  // tesmod serves every measurement of a unit that has answered.
  if (v.FromTesmo) return true;
  for (const NetVariable& variable : NetVariables())
    if (variable.Field == field && v.Present.contains(QString::fromLatin1(variable.Name)))
      return true;
  return false;
}

QStringList NetworkSource::ExtraAlarms(int address) const {
  return SnapshotOf(address) ? units_[static_cast<std::size_t>(address)].Values.ExtraAlarms
                             : QStringList();
}

QString NetworkSource::UnitName(int address) const {
  // Falls back to "UPS n" for an address without a listed name.
  if (!IsUpsAddress(address) || names_[static_cast<std::size_t>(address)].isEmpty())
    return QStringLiteral("UPS %1").arg(address);
  return names_[static_cast<std::size_t>(address)];
}

Protection NetworkSource::UnitProtection(int address) const {
  const UnitSnapshot* s = SnapshotOf(address);
  if (!s) return Protection::NoData;
  // Any state but Connected, Connecting included, shows a known unit as contact lost instead of
  // its last values.
  if (client_.Connection().State != NutConnectionState::Connected) return Protection::ContactLost;
  return ProtectionOf(*s);
}

Protection NetworkSource::LineProtection() const {
  // A lost link outranks everything. Otherwise the result is the most severe state among known
  // units, or NoData when there is none.
  if (client_.Connection().State == NutConnectionState::Lost) return Protection::ContactLost;
  Protection worst = Protection::NoData;
  for (int a = 1; a <= kMaxUps; ++a) {
    if (!SnapshotOf(a)) continue;
    const Protection p = UnitProtection(a);
    if (worst == Protection::NoData || Severity(p) > Severity(worst)) worst = p;
  }
  return worst;
}

QDateTime NetworkSource::ProtectionSince(int address) const {
  return SnapshotOf(address) ? units_[static_cast<std::size_t>(address)].Since : QDateTime();
}

void NetworkSource::NoteProtection(int address) {
  Unit& u = units_[static_cast<std::size_t>(address)];
  const Protection now = UnitProtection(address);
  // Since moves only on a real change or the first time, so it dates the current state;
  // ProtectionChanged fires only then.
  if (now == u.State && u.Since.isValid()) return;
  u.State = now;
  u.Since = QDateTime::currentDateTime();
  emit signals_.ProtectionChanged(address);
}

std::optional<SourceCountdown> NetworkSource::Countdown(int address) const {
  if (!SnapshotOf(address)) return std::nullopt;
  return units_[static_cast<std::size_t>(address)].Values.Countdown;
}

bool NetworkSource::CanCancelCountdown(bool chinese, QString* whyNot) const {
  // Only the presence of an account is checked; whether the server grants the right shows up later
  // through OnCommand.
  if (!options_.User.isEmpty()) return true;
  if (whyNot) *whyNot = kNoAccountText.Pick(chinese).arg(HostPort(options_));
  return false;
}

bool NetworkSource::CancelCountdown(int address) {
  if (options_.User.isEmpty() || !SnapshotOf(address)) return false;
  // Sent under the server's name for that unit. True means the command was sent, and a refusal
  // comes back through OnCommand as CommandFailed.
  client_.InstantCommand(names_[static_cast<std::size_t>(address)],
                         QStringLiteral("shutdown.stop"));
  return true;
}

void NetworkSource::SelectMainUps(int address) {
  // Addresses without a unit name are ignored, so main_ is set only to a listed unit.
  if (!IsUpsAddress(address) || names_[static_cast<std::size_t>(address)].isEmpty()) return;
  main_ = address;
  emit signals_.UnitChanged(address);
}

SourceLink NetworkSource::LinkState() const {
  switch (client_.Connection().State) {
    case NutConnectionState::Connecting:
      return SourceLink::Connecting;
    case NutConnectionState::Connected:
      return SourceLink::Connected;
    case NutConnectionState::Lost:
      return SourceLink::Lost;
  }
  return SourceLink::Lost;
}

QString NetworkSource::LinkText(bool chinese) const {
  const QString server = HostPort(options_);
  switch (client_.Connection().State) {
    case NutConnectionState::Connecting:
      return kConnectingText.Pick(chinese).arg(server);
    case NutConnectionState::Connected:
      return kConnectedText.Pick(chinese).arg(server);
    case NutConnectionState::Lost:
      return kLostText.Pick(chinese).arg(server, client_.Connection().Reason);
  }
  return {};
}

bool NetworkSource::CanAdminister(bool chinese, QString* whyNot) const {
  // CanAdminister returns false on every call; the reason names the server that holds the
  // settings.
  if (whyNot) *whyNot = kNoAdminText.Pick(chinese).arg(HostPort(options_));
  return false;
}

QString NetworkSource::CannotActReason(bool chinese) const {
  return kNotActingText.Pick(chinese).arg(HostPort(options_));
}

void NetworkSource::OnConnection(const NutConnection& connection) {
  // lastState_ keeps the previous state so only transitions are logged.
  const NutConnectionState before = lastState_;
  lastState_ = connection.State;
  // ServerIsTesmo is read from the units already known. Only Connected to Lost and Lost to
  // Connected add a line, so the first connection, which comes from Connecting, adds none.
  const bool tesmo = ServerIsTesmo();
  // tesmod tells its own lines; another server's lost link is a line of ours.
  if (!tesmo && before == NutConnectionState::Connected &&
      connection.State == NutConnectionState::Lost)
    AddLine(0, QDateTime::currentDateTime(), QStringLiteral("CommunicationLost"),
            kLinkLostLine.Pick(chinese_));
  if (!tesmo && before == NutConnectionState::Lost &&
      connection.State == NutConnectionState::Connected)
    AddLine(0, QDateTime::currentDateTime(), QStringLiteral("CommunicationEstablished"),
            kLinkBackLine.Pick(chinese_));
  // Protection is noted before LinkChanged and UnitChanged go out, so handlers of those see the
  // new state and its Since time.
  for (int a = 1; a <= kMaxUps; ++a)
    if (SnapshotOf(a)) NoteProtection(a);
  emit signals_.LinkChanged();
  for (int a = 1; a <= kMaxUps; ++a)
    if (SnapshotOf(a)) emit signals_.UnitChanged(a);
}

void NetworkSource::OnUnits(const QStringList& units) {
  const std::array<QString, kMaxUps + 1> next = UnitAddresses(units, client_.UnitDescriptions());
  if (next == names_) return;
  // A unit that only joined the list changes nothing shown; one gone or renamed does.
  bool changed = false;
  // A slot whose earlier name is gone or different is cleared; a slot that was newly filled needs
  // no reset.
  for (std::size_t a = 1; a < units_.size(); ++a) {
    if (names_[a].isEmpty() || names_[a] == next[a]) continue;
    units_[a] = Unit{};
    changed = true;
  }
  names_ = next;
  // The main unit is dropped when its slot empties; OnValues then picks the next unit to report.
  if (IsUpsAddress(main_) && names_[static_cast<std::size_t>(main_)].isEmpty()) main_ = 0;
  // names_ is updated even when units only joined, but UnitsChanged goes out only after a reset.
  if (!changed) return;
  emit signals_.UnitsChanged();
}

void NetworkSource::OnValues(const NutUnitValues& values) {
  const int a = AddressOf(values.Ups);
  if (!IsUpsAddress(a)) return;
  Unit& unit = units_[static_cast<std::size_t>(a)];
  // A stale read keeps a known unit's last values and only flags them. For an unknown unit it
  // falls through, and a read without values is dropped.
  if (values.Stale && unit.Known) {
    // Kept as they were, marked old.
    unit.Raw.Stale = true;
    unit.Raw.StaleCode = values.StaleCode;
    emit signals_.UnitChanged(a);
    return;
  }
  if (values.Values.isEmpty()) return;
  QDateTime readAt = QDateTime::currentDateTime();
  // readAt is moved back by the time since the client read: a read 1500 ms ago gives a time 1.5 s
  // earlier.
  if (values.ReadAt)
    readAt = readAt.addMSecs(
        -std::chrono::duration_cast<std::chrono::milliseconds>(NutClock::now() - *values.ReadAt)
             .count());
  RebuiltUnit next = RebuildUnit(values.Values, readAt);
  const RebuiltUnit before = unit.Values;
  const bool wasKnown = unit.Known;
  const std::optional<SourceCountdown> countdownBefore = before.Countdown;
  unit.Values = std::move(next);
  unit.Raw = values;
  unit.Known = true;
  // A unit seen for the first time is compared with an empty unit, so words already set, such as
  // on battery, give their line at once.
  if (!unit.Values.FromTesmo) DeriveLines(a, wasKnown ? before : RebuiltUnit{}, unit.Values);
  if (main_ == 0) main_ = a;
  NoteProtection(a);
  emit signals_.UnitChanged(a);
  // CountdownChanged fires when a countdown starts, ends or changes reason, not on each new
  // seconds value.
  if (countdownBefore.has_value() != unit.Values.Countdown.has_value() ||
      (countdownBefore && countdownBefore->Reason != unit.Values.Countdown->Reason))
    emit signals_.CountdownChanged(a);
}

void NetworkSource::DeriveLines(int address, const RebuiltUnit& before, const RebuiltUnit& after) {
  // Lines come from changes of single words between the two parses and are timed at the new status
  // time.
  const StatusWords was = StatusWords::Parse(before.Status);
  const StatusWords now = StatusWords::Parse(after.Status);
  const QDateTime time = after.Snapshot.StatusTime;
  for (const WordLine& w : kWordLines) {
    if (was.*w.Word == now.*w.Word) continue;
    const BiText& text = now.*w.Word ? w.On : w.Off;
    // An empty text in the chosen language means no line.
    if (text.Pick(chinese_).isEmpty()) continue;
    AddLine(address, time, QString(), text.Pick(chinese_));
  }
  for (const QString& alarm : after.ExtraAlarms)
    if (!before.ExtraAlarms.contains(alarm)) AddLine(address, time, QString(), alarm);
}

void NetworkSource::AddLine(int address, const QDateTime& time, const QString& event,
                            const QString& text) {
  const QString name = IsUpsAddress(address) ? UnitName(address) : QString();
  // The line is the time, three blanks, then the unit name followed by three blanks when there is
  // one, then the text. Address 0 gives the time, three blanks and the text.
  const QString line =
      time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
      (name.isEmpty() ? QStringLiteral("   ") : QStringLiteral("   %1   ").arg(name)) + text;
  SourceEventLine l{address, time, event, line};
  lines_.append(l);
  if (lines_.size() > kKeptLines) lines_.removeFirst();
  emit signals_.EventLineAdded(l);
}

void NetworkSource::OnEvents(const QList<NutEventLine>& lines) {
  for (const NutEventLine& e : lines) {
    // The server's lines are kept as it wrote them; a unit name without an address gives address
    // 0.
    SourceEventLine l{AddressOf(e.Ups), e.Time, e.Key, e.Text};
    lines_.append(l);
    if (lines_.size() > kKeptLines) lines_.removeFirst();
    emit signals_.EventLineAdded(l);
  }
}

void NetworkSource::OnCommand(const NutCommandResult& result) {
  // Success is silent; only failures emit CommandFailed.
  if (result.Result == NutCommandResult::Outcome::Ok) return;
  // NeedsAccount is shown as ACCESS-DENIED and NotConnected as the link's reason; any other
  // failure shows the server's own error.
  QString code = result.Error;
  if (result.Result == NutCommandResult::Outcome::NeedsAccount)
    code = QStringLiteral("ACCESS-DENIED");
  else if (result.Result == NutCommandResult::Outcome::NotConnected)
    code = client_.Connection().Reason;
  emit signals_.CommandFailed(
      kRefusedText.Pick(chinese_).arg(HostPort(options_), result.Command, code));
}

}  // namespace tesmo
