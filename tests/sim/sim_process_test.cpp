// The built tesmo-sim on a real pseudo-terminal: what a monitor sees on the line. The waits
// here are short upper bounds for answers and lower bounds for pauses, never speed checks.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <QTemporaryDir>

#include "sim/sim_frame.h"
#include "sim/sim_unit.h"

namespace tesmo::sim {
namespace {

using namespace std::chrono_literals;

// Both directories come from compile definitions, so the test runs the built binary against
// scenario files in the source tree.
const std::string kSimulator = std::string(TESMO_BINARY_DIR) + "/tesmo-sim";
const std::string kScenarios = std::string(TESMO_SOURCE_DIR) + "/data/sim/";

// Returns an empty string when the file cannot be opened, so a missing log shows up as a failed
// find.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// True only if ParseFrame accepts the whole frame, so a bad header, length field or delimiter
// counts as false, not just a bad checksum.
bool ChecksumRight(const std::string& frame) { return ParseFrame(frame).Fields.has_value(); }

class SimProcess : public ::testing::Test {
 protected:
  // pid_ is -1 once ExitCode has reaped the child, so a simulator that already ended is neither
  // killed nor waited for again; otherwise it is killed and reaped so that no child outlives the
  // test.
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Every file lives in the QTemporaryDir, which is removed together with the fixture.
  std::string Path(const char* name) const {
    return dir_.filePath(QString::fromLatin1(name)).toStdString();
  }
  std::string Link() const { return Path("ups"); }

  // Starts the simulator; its standard error goes to a file.
  void Launch(const std::string& scenario) {
    ASSERT_TRUE(dir_.isValid());
    const std::string err = Path("stderr.txt");
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    // The child points stderr at the file before execl, so startup errors can be read after it
    // exits; _exit(127) on a failed exec keeps the forked copy from running the test process's
    // exit handlers.
    if (pid_ == 0) {
      const int out = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, STDERR_FILENO);
      const std::string link = Link();
      const std::string log = Path("sim.log");
      ::execl(kSimulator.c_str(), "tesmo-sim", "--link", link.c_str(), "--scenario",
              scenario.c_str(), "--log", log.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }

  // Waits for the simulator to end on its own; its exit code, or -1.
  int ExitCode() {
    // Polls with WNOHANG 500 times at 10 ms, about five seconds in all; -1 means the child is
    // still running or was ended by a signal. Clearing pid_ tells TearDown the child is gone.
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

  // Opens the published line once the link points at a terminal.
  void Connect() {
    // Waits about five seconds at most. Only a symbolic link counts, and a dangling one, like the
    // stale link the first test plants, fails to open and is retried until the simulator replaces
    // it.
    for (int i = 0; i < 500 && fd_ < 0; ++i) {
      struct stat st {};
      if (::lstat(Link().c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        fd_ = ::open(Link().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      if (fd_ < 0) std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(fd_, 0) << "no line at " << Link() << "\n" << ReadFile(Path("stderr.txt"));
    // Raw mode stops the CR that ends each frame from being translated and hands bytes over as
    // they arrive, with no line buffering.
    termios raw{};
    ASSERT_EQ(::tcgetattr(fd_, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(fd_, TCSANOW, &raw), 0);
  }

  void Write(const std::string& frame) {
    ASSERT_EQ(::write(fd_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  }

  // Bytes that arrive within ms; stops early once `until` has arrived (when given).
  std::string Read(int ms, char until = '\0', std::size_t atLeast = 0) {
    std::string bytes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Each pass polls only for the time left; a timeout or poll error ends the loop, and a read
    // that returns nothing just loops again.
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char buffer[512];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) bytes.append(buffer, static_cast<std::size_t>(n));
      // With until as NUL and atLeast as 0, only the deadline ends the read, which is how the
      // silence checks wait out their time.
      if (until && !bytes.empty() && bytes.back() == until) break;
      if (atLeast && bytes.size() >= atLeast) break;
    }
    return bytes;
  }

  // A whole answer (up to its CR), or what came within two seconds.
  std::string Ask(int address, int cid2, int lenid = 0, const std::string& info = {}) {
    Write(EncodeFrame(address, cid2, lenid, info));
    return Read(2000, '\r');
  }

  QTemporaryDir dir_;
  pid_t pid_ = -1;
  int fd_ = -1;
};

TEST_F(SimProcess, AnswersAStatusRequestAndCleansUpOnTerm) {
  // A link left behind by a killed run is replaced.
  ASSERT_EQ(::symlink("/dev/pts/nonexistent", Link().c_str()), 0);
  Launch(kScenarios + "two-units.scenario");
  Connect();

  const std::string answer = Ask(1, 0x80);
  ASSERT_EQ(answer.size(), kFrameOverhead + kStatusInfoChars) << answer;
  // Nine characters cover SOI, address 01, CID1 2A and RTN 00; with the four length digits, INFO
  // starts at offset 13, as the unit 3 check below uses.
  EXPECT_EQ(answer.substr(0, 9), "~21012A00");
  const FrameCheck check = ParseFrame(answer);
  ASSERT_TRUE(check.Fields) << check.Problem;
  const auto r = DecodeStatusInfo(check.Fields->Info);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->RunState, 3);
  EXPECT_NEAR(r->Measurement("InputVoltage"), 23000, 200);  // 230 V swinging by 2 V

  // Unit 3 answers, the unconfigured unit 2 does not.
  EXPECT_EQ(Ask(3, 0x8A).substr(13, 8), "00C83100");
  Write(EncodeFrame(2, 0x80, 0, ""));
  // The 300 ms is a lower bound: nothing at all may arrive in that time.
  EXPECT_EQ(Read(300), "");
  // A self-test of 30 s for unit 3, as the log must show it.
  EXPECT_EQ(Ask(3, 0x90, 2, "03001E"), AnswerFrame(3, 0, ""));

  ::kill(pid_, SIGTERM);
  // SIGTERM must end the simulator with exit code 0 and remove the link.
  EXPECT_EQ(ExitCode(), 0);
  struct stat st {};
  EXPECT_NE(::lstat(Link().c_str(), &st), 0) << "the link outlived the simulator";
  const std::string log = ReadFile(Path("sim.log"));
  // The log shows the CR of a received frame as <CR>.
  EXPECT_NE(log.find("rx ~21012A800000FDA1<CR> | unit 1 status: answered, 144 characters"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("address 2 status: no unit there, no answer"), std::string::npos) << log;
  EXPECT_NE(log.find("rx ~21032A90E00203001E"), std::string::npos) << log;
  EXPECT_NE(log.find("| unit 3 control command 3 (battery self-test start) parameter 30: "
                     "battery self-test for 30 s, answered"),
            std::string::npos)
      << log;
}

TEST_F(SimProcess, EachFaultKindOnTheLine) {
  Launch(kScenarios + "faults.scenario");
  Connect();

  Write(EncodeFrame(2, 0x80, 0, ""));  // silent
  EXPECT_EQ(Read(300), "");

  Write(EncodeFrame(1, 0x83, 0, ""));  // late by 500 ms
  // Nothing may arrive in the first 200 ms, then the whole answer must arrive within the next two
  // seconds.
  EXPECT_EQ(Read(200), "");
  const std::string late = Read(2000, '\r');
  EXPECT_EQ(late.size(), kFrameOverhead + 28);
  EXPECT_TRUE(ChecksumRight(late));

  Write(EncodeFrame(1, 0x85, 0, ""));             // split with a 400 ms pause
  // atLeast 1 returns with the first chunk; a last byte other than CR shows that the pause cut the
  // answer.
  const std::string first = Read(2000, '\0', 1);  // the first half, alone
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first.back(), '\r');
  const std::string whole = first + Read(2000, '\r');
  EXPECT_EQ(whole.size(), kFrameOverhead + 48);
  EXPECT_TRUE(ChecksumRight(whole));

  const std::string garbage = Ask(1, 0x4D);
  EXPECT_EQ(garbage.front(), '~');
  EXPECT_EQ(garbage.back(), '\r');
  // The garbage keeps both delimiters but must not pass as a valid frame with CID1 2A at offset 5.
  EXPECT_FALSE(ChecksumRight(garbage) && garbage.substr(5, 2) == "2A");

  const std::string badChecksum = Ask(1, 0x8A);
  EXPECT_EQ(badChecksum.substr(0, 9), "~21012A00");
  EXPECT_FALSE(ChecksumRight(badChecksum));

  const std::string refused = Ask(1, 0x8B);
  // Offsets 7 and 8 hold the RTN, here 02, in a frame whose checksum is right.
  EXPECT_EQ(refused.substr(0, 9), "~21012A02");
  EXPECT_TRUE(ChecksumRight(refused));

  const std::string other = Ask(1, 0x82);
  // The answer comes back with address 04 in place of 01.
  EXPECT_EQ(other.substr(0, 9), "~21042A00");
  EXPECT_EQ(other.size(), 40u);
  EXPECT_TRUE(ChecksumRight(other));

  const std::string log = ReadFile(Path("sim.log"));
  // Each fault kind must also leave its own note in the log.
  for (const char* line : {"unit 2 status: silent", "ms late", "answer split", "garbage",
                           "wrong checksum", "return code 02", "sent as address 4"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(SimProcess, RefusesBadScenariosAndForeignFiles) {
  const std::string bad = Path("bad.scenario");
  std::ofstream(bad) << "unit 1\nunit 1 InputVolts 230\n";
  Launch(bad);
  EXPECT_EQ(ExitCode(), 2);
  EXPECT_NE(ReadFile(Path("stderr.txt")).find(bad + ":2: unknown key 'InputVolts'"),
            std::string::npos)
      << ReadFile(Path("stderr.txt"));
  struct stat st {};
  EXPECT_NE(::lstat(Link().c_str(), &st), 0);

  // With an ordinary file at the link path, the simulator must exit with 1 and leave the file's
  // contents as they were.
  std::ofstream(Link()) << "not a link\n";  // an ordinary file is never replaced
  Launch(kScenarios + "two-units.scenario");
  EXPECT_EQ(ExitCode(), 1);
  EXPECT_NE(ReadFile(Path("stderr.txt")).find("exists and is not a symbolic link"),
            std::string::npos);
  EXPECT_EQ(ReadFile(Link()), "not a link\n");
}

}  // namespace
}  // namespace tesmo::sim
