#pragma once
// One copy per user. The first copy listens on a local socket in a directory only its user
// can enter (the runtime directory); a second copy that finds a copy of the same user
// listening there asks it to raise and restore its window, then exits. On any doubt (no
// trusted directory, a listener of another user, a socket that cannot be made) the program
// starts normally: a missing guard is better than a monitor that never starts.
//
// The listener is a plain socket watched by the event loop rather than a QLocalServer, which
// stops listening for good and removes its socket file after one failed accept (as when the
// process runs out of file descriptors). Here a failed accept only pauses accepting for a
// moment, connections are capped and time out, and a socket file that went away is made
// anew.

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace tesmo {

// The directory for the socket: XDG_RUNTIME_DIR when it is a directory of this user that
// nobody else may enter; otherwise a directory of our own (mode 0700) in the temporary
// directory. Empty when neither can be trusted.
QString SingleInstanceDirectory();

struct SingleInstanceLimits {
  int MaxConnections = 4;          // open at a time; further peers wait in the backlog
  int ConnectionTimeoutMs = 2000;  // the message is a few bytes; a silent peer is dropped
  int RetryMs = 500;               // pause after a failed accept or listen
  int WatchMs = 5000;              // how often the socket file is checked
  int ConnectTimeoutMs = 1000;     // how long a second copy tries to reach the first
};

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // key: usually the application title. directory: where the socket lies; empty chooses
  // SingleInstanceDirectory().
  explicit SingleInstance(const QString& key, const QString& directory = {},
                          SingleInstanceLimits limits = {}, QObject* parent = nullptr);
  ~SingleInstance() override;

  // False only when a copy of this user runs and has been asked to come to the front; the
  // caller then exits. True otherwise: this process is the first copy and listens, or the
  // guard could not be trusted and the program runs without it.
  bool Claim();

  // Lets go of the name for good (the program is about to be started again): a copy started
  // from now on is the first one.
  void Release();

  // The socket's path; empty when there is no trusted directory for it.
  QString ServerName() const { return path_; }
  bool IsListening() const { return listenFd_ >= 0; }
  int ConnectionCount() const { return static_cast<int>(connections_.size()); }

 signals:
  // Another copy started and asked this one to show itself.
  void RaiseRequested();

 private:
  struct Connection;
  enum class Peer { None, Ours, Foreign };
  enum class ListenResult { Listening, InUse, Failed };

  Peer AskRunningCopyToRaise() const;
  ListenResult Listen();
  void StopListening();
  void Retry();
  void Watch();
  void AcceptPending();
  void PauseAccepting();
  void ResumeAccepting();
  void ReadFrom(Connection* connection);
  void Drop(Connection* connection);

  QString path_;
  SingleInstanceLimits limits_;
  bool claimed_ = false;
  int listenFd_ = -1;
  // The socket file as bound, to notice when it is removed or replaced.
  quint64 socketDevice_ = 0;
  quint64 socketInode_ = 0;
  QSocketNotifier* acceptNotifier_ = nullptr;
  QTimer* retry_ = nullptr;
  QTimer* watch_ = nullptr;
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace tesmo
