#include "app/single_instance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace tesmo {

namespace {

constexpr char kRaiseMessage[] = "raise\n";
// Longer than any message a copy sends; a peer that sends more is not a copy of ours.
constexpr qsizetype kMaxMessageBytes = 16;
constexpr int kBacklog = 8;

#ifdef Q_OS_UNIX
QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// A directory of this user that nobody else may enter. lstat: a symbolic link is refused.
bool IsPrivateDirectory(const QByteArray& path) {
  struct stat st {};
  return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

bool FitsSocketAddress(const QByteArray& path) {
  return path.size() < static_cast<qsizetype>(sizeof(sockaddr_un::sun_path));
}
#endif

}  // namespace

struct SingleInstance::Connection {
  int Fd = -1;
  QSocketNotifier* Notifier = nullptr;
  QTimer* Timeout = nullptr;
  QByteArray Received;
};

QString SingleInstanceDirectory() {
#ifdef Q_OS_UNIX
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (QDir::isAbsolutePath(runtime) && IsPrivateDirectory(Native(runtime))) return runtime;

  // No usable runtime directory: one of our own beside the other users' temporary files.
  const QString own = QDir::tempPath() + QStringLiteral("/tesmo-") + QString::number(::geteuid());
  const QByteArray path = Native(own);
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return {};  // someone else's, or a link: not ours to use
  if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) return {};
  return IsPrivateDirectory(path) ? own : QString();
#else
  return {};
#endif
}

SingleInstance::SingleInstance(const QString& key, const QString& directory,
                               SingleInstanceLimits limits, QObject* parent)
    : QObject(parent), limits_(limits) {
  const QString dir = directory.isEmpty() ? SingleInstanceDirectory() : directory;
  if (dir.isEmpty()) return;
  // A hash keeps the name free of blanks and path characters whatever the title.
  const QByteArray id = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1);
  const QString path = dir + QStringLiteral("/tesmo-") + QString::fromLatin1(id.toHex().left(16));
#ifdef Q_OS_UNIX
  if (FitsSocketAddress(Native(path))) path_ = path;
#endif
}

SingleInstance::~SingleInstance() {
  retry_ = nullptr;  // nothing resumes from here on
  for (const auto& c : connections_) {
    delete c->Notifier;
    delete c->Timeout;
#ifdef Q_OS_UNIX
    ::close(c->Fd);
#endif
  }
  connections_.clear();
  StopListening();
}

bool SingleInstance::Claim() {
#ifdef Q_OS_UNIX
  if (path_.isEmpty() || claimed_) return true;
  claimed_ = true;
  switch (AskRunningCopyToRaise()) {
    case Peer::Ours:
      return false;
    case Peer::Foreign:
      return true;  // someone else's listener where only ours can be: run unguarded
    case Peer::None:
      break;
  }
  if (Listen() == ListenResult::InUse) {
    // A socket nobody answers on: left behind by a copy that ended without cleaning up.
    const QByteArray path = Native(path_);
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid())
      ::unlink(path.constData());
    Listen();
  }
  retry_ = new QTimer(this);
  retry_->setSingleShot(true);
  connect(retry_, &QTimer::timeout, this, [this] { Retry(); });
  watch_ = new QTimer(this);
  connect(watch_, &QTimer::timeout, this, [this] { Watch(); });
  watch_->start(limits_.WatchMs);
  // Not listening yet (out of descriptors, say): keep trying while the program runs.
  if (!IsListening()) retry_->start(limits_.RetryMs);
#endif
  return true;
}

SingleInstance::Peer SingleInstance::AskRunningCopyToRaise() const {
#ifdef Q_OS_LINUX
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(limits_.ConnectTimeoutMs)) return Peer::None;
  // Only a copy of this user may send us away; the directory should already see to that.
  ucred peer{};
  socklen_t size = sizeof peer;
  const int fd = static_cast<int>(socket.socketDescriptor());
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
      peer.uid != ::geteuid())
    return Peer::Foreign;
  socket.write(kRaiseMessage);
  socket.waitForBytesWritten(limits_.ConnectTimeoutMs);
  socket.disconnectFromServer();
  return Peer::Ours;
#else
  // Without a way to learn the peer's user, a listener is never trusted.
  QLocalSocket socket;
  socket.connectToServer(path_);
  return socket.waitForConnected(limits_.ConnectTimeoutMs) ? Peer::Foreign : Peer::None;
#endif
}

SingleInstance::ListenResult SingleInstance::Listen() {
#ifdef Q_OS_UNIX
  const QByteArray path = Native(path_);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return ListenResult::Failed;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const bool inUse = errno == EADDRINUSE;
    ::close(fd);
    return inUse ? ListenResult::InUse : ListenResult::Failed;
  }
  struct stat st {};
  if (::listen(fd, kBacklog) != 0 || ::lstat(path.constData(), &st) != 0) {
    ::unlink(path.constData());
    ::close(fd);
    return ListenResult::Failed;
  }
  listenFd_ = fd;
  socketDevice_ = st.st_dev;
  socketInode_ = st.st_ino;
  acceptNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(acceptNotifier_, &QSocketNotifier::activated, this, [this] { AcceptPending(); });
  if (ConnectionCount() >= limits_.MaxConnections) acceptNotifier_->setEnabled(false);
  return ListenResult::Listening;
#else
  return ListenResult::Failed;
#endif
}

void SingleInstance::Release() {
  // Neither the retry nor the watch may listen again.
  if (retry_) retry_->stop();
  if (watch_) watch_->stop();
  StopListening();
}

void SingleInstance::StopListening() {
#ifdef Q_OS_UNIX
  if (listenFd_ < 0) return;
  acceptNotifier_->setEnabled(false);
  acceptNotifier_->deleteLater();
  acceptNotifier_ = nullptr;
  ::close(listenFd_);
  listenFd_ = -1;
  // Remove the file only while it is still the one we made.
  const QByteArray path = Native(path_);
  struct stat st {};
  if (::lstat(path.constData(), &st) == 0 && st.st_dev == socketDevice_ &&
      st.st_ino == socketInode_)
    ::unlink(path.constData());
#endif
}

void SingleInstance::Retry() {
  if (IsListening()) {
    ResumeAccepting();
    return;
  }
  // In use: another copy took the name meanwhile; this one runs on without the guard.
  if (Listen() == ListenResult::Failed) retry_->start(limits_.RetryMs);
}

void SingleInstance::Watch() {
#ifdef Q_OS_UNIX
  if (!IsListening()) return;  // the retry timer is at it
  struct stat st {};
  const QByteArray path = Native(path_);
  if (::lstat(path.constData(), &st) == 0 && st.st_dev == socketDevice_ &&
      st.st_ino == socketInode_)
    return;
  // The socket file was removed (a cleaner of the temporary directory): without it a second
  // copy would start, so listen again under the same name.
  StopListening();
  if (Listen() == ListenResult::Failed) retry_->start(limits_.RetryMs);
#endif
}

void SingleInstance::AcceptPending() {
#ifdef Q_OS_UNIX
  while (IsListening() && ConnectionCount() < limits_.MaxConnections) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // Out of descriptors or memory: the peer stays in the backlog. Accepting again at
      // once would only spin, so wait a moment.
      PauseAccepting();
      return;
    }
    auto connection = std::make_unique<Connection>();
    Connection* c = connection.get();
    c->Fd = fd;
    c->Notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    connect(c->Notifier, &QSocketNotifier::activated, this, [this, c] { ReadFrom(c); });
    c->Timeout = new QTimer;
    c->Timeout->setSingleShot(true);
    connect(c->Timeout, &QTimer::timeout, this, [this, c] { Drop(c); });
    c->Timeout->start(limits_.ConnectionTimeoutMs);
    connections_.push_back(std::move(connection));
  }
  // Full: the next peer waits in the backlog until a connection ends.
  if (acceptNotifier_) acceptNotifier_->setEnabled(false);
#endif
}

void SingleInstance::PauseAccepting() {
  if (acceptNotifier_) acceptNotifier_->setEnabled(false);
  if (retry_) retry_->start(limits_.RetryMs);
}

void SingleInstance::ResumeAccepting() {
  if (acceptNotifier_ && retry_ && !retry_->isActive() &&
      ConnectionCount() < limits_.MaxConnections)
    acceptNotifier_->setEnabled(true);
}

void SingleInstance::ReadFrom(Connection* c) {
#ifdef Q_OS_UNIX
  char buffer[kMaxMessageBytes];
  for (;;) {
    const ssize_t n = ::read(c->Fd, buffer, sizeof buffer);
    if (n > 0) {
      c->Received.append(buffer, n);
      if (c->Received.contains('\n') || c->Received.size() >= kMaxMessageBytes) break;
      continue;
    }
    if (n < 0 && (errno == EINTR)) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // more to come
    break;  // the peer closed, or the connection failed
  }
  const bool raise = c->Received.startsWith(QByteArray(kRaiseMessage).trimmed());
  Drop(c);
  if (raise) emit RaiseRequested();
#else
  Q_UNUSED(c);
#endif
}

void SingleInstance::Drop(Connection* c) {
  // Called from the connection's own notifier or timer: they go once control is back.
  c->Notifier->setEnabled(false);
  c->Notifier->deleteLater();
  c->Timeout->stop();
  c->Timeout->deleteLater();
#ifdef Q_OS_UNIX
  ::close(c->Fd);
#endif
  std::erase_if(connections_, [c](const std::unique_ptr<Connection>& p) { return p.get() == c; });
  ResumeAccepting();
}

}  // namespace tesmo
