/*
 * Tests the serial link layer: how port names map to device paths, how failures to open are sorted
 * and worded, and how SerialLink behaves against a pseudo-terminal. Tests that need timers or
 * socket notifiers derive from LiveEventLoop, which creates the single QCoreApplication before
 * their suite runs. SerialLinkPty opens a fresh pty pair for each test, points the link at the
 * slave path and collects every chunk the link delivers. The chunking tests check the two rules
 * that end a read: a pause of about 300 ms, or reaching kMaxChunkBytes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "link/delay.h"
#include "link/serial_link.h"

namespace tesmo {
namespace {

// COM1 to COM4 map to /dev/ttyS0 to /dev/ttyS3 in either letter case. Other bare names, COM5
// included, get a /dev/ prefix, and names that already hold a slash pass through unchanged.
TEST(SerialLinkNames, ComNamesMapToTheFirstFourSerialPorts) {
  struct Case {
    const char* name;
    const char* device;
  };
  for (const Case& c :
       {Case{"COM1", "/dev/ttyS0"}, Case{"COM4", "/dev/ttyS3"}, Case{"com2", "/dev/ttyS1"},
        Case{"COM5", "/dev/COM5"}, Case{"ttyUSB0", "/dev/ttyUSB0"},
        Case{"/tmp/tesmo-sim", "/tmp/tesmo-sim"}, Case{"./ups", "./ups"}}) {
    EXPECT_EQ(DevicePathOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.device)) << c.name;
  }
}

// Mapping every listed name to its device and removing duplicates must not shrink the list, so a
// device already reached through COM1 to COM4 is not listed again under its own path.
TEST(SerialLinkNames, PortListStartsWithTheComNamesAndRepeatsNoDevice) {
  const QStringList names = AvailablePortNames();
  ASSERT_GE(names.size(), 4);
  EXPECT_EQ(names.mid(0, 4), (QStringList{QStringLiteral("COM1"), QStringLiteral("COM2"),
                                          QStringLiteral("COM3"), QStringLiteral("COM4")}));
  QStringList devices;
  for (const QString& n : names) devices << DevicePathOf(n);
  devices.removeDuplicates();
  EXPECT_EQ(devices.size(), names.size());
}

TEST(SerialLinkNames, OpenFailuresAreToldInWordsAPersonCanActOn) {
  using Kind = PortOpenFailure::Kind;
  struct Case {
    QSerialPort::SerialPortError error;
    bool exists;
    bool accessible;
    Kind kind;
  };
  // A device that does not exist is NoSuchDevice whatever error Qt reported. A PermissionError on
  // an existing node is PermissionDenied only when the node is not accessible; otherwise it counts
  // as Busy, like OpenError.
  for (const Case& c : {Case{QSerialPort::DeviceNotFoundError, false, false, Kind::NoSuchDevice},
                        Case{QSerialPort::PermissionError, false, false, Kind::NoSuchDevice},
                        Case{QSerialPort::DeviceNotFoundError, true, true, Kind::NoSuchDevice},
                        Case{QSerialPort::PermissionError, true, false, Kind::PermissionDenied},
                        Case{QSerialPort::PermissionError, true, true, Kind::Busy},
                        Case{QSerialPort::OpenError, true, true, Kind::Busy},
                        Case{QSerialPort::UnknownError, true, true, Kind::Other}}) {
    EXPECT_EQ(ClassifyOpenFailure(c.error, c.exists, c.accessible), c.kind) << c.error;
  }
  // In both languages the permission text names the dialout group and the device path.
  const PortOpenFailure denied{Kind::PermissionDenied, QStringLiteral("/dev/ttyS0"), {}, {}};
  for (const bool chinese : {false, true}) {
    const QString text = PortOpenFailureText(denied, chinese);
    EXPECT_TRUE(text.contains(QStringLiteral("dialout"))) << chinese;
    EXPECT_TRUE(text.contains(QStringLiteral("/dev/ttyS0"))) << chinese;
  }
  // The holder, when known, is appended in parentheses after the busy message.
  EXPECT_EQ(PortOpenFailureText(
                {Kind::Busy, QStringLiteral("/dev/ttyS1"), QStringLiteral("locked"), {}}, false),
            QStringLiteral("/dev/ttyS1 is in use by another program (locked)."));
  // A default-constructed failure yields empty text.
  EXPECT_TRUE(PortOpenFailureText({}, false).isEmpty());
}

// Tests that need a real event loop.
class LiveEventLoop : public ::testing::Test {
 protected:
  // argc and argv are static because QCoreApplication keeps referring to them for its whole life.
  // Creating the application only when none exists lets every suite share one instance.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_link";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
};

// A pseudo-terminal whose master side plays the UPS; the link opens the other side.
class SerialLinkPty : public LiveEventLoop {
 protected:
  void SetUp() override {
    char path[256] = {};
    // The slave path filled in by openpty is what the link opens. The master descriptor is the
    // peer side the test reads and writes.
    ASSERT_EQ(::openpty(&master_, &slave_, path, nullptr, nullptr), 0);
    peerPath_ = QString::fromLocal8Bit(path);
    link_.SetPort(peerPath_, 115200);
    link_.SetReceiveHandler([this](const QByteArray& chunk) { chunks_.push_back(chunk); });
  }

  // The link is closed first, then only the descriptors a test has not already closed and set to
  // -1.
  void TearDown() override {
    link_.Close();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  void PeerWrite(const QByteArray& bytes) {
    ASSERT_EQ(::write(master_, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
  }

  // Polls the master side without blocking while qWaitFor runs the event loop, so the link can
  // flush its writes. It returns whatever arrived within 3 s, which may be fewer than count bytes.
  QByteArray PeerRead(qsizetype count) {
    QByteArray got;
    (void)QTest::qWaitFor(
        [&] {
          char buf[512];
          ::fcntl(master_, F_SETFL, O_NONBLOCK);
          const ssize_t n = ::read(master_, buf, sizeof buf);
          if (n > 0) got.append(buf, n);
          return got.size() >= count;
        },
        3000);
    return got;
  }

  int master_ = -1;
  int slave_ = -1;
  QString peerPath_;
  SerialLink link_;
  std::vector<QByteArray> chunks_;
};

TEST_F(SerialLinkPty, OpensAPseudoTerminalAndWritesFramesUnchanged) {
  ASSERT_TRUE(link_.Open()) << PortOpenFailureText(link_.LastOpenFailure(), false).toStdString();
  EXPECT_TRUE(link_.IsOpen());  // the refused modem lines are no failure
  EXPECT_EQ(link_.LastOpenFailure().Reason, PortOpenFailure::Kind::None);

  const std::string frame = "~21012A800000FDA9\r";
  link_.SendRequestFrame(frame);
  EXPECT_EQ(PeerRead(static_cast<qsizetype>(frame.size())), QByteArray::fromStdString(frame));

  // A second monitor cannot take the same port.
  SerialLink other;
  other.SetPort(peerPath_, 115200);
  EXPECT_FALSE(other.Open());
  EXPECT_EQ(other.LastOpenFailure().Reason, PortOpenFailure::Kind::Busy);
  EXPECT_TRUE(other.LastOpenFailure().Holder.endsWith(QStringLiteral("(pid %1)").arg(::getpid())))
      << other.LastOpenFailure().Holder.toStdString();

  link_.Close();
  EXPECT_FALSE(link_.IsOpen());
  link_.SendRequestFrame(frame);  // dropped, no error
}

// Delay(50) must run the 5 ms timer while it waits and still let at least 50 ms pass on the clock.
TEST_F(LiveEventLoop, DelayKeepsEventsFlowingWhileItWaits) {
  SystemClock clock;
  QtEventPump pump;
  bool handled = false;
  QTimer::singleShot(5, [&] { handled = true; });
  const std::uint32_t start = clock.TickMilliseconds();
  Delay(clock, pump, 50);
  EXPECT_TRUE(handled);
  EXPECT_GE(clock.TickMilliseconds() - start, 50u);
}

// Device records the path that was asked for, even though nothing exists there.
TEST_F(SerialLinkPty, MissingDeviceIsNamed) {
  link_.SetPort(QStringLiteral("/dev/tesmo-no-such-port"), 2400);
  EXPECT_FALSE(link_.Open());
  EXPECT_EQ(link_.LastOpenFailure().Reason, PortOpenFailure::Kind::NoSuchDevice);
  EXPECT_EQ(link_.LastOpenFailure().Device, QStringLiteral("/dev/tesmo-no-such-port"));
}

// The three parts, written 40 ms apart, join into "~21012A000000FDA9\r". After the 700 ms silence,
// "~21022A" becomes a chunk of its own once its own pause passes.
TEST_F(SerialLinkPty, AReadEndsAfterAPauseOf300Milliseconds) {
  ASSERT_TRUE(link_.Open());
  // Bytes with short gaps make one chunk; a pause well over 300 ms starts the next.
  std::thread peer([this] {
    using namespace std::chrono_literals;
    for (const char* part : {"~2101", "2A00", "0000FDA9\r"}) {
      ::write(master_, part, std::strlen(part));
      std::this_thread::sleep_for(40ms);
    }
    std::this_thread::sleep_for(700ms);
    ::write(master_, "~21022A", 7);
  });
  (void)QTest::qWaitFor([&] { return chunks_.size() >= 2; }, 4000);
  peer.join();
  ASSERT_EQ(chunks_.size(), 2u);
  EXPECT_EQ(chunks_[0], QByteArray("~21012A000000FDA9\r"));
  EXPECT_EQ(chunks_[1], QByteArray("~21022A"));
}

// The peer writes 2100 bytes at once, then ten 50-byte pieces 50 ms apart, 2600 bytes in all. No
// gap is long enough to end a read, so the first chunk must be exactly kMaxChunkBytes and arrive
// before the peer is done. The remaining bytes form the second chunk.
TEST_F(SerialLinkPty, A2048ByteReadEndsAtOnce) {
  ASSERT_TRUE(link_.Open());
  // The peer never pauses for long, so only the size can end the first read.
  std::atomic<bool> peerDone = false;
  bool firstWhileStreaming = false;
  link_.SetReceiveHandler([&](const QByteArray& chunk) {
    // Only the first chunk's timing matters, so later chunks leave the flag alone.
    if (chunks_.empty()) firstWhileStreaming = !peerDone;
    chunks_.push_back(chunk);
  });
  QByteArray data;
  for (int i = 0; i < 2600; ++i) data.append(static_cast<char>('0' + i % 10));
  const char* const bytes = data.constData();
  std::thread peer([&] {
    using namespace std::chrono_literals;
    ::write(master_, bytes, 2100);
    for (qsizetype at = 2100; at < data.size(); at += 50) {
      std::this_thread::sleep_for(50ms);
      ::write(master_, bytes + at, 50);
    }
    peerDone = true;
  });
  (void)QTest::qWaitFor([&] { return chunks_.size() >= 2; }, 5000);
  peer.join();
  ASSERT_EQ(chunks_.size(), 2u);
  EXPECT_EQ(chunks_[0].size(), kMaxChunkBytes);
  EXPECT_TRUE(firstWhileStreaming);
  // Joining the two chunks must give back the data exactly, with nothing lost or repeated at the
  // cut.
  EXPECT_EQ(chunks_[0] + chunks_[1], data);
}

// Closing both pty ends makes the link notice and close itself within 3 s. A send after that is
// ignored.
TEST_F(SerialLinkPty, PeerThatGoesAwayClosesThePort) {
  ASSERT_TRUE(link_.Open());
  ::close(slave_);
  slave_ = -1;
  ::close(master_);
  master_ = -1;
  EXPECT_TRUE(QTest::qWaitFor([&] { return !link_.IsOpen(); }, 3000));
  link_.SendRequestFrame("~21012A800000FDA9\r");  // dropped, no error
}

}  // namespace
}  // namespace tesmo
