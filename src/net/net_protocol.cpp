/*
 * Carries out a line protocol modelled on upsd's. HandleLine splits a request into words and
 * dispatches on the kVerbs table. Each handler reads unit data through NetUpsBackend and returns a
 * NetReply holding the bytes, a close flag and a hold in milliseconds. Per-connection state
 * (credentials, login unit, tracking) lives in clients_, and the FSD latch of each unit lives in
 * units_. A shutdown sync adds a wait to waits_; Housekeep moves finished waits into due_, the
 * owner collects them with TakeDueCallbacks, and NextDeadline tells it when to call again. Control
 * outcomes reach tracked_ through the listener that the constructor registers.
 */
#include "net/net_protocol.h"

#include <algorithm>
#include <array>

#include <QLoggingCategory>
#include <QUuid>

#include "events/event_record.h"
#include "net/net_commands.h"
#include "net/net_line.h"
#include "net/net_variables.h"

// With warnings as the default level, the qCInfo lines for commands, logins and FSD stay hidden
// unless this category is enabled.
Q_LOGGING_CATEGORY(lcNet, "tesmo.net", QtWarningMsg)

namespace tesmo {
namespace {

// OnMains treats this run state as running on battery.
constexpr int kRunStateBattery = 4;
// A tracked command's outcome can be asked for this long (as upsd's default TRACKINGDELAY).
constexpr std::int64_t kTrackingKeptMs = std::int64_t{3600} * 1000;
// Caps tracked_. When it is full, Track drops the oldest entry, which is at the front.
constexpr std::size_t kMaxTracked = 1024;
// Refusals for one account are logged one by one at most once a minute; the rest are
// counted and told in one line.
constexpr std::int64_t kRefusalLogMs = std::int64_t{60} * 1000;
// Caps refusals_. A name that arrives once the map is full is not remembered, so each of its
// refusals is logged separately.
constexpr std::size_t kMaxRefusalLogs = 256;

struct ErrorName {
  NetError Error;
  const char* Name;
};
constexpr auto kErrorNames = std::to_array<ErrorName>({
    {NetError::AccessDenied, "ACCESS-DENIED"},
    {NetError::UnknownUps, "UNKNOWN-UPS"},
    {NetError::VarNotSupported, "VAR-NOT-SUPPORTED"},
    {NetError::CmdNotSupported, "CMD-NOT-SUPPORTED"},
    {NetError::InvalidArgument, "INVALID-ARGUMENT"},
    {NetError::InstcmdFailed, "INSTCMD-FAILED"},
    {NetError::Readonly, "READONLY"},
    {NetError::FeatureNotConfigured, "FEATURE-NOT-CONFIGURED"},
    {NetError::DataStale, "DATA-STALE"},
    {NetError::AlreadyLoggedIn, "ALREADY-LOGGED-IN"},
    {NetError::InvalidPassword, "INVALID-PASSWORD"},
    {NetError::AlreadySetPassword, "ALREADY-SET-PASSWORD"},
    {NetError::InvalidUsername, "INVALID-USERNAME"},
    {NetError::AlreadySetUsername, "ALREADY-SET-USERNAME"},
    {NetError::UsernameRequired, "USERNAME-REQUIRED"},
    {NetError::PasswordRequired, "PASSWORD-REQUIRED"},
    {NetError::UnknownCommand, "UNKNOWN-COMMAND"},
    {NetError::DriverNotConnected, "DRIVER-NOT-CONNECTED"},
});

// For example, Err(NetError::UnknownUps) gives "ERR UNKNOWN-UPS\n", which keeps the connection
// open and adds no hold.
NetReply Err(NetError e) { return {QByteArray("ERR ") + NetErrorName(e) + '\n', false, 0}; }
NetReply Line(const QByteArray& text) { return {text + '\n', false, 0}; }

// Keywords and verbs are matched case-insensitively, so "get", "Get" and "GET" are the same.
bool Is(const QByteArray& word, const char* name) {
  return QByteArrayView(word).compare(name, Qt::CaseInsensitive) == 0;
}

QByteArray Quoted(const QString& text) { return QuoteNetText(text.toUtf8()); }

// 2026-12-13T10:00:00+01:00: the offset always written out, also for UTC.
QByteArray NetIsoTime(const QDateTime& time) {
  const int offset = time.offsetFromUtc();
  // The offset is in seconds. For example, -16200 gives 270 minutes and so "-04:30".
  const int minutes = (offset < 0 ? -offset : offset) / 60;
  return (time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
          QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60))
      .toLatin1();
}

}  // namespace

// Any error missing from the table is sent as "UNKNOWN".
const char* NetErrorName(NetError error) {
  for (const ErrorName& e : kErrorNames)
    if (e.Error == error) return e.Name;
  return "UNKNOWN";
}

// Plain handlers run straight away. Authenticated ones first need USERNAME and PASSWORD to have
// been given. Credential (PASSWORD) skips those checks, but like Authenticated it gets the
// throttle hold. PROTVER and NETVER share one handler.
const NetProtocol::Verb NetProtocol::kVerbs[] = {
    {"GET", &NetProtocol::Get, VerbKind::Plain},
    {"LIST", &NetProtocol::List, VerbKind::Plain},
    {"SET", &NetProtocol::Set, VerbKind::Authenticated},
    {"INSTCMD", &NetProtocol::InstCmd, VerbKind::Authenticated},
    {"USERNAME", &NetProtocol::Username, VerbKind::Plain},
    {"PASSWORD", &NetProtocol::Password, VerbKind::Credential},
    {"LOGIN", &NetProtocol::Login, VerbKind::Authenticated},
    {"LOGOUT", &NetProtocol::Logout, VerbKind::Plain},
    {"PRIMARY", &NetProtocol::Primary, VerbKind::Authenticated},
    {"MASTER", &NetProtocol::Master, VerbKind::Authenticated},
    {"FSD", &NetProtocol::Fsd, VerbKind::Authenticated},
    {"STARTTLS", &NetProtocol::StartTls, VerbKind::Plain},
    {"VER", &NetProtocol::Ver, VerbKind::Plain},
    {"NETVER", &NetProtocol::NetVer, VerbKind::Plain},
    {"PROTVER", &NetProtocol::NetVer, VerbKind::Plain},
    {"HELP", &NetProtocol::Help, VerbKind::Plain},
};

NetProtocol::NetProtocol(NetUpsBackend& backend, NetObserver* observer)
    : backend_(backend), observer_(observer) {
  // The backend keeps a single listener, so the destructor must clear it; otherwise it would call
  // into a destroyed object.
  backend_.WatchControls(
      [this](int address, bool carriedOut) { ControlEnded(address, carriedOut); });
}

NetProtocol::~NetProtocol() { backend_.WatchControls({}); }

int NetProtocol::OpenClient(const QString& peer) {
  // Client ids come from an increasing counter and are not taken from closed clients.
  const int id = nextClient_++;
  clients_[id].Peer = peer;
  return id;
}

void NetProtocol::CloseClient(int client) {
  clients_.erase(client);
  // The closed client may have been the last login a shutdown wait was waiting for, so Housekeep
  // runs at once and can end that wait.
  Housekeep();
}

NetReply NetProtocol::HandleLine(int id, QByteArrayView line) {
  const auto it = clients_.find(id);
  // An unknown id gets no bytes and the close flag.
  if (it == clients_.end()) return {{}, true, 0};
  const auto words = SplitNetLine(line);
  if (!words) return Err(NetError::InvalidArgument);
  // An empty or all-blank line gets the default reply, which has no bytes.
  if (words->empty()) return {};
  Client& c = it->second;
  for (const Verb& verb : kVerbs) {
    if (!Is(words->front(), verb.Name)) continue;
    if (verb.Kind == VerbKind::Plain) return (this->*verb.Handle)(c, *words);
    if (verb.Kind == VerbKind::Authenticated && !c.HasUsername)
      return Err(NetError::UsernameRequired);
    if (verb.Kind == VerbKind::Authenticated && !c.HasPassword)
      return Err(NetError::PasswordRequired);
    // While this address or the account named has failed recently, every answer that
    // could tell whether a password is right waits as long as a refusal would.
    const std::int64_t hold = throttle_.Hold(c.Peer, c.Username, backend_.Now());
    NetReply reply = (this->*verb.Handle)(c, *words);
    // The larger hold wins. For example, a throttle hold of 2000 with a reply of 0 gives 2000.
    reply.HoldMs = std::max(reply.HoldMs, hold);
    return reply;
  }
  return Err(NetError::UnknownCommand);
}

bool NetProtocol::LoggedIn(int client) const {
  const auto it = clients_.find(client);
  // True only after a LOGIN has succeeded.
  return it != clients_.end() && it->second.LoginUnit != 0;
}

int NetProtocol::UnitByName(QByteArrayView name) const {
  // Compares against the configured names, case-insensitively. The lowest address wins on a
  // duplicate, and 0 means no match.
  for (int a = 1; a <= kMaxUps; ++a) {
    if (QByteArrayView(UnitName(a)).compare(name, Qt::CaseInsensitive) == 0) return a;
  }
  return 0;
}

std::optional<NetReply> NetProtocol::Unavailable(int unit) const {
  // Either an unknown name, or a configured unit that has never answered. nullopt means the caller
  // may go on.
  if (!unit) return Err(NetError::UnknownUps);
  if (!backend_.UnitAnswered(unit)) return Err(NetError::DriverNotConnected);
  return std::nullopt;
}

QByteArray NetProtocol::UnitName(int address) const {
  return settings_.UpsNames[static_cast<std::size_t>(address)].toUtf8();
}

bool NetProtocol::Stale(int address) const {
  // Anything outside 1..kMaxUps, demo playback, or a lost unit counts as stale, whatever its
  // timestamp says.
  if (!IsUpsAddress(address) || backend_.DemoActive() || backend_.UnitLost(address)) return true;
  const UnitSnapshot& s = backend_.Snapshot(address);
  if (!s.HasStatus || !s.StatusTime.isValid()) return true;
  // For example, with MaxAge 15, a status 15000 ms old is fresh and one 15001 ms old is stale.
  return s.StatusTime.msecsTo(backend_.Now()) > std::int64_t{settings_.MaxAge} * 1000;
}

bool NetProtocol::OnMains(int address) const {
  // Stale data counts as not on mains, so it also restarts the FSD clear timer in Housekeep.
  return !Stale(address) && backend_.Snapshot(address).Status.RunState != kRunStateBattery;
}

int NetProtocol::LoginCount(int address) const {
  // Counted fresh on each call. NUMLOGINS, LIST CLIENT and the shutdown waits all rely on it.
  int n = 0;
  for (const auto& [id, c] : clients_)
    if (c.LoginUnit == address) ++n;
  return n;
}

bool NetProtocol::FsdLatched(int address) const {
  return IsUpsAddress(address) && units_[static_cast<std::size_t>(address)].Fsd;
}

void NetProtocol::LatchFsd(int address, const QString& who) {
  if (!IsUpsAddress(address)) return;
  Unit& u = units_[static_cast<std::size_t>(address)];
  // The log line and the observer fire only on the first latch. A repeated FSD only restarts the
  // on-mains clock.
  if (!u.Fsd) {
    qCInfo(lcNet) << "forced shutdown set on unit" << address << "by" << who;
    if (observer_) observer_->FsdLatched(address, who);
  }
  u.Fsd = true;
  u.OnMainsSince.reset();
}

void NetProtocol::ClearFsd() {
  // Resets every slot, index 0 included, which also forgets any on-mains timing.
  for (Unit& u : units_) u = Unit{};
}

void NetProtocol::BeginShutdownSync(int address, std::function<void()> done) {
  // Latching comes first, so clients polling ups.status already see FSD while the wait runs.
  LatchFsd(address, QStringLiteral("this computer"));
  // Measured on the monotonic clock. For example, HostSync 30 at reading 100000 gives a deadline
  // of 130000.
  const std::int64_t deadline = backend_.MonotonicMs() + std::int64_t{settings_.HostSync} * 1000;
  waits_.push_back({address, deadline, std::move(done)});
  // With nobody logged in, the callback becomes due at once, but it still has to be collected
  // through TakeDueCallbacks.
  Housekeep();
}

// The dropped callbacks are never called, and the FSD latches stay in place.
void NetProtocol::CancelShutdownSync() { waits_.clear(); }

void NetProtocol::Housekeep() {
  const std::int64_t now = backend_.MonotonicMs();
  for (int a = 1; a <= kMaxUps; ++a) {
    Unit& u = units_[static_cast<std::size_t>(a)];
    if (!u.Fsd) continue;
    // The latch clears only after kFsdClearOnMainsMs of unbroken time on mains, as seen at
    // Housekeep calls. Any check that finds the unit not on mains restarts the clock. The clear
    // itself happens at the first call after the period ends.
    if (!OnMains(a)) {
      u.OnMainsSince.reset();
    } else if (!u.OnMainsSince) {
      u.OnMainsSince = now;
    } else if (now - *u.OnMainsSince >= kFsdClearOnMainsMs) {
      qCInfo(lcNet) << "forced shutdown of unit" << a << "cleared after five minutes on mains";
      u = Unit{};
    }
  }
  for (auto it = waits_.begin(); it != waits_.end();) {
    if (LoginCount(it->Address) == 0 || now >= it->Deadline) {
      // Callbacks are queued rather than called here, so they run in the owner's code after it
      // collects them.
      due_.push_back(std::move(it->Done));
      it = waits_.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<std::function<void()>> NetProtocol::TakeDueCallbacks() {
  std::vector<std::function<void()>> out;
  // The swap hands over every due callback and leaves due_ empty.
  out.swap(due_);
  return out;
}

std::optional<std::int64_t> NetProtocol::NextDeadline() const {
  std::optional<std::int64_t> next;
  for (const SyncWait& w : waits_)
    if (!next || w.Deadline < *next) next = w.Deadline;
  // Gives the milliseconds left until the earliest deadline, never below 0. For example, deadline
  // 130000 at reading 131000 gives 0. nullopt means no wait is running.
  if (next) *next = std::max<std::int64_t>(0, *next - backend_.MonotonicMs());
  return next;
}

QString NetProtocol::Who(const Client& c) const {
  // Gives "name@peer" once USERNAME was given, otherwise the peer alone.
  return c.HasUsername ? QString::fromUtf8(c.Username) + QLatin1Char('@') + c.Peer : c.Peer;
}

NetUnitView NetProtocol::View(int address) const {
  return NetUnitView{backend_.Snapshot(address),
                     backend_.MachineType(address),
                     FsdLatched(address),
                     settings_,
                     backend_.AlarmListHeld(address),
                     backend_.StatusOld(address),
                     backend_.Now(),
                     backend_.Countdown(address)};
}

std::optional<QString> NetProtocol::Value(int address, const char* variable) const {
  const NetVariable* v = FindNetVariable(variable);
  // An unknown variable name gives no value rather than an error.
  if (!v) return std::nullopt;
  return NetVariableValue(*v, View(address));
}

std::optional<NetReply> NetProtocol::Authorize(Client& c, NetRight right,
                                               const QByteArray& command) {
  if (!c.HasUsername) return Err(NetError::UsernameRequired);
  if (!c.HasPassword) return Err(NetError::PasswordRequired);
  // Username, password, right and, for INSTCMD, the command name are checked together against
  // users_.
  if (users_.Allows(c.Username, c.Password, right, command)) return std::nullopt;
  NetReply refused = Err(NetError::AccessDenied);
  // Each refusal feeds the throttle, and the hold it returns delays this ERR ACCESS-DENIED.
  refused.HoldMs = throttle_.Failure(c.Peer, c.Username, backend_.Now());
  LogRefusal(c);
  return refused;
}

void NetProtocol::LogRefusal(const Client& c) {
  const QDateTime now = backend_.Now();
  const auto it = refusals_.find(c.Username);
  if (it != refusals_.end()) {
    RefusalLog& log = it->second;
    const std::int64_t age = log.LastLogged.msecsTo(now);
    // A refusal within a minute of the last line logged for this name is only counted. A negative
    // age (the clock went back) logs again.
    if (age >= 0 && age < kRefusalLogMs) {
      ++log.Untold;
      log.LastFrom = c.Peer;
      return;
    }
  }
  // Pending summaries for other names are written before this new line.
  FlushRefusalLog();
  qCWarning(lcNet) << "access denied to" << Who(c);
  // The entry is stored only while the map is below its cap, or when the name is already in it.
  if (refusals_.size() < kMaxRefusalLogs || refusals_.count(c.Username))
    refusals_[c.Username] = RefusalLog{now, 0, c.Peer};
}

void NetProtocol::FlushRefusalLog() {
  const QDateTime now = backend_.Now();
  for (auto it = refusals_.begin(); it != refusals_.end();) {
    RefusalLog& log = it->second;
    const std::int64_t age = log.LastLogged.msecsTo(now);
    // Entries still inside their minute are kept. An older entry with nothing untold is removed.
    // One with untold refusals gets a summary line and then starts a new minute with a count of 0.
    if (age >= 0 && age < kRefusalLogMs) {
      ++it;
      continue;
    }
    if (log.Untold == 0) {
      it = refusals_.erase(it);
      continue;
    }
    qCWarning(lcNet).noquote()
        << QStringLiteral("access denied %1 more times to %2 in the last minute, the last from %3")
               .arg(log.Untold)
               .arg(it->first.isEmpty() ? QStringLiteral("(no name)")
                                        : QString::fromUtf8(it->first))
               .arg(log.LastFrom);
    log = RefusalLog{now, 0, log.LastFrom};
    ++it;
  }
}

QByteArray NetProtocol::Track(int address, Outcome state) {
  // Pruned first, so the cap counts only live entries.
  ForgetOldTracking();
  if (tracked_.size() >= kMaxTracked) tracked_.erase(tracked_.begin());
  Tracked t;
  // A random UUID, in upper case and without braces. GetTracking matches it case-insensitively.
  t.Id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
  t.Address = address;
  t.State = state;
  t.Created = backend_.Now();
  tracked_.push_back(t);
  return t.Id;
}

void NetProtocol::ForgetOldTracking() {
  const QDateTime now = backend_.Now();
  std::erase_if(tracked_, [&](const Tracked& t) {
    const std::int64_t age = t.Created.msecsTo(now);
    return age < 0 || age > kTrackingKeptMs;
  });
}

NetProtocol::Outcome NetProtocol::TrackedOutcome(Tracked& t) const {
  // Gone from the monitor without an outcome (the port closed, the monitor stopped).
  if (t.State == Outcome::Pending && !backend_.ControlPending()) t.State = Outcome::Failed;
  return t.State;
}

void NetProtocol::ControlEnded(int address, bool carriedOut) {
  // Marks only the oldest pending entry for that address. An end for an address with no pending
  // entry changes nothing.
  for (Tracked& t : tracked_) {
    if (t.Address != address || t.State != Outcome::Pending) continue;
    t.State = carriedOut ? Outcome::Success : Outcome::Failed;
    return;
  }
}

// Names in replies are echoed as the request spelt them; clients compare them.
NetReply NetProtocol::Get(Client& c, const Words& w) {
  // GET TRACKING is handled before the word-count check, because its id is optional.
  if (w.size() >= 2 && Is(w[1], "TRACKING")) return GetTracking(c, w);
  if (w.size() < 3) return Err(NetError::InvalidArgument);
  const QByteArray& sub = w[1];
  const QByteArray& name = w[2];
  const int unit = UnitByName(name);
  if (Is(sub, "UPSDESC")) {
    if (!unit) return Err(NetError::UnknownUps);
    // Answered for any configured unit, even one that has never answered.
    return Line("UPSDESC " + name + ' ' + Quoted(QStringLiteral("UPS %1").arg(unit)));
  }
  if (Is(sub, "NUMLOGINS")) {
    if (const auto e = Unavailable(unit)) return *e;
    return Line("NUMLOGINS " + name + ' ' + QByteArray::number(LoginCount(unit)));
  }
  if (Is(sub, "VAR") || Is(sub, "TYPE") || Is(sub, "DESC")) {
    // VAR, TYPE and DESC need the variable as their fourth word.
    if (w.size() < 4) return Err(NetError::InvalidArgument);
    if (const auto e = Unavailable(unit)) return *e;
    const QByteArray& var = w[3];
    const NetVariable* v = FindNetVariable(var);
    if (Is(sub, "VAR")) {
      // A forced shutdown must reach the other machines even when the unit went silent.
      const bool stale = Stale(unit);
      const bool statusOnly =
          stale && FsdLatched(unit) && v && QByteArrayView(v->Name) == "ups.status";
      // A stale unit with FSD latched serves only ups.status, and only as "FSD".
      if (statusOnly) return Line("VAR " + name + ' ' + var + ' ' + Quoted(QStringLiteral("FSD")));
      // Only variables marked as served while stale get past this.
      if (stale && !(v && NetServedWhileStale(*v))) return Err(NetError::DataStale);
      if (!v) return Err(NetError::VarNotSupported);
      const auto value = Value(unit, v->Name);
      // A variable with no value reads as DATA-STALE when stale, otherwise as VAR-NOT-SUPPORTED.
      if (!value) return Err(stale ? NetError::DataStale : NetError::VarNotSupported);
      return Line("VAR " + name + ' ' + var + ' ' + Quoted(*value));
    }
    if (!v) return Err(NetError::VarNotSupported);
    if (Is(sub, "TYPE")) {
      const bool text = v->Format == NetValueFormat::String;
      // String variables report their length limit, for example "STRING:" followed by
      // kMaxNetValue. All others are NUMBER.
      return Line("TYPE " + name + ' ' + var +
                  (text ? " STRING:" + QByteArray::number(kMaxNetValue) : QByteArray(" NUMBER")));
    }
    return Line("DESC " + name + ' ' + var + ' ' + Quoted(QString::fromLatin1(v->Description)));
  }
  if (Is(sub, "CMDDESC")) {
    if (w.size() < 4) return Err(NetError::InvalidArgument);
    if (const auto e = Unavailable(unit)) return *e;
    const NetCommand* cmd = FindNetCommand(w[3]);
    if (!cmd) return Err(NetError::CmdNotSupported);
    return Line("CMDDESC " + name + ' ' + w[3] + ' ' +
                Quoted(QString::fromLatin1(cmd->Description)));
  }
  return Err(NetError::InvalidArgument);
}

// Words after the ones a request needs are ignored, as upsd does.
NetReply NetProtocol::List(Client&, const Words& w) {
  if (w.size() < 2) return Err(NetError::InvalidArgument);
  const QByteArray& sub = w[1];
  if (Is(sub, "EVENTS")) return ListEvents(w);
  if (Is(sub, "RECORDS")) return ListRecords(w);
  if (Is(sub, "UPS")) {
    QByteArray out = "BEGIN LIST UPS\n";
    for (int a = 1; a <= kMaxUps; ++a) {
      // Only units that have answered are listed, though LOGIN accepts any configured one.
      if (!backend_.UnitAnswered(a)) continue;
      out += "UPS " + UnitName(a) + ' ' + Quoted(QStringLiteral("UPS %1").arg(a)) + '\n';
    }
    out += "END LIST UPS\n";
    return {out, false, 0};
  }
  const bool perVariable = Is(sub, "ENUM") || Is(sub, "RANGE");
  if (!(perVariable || Is(sub, "VAR") || Is(sub, "CMD") || Is(sub, "RW") || Is(sub, "CLIENT")))
    return Err(NetError::InvalidArgument);
  // ENUM and RANGE need a variable as the fourth word; the other lists need only the unit.
  if (w.size() < (perVariable ? 4u : 3u)) return Err(NetError::InvalidArgument);
  const int unit = UnitByName(w[2]);
  if (const auto e = Unavailable(unit)) return *e;
  const QByteArray& name = w[2];
  // Upper-cased, so "list var" is answered with "BEGIN LIST VAR".
  const QByteArray kind = sub.toUpper();
  if (perVariable) {
    // No value is written over the network, so none has choices or limits.
    if (!FindNetVariable(w[3])) return Err(NetError::VarNotSupported);
    const QByteArray what = kind + ' ' + name + ' ' + w[3] + '\n';
    // Always an empty list for a known variable.
    return {"BEGIN LIST " + what + "END LIST " + what, false, 0};
  }
  QByteArray out = "BEGIN LIST " + kind + ' ' + name + '\n';
  if (kind == "VAR") {
    if (Stale(unit)) {
      // A stale unit lists only the FSD line, and only when FSD is latched. Otherwise the whole
      // list is refused.
      if (!FsdLatched(unit)) return Err(NetError::DataStale);
      out += "VAR " + name + " ups.status " + Quoted(QStringLiteral("FSD")) + '\n';
    } else {
      const NetUnitView view = View(unit);
      for (const NetVariable& v : NetVariables()) {
        // Variables with no value are left out of the list.
        if (const auto value = NetVariableValue(v, view))
          out += "VAR " + name + ' ' + v.Name + ' ' + Quoted(*value) + '\n';
      }
    }
  } else if (kind == "CMD") {
    // Every command is listed for every unit, whatever state the unit is in.
    for (const NetCommand& c : NetCommands()) out += "CMD " + name + ' ' + c.Name + '\n';
  } else if (kind == "CLIENT") {
    for (const auto& [id, c] : clients_)
      if (c.LoginUnit == unit) out += "CLIENT " + name + ' ' + c.Peer.toUtf8() + '\n';
  }
  out += "END LIST " + kind + ' ' + name + '\n';
  return {out, false, 0};
}

// Not part of the protocol upsd speaks (it answers ERR INVALID-ARGUMENT), so its clients
// never ask it; a client of this server falls back on what it sees when it gets an error.
NetReply NetProtocol::ListEvents(const Words& w) const {
  std::uint64_t after = 0;
  QByteArray what = "EVENTS";
  // The optional word is a sequence number, and only later lines are sent. For example, "LIST
  // EVENTS 40" sends 41 onward and echoes "EVENTS 40" in BEGIN and END.
  if (w.size() >= 3) {
    bool ok = false;
    after = w[2].toULongLong(&ok);
    if (!ok) return Err(NetError::InvalidArgument);
    what += ' ' + w[2];
  }
  QByteArray out = "BEGIN LIST " + what + '\n';
  for (const NetEventLine& e : backend_.EventLines()) {
    if (e.Sequence <= after) continue;
    out += "EVENT " + QByteArray::number(static_cast<qulonglong>(e.Sequence)) + ' ' +
           NetIsoTime(e.Time) + ' ' +
           QuoteNetText(IsUpsAddress(e.Address) ? UnitName(e.Address) : QByteArray()) + ' ' +
           Quoted(e.Event) + ' ' + Quoted(e.Text.left(kMaxNetValue)) + '\n';
  }
  out += "END LIST " + what + '\n';
  return {out, false, 0};
}

NetReply NetProtocol::ListRecords(const Words& w) const {
  if (w.size() < 3) return Err(NetError::InvalidArgument);
  bool ok = false;
  const std::uint64_t first = w[2].toULongLong(&ok);
  if (!ok) return Err(NetError::InvalidArgument);
  std::uint64_t total = 0;
  // TOTAL comes from the log itself, so a client can page on by asking from first + 64.
  const QByteArray records = backend_.EventRecords(first, kNetRecordsPerAnswer, &total);
  const QByteArray what = "RECORDS " + w[2];
  QByteArray out = "BEGIN LIST " + what + '\n';
  out += "TOTAL " + QByteArray::number(static_cast<qulonglong>(total)) + '\n';
  // Only whole records are sent, each as hex. Each is numbered from first: with first 100, the
  // record at byte 208 is 101.
  for (qsizetype i = 0; i + static_cast<qsizetype>(kEventRecordSize) <= records.size();
       i += static_cast<qsizetype>(kEventRecordSize))
    out += "RECORD " +
           QByteArray::number(
               static_cast<qulonglong>(first + static_cast<std::uint64_t>(i) / kEventRecordSize)) +
           ' ' + records.mid(i, static_cast<qsizetype>(kEventRecordSize)).toHex() + '\n';
  out += "END LIST " + what + '\n';
  return {out, false, 0};
}

NetReply NetProtocol::Set(Client& c, const Words& w) {
  if (w.size() >= 2 && Is(w[1], "TRACKING")) return SetTracking(c, w);
  // SET VAR needs five words. Unknown names are refused before authorization, and known ones after
  // it.
  if (w.size() < 5 || !Is(w[1], "VAR")) return Err(NetError::InvalidArgument);
  const int unit = UnitByName(w[2]);
  if (!unit) return Err(NetError::UnknownUps);
  if (auto refused = Authorize(c, NetRight::Set)) return *refused;
  if (const auto e = Unavailable(unit)) return *e;
  if (!FindNetVariable(w[3])) return Err(NetError::VarNotSupported);
  // Nothing of a unit is written over the network.
  return Err(NetError::Readonly);
}

NetReply NetProtocol::SetTracking(Client& c, const Words& w) {
  // SET is an Authenticated verb, so this needs USERNAME and PASSWORD to have been given, but
  // users_ is never consulted. The flag belongs to this connection only.
  if (w.size() < 3) return Err(NetError::InvalidArgument);
  if (Is(w[2], "ON")) {
    c.Tracking = true;
  } else if (Is(w[2], "OFF")) {
    c.Tracking = false;
  } else {
    return Err(NetError::InvalidArgument);
  }
  return Line("OK");
}

NetReply NetProtocol::GetTracking(Client& c, const Words& w) {
  // Without an id, the answer is this client's flag. With an id, tracking must be on.
  if (w.size() < 3) return Line(c.Tracking ? "ON" : "OFF");
  if (!c.Tracking) return Err(NetError::FeatureNotConfigured);
  ForgetOldTracking();
  for (Tracked& t : tracked_) {
    if (QByteArrayView(t.Id).compare(w[2], Qt::CaseInsensitive) != 0) continue;
    switch (TrackedOutcome(t)) {
      case Outcome::Pending:
        return Line("PENDING");
      case Outcome::Success:
        return Line("SUCCESS");
      case Outcome::Failed:
        return Line("ERR FAILED");
    }
  }
  // Both ids that were never issued and ids pruned after kTrackingKeptMs end here.
  return Line("ERR UNKNOWN");
}

NetReply NetProtocol::InstCmd(Client& c, const Words& w) {
  // The command may have one optional parameter, the duration.
  if (w.size() != 3 && w.size() != 4) return Err(NetError::InvalidArgument);
  const int unit = UnitByName(w[1]);
  if (!unit) return Err(NetError::UnknownUps);
  const NetCommand* cmd = FindNetCommand(w[2]);
  if (!cmd) return Err(NetError::CmdNotSupported);
  // Names are checked before authorization, so unknown ones get their own error first.
  if (auto refused = Authorize(c, NetRight::InstantCommand, cmd->Name)) return *refused;
  if (const auto e = Unavailable(unit)) return *e;
  // shutdown.stop ignores stale data and the pending control request.
  if (cmd->StopsCountdown) return StopCountdown(c, unit, *cmd, w);
  if (Stale(unit)) return Err(NetError::DataStale);
  // One control request at a time: a second would overwrite the first before it went out.
  if (backend_.ControlPending()) return Err(NetError::InstcmdFailed);
  const std::optional<QByteArray> parameter = w.size() == 4 ? std::optional(w[3]) : std::nullopt;
  const NetCommandDecision d =
      CheckNetCommand(*cmd, unit, backend_.Snapshot(unit), parameter, backend_.SelfTestTime());
  // A bad parameter is refused before the unit's state is considered.
  if (d.Refusal == NetCommandRefusal::BadArgument) return Err(NetError::InvalidArgument);
  if (!d.Accepted) {
    qCInfo(lcNet) << "command" << cmd->Name << "for unit" << unit
                  << "refused:" << d.Reason.Pick(false);
    return Err(NetError::InstcmdFailed);
  }
  // The backend may still refuse the request; its reason is logged, not sent.
  if (const auto why = backend_.SubmitControl(*d.Accepted)) {
    qCInfo(lcNet) << "command" << cmd->Name << "for unit" << unit << "not taken:" << *why;
    return Err(NetError::InstcmdFailed);
  }
  qCInfo(lcNet) << "command" << cmd->Name << "for unit" << unit << "from" << Who(c);
  if (observer_) observer_->CommandAccepted(unit, QString::fromLatin1(cmd->Name), Who(c));
  // Tracked as pending until the backend reports the end through ControlEnded.
  if (c.Tracking) return Line("OK TRACKING " + Track(unit));
  return Line("OK");
}

// A countdown also runs for a unit out of contact (lost on battery): stale values do not
// stop it. Nothing goes to the unit, so the outcome is known at once.
NetReply NetProtocol::StopCountdown(Client& c, int unit, const NetCommand& command,
                                    const Words& w) {
  // shutdown.stop takes no parameter.
  if (w.size() == 4) return Err(NetError::InvalidArgument);
  if (!backend_.Countdown(unit)) {
    qCInfo(lcNet) << "command" << command.Name << "for unit" << unit
                  << "refused: no countdown runs";
    return Err(NetError::InstcmdFailed);
  }
  qCInfo(lcNet) << "command" << command.Name << "for unit" << unit << "from" << Who(c);
  // The command's line comes before the line of the cancel it makes.
  if (observer_) observer_->CommandAccepted(unit, QString::fromLatin1(command.Name), Who(c));
  // Its result is not needed, since a countdown was just seen running.
  backend_.CancelCountdown(unit);
  // Tracked as a success at once, because the unit is never asked.
  if (c.Tracking) return Line("OK TRACKING " + Track(unit, Outcome::Success));
  return Line("OK");
}

// Any length the line allows, as upsd takes it: a long password in the users file must be
// usable.
NetReply NetProtocol::Username(Client& c, const Words& w) {
  // Set once per connection. "" splits to an empty word, which is refused.
  if (w.size() != 2) return Err(NetError::InvalidArgument);
  if (c.HasUsername) return Err(NetError::AlreadySetUsername);
  if (w[1].isEmpty()) return Err(NetError::InvalidUsername);
  c.Username = w[1];
  c.HasUsername = true;
  return Line("OK");
}

NetReply NetProtocol::Password(Client& c, const Words& w) {
  if (w.size() != 2) return Err(NetError::InvalidArgument);
  // Set once per connection; an empty password is refused.
  if (c.HasPassword) return Err(NetError::AlreadySetPassword);
  if (w[1].isEmpty()) return Err(NetError::InvalidPassword);
  c.Password = w[1];
  c.HasPassword = true;
  return Line("OK");
}

// A configured unit that has not answered yet can be logged in to: a upsmon started
// before the first answer must count among the machines the monitor waits for.
NetReply NetProtocol::Login(Client& c, const Words& w) {
  if (w.size() != 2) return Err(NetError::InvalidArgument);
  if (c.LoginUnit) return Err(NetError::AlreadyLoggedIn);
  // Authorization comes before the name lookup, and the unit does not need to have answered.
  if (auto refused = Authorize(c, NetRight::Login)) return *refused;
  const int unit = UnitByName(w[1]);
  if (!unit) return Err(NetError::UnknownUps);
  c.LoginUnit = unit;
  qCInfo(lcNet) << Who(c) << "logged in to unit" << unit;
  return Line("OK");
}

// The close flag is set after "OK Goodbye".
NetReply NetProtocol::Logout(Client&, const Words&) { return {"OK Goodbye\n", true, 0}; }

NetReply NetProtocol::Primary(Client& c, const Words& w) {
  return GrantPrimary(c, w, "OK PRIMARY-GRANTED");
}
NetReply NetProtocol::Master(Client& c, const Words& w) {
  return GrantPrimary(c, w, "OK MASTER-GRANTED");
}

NetReply NetProtocol::GrantPrimary(Client& c, const Words& w, const char* granted) {
  if (w.size() != 2) return Err(NetError::InvalidArgument);
  if (auto refused = Authorize(c, NetRight::Primary)) return *refused;
  // Only acknowledged: nothing is stored for the client.
  if (!UnitByName(w[1])) return Err(NetError::UnknownUps);
  return Line(granted);
}

NetReply NetProtocol::Fsd(Client& c, const Words& w) {
  if (w.size() != 2) return Err(NetError::InvalidArgument);
  if (auto refused = Authorize(c, NetRight::Fsd)) return *refused;
  const int unit = UnitByName(w[1]);
  if (!unit) return Err(NetError::UnknownUps);
  // Latching also restarts the five-minute on-mains clear.
  LatchFsd(unit, Who(c));
  return Line("OK FSD-SET");
}

NetReply NetProtocol::StartTls(Client&, const Words&) {
  // TLS is never offered, so any client asking for it is refused.
  return Err(NetError::FeatureNotConfigured);
}

NetReply NetProtocol::Ver(Client&, const Words&) {
  // TESMO_VERSION is joined to the literal at compile time.
  return Line(QByteArray("Tesmo network UPS server " TESMO_VERSION));
}

NetReply NetProtocol::NetVer(Client&, const Words&) { return Line(kNetProtocolVersion); }

NetReply NetProtocol::Help(Client&, const Words&) {
  // Lists the verbs of kVerbs in one line.
  return Line(
      "Commands: HELP VER NETVER PROTVER GET LIST SET INSTCMD USERNAME PASSWORD LOGIN "
      "LOGOUT PRIMARY MASTER FSD STARTTLS");
}

}  // namespace tesmo
