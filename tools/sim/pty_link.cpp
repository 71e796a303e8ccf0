/*
 * Opens a pseudo-terminal pair, puts the slave side in raw mode at 115200 baud, makes the master
 * non-blocking and both ends close-on-exec, then publishes the slave's device path as a symbolic
 * link at the caller's path. Open starts with Close, so reopening drops the previous pair and
 * link. Every failure after openpty closes what was opened and leaves a message in error. Close
 * removes the link only while its target text still equals this slave's path.
 */
#include "sim/pty_link.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace tesmo::sim {

namespace {

// Reads errno, so it is called straight after the failing call, before Close or anything else can
// change errno.
std::string Reason() { return std::strerror(errno); }

// ORs statusFlags into the existing status flags; with 0 it only sets close-on-exec.
bool SetFlags(int fd, int statusFlags) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | statusFlags) < 0) return false;
  return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

bool PtyLink::Open(const std::string& linkPath, std::string& error) {
  Close();
  std::array<char, 256> name{};
  if (::openpty(&master_, &slave_, name.data(), nullptr, nullptr) != 0) {
    error = "cannot open a pseudo-terminal: " + Reason();
    // Reset so a later Close or the destructor never closes whatever openpty left in these fields.
    master_ = slave_ = -1;
    return false;
  }
  slavePath_ = name.data();
  termios raw{};
  // A failure here is ignored: the pair still opens, with its default line settings.
  if (::tcgetattr(slave_, &raw) == 0) {
    ::cfmakeraw(&raw);
    ::cfsetispeed(&raw, B115200);
    ::cfsetospeed(&raw, B115200);
    ::tcsetattr(slave_, TCSANOW, &raw);
  }
  if (!SetFlags(master_, O_NONBLOCK) || !SetFlags(slave_, 0)) {
    error = "cannot set up the pseudo-terminal: " + Reason();
    Close();
    return false;
  }

  struct stat st {};
  // lstat, not stat, so a dangling link from an earlier run is seen as a link rather than as a
  // missing file.
  if (::lstat(linkPath.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      error = linkPath + " exists and is not a symbolic link; not replacing it";
      Close();
      return false;
    }
    if (::unlink(linkPath.c_str()) != 0) {
      error = "cannot remove the old link " + linkPath + ": " + Reason();
      Close();
      return false;
    }
  }
  if (::symlink(slavePath_.c_str(), linkPath.c_str()) != 0) {
    error = "cannot create the link " + linkPath + ": " + Reason();
    Close();
    return false;
  }
  linkPath_ = linkPath;
  return true;
}

void PtyLink::Close() {
  if (!linkPath_.empty()) {
    std::array<char, 512> target{};
    // readlink writes no terminating NUL, so n bounds the comparison; a link that now points
    // elsewhere is left in place.
    const ssize_t n = ::readlink(linkPath_.c_str(), target.data(), target.size() - 1);
    if (n > 0 && std::string(target.data(), static_cast<std::size_t>(n)) == slavePath_)
      ::unlink(linkPath_.c_str());
    linkPath_.clear();
  }
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  slave_ = master_ = -1;
}

}  // namespace tesmo::sim
