#include "link/serial_link.h"

#include <array>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSerialPortInfo>

#ifdef Q_OS_UNIX
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "state/bi_text.h"

namespace tesmo {

namespace {

Q_LOGGING_CATEGORY(lcLink, "tesmo.link", QtWarningMsg)

// Indexed by PortOpenFailure::Kind; %1 is the device, %2 the system's words.
constexpr std::array<BiText, 5> kOpenFailureTexts = {{
    {"", ""},
    {"串口设备 %1 不存在。", "There is no serial device %1."},
    {"没有打开 %1 的权限。请把当前用户加入 dialout 组(sudo usermod -aG dialout "
     "$USER),然后重新登录。",
     "Permission denied for %1. Add your user to the dialout group "
     "(sudo usermod -aG dialout $USER) and log in again."},
    {"串口 %1 正被其他程序占用(%2)。", "%1 is in use by another program (%2)."},
    {"无法打开 %1: %2", "Cannot open %1: %2"},
}};

constexpr BiText kBusyBy{"串口 %1 正被 %3 占用(%2)。", "%1 is in use by %3 (%2)."};

bool DeviceAccessible(const QString& path) {
#ifdef Q_OS_UNIX
  return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
#else
  Q_UNUSED(path);
  return true;
#endif
}

}  // namespace

QString PortOpenFailureText(const PortOpenFailure& failure, bool chinese) {
  if (failure.Reason == PortOpenFailure::Kind::Busy && !failure.Holder.isEmpty())
    return kBusyBy.Pick(chinese).arg(failure.Device, failure.Detail, failure.Holder);
  const auto index = static_cast<std::size_t>(failure.Reason);
  if (index == 0 || index >= kOpenFailureTexts.size()) return {};
  QString text = kOpenFailureTexts[index].Pick(chinese).arg(failure.Device);
  if (text.contains(QLatin1String("%2"))) text = text.arg(failure.Detail);
  return text;
}

QString DevicePathOf(const QString& portName) {
  const QString name = portName.trimmed();
#ifdef Q_OS_WIN
  return name;
#else
  for (int n = 1; n <= 4; ++n) {
    if (name.compare(QStringLiteral("COM%1").arg(n), Qt::CaseInsensitive) == 0)
      return QStringLiteral("/dev/ttyS%1").arg(n - 1);
  }
  if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1String("./")) ||
      name.startsWith(QLatin1String("../")))
    return name;
  return QStringLiteral("/dev/") + name;
#endif
}

QStringList AvailablePortNames() {
  QStringList names;
  for (int n = 1; n <= 4; ++n) names << QStringLiteral("COM%1").arg(n);
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    const QString path = info.systemLocation();
    // The first four serial ports are already offered under their COM names.
    bool known = false;
    for (const QString& n : std::as_const(names)) known = known || DevicePathOf(n) == path;
    if (!known) names << path;
  }
  return names;
}

QString PortHolder(const QString& device) {
#ifdef Q_OS_LINUX
  // The kernel lists every lock with its owner and the file's device and inode; the
  // program's name is readable by anyone, even for a service of another user.
  struct stat info {};
  if (::stat(QFile::encodeName(device).constData(), &info) != 0) return {};
  const QByteArray inode = QByteArray::number(static_cast<qulonglong>(info.st_ino));
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : locks.readAll().split('\n')) {
    // "1: FLOCK  ADVISORY  WRITE 812 00:05:1027 0 EOF"
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() < 6 || words[1] == "->") continue;
    const QList<QByteArray> file = words[5].split(':');
    if (file.size() != 3 || file[2] != inode) continue;
    bool majorOk = false;
    bool minorOk = false;
    const uint fileMajor = file[0].toUInt(&majorOk, 16);
    const uint fileMinor = file[1].toUInt(&minorOk, 16);
    if (!majorOk || !minorOk || fileMajor != major(info.st_dev) || fileMinor != minor(info.st_dev))
      continue;
    const QByteArray pid = words[4];
    QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid)));
    const QString name = comm.open(QIODevice::ReadOnly)
                             ? QString::fromLocal8Bit(comm.readAll().trimmed())
                             : QString();
    return name.isEmpty() ? QStringLiteral("pid %1").arg(QString::fromLatin1(pid))
                          : QStringLiteral("%1 (pid %2)").arg(name, QString::fromLatin1(pid));
  }
#else
  Q_UNUSED(device);
#endif
  return {};
}

PortOpenFailure::Kind ClassifyOpenFailure(QSerialPort::SerialPortError error, bool deviceExists,
                                          bool deviceAccessible) {
  using Kind = PortOpenFailure::Kind;
  if (!deviceExists || error == QSerialPort::DeviceNotFoundError) return Kind::NoSuchDevice;
  if (!deviceAccessible) return Kind::PermissionDenied;
  // The device is there and we may use it, yet it refused: another program holds it (the
  // lock file or the exclusive open of the port).
  if (error == QSerialPort::PermissionError || error == QSerialPort::OpenError) return Kind::Busy;
  return Kind::Other;
}

SerialLink::SerialLink() {
  readPause_.setSingleShot(true);
  readPause_.setInterval(kReadPauseMs);
  readPause_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&readPause_, &QTimer::timeout, &readPause_, [this] { OnReadPause(); });
  QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] { OnReadyRead(); });
  QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                   [this](QSerialPort::SerialPortError e) { OnError(e); });
}

SerialLink::~SerialLink() {
  handler_ = nullptr;
  Close();
}

void SerialLink::SetReceiveHandler(ChunkHandler handler) { handler_ = std::move(handler); }

void SerialLink::SetPort(const QString& name, std::int32_t baudRate) {
  name_ = name;
  baudRate_ = baudRate;
}

bool SerialLink::Open() {
  if (port_.isOpen()) return true;
  const QString device = DevicePathOf(name_);
  port_.setPortName(device);
  port_.setBaudRate(baudRate_);
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(QSerialPort::SoftwareControl);
  if (!port_.open(QIODevice::ReadWrite)) {
    failure_.Reason =
        ClassifyOpenFailure(port_.error(), QFileInfo::exists(device), DeviceAccessible(device));
    failure_.Device = device;
    failure_.Detail = port_.errorString();
    failure_.Holder =
        failure_.Reason == PortOpenFailure::Kind::Busy ? PortHolder(device) : QString();
    port_.clearError();
    qCDebug(lcLink) << "open" << device << "failed:" << failure_.Detail;
    return false;
  }
#ifdef Q_OS_UNIX
  // One line, one poller: the desktop program and the service must never both write to a
  // line. The exclusive open of the port does not hold against root; this lock does.
  if (::flock(static_cast<int>(port_.handle()), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    port_.close();
    failure_.Reason = PortOpenFailure::Kind::Busy;
    failure_.Device = device;
    failure_.Detail = QString::fromLocal8Bit(std::strerror(error));
    failure_.Holder = PortHolder(device);
    qCDebug(lcLink) << "open" << device << "refused: locked by another program";
    return false;
  }
#endif
  // A pseudo-terminal (the simulator, some adapters) has no modem lines and refuses these;
  // the line works without them.
  port_.setDataTerminalReady(true);
  port_.setRequestToSend(true);
  port_.clearError();
  failure_ = {};
  qCDebug(lcLink) << "opened" << device << baudRate_;
  return true;
}

void SerialLink::Close() {
  readPause_.stop();
  pending_.clear();
  if (port_.isOpen()) {
    port_.close();
    qCDebug(lcLink) << "closed" << port_.portName();
  }
}

bool SerialLink::IsOpen() const { return port_.isOpen(); }

void SerialLink::SendRequestFrame(std::string_view frame) {
  if (!port_.isOpen()) return;
  port_.write(frame.data(), static_cast<qint64>(frame.size()));
}

void SerialLink::OnReadyRead() {
  pending_ += port_.readAll();
  while (pending_.size() >= kMaxChunkBytes) {
    const QByteArray chunk = pending_.left(kMaxChunkBytes);
    pending_.remove(0, kMaxChunkBytes);
    Deliver(chunk);  // the handler may close the port, which empties pending_
  }
  if (pending_.isEmpty())
    readPause_.stop();
  else
    readPause_.start();
}

void SerialLink::OnReadPause() {
  if (pending_.isEmpty()) return;
  const QByteArray chunk = pending_;
  pending_.clear();
  Deliver(chunk);
}

void SerialLink::OnError(QSerialPort::SerialPortError error) {
  // The device went away (adapter unplugged, the peer of a pseudo-terminal gone): the port
  // would report a read error again at every turn of the event loop. Close it, so that
  // writes are dropped and the silence rule can reopen it later.
  if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) && port_.isOpen()) {
    qCDebug(lcLink) << "lost" << port_.portName() << port_.errorString();
    Close();
  }
}

void SerialLink::Deliver(const QByteArray& chunk) {
  if (handler_) handler_(chunk);
}

}  // namespace tesmo
