#pragma once
// The network UPS protocol without sockets: one object per server, clients by number.
// A line in, the reply out (LF-terminated lines), plus whether to close the connection and
// how long to hold the reply. Everything that depends on time reads the backend's clock,
// so the rules run in simulated time in tests.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "net/login_throttle.h"
#include "net/net_backend.h"
#include "net/net_settings.h"
#include "net/net_users.h"
#include "net/net_variables.h"

namespace tesmo {

struct NetCommand;

// The protocol's error names.
enum class NetError : std::uint8_t {
  AccessDenied,
  UnknownUps,
  VarNotSupported,
  CmdNotSupported,
  InvalidArgument,
  InstcmdFailed,
  Readonly,
  FeatureNotConfigured,
  DataStale,
  AlreadyLoggedIn,
  InvalidPassword,
  AlreadySetPassword,
  InvalidUsername,
  AlreadySetUsername,
  UsernameRequired,
  PasswordRequired,
  UnknownCommand,
  DriverNotConnected,
};
const char* NetErrorName(NetError error);

struct NetReply {
  QByteArray Text;          // zero or more lines, each ending in LF
  bool Close = false;       // close the connection once Text is sent
  std::int64_t HoldMs = 0;  // send Text only after this long (a refused authentication)
};

// Told about what other machines did.
class NetObserver {
 public:
  virtual ~NetObserver() = default;
  virtual void FsdLatched(int address, const QString& who) = 0;
  virtual void CommandAccepted(int address, const QString& command, const QString& who) = 0;
};

inline constexpr char kNetProtocolVersion[] = "1.3";
// FSD clears itself once the unit has been back on mains this long.
inline constexpr std::int64_t kFsdClearOnMainsMs = std::int64_t{5} * 60 * 1000;

class NetProtocol {
 public:
  // Listens to the backend's control outcomes until destroyed; backend must outlive it.
  explicit NetProtocol(NetUpsBackend& backend, NetObserver* observer = nullptr);
  ~NetProtocol();
  NetProtocol(const NetProtocol&) = delete;
  NetProtocol& operator=(const NetProtocol&) = delete;

  void Configure(const NetworkSettings& settings) { settings_ = settings; }
  const NetworkSettings& Settings() const { return settings_; }
  void SetUsers(NetUsers users) { users_ = std::move(users); }

  // A new connection from peer (an address in text); returns its number.
  int OpenClient(const QString& peer);
  // The connection is gone: its login ends.
  void CloseClient(int client);
  NetReply HandleLine(int client, QByteArrayView line);
  int ClientCount() const { return static_cast<int>(clients_.size()); }
  // The client did LOGIN on a unit.
  bool LoggedIn(int client) const;

  // A control request handed to the monitor has ended: carried out by the unit, or refused
  // or unanswered. Settles the oldest tracked command for that unit still pending.
  void ControlEnded(int address, bool carriedOut);
  // Logs what refusals were held back from the log (one line per account and minute).
  void FlushRefusalLog();

  // The unit behind a protocol name (any of the four, answered or not), 0 when none.
  int UnitByName(QByteArrayView name) const;
  // Reading the unit answers DATA-STALE.
  bool Stale(int address) const;
  // Clients that did LOGIN on the unit.
  int LoginCount(int address) const;

  bool FsdLatched(int address) const;
  // The monitor itself sets FSD on a unit.
  void LatchFsd(int address, const QString& who);
  // After the computer resumed: every latch clears.
  void ClearFsd();

  // Sets FSD on the unit and calls done once no other machine is logged in to it or
  // HostSync seconds have passed, whichever comes first. done is handed out by
  // TakeDueCallbacks, never called from inside this object. The wait is measured on the
  // monotonic clock: a step of the wall clock neither shortens nor stretches it.
  void BeginShutdownSync(int address, std::function<void()> done);
  // The computer is going to sleep: every wait ends without its done.
  void CancelShutdownSync();
  // Time-driven rules: a latch that clears after five minutes on mains, shutdown waits
  // that are over. Call about once a second and after a client closed.
  void Housekeep();
  std::vector<std::function<void()>> TakeDueCallbacks();
  // Milliseconds until the next shutdown wait runs out, if any.
  std::optional<std::int64_t> NextDeadline() const;

 private:
  struct Client {
    QString Peer;
    QByteArray Username;
    QByteArray Password;
    bool HasUsername = false;
    bool HasPassword = false;
    bool Tracking = false;
    int LoginUnit = 0;
  };
  enum class Outcome : std::uint8_t { Pending, Success, Failed };
  struct Tracked {
    QByteArray Id;
    int Address = 0;
    Outcome State = Outcome::Pending;
    QDateTime Created;
  };
  struct RefusalLog {
    QDateTime LastLogged;
    int Untold = 0;  // refusals since LastLogged that were not logged one by one
    QString LastFrom;
  };
  struct Unit {
    bool Fsd = false;
    std::optional<std::int64_t> OnMainsSince;  // monotonic ms
  };
  struct SyncWait {
    int Address = 0;
    std::int64_t Deadline = 0;  // monotonic ms
    std::function<void()> Done;
  };
  using Words = std::vector<QByteArray>;
  using Handler = NetReply (NetProtocol::*)(Client&, const Words&);
  // Authenticated verbs need USERNAME and PASSWORD first; their answers and PASSWORD's
  // (Credential) are held while the throttle says so.
  enum class VerbKind : std::uint8_t { Plain, Credential, Authenticated };
  struct Verb {
    const char* Name;
    Handler Handle;
    VerbKind Kind;
  };

  NetReply Get(Client& c, const Words& w);
  NetReply List(Client& c, const Words& w);
  NetReply Set(Client& c, const Words& w);
  NetReply InstCmd(Client& c, const Words& w);
  NetReply Username(Client& c, const Words& w);
  NetReply Password(Client& c, const Words& w);
  NetReply Login(Client& c, const Words& w);
  NetReply Logout(Client& c, const Words& w);
  NetReply Primary(Client& c, const Words& w);
  NetReply Master(Client& c, const Words& w);
  NetReply Fsd(Client& c, const Words& w);
  NetReply StartTls(Client& c, const Words& w);
  NetReply Ver(Client& c, const Words& w);
  NetReply NetVer(Client& c, const Words& w);
  NetReply Help(Client& c, const Words& w);
  NetReply GetTracking(Client& c, const Words& w);
  NetReply SetTracking(Client& c, const Words& w);

  NetReply GrantPrimary(Client& c, const Words& w, const char* granted);
  // LIST EVENTS [n]: the event lines kept, or those after number n.
  NetReply ListEvents(const Words& w) const;
  // LIST RECORDS <first>: the event log's records from first on, as hex, and their total.
  NetReply ListRecords(const Words& w) const;
  // shutdown.stop: the unit's countdown cancelled, as "Cancel dormancy" does.
  NetReply StopCountdown(Client& c, int unit, const NetCommand& command, const Words& w);
  // What the variable table reads for the unit.
  NetUnitView View(int address) const;
  // Checks name/password for right; a refusal is held by the throttle.
  std::optional<NetReply> Authorize(Client& c, NetRight right, const QByteArray& command = {});
  // ERR UNKNOWN-UPS or DRIVER-NOT-CONNECTED when unit cannot be read (yet).
  std::optional<NetReply> Unavailable(int unit) const;
  void LogRefusal(const Client& c);
  QByteArray Track(int address, Outcome state = Outcome::Pending);
  Outcome TrackedOutcome(Tracked& t) const;
  void ForgetOldTracking();
  std::optional<QString> Value(int address, const char* variable) const;
  QByteArray UnitName(int address) const;
  QString Who(const Client& c) const;
  bool OnMains(int address) const;

  static const Verb kVerbs[];

  NetUpsBackend& backend_;
  NetObserver* observer_;
  NetworkSettings settings_;
  NetUsers users_;
  LoginThrottle throttle_;
  std::map<int, Client> clients_;
  int nextClient_ = 1;
  PerUps<Unit> units_{};
  std::vector<SyncWait> waits_;
  std::vector<Tracked> tracked_;
  std::map<QByteArray, RefusalLog> refusals_;
  std::vector<std::function<void()>> due_;
};

}  // namespace tesmo
