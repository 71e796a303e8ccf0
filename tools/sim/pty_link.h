#pragma once
// The simulator's end of the serial line: a pseudo-terminal in raw mode whose slave device
// is published under a path of the caller's choice (a symbolic link), so the monitor can
// open it like a serial port.

#include <string>

namespace tesmo::sim {

class PtyLink {
 public:
  PtyLink() = default;
  PtyLink(const PtyLink&) = delete;
  PtyLink& operator=(const PtyLink&) = delete;
  ~PtyLink() { Close(); }

  // Opens the pseudo-terminal and creates linkPath pointing at its slave. A stale symbolic
  // link at linkPath is replaced; any other file there is left alone and is an error.
  bool Open(const std::string& linkPath, std::string& error);
  // Closes both ends and removes the link if it still points at this slave.
  void Close();

  // The master end, non-blocking.
  int MasterFd() const { return master_; }
  const std::string& SlavePath() const { return slavePath_; }

 private:
  int master_ = -1;
  // Held open so the line keeps its settings and the master sees no hang-up while the
  // monitor has the port closed.
  int slave_ = -1;
  std::string slavePath_;
  std::string linkPath_;
};

}  // namespace tesmo::sim
